// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "imaging/PageImage.h"
#include "imaging/PageResult.h"
#include "imaging/PageWhiteness.h"

namespace pagora {

class TaskProgress;

// The clean-up operations, on the shown page or on every page.
enum class CleanupOperation {
    Deskew,
    DespeckleFine,   // specks of 1 x 1
    DespeckleRough,  // specks up to 3 x 3
    RemoveBorder,
    Negative,
    RotateLeft,   // "-90": a quarter turn counter-clockwise
    RotateRight,  // "+90": a quarter turn clockwise
    Rotate180,
    RotateOther,  // a small turn; a positive entry turns clockwise
};

struct CleanupRequest {
    CleanupOperation operation = CleanupOperation::Deskew;
    int border = 0;  // RemoveBorder: pixels taken from each edge
    int angle = 0;   // RotateOther: the value entered, -5 ... 5
};

// Whether a border of p pixels can be taken from a page.
enum class BorderFit { Fits, TooLarge };

// The operations on one page image and on every page of a file, with the page
// tests that decide which pages they touch.
class PageCleanup {
  public:
    // Deskew touches bitonal pages of some size that are at most 99 % white.
    static bool isDeskewCandidate(const PageImage& page);

    // The border leaves at least one pixel each way: 2p below the width and the height.
    static BorderFit borderFits(int border, int width, int height);
    // Takes p pixels from every edge.
    static bool removeBorder(PageImage& page, int border, QString* error = nullptr);

    // Applies an operation to a page; true when a pixel changed (an unchanged page is
    // copied as stored). A page the operation does not apply to is left as it is.
    // The page's marks move with its geometry (turns, deskew, border).
    static bool apply(PageImage& page, const CleanupRequest& request);

    // The operation on the pixels alone; `turned` gets deskew's clockwise angle.
    static bool applyToPixels(PageImage& page, const CleanupRequest& request, double* turned);

    // The progress captions of the window.
    static QString pageCaption(CleanupOperation operation);
    static QString allPagesCaption(CleanupOperation operation);

    // Applies the operation to every page of a file, pages on several threads, and
    // writes the file anew (temporary file, then rename). Unchanged pages are copied
    // as stored; a page that cannot be read is kept as it is. Cancelling or a failure
    // leaves the file as it was.
    static PageResult applyToAllPages(const QString& file,
                                      const CleanupRequest& request,
                                      TaskProgress* progress = nullptr,
                                      int threads = 0);

    // The first page of a file on which a border of p pixels does not fit (0: it fits on
    // every page), with that page's size. Reads page directories only.
    static int firstPageTooSmallForBorder(const QString& file, int border, int* width, int* height, QString* error);
};

}  // namespace pagora
