// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace pagora {

class frmDOCUSHARE30Core;

// The repository window over frmDOCUSHARE30Core: the collection with its browser, the
// document's fields, the custom properties and their Reuse boxes.
class frmDOCUSHARE30 : public QDialog {
  public:
    frmDOCUSHARE30(frmDOCUSHARE30Core& core, QWidget* parent = nullptr);
    // Installs the window as the runner of frmDOCUSHARE30Core and of the collection browser.
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

  private:
    void showCore();
    void takeFields();
    void showCustomRow(int row);

    frmDOCUSHARE30Core& m_core;
    QLineEdit* m_file;
    QLabel* m_warning;
    QWidget* m_frame;
    QLineEdit* m_collection;
    QPushButton* m_browse;
    QLineEdit* m_title;
    QPlainTextEdit* m_summary;
    QLineEdit* m_description;
    QLineEdit* m_keywords;
    QLineEdit* m_author;
    std::array<QCheckBox*, 6> m_reuse{};
    struct CustomWidgets {
        QLineEdit* name = nullptr;
        QComboBox* type = nullptr;
        QLineEdit* length = nullptr;
        QStackedWidget* valueStack = nullptr;
        QLineEdit* value = nullptr;
        QRadioButton* yes = nullptr;
        QRadioButton* no = nullptr;
        QCheckBox* reuse = nullptr;
    };
    std::array<CustomWidgets, 3> m_custom;
    QPushButton* m_profile;
    bool m_closing = false;
};

}  // namespace pagora
