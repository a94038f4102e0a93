// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "annotation/Annotation.h"

namespace pagora {

class PageImage;
class SettingsStore;

// The marks a page carries, changed where the page is: decoded from its block, changed and
// encoded again. A page without marks is left alone (no block is made for it), so it stays
// as stored. A block that cannot be read is kept as it is: false with the reason.
bool changePageMarks(PageImage& page, const std::function<void(PageAnnotations&)>& change, QString* error = nullptr);

// A rubber stamp put on a page without the viewer (pagora-batch annotate).
struct StampRequest {
    QString text;              // as typed: %D% and %T% are filled in from `now`
    std::optional<QPoint> at;  // top left of the stamp in page pixels; unset: near the top left
    QSize pageSize;            // the page's size in pixels
    double dpi = 300;          // the page's vertical resolution
    QDateTime now;             // the stamp's date and time (also the layer's)
    QString sessionMarker;     // marks the layers of this run
    bool dmsMode = false;      // the layer name ends with the user's full name instead of the time
    QString userFullName;
};

// The block with one more layer that holds the stamp, drawn with the stamp tool's settings
// from `store`. The layer gets the next layer number of the page. Empty with the reason when
// the page's block cannot be read or the stamp does not lie on the page.
QByteArray blockWithStamp(const QByteArray& block,
                          const StampRequest& request,
                          const SettingsStore& store,
                          QString* error);

// Burns the visible marks into the page's pixels (each once, at the page's depth) and keeps
// only the hidden layers in its block. False with the reason when it cannot; true and nothing
// done for a page without visible marks (*burnt tells).
bool flattenPage(PageImage& page, bool* burnt, QString* error);

}  // namespace pagora
