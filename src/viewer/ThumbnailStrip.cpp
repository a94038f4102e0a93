// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ThumbnailStrip.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include "settings/WindowPlacement.h"
#include "viewer/ThumbnailStripModel.h"
#include "viewer/ViewerCore.h"

namespace pagora {

namespace {
QRect toPixels(const QRect& twips) {
    return QRect(twips.x() / kTwipsPerPixel, twips.y() / kTwipsPerPixel, twips.width() / kTwipsPerPixel,
                 twips.height() / kTwipsPerPixel);
}

QColor frameColour(FrameColour c, const QPalette& palette) {
    switch (c) {
        case FrameColour::Yellow:
            return QColor(255, 214, 0);
        case FrameColour::Red:
            return QColor(215, 25, 25);
        case FrameColour::Green:
            return QColor(20, 160, 60);
        case FrameColour::Neutral:
            break;
    }
    return palette.color(QPalette::Button);
}

// The strip's slots sit this far below the top of the frame "Thumbnail Views" (its caption).
constexpr int kCaptionTwips = 0;
}  // namespace

ThumbnailStrip::ThumbnailStrip(ViewerCore& core, QWidget* parent) : QWidget(parent), m_core(core) {
    setObjectName(QStringLiteral("picThumbStrip"));
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("vscThumb"));
    m_scroll->setFocusPolicy(Qt::NoFocus);  // the scroll bar never keeps the focus
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_settingScroll)
            m_core.stripScrolled(v);
    });
    setFocusPolicy(Qt::ClickFocus);
}

void ThumbnailStrip::setScale(double heightFactor, double widthFactor) {
    m_hf = heightFactor;
    m_wf = widthFactor;
    m_core.setThumbnailBoxes(toPixels(ThumbnailStripModel::geometry(0, false, m_hf, m_wf).thumb).size(),
                             toPixels(ThumbnailStripModel::geometry(0, true, m_hf, m_wf).thumb).size());
    placeScrollBar();
    update();
}

void ThumbnailStrip::placeScrollBar() {
    // At the frame's right edge, below its caption.
    const int w = m_scroll->sizeHint().width();
    m_scroll->setGeometry(width() - w - 3, 18, w, std::max(0, height() - 21));
}

void ThumbnailStrip::resizeEvent(QResizeEvent*) {
    placeScrollBar();
}

QRect ThumbnailStrip::thumbRect(int slot) const {
    const auto& s = m_core.slots()[size_t(slot)];
    return toPixels(ThumbnailStripModel::geometry(slot, s.landscape, m_hf, m_wf).thumb)
        .translated(0, kCaptionTwips / kTwipsPerPixel);
}

int ThumbnailStrip::slotAt(QPoint pos) const {
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i) {
        const auto& s = m_core.slots()[size_t(i)];
        if (s.page < 1)
            continue;
        const QRect frame = toPixels(ThumbnailStripModel::geometry(i, s.landscape, m_hf, m_wf).frame);
        if (frame.contains(pos))
            return i;
    }
    return -1;
}

void ThumbnailStrip::refresh() {
    const auto bar = m_core.scrollBar();
    m_settingScroll = true;
    m_scroll->setVisible(bar.visible && m_core.hasFile());
    m_scroll->setRange(bar.minimum, bar.maximum);
    m_scroll->setPageStep(bar.largeChange);
    m_scroll->setSingleStep(1);
    m_scroll->setValue(bar.value);
    m_settingScroll = false;
    // The slots only: the frame "Thumbnail Views" shows through the rest of the strip, and the
    // scroll bar repaints itself when its range or position changes.
    update(slotsRegion());
}

QRegion ThumbnailStrip::slotsRegion() const {
    QRegion region;
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i)
        for (bool landscape : {false, true}) {
            const SlotGeometry g = ThumbnailStripModel::geometry(i, landscape, m_hf, m_wf);
            region += toPixels(g.frame);
            region += toPixels(g.label).adjusted(-4, -2, 4, 2);  // with the box round the current page's number
        }
    return region;
}

void ThumbnailStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& slots = m_core.slots();
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i) {
        const SlotState& s = slots[size_t(i)];
        if (s.page < 1)
            continue;
        const SlotGeometry g = ThumbnailStripModel::geometry(i, s.landscape, m_hf, m_wf);
        const QRect frame = toPixels(g.frame);
        const QRect thumb = toPixels(g.thumb);
        const QRect label = toPixels(g.label);
        // picThumbBorder: the page's mark.
        p.fillRect(frame, frameColour(s.colour, palette()));
        // picThumb: the page, fitted into the thumbnail with its proportions.
        p.fillRect(thumb, QColor(250, 250, 250));
        if (!s.error.isEmpty()) {
            p.setPen(QPen(QColor(200, 30, 30), 2));
            p.drawLine(thumb.topLeft() + QPoint(6, 6), thumb.bottomRight() - QPoint(6, 6));
            p.drawLine(thumb.topRight() + QPoint(-6, 6), thumb.bottomLeft() + QPoint(6, -6));
            QFont f = font();
            f.setPixelSize(9);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(thumb.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap,
                       QStringLiteral("Page cannot be read"));
        } else {
            const QImage img = m_core.cache().thumbnail(s.page, m_core.thumbnailBox(s.landscape));
            if (!img.isNull()) {
                QRect target(QPoint(), img.size().scaled(thumb.size(), Qt::KeepAspectRatio));
                target.moveCenter(thumb.center());
                p.drawImage(target, img);
            }
        }
        // Frame style: the current page stands out.
        if (s.current) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 3));
            p.setBrush(Qt::NoBrush);
            p.drawRect(thumb.adjusted(1, 1, -2, -2));
        } else {
            p.setPen(QPen(QColor(110, 110, 110), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(thumb.adjusted(0, 0, -1, -1));
        }
        // Where a dragged page would land.
        if (i == m_dropSlot) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(frame.adjusted(1, 1, -2, -2));
        }
        // lblPageNum, and lblPagenumBorder over the current page's label.
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect text =
            p.fontMetrics().boundingRect(label, Qt::AlignLeft | Qt::AlignVCenter, QString::number(s.page));
        if (s.current) {
            const QRect box = text.adjusted(-3, -1, 3, 1);
            p.fillRect(box, palette().color(QPalette::Base));
            p.setPen(QPen(palette().color(QPalette::Dark), 1));
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::WindowText));
        }
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QString::number(s.page));
    }
}

bool ThumbnailStrip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // Over a page that cannot be read: why.
        auto* help = static_cast<QHelpEvent*>(e);
        const int slot = slotAt(help->pos());
        const QString error = slot >= 0 ? m_core.slots()[size_t(slot)].error : QString();
        if (error.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), error, this);
        return true;
    }
    return QWidget::event(e);
}

void ThumbnailStrip::mousePressEvent(QMouseEvent* e) {
    const int slot = slotAt(e->position().toPoint());
    if (slot < 0)
        return;
    if (e->button() == Qt::RightButton) {
        Q_EMIT popupRequested(slot, e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    SlotClick click;
    click.ctrl = e->modifiers() & Qt::ControlModifier;
    click.shift = e->modifiers() & Qt::ShiftModifier;
    // A plain press may start dragging the page to another slot.
    m_pressPage = (click.ctrl || click.shift) ? 0 : m_core.slots()[size_t(slot)].page;
    m_pressPos = e->position().toPoint();
    m_dragging = false;
    m_dropSlot = -1;
    m_core.selectSlot(slot, click);
}

void ThumbnailStrip::mouseMoveEvent(QMouseEvent* e) {
    if (m_pressPage < 1 || !(e->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = e->position().toPoint();
    if (!m_dragging && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    const int slot = slotAt(pos);
    const int page = slot >= 0 ? m_core.slots()[size_t(slot)].page : 0;
    const int drop = page >= 1 && page != m_pressPage ? slot : -1;
    if (drop != m_dropSlot) {
        m_dropSlot = drop;
        update();
    }
}

void ThumbnailStrip::mouseReleaseEvent(QMouseEvent* e) {
    const bool dragged = m_dragging && e->button() == Qt::LeftButton;
    const int from = m_pressPage;
    const int slot = m_dropSlot;
    m_pressPage = 0;
    m_dropSlot = -1;
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
        update();
    }
    if (!dragged || slot < 0)
        return;
    const int to = m_core.slots()[size_t(slot)].page;
    if (to >= 1 && to != from)
        Q_EMIT pageDragged(from, to);
}

void ThumbnailStrip::mouseDoubleClickEvent(QMouseEvent* e) {
    const int slot = slotAt(e->position().toPoint());
    if (slot < 0 || e->button() != Qt::LeftButton)
        return;
    SlotClick click;
    click.doubleClick = true;
    m_core.selectSlot(slot, click);
}

void ThumbnailStrip::wheelEvent(QWheelEvent* e) {
    if (!m_scroll->isVisible() || !m_scroll->isEnabled()) {
        e->ignore();
        return;
    }
    QCoreApplication::sendEvent(m_scroll, e);
}

}  // namespace pagora
