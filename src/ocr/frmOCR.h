// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace pagora {

class OcrWindowCore;

// frmOCR1 and frmOCR2 ("Pagora - OCR Document"): the clean-up boxes, the page range, the
// brightness bar, the file, the result box and the command buttons over an OcrWindowCore.
class frmOCR : public QDialog {
    Q_OBJECT
  public:
    frmOCR(OcrWindowCore& core, QWidget* parent = nullptr);
    ~frmOCR() override;
    // Both windows, for the cores' runner.
    static void registerWindows();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void toCore();
    void fromCore();
    void focusRefused();
    void storePlacement();
    void windowClosing();

    OcrWindowCore& m_core;
    QCheckBox* m_deskew;
    QCheckBox* m_despeckle1;
    QCheckBox* m_despeckle3;
    QCheckBox* m_negate;
    QCheckBox* m_removeBorder = nullptr;
    QCheckBox* m_autoZone;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QScrollBar* m_brightness;
    QLineEdit* m_brightnessText;
    QLineEdit* m_file;
    QPlainTextEdit* m_result;
    QLabel* m_progress = nullptr;
    QPushButton* m_run;
    QPushButton* m_clean;
    QPushButton* m_erase;
    QPushButton* m_copy;
    QPushButton* m_accept;
    bool m_closingDone = false;
};

}  // namespace pagora
