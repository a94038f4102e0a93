// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/AuditStamp.h"

#include <allheaders.h>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <cmath>

#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "startup/ShellHelpers.h"

namespace pagora {

namespace {

constexpr double kReferenceWidth = 1650;  // an A4 page at 200 dpi
constexpr double kReferenceHeight = 2335;
constexpr double kPointSize = 12;
constexpr double kPixelsPerPoint = 200.0 / 72.0;

}  // namespace

AuditStamp::Geometry AuditStamp::geometry(int pageWidth, int pageHeight) {
    Geometry out;
    if (pageWidth <= 0 || pageHeight <= 0)
        return out;
    double a = kReferenceWidth / pageWidth;
    double b = kReferenceHeight / pageHeight;
    // Pages up to the reference size take whole factors (halves to even); larger pages
    // keep the exact ones, which would otherwise round to 0 from twice the reference on.
    if (a >= 1 && b >= 1) {
        a = std::nearbyint(a);
        b = std::nearbyint(b);
    }
    const auto px = [](double v) { return int(std::nearbyint(v)); };
    out.box = QRect(QPoint(px(1 / a), px(1 / b)), QPoint(px(800 / a), px(40 / b)));
    out.pointSize = kPointSize / ((a + b) / 2);
    out.pixelSize = std::max(1, px(out.pointSize * kPixelsPerPoint));
    return out;
}

QString AuditStamp::text(const QString& user, const QDateTime& when) {
    const QLocale locale = QLocale::system();
    return QStringLiteral("Scanned By: ") + user + QStringLiteral("   On: ") +
           locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

QString AuditStamp::text() {
    return text(logonUserName(), QDateTime::currentDateTime());
}

bool AuditStamp::draw(PageImage& page, const QString& text, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (page.isNull())
        return fail(QStringLiteral("the page has no image"));
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("text cannot be drawn without the graphical part of Qt"));
    const Geometry geo = geometry(page.width(), page.height());
    const QRect box = geo.box.intersected(QRect(0, 0, page.width(), page.height()));
    if (box.isEmpty())
        return fail(QStringLiteral("the page is too small for the stamp"));

    QFont font(fontFamily());
    font.setPixelSize(geo.pixelSize);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    if (QFontInfo(font).family() != fontFamily())
        return fail(QStringLiteral("the font %1 is not installed").arg(fontFamily()));

    // The box alone is drawn: it is opaque, so the page under it does not matter.
    QImage stamp(box.size(), QImage::Format_Grayscale8);
    stamp.fill(Qt::white);
    {
        QPainter painter(&stamp);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(0, 0), box.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    Pix* pix = page.pix();
    const int depth = int(pixGetDepth(pix));
    const int wpl = int(pixGetWpl(pix));
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < box.height(); ++y) {
        const uchar* src = stamp.constScanLine(y);
        l_uint32* line = data + size_t(box.top() + y) * size_t(wpl);
        for (int x = 0; x < box.width(); ++x) {
            const int dx = box.left() + x;
            const bool ink = src[x] < 128;
            if (depth == 1) {
                if (ink)
                    SET_DATA_BIT(line, dx);
                else
                    CLEAR_DATA_BIT(line, dx);
            } else if (depth == 8) {
                SET_DATA_BYTE(line, dx, ink ? 0 : 255);
            } else {
                const int v = ink ? 0 : 255;
                composeRGBPixel(v, v, v, &line[dx]);
            }
        }
    }
    return true;
}

PageResult AuditStamp::stampPage(const QString& file, int page, const QString& text) {
    PageImage image;
    QString error;
    if (!ImagingControl::loadPage(file, page, &image, &error))
        return PageResult::failed(error);
    if (!draw(image, text, &error))
        return PageResult::failed(error);
    return ImagingControl::replacePage(file, page, image, PageCodec::compressionFor(image));
}

}  // namespace pagora
