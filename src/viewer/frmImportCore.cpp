// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmImportCore.h"

#include <Qt>

namespace pagora {

namespace {
frmImportCore::Runner& runner() {
    static frmImportCore::Runner r;
    return r;
}
}  // namespace

void frmImportCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmImportCore::execWidget(QWidget* parent) {
    return runner() ? runner()(*this, parent) : 0;
}

frmImportCore::frmImportCore(bool viewerHasPages,
                             const QString& startingPage,
                             bool batchWindowOpen,
                             QString initialFolder,
                             Importer importer)
    : m_folder(std::move(initialFolder)), m_importer(std::move(importer)) {
    if (viewerHasPages && (!startingPage.trimmed().isEmpty() || batchWindowOpen)) {
        m_insertEnabled = true;
        m_insert = true;
        pageBox = startingPage.trimmed().left(kPageBoxLength);
    }
}

void frmImportCore::chooseInsert() {
    if (m_insertEnabled)
        m_insert = true;
}

bool frmImportCore::acceptsKey(int key, const QString& text) {
    if (key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return true;
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
}

bool frmImportCore::pageBoxDone() {
    const QString t = pageBox.trimmed();
    if (t.isEmpty())
        return true;
    bool number = false;
    const int value = t.toInt(&number);
    if (!number) {
        ui().warn(QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
        pageBox.clear();
        return false;
    }
    if (value <= 0) {
        ui().warn(QStringLiteral("Value must be greater than 0"));
        pageBox.clear();
        return false;
    }
    return true;
}

bool frmImportCore::importClicked() {
    int before = 0;
    if (m_insert) {
        if (!pageBoxDone())
            return false;
        if (pageBox.trimmed().isEmpty()) {
            ui().critical(QStringLiteral("Please insert a page number."));
            return false;
        }
        before = pageBox.trimmed().toInt();
    }
    const QString file = ui().openFileName(QStringLiteral("Import Image"), m_folder,
                                           QStringLiteral("TIFF Images (*.tif *.TIF *.tiff *.TIFF)"));
    if (file.isEmpty())
        return false;
    m_imported = m_importer && m_importer(file, before);
    return true;
}

}  // namespace pagora
