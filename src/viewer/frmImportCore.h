// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>

#include "common/UserInterface.h"

namespace pagora {

// The rules of frmImport ("Pagora - Import Image"): append the pages of a TIFF
// file to the working file, or insert them before a page.
class frmImportCore : public ModalWindow {
  public:
    // Does the import of a chosen file: before 0 appends. True when pages came in.
    using Importer = std::function<bool(const QString& file, int before)>;

    static QString title() { return QStringLiteral("Pagora - Import Image"); }

    // viewerHasPages: the viewer shows pages; startingPage: mcStartingPage, set by the
    // caller (the viewed page); batchWindowOpen: the batch window is open.
    frmImportCore(bool viewerHasPages,
                  const QString& startingPage,
                  bool batchWindowOpen,
                  QString initialFolder,
                  Importer importer);

    QString windowName() const override { return QStringLiteral("frmImport"); }
    int execWidget(QWidget* parent) override;

    bool insertEnabled() const { return m_insertEnabled; }
    bool insertChosen() const { return m_insert; }
    bool pageBoxEnabled() const { return m_insert; }
    void chooseAppend() { m_insert = false; }
    void chooseInsert();

    // "Insert Before Page": at most 4 digits; digits, Backspace and Tab only.
    static constexpr int kPageBoxLength = 4;
    static bool acceptsKey(int key, const QString& text);
    QString pageBox;
    // The box's value: 0 and text that is no number are refused with a message and cleared.
    bool pageBoxDone();

    // "&Import": true when the window closes. "E&xit" just closes it.
    bool importClicked();
    QString initialFolder() const { return m_folder; }
    bool imported() const { return m_imported; }

    using Runner = std::function<int(frmImportCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    bool m_insertEnabled = false;
    bool m_insert = false;
    QString m_folder;
    Importer m_importer;
    bool m_imported = false;
};

}  // namespace pagora
