// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QWidget>

#include "batches/frmBatchCore.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QAction;

namespace pagora {

class PageCommands;
class frmMain;

// frmBatch ("Pagora - Batch Details"): the batch window's controls over its core.
// The core holds every rule; this class shows its state and passes edits, key
// presses, focus changes and clicks to it.
class frmBatch : public QWidget {
    Q_OBJECT
  public:
    explicit frmBatch(frmBatchCore& core, QWidget* parent = nullptr);
    ~frmBatch() override;

    frmBatchCore& core() { return m_core; }
    QWidget* control(BatchCtl id) const { return m_controls.value(int(id)); }
    // The hidden menu entry Admin > Configuration > "Separator Page".
    QAction* separatorPageAction() const { return m_separatorPage; }
    // Places the window from Batch_Left, Batch_Top, Batch_State and shows it.
    void showPlaced();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void build();
    void refresh();
    void savePlacement();

    frmBatchCore& m_core;
    QHash<int, QWidget*> m_controls;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_count = nullptr;
    QComboBox* m_scanUser = nullptr;
    QComboBox* m_qaUser = nullptr;
    QComboBox* m_profileUser = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QCheckBox* m_viewAfter = nullptr;
    QLabel* m_panels[3] = {};
    QMenuBar* m_menuBar = nullptr;
    QAction* m_separatorPage = nullptr;
    bool m_refreshing = false;
    bool m_closing = false;
};

// The viewer as the batch window sees it: frmMain with the page commands.
class ViewerForBatchWindow final : public BatchWindowViewer {
  public:
    ViewerForBatchWindow(frmMain& viewer, PageCommands& commands) : m_viewer(viewer), m_commands(commands) {}
    bool isVisible() const override;
    bool saveForBatchWindow(QString* error) override;
    bool loadWorkFile(const QString& batchName, bool viewingOnly, bool markChanged) override;
    void show(const QString& sourceText) override;
    void hide() override;
    void clear() override;
    void importImage() override;
    void unload() override;

  private:
    frmMain& m_viewer;
    PageCommands& m_commands;
};

}  // namespace pagora
