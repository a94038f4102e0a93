// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

class QScrollBar;

namespace pagora {

class ViewerCore;

// The five thumbnail slots with their frames, page-number labels and the
// scroll bar vscThumb, drawn from the core's slot states.
class ThumbnailStrip : public QWidget {
    Q_OBJECT
  public:
    explicit ThumbnailStrip(ViewerCore& core, QWidget* parent = nullptr);

    // The window's scale factors (height and width against the minimum window).
    void setScale(double heightFactor, double widthFactor);
    void refresh();
    // The slot under a point, -1 for none.
    int slotAt(QPoint pos) const;
    QRect thumbRect(int slot) const;
    QScrollBar* scrollBar() const { return m_scroll; }

  Q_SIGNALS:
    void popupRequested(int slot, QPoint globalPos);
    // A page was dragged onto the slot of another page: it is to take that page's place.
    void pageDragged(int fromPage, int toPage);

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The wheel over the thumbnails moves the strip as it does over its scroll bar.
    void wheelEvent(QWheelEvent* e) override;

  private:
    void placeScrollBar();
    // Where the slots paint (frames and page numbers, for either orientation).
    QRegion slotsRegion() const;

    ViewerCore& m_core;
    QScrollBar* m_scroll;
    double m_hf = 1.0;
    double m_wf = 1.0;
    bool m_settingScroll = false;
    // Dragging a page to another slot: the page pressed, where, and the slot it would land on.
    int m_pressPage = 0;
    QPoint m_pressPos;
    bool m_dragging = false;
    int m_dropSlot = -1;
};

}  // namespace pagora
