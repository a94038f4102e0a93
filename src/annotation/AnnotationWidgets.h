// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QHash>
#include <QObject>

#include "annotation/Annotation.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QLineEdit;

namespace pagora {

class AnnotationToolbarCore;
class frmInputRubberStampTextCore;
class frmLayersCore;
class ViewerCore;

// Binds a tool bar's buttons (actions named by their keys) to its core: clicks choose tools,
// a right click opens the tool's settings menu, the core's states show on the buttons.
class AnnotationToolBarBinding : public QObject {
    Q_OBJECT
  public:
    AnnotationToolBarBinding(QToolBar* bar, AnnotationToolbarCore& core);
    // The settings menu of a tool, built from the core (check marks, the stamp's text entries).
    static QMenu* buildMenu(AnnotationToolbarCore& core, AnnotationTool tool, QWidget* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void refresh();

    QToolBar* m_bar;
    AnnotationToolbarCore& m_core;
    QHash<QObject*, AnnotationTool> m_buttons;  // tool buttons by widget
};

// frmPalette: the floating tool palette.
class frmPalette : public QWidget {
    Q_OBJECT
  public:
    frmPalette(AnnotationToolbarCore& core, ViewerCore& viewer, QWidget* viewerWindow);
    ~frmPalette() override;
    QToolBar* toolBar() const { return m_bar; }
    // Shown where Palette_Left and Palette_Top say (-1: the viewer's left edge, half-way down).
    void showPlaced();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    AnnotationToolbarCore& m_core;
    ViewerCore& m_viewer;
    QWidget* m_viewerWindow;
    QToolBar* m_bar;
    bool m_placed = false;
};

// frmLayers ("Annotation Layers"): the page's layers with their ticks.
class frmLayers : public QDialog {
    Q_OBJECT
  public:
    frmLayers(frmLayersCore& core, ViewerCore& viewer, bool standAlone, QWidget* parent);
    ~frmLayers() override;
    void showPlaced();
    // The close box hides the window (and the "Layers" button comes up).
    std::function<void()> closed;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void refresh();
    void storePosition();

    frmLayersCore& m_core;
    ViewerCore& m_viewer;
    QTreeWidget* m_list;
    QPushButton* m_showAll;
    QPushButton* m_hideAll;
    QLineEdit* m_dummy;
    bool m_filling = false;
};

// frmInputRubberStampText ("New Rubber Stamp").
class frmInputRubberStampText : public QDialog {
    Q_OBJECT
  public:
    frmInputRubberStampText(frmInputRubberStampTextCore& core, QWidget* parent = nullptr);
    static void registerWindow();

  private:
    void insert(bool dateOnly);

    frmInputRubberStampTextCore& m_core;
    QPlainTextEdit* m_text;
};

}  // namespace pagora
