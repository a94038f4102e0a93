// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QImage>

class QComboBox;
class QPushButton;
class QScrollArea;

namespace pagora {

class frmDefineZonesCore;

// frmDefineZones ("Pagora - Define Zones"): the page with its zones over a scrolling view,
// the mode buttons "+" and "S", the page buttons and "&Next".
class frmDefineZones : public QDialog {
    Q_OBJECT
  public:
    frmDefineZones(frmDefineZonesCore& core, QWidget* parent = nullptr);
    ~frmDefineZones() override;
    static void registerWindow();
    // Zoom as a factor (screenshots and tests).
    void setZoom(double factor);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    class Canvas;
    void refresh();
    void storePlacement();

    frmDefineZonesCore& m_core;
    Canvas* m_canvas;
    QScrollArea* m_scroll;
    QPushButton* m_add;
    QPushButton* m_select;
    QPushButton* m_prev;
    QPushButton* m_next;
    QComboBox* m_zoom;
};

}  // namespace pagora
