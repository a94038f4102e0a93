// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QMainWindow>

#include "batches/frmProcessingCore.h"

class QAbstractTableModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace pagora {

class BatchGridModel;

// The batch list window "Pagora - Batch Processing" over frmProcessingCore. Exit (or
// closing the window) ends batch mode.
class frmProcessing : public QMainWindow, private BatchListView {
    Q_OBJECT
  public:
    explicit frmProcessing(frmProcessingCore& core, QWidget* parent = nullptr);
    ~frmProcessing() override;

    frmProcessingCore& core() { return m_core; }
    // Loads the core (false: the user has no full name; the program ends) and shows the window placed.
    bool loadAndShow();

    QTableView* grid() const { return m_grid; }
    QPushButton* button(const QString& objectName) const;

  Q_SIGNALS:
    // Exit or the close box: the window saved its state and batch mode ends.
    void exitRequested();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    // BatchListView
    void rowsChanged(int row) override;
    void statusChanged() override;
    void buttonsChanged() override;
    void selectionChanged() override;
    void windowEnabledChanged() override;
    void searchControlsChanged() override;
    void showWindow() override;
    void yieldToEvents() override;

    void typeChosen(int index);
    void showSearchControls();
    void saveState();
    void refreshRateWindow();

    frmProcessingCore& m_core;
    BatchGridModel* m_model = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_user = nullptr;
    QLabel* m_available = nullptr;
    QLabel* m_status = nullptr;
    QTableView* m_grid = nullptr;
    QMenu* m_reports = nullptr;
    QTimer* m_timer = nullptr;
    bool m_saved = false;
    bool m_updatingSelection = false;
};

// "Pagora - Grid Refresh Rate": the minutes between two refreshes of the batch list.
class frmRefreshRate : public QDialog {
    Q_OBJECT
  public:
    frmRefreshRate(int minutes, QWidget* parent = nullptr);
    int minutes() const { return m_minutes; }
    QSpinBox* box() const { return m_box; }
    QPushButton* saveButton() const { return m_save; }
    // Save: checks the value; accepted when it is 0 or greater.
    bool save();

  private:
    QSpinBox* m_box = nullptr;
    QPushButton* m_save = nullptr;
    int m_minutes = 0;
};

}  // namespace pagora
