// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageCleanup.h"

#include "annotation/AnnotatedPages.h"
#include "annotation/AnnotationGeometry.h"
#include "imaging/ImagingControl.h"
#include "imaging/TiffReader.h"

namespace pagora {

// Only bitonal pages with something on them qualify, counted in 64-bit integers. Example: a 2550 x
// 3300 page has 8,415,000 pixels, so it qualifies with at most 8,330,850 white pixels; a page with
// no pixels never does.
bool PageCleanup::isDeskewCandidate(const PageImage& page) {
    if (!page.isBitonal())
        return false;
    const qint64 total = qint64(page.width()) * page.height();
    if (total <= 0)
        return false;
    const qint64 white = page.countPixels(qRgb(255, 255, 255));
    return white * 100 <= total * 99;  // above 99 % white is an empty page
}

// A border fits only when twice it is smaller than each side, so at least one pixel row and column
// remain; qint64 keeps border × 2 from overflowing. Example: on a 100-pixel side 49 fits, leaving
// 2, and 50 is too large.
BorderFit PageCleanup::borderFits(int border, int width, int height) {
    if (border < 0 || qint64(border) * 2 >= width || qint64(border) * 2 >= height)
        return BorderFit::TooLarge;
    return BorderFit::Fits;
}

bool PageCleanup::removeBorder(PageImage& page, int border, QString* error) {
    // A null page or a zero border does nothing and returns false, so apply() leaves the marks
    // alone.
    if (page.isNull() || border == 0)
        return false;
    if (borderFits(border, page.width(), page.height()) != BorderFit::Fits) {
        if (error)
            *error = QStringLiteral("A border of %1 pixels does not fit on a page of %2 x %3 pixels")
                         .arg(border)
                         .arg(page.width())
                         .arg(page.height());
        return false;
    }
    // Example: a 1000 x 800 page with a border of 10 crops to the 980 x 780 area starting at (10,
    // 10).
    return page.crop(border, border, page.width() - 2 * border, page.height() - 2 * border, error);
}

bool PageCleanup::apply(PageImage& page, const CleanupRequest& request) {
    // Taken before the pixels change, because the rotation and deskew of the marks are given the
    // page's former size.
    const QSize before(page.width(), page.height());
    double turned = 0;
    if (!applyToPixels(page, request, &turned))
        return false;
    // The page's marks stay on what they were drawn on.
    changePageMarks(page, [&](PageAnnotations& marks) {
        switch (request.operation) {
            case CleanupOperation::Deskew:
                // The marks get the negated angle that the pixel deskew reported through turned.
                AnnotationGeometry::deskew(marks, -turned, before);
                break;
            case CleanupOperation::RemoveBorder:
                // page.width() and height() are already the cropped size here, so the rectangle is
                // the area the crop kept, offset by the border.
                AnnotationGeometry::crop(marks, QRect(request.border, request.border, page.width(), page.height()));
                break;
            case CleanupOperation::RotateLeft:
                // The marks take the same angles as the pixels in applyToPixels, and RotateOther
                // negates the requested angle in both places.
                AnnotationGeometry::rotate(marks, 90, before);
                break;
            case CleanupOperation::RotateRight:
                AnnotationGeometry::rotate(marks, -90, before);
                break;
            case CleanupOperation::Rotate180:
                AnnotationGeometry::rotate(marks, 180, before);
                break;
            case CleanupOperation::RotateOther:
                AnnotationGeometry::rotate(marks, -double(request.angle), before);
                break;
            case CleanupOperation::DespeckleFine:
            case CleanupOperation::DespeckleRough:
            case CleanupOperation::Negative:
                // These leave pixel positions as they are, so the marks need no change.
                break;
        }
    });
    return true;
}

bool PageCleanup::applyToPixels(PageImage& page, const CleanupRequest& request, double* turned) {
    if (page.isNull())
        return false;
    switch (request.operation) {
        case CleanupOperation::Deskew:
            // Non-candidates return false without calling deskew, so blank or non-bitonal pages
            // count as unchanged and turned stays 0.
            return isDeskewCandidate(page) && page.deskew(turned);
        case CleanupOperation::DespeckleFine:
            // Fine and rough differ only in the value passed to despeckle, 1 or 3.
            return page.despeckle(1);
        case CleanupOperation::DespeckleRough:
            return page.despeckle(3);
        case CleanupOperation::RemoveBorder:
            // Called without an error string, so a border that does not fit only yields false
            // here.
            return removeBorder(page, request.border);
        case CleanupOperation::Negative:
            return page.negate();
        // The imaging control turns counter-clockwise for a positive angle.
        case CleanupOperation::RotateLeft:
            return page.rotate(90);
        case CleanupOperation::RotateRight:
            return page.rotate(-90);
        case CleanupOperation::Rotate180:
            return page.rotate(180);
        case CleanupOperation::RotateOther:
            // An angle of 0 returns false without rotating.
            return request.angle != 0 && page.rotate(-double(request.angle));
    }
    return false;
}

QString PageCleanup::pageCaption(CleanupOperation operation) {
    switch (operation) {
        case CleanupOperation::Deskew:
            return QStringLiteral("Deskewing Page ... Please Wait");
        case CleanupOperation::DespeckleFine:
            return QStringLiteral("Despeckling Page - Fine ... Please Wait");
        case CleanupOperation::DespeckleRough:
            return QStringLiteral("Despeckling Page - Rough ... Please Wait");
        case CleanupOperation::RemoveBorder:
            return QStringLiteral("Removing Page Border ... Please Wait");
        // Negative and the rotations have no single-page caption and get an empty string.
        default:
            return {};
    }
}

QString PageCleanup::allPagesCaption(CleanupOperation operation) {
    switch (operation) {
        case CleanupOperation::Deskew:
            return QStringLiteral("Deskewing Document(s) ... Please Wait");
        case CleanupOperation::DespeckleFine:
            return QStringLiteral("Despeckling Document(s) - Fine ... Please Wait");
        case CleanupOperation::DespeckleRough:
            return QStringLiteral("Despeckling Document(s) - Rough ... Please Wait");
        case CleanupOperation::RemoveBorder:
            return QStringLiteral("Remove Border(s) ... Please Wait");
        case CleanupOperation::Negative:
            return QStringLiteral("Inverting Document(s) ... Please Wait");
        case CleanupOperation::RotateLeft:
        case CleanupOperation::RotateRight:
        case CleanupOperation::Rotate180:
        case CleanupOperation::RotateOther:
            return QStringLiteral("Rotating Document(s) ... Please Wait");
    }
    return {};
}

PageResult PageCleanup::applyToAllPages(const QString& file,
                                        const CleanupRequest& request,
                                        TaskProgress* progress,
                                        int threads) {
    // The request is copied and captured by value, so the lambda uses its own copy for every page
    // instead of referring to the caller's object.
    const CleanupRequest r = request;
    return ImagingControl::transformPages(
        file, [r](PageImage& page) { return apply(page, r); }, progress, threads);
}

// Returns the 1-based number of the first page too small for the border, with its size in width
// and height when given; 0 when every page fits, a file with no pages included, and -1 when the
// file or a page's information cannot be read.
int PageCleanup::firstPageTooSmallForBorder(const QString& file, int border, int* width, int* height, QString* error) {
    auto reader = TiffReader::open(file, error);
    if (!reader)
        return -1;
    const int n = reader->pageCount();
    for (int i = 0; i < n; ++i) {
        PageInfo info;
        if (!reader->pageInfo(i, &info, error))
            return -1;
        if (borderFits(border, int(info.width), int(info.height)) != BorderFit::Fits) {
            if (width)
                *width = int(info.width);
            if (height)
                *height = int(info.height);
            return i + 1;
        }
    }
    return 0;
}

}  // namespace pagora
