// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerSaving.h"

#include <algorithm>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include "common/Paths.h"
#include "common/TaskProgress.h"
#include "common/UserInterface.h"
#include "folders/WorkFolders.h"
#include "imaging/ImagingControl.h"
#include "imaging/TiffReader.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/ViewerHost.h"
#include "viewer/ViewerLinks.h"

namespace pagora {

namespace {
struct Busy {
    Busy() { ui().setBusy(true); }
    ~Busy() { ui().setBusy(false); }
};

const QString kWorkingName = QStringLiteral("Pagoratmp.tif");

// A document that was scanned (not opened from a file) still has the working file as its original.
bool isScannedDocument(const QString& originalFileName) {
    return QFileInfo(originalFileName).fileName().compare(kWorkingName, Qt::CaseInsensitive) == 0;
}

QString normalised(const QString& path) {
    const QFileInfo fi(path);
    QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = fi.absolutePath();
    QString name = fi.fileName();
    const QString full = QDir::cleanPath(folder + QLatin1Char('/') + name);
    const QString canonical = QFileInfo(full).canonicalFilePath();  // a link to the file
    return (canonical.isEmpty() ? full : canonical).toUpper();
}
}  // namespace

ViewerSaving::ViewerSaving(ViewerHost& host) : m_host(host) {}

bool ViewerSaving::sameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    return normalised(a) == normalised(b);
}

QString ViewerSaving::pdfNameFor(const QString& tiff) {
    QString name = QFileInfo(tiff).fileName().toUpper();
    if (name.endsWith(QLatin1String(".TIF")))
        name.chop(4);
    else if (name.endsWith(QLatin1String(".TIFF")))
        name.chop(5);
    return name + QStringLiteral(".PDF");
}

QString ViewerSaving::proposedName(bool saveAs, bool* autoNamed) const {
    const bool autoNaming = g().options.flag(QStringLiteral("UseAutoNaming"));
    const bool useAuto = autoNaming && (saveAs || isScannedDocument(m_host.originalFileName()));
    if (autoNamed)
        *autoNamed = useAuto;
    if (useAuto)
        return g().options.text(QStringLiteral("ImageBaseFileName")) +
               g().options.text(QStringLiteral("ImageBaseNumber")).trimmed() + QStringLiteral(".tif");
    return QFileInfo(m_host.originalFileName()).fileName();
}

QString ViewerSaving::firstFolder(bool saveAs) const {
    if (!saveAs && g().gbQueueOpen && !g().gcQueueItem.isEmpty())
        return joinPath(g().gcProgramFolder, folder::WorkFlow);
    if (!m_host.lastSaveFolder().isEmpty())
        return m_host.lastSaveFolder();
    return g().gcOutputFolder;
}

void ViewerSaving::advanceImageBaseNumber() {
    bool number = false;
    const qint64 n = g().options.text(QStringLiteral("ImageBaseNumber")).trimmed().toLongLong(&number);
    const QString next = QString::number(number ? n + 1 : 1);
    g().options.set(QStringLiteral("ImageBaseNumber"), next);
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("ImageBaseNumber"), next);
}

PageResult ViewerSaving::writeCopy(const QString& workingFile, const QString& target, TaskProgress* progress) {
    QString error;
    auto reader = TiffReader::open(workingFile, &error);
    if (!reader)
        return PageResult::failed(error);
    const int count = reader->pageCount();
    // A damaged chain would save only the pages before the damage: refuse instead.
    if (reader->damaged())
        return PageResult::failed(
            QStringLiteral("the working file is damaged after page %1 (%2)").arg(count).arg(reader->damage()));
    if (count == 0)
        return PageResult::failed(QStringLiteral("the working file has no pages"));
    // Every page goes into the copy as it is stored; one whose data runs past the end of the
    // file is named afterwards. The page directories tell, so nothing is decoded: a save costs
    // a copy of the compressed pages.
    std::vector<int> unreadable;
    for (int i = 0; i < count; ++i) {
        RawPage raw;
        QString why;
        if (!reader->rawPage(i, &raw, &why) || raw.truncated)
            unreadable.push_back(i + 1);
    }
    reader.reset();
    if (progress)
        progress->setMaximum(count);
    PageResult written = ImagingControl::compact(workingFile, target, {}, progress);
    if (written.ok()) {
        for (int page : written.unreadablePages)
            if (std::find(unreadable.begin(), unreadable.end(), page) == unreadable.end())
                unreadable.push_back(page);
        std::sort(unreadable.begin(), unreadable.end());
        written.unreadablePages = unreadable;
    }
    return written;
}

PageResult::Code ViewerSaving::save(bool calledByBatch) {
    if (m_batchSaving)
        return PageResult::Cancelled;
    Busy busy;
    if (g().gbEditMode)
        return saveToDms(false);
    if (m_host.batchName().isEmpty())
        return saveToFile(false);
    const ViewerLinks& links = viewerLinks();
    PageResult::Code code = PageResult::Done;
    if (g().gbBatchMode && links.batchWindowOpen() && links.batchWindow->isVisible() && !calledByBatch) {
        m_batchSaving = true;
        const int result = links.batchWindow->save();
        m_batchSaving = false;
        code = result == 1 ? PageResult::Done : result == 2 ? PageResult::Cancelled : PageResult::Failed;
    }
    if (m_host.isQA())
        return saveQA();
    return code;
}

PageResult::Code ViewerSaving::saveAs() {
    if (m_batchSaving)
        return PageResult::Cancelled;
    Busy busy;
    QString error;
    if (g().gbEditMode)
        return saveToDms(true);
    if (g().gbStandAlone)
        return saveToFile(true);
    if (!m_host.writeBackShownPage(&error))
        ui().critical(QStringLiteral("The shown page could not be written back: %1").arg(error));
    return PageResult::Cancelled;
}

PageResult::Code ViewerSaving::saveToFile(bool saveAs) {
    bool autoNamed = false;
    const QString proposed = proposedName(saveAs, &autoNamed);
    QString chosen = ui().saveFileName(QStringLiteral("Save"), firstFolder(saveAs),
                                       QStringLiteral("TIFF Images (*.tif *.TIF)"), proposed);
    if (chosen.isEmpty())
        return PageResult::Cancelled;
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".tif");
    chosen = QFileInfo(chosen).absoluteFilePath();
    if (QFileInfo::exists(chosen) && !sameFile(chosen, m_host.workingFile()) &&
        !ui().askYesNo(
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(chosen)),
            MsgIcon::Exclamation))
        return PageResult::Cancelled;

    QString error;
    if (!m_host.writeBackShownPage(&error)) {
        ui().critical(
            QStringLiteral("The document was not saved: the shown page could not be written back (%1).").arg(error));
        return PageResult::Failed;
    }
    m_host.setLastSaveFolder(QFileInfo(chosen).absolutePath());
    const QString working = m_host.workingFile();
    if (sameFile(chosen, working) || sameFile(chosen, working + QLatin1Char('~'))) {
        ui().critical(QStringLiteral("You may not save using this file name"));
        return PageResult::Failed;
    }

    PageResult written = PageResult::wasCancelled();
    ui().runLongTask(
        QStringLiteral("Saving Document ... Please Wait"), m_host.pageCount(),
        [&](TaskProgress& progress) {
            written = writeCopy(working, chosen, &progress);
            return written.ok();
        },
        false);
    if (!written.ok()) {
        ui().critical(QStringLiteral("The document was not saved: %1\n\n%2 was not changed, and the pages in the "
                                     "viewer are as they were.")
                          .arg(written.error, QDir::toNativeSeparators(chosen)));
        return PageResult::Failed;
    }
    if (!written.unreadablePages.empty())
        ui().warn(
            QStringLiteral("%1 was saved.\n\n%2")
                .arg(QDir::toNativeSeparators(chosen), ImagingControl::keptAsStoredNote(written.unreadablePages)));

    if (g().options.flag(QStringLiteral("CreatePDF"))) {
        const QString pdf =
            joinPath(toPlatformPath(g().options.text(QStringLiteral("DefPDFOutputDirectory"))), pdfNameFor(chosen));
        PdfCopyMaker& maker = viewerLinks().pdf ? *viewerLinks().pdf : PdfWriterCopy::instance();
        const PageResult made = maker.makePdf(chosen, pdf);
        if (!made.ok())
            ui().warn(QStringLiteral("%1 was saved, but its PDF copy %2 could not be made: %3")
                          .arg(QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(pdf), made.error));
    }

    m_host.clearForm(false);
    m_host.releaseAnnotationLayer();
    m_host.loadFile(chosen, QString(), 1);
    m_host.clearDeletedAnnotations();
    if (autoNamed)
        advanceImageBaseNumber();
    m_host.setOriginalFileName(chosen);
    m_host.setCurrentPath(QFileInfo(m_host.workingFile()).absolutePath());
    m_host.reselectShownPage();
    m_host.setControlEnabled(HostControl::UndoAll, false);
    return PageResult::Done;
}

PageResult::Code ViewerSaving::saveToDms(bool asNewVersion) {
    const QString failure =
        asNewVersion ? QStringLiteral("Unable to save version.") : QStringLiteral("Unable to save document.");
    QString error;
    if (!m_host.writeBackShownPage(&error)) {
        ui().critical(failure + QStringLiteral("\n\nThe shown page could not be written back: ") + error);
        return PageResult::Failed;
    }
    QString file = m_host.workingFile();
    if (g().gbSecureTIF) {
        file = joinPath(joinPath(g().gcProgramFolder, folder::Cache), QStringLiteral("NEW DOCUMENT.TIF"));
        const PageResult secured = ImagingControl::writeSecured(m_host.workingFile(), file);
        if (!secured.ok()) {
            ui().critical(failure + QStringLiteral("\n\n") + secured.error);
            return PageResult::Failed;
        }
    }
    DmsDocumentLink* dms = viewerLinks().dms;
    const int result = dms ? dms->saveDocument(file, asNewVersion) : 0;
    if (result == 2) {
        if (!asNewVersion)
            m_host.raiseViewer();
        return PageResult::Cancelled;
    }
    if (result != 1) {
        // Only a plain "saved" counts: anything else may have left the document as it was.
        ui().critical(failure);
        return PageResult::Failed;
    }
    m_host.setControlEnabled(HostControl::Save, false);
    m_host.setControlEnabled(HostControl::SaveAs, false);
    mbDontPrompt = true;
    if (m_saveAsked)
        m_saveDone = true;
    else
        m_host.closeViewer();
    return PageResult::Done;
}

PageResult::Code ViewerSaving::saveQA() {
    QString error;
    if (!m_host.writeBackShownPage(&error)) {
        ui().critical(
            QStringLiteral("The batch was not saved: the shown page could not be written back (%1).").arg(error));
        return PageResult::Failed;
    }
    const ViewerLinks& links = viewerLinks();
    const QString batch = m_host.batchName();
    // The batch file first: the record then never counts pages the file does not hold.
    const QString batchFile = joinPath(g().gcOutputFolder, batch + QStringLiteral(".tif"));
    QString why;
    PageResult written = isSafeFileName(batch + QStringLiteral(".tif"), &why)
                             ? writeCopy(m_host.workingFile(), batchFile)
                             : PageResult::failed(why);
    if (!written.ok()) {
        ui().critical(QStringLiteral("The batch file %1 could not be written: %2\n\nIt was not changed.")
                          .arg(QDir::toNativeSeparators(batchFile), written.error));
        return PageResult::Failed;
    }
    if (!written.unreadablePages.empty())
        ui().warn(
            QStringLiteral("%1 was saved.\n\n%2")
                .arg(QDir::toNativeSeparators(batchFile), ImagingControl::keptAsStoredNote(written.unreadablePages)));
    const QString count = m_host.countPanel().trimmed();
    const QString pages = count.mid(count.lastIndexOf(QLatin1Char(' ')) + 1);
    const bool recorded =
        links.batchRecord &&
        links.batchRecord->updateAfterSave(batch, pages, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")),
                                           QTime::currentTime().toString(QStringLiteral("h:mm:ss")));
    if (links.batchList)
        links.batchList->updateCurrentRow();
    if (!recorded) {
        ui().critical(QStringLiteral("The batch file was saved, but the batch record could not be updated."));
        return PageResult::Failed;
    }
    return PageResult::Done;
}

ViewerSaving::SaveQuestion ViewerSaving::askToSaveChanges() {
    if (!(g().gbEditMode || g().gbStandAlone || m_host.isQA()) || !(m_host.changed() || m_host.modified()) ||
        !m_host.thumbnailsShown() || mbDontPrompt)
        return SaveQuestion::NotAsked;
    const MsgAnswer answer = ui().message(QStringLiteral("Do you want to save the changes you made?"),
                                          MsgIcon::Information, MsgButtons::YesNoCancel);
    if (answer == MsgAnswer::Cancel)
        return SaveQuestion::KeepOpen;
    if (answer != MsgAnswer::Yes)
        return SaveQuestion::No;
    m_saveAsked = true;
    m_saveDone = false;
    const PageResult::Code code = save();
    const bool done = g().gbEditMode ? m_saveDone : code == PageResult::Done;
    m_saveAsked = false;
    m_saveDone = false;
    // A save that did not complete (failed, or its dialog cancelled) keeps the document and its
    // pages: going on now would throw the changes away.
    return done ? SaveQuestion::Saved : SaveQuestion::KeepOpen;
}

void ViewerSaving::closeFile() {
    // The operator asked for the pages to be kept: when that save does not complete (it failed
    // or its dialog was cancelled), the document stays open instead of being thrown away.
    if (m_host.changed() && g().gbQueueOpen) {
        if (ui().askYesNo(QStringLiteral("Do you want to be able to restart from this point in your queue?")) &&
            save() != PageResult::Done)
            return;
    } else if (askToSaveChanges() == SaveQuestion::KeepOpen) {
        return;
    }
    const QString working = m_host.workingFile();
    m_host.clearForm(true);
    m_host.resetAfterClose();
    m_host.setModified(false);
    m_host.setChanged(false);
    if (working.toUpper().contains(QLatin1String("PAGORATMP.TIF")))
        QFile::remove(working);
}

CloseOutcome ViewerSaving::closeViewerWindow() {
    const ViewerLinks& links = viewerLinks();
    const SaveQuestion question = askToSaveChanges();
    if (question == SaveQuestion::KeepOpen)
        return CloseOutcome::KeepOpen;
    const bool saved = question == SaveQuestion::Saved;
    if (!saved) {
        if (g().gbEditMode && links.dms)
            links.dms->closeWithoutSaving();
        if (links.batchWindowOpen() && m_host.changed()) {
            QString error;
            if (!m_host.writeBackShownPage(&error)) {
                ui().critical(QStringLiteral("The shown page could not be written back: %1").arg(error));
                return CloseOutcome::KeepOpen;
            }
            m_host.setChanged(false);
        }
    }

    const QString batch = m_host.batchName();
    const QString working = m_host.workingFile();
    const bool fromBatchList = m_host.isQA() || m_host.isProfile() || !batch.isEmpty() || m_host.processingDisabled();
    if (fromBatchList && !links.batchWindowOpen() && links.batchList)
        links.batchList->setEnabled(true);
    if (!m_host.isMinimised())
        m_host.storePlacement();
    m_host.forgetDocument();

    if (batch.isEmpty() && !links.batchWindowOpen()) {
        if (!working.isEmpty())
            QFile::remove(working);
    } else if (g().gbBatchMode && links.batchWindowOpen()) {
        links.batchWindow->setViewAfterAcquireAvailable(true);
        return CloseOutcome::Hide;
    } else if (g().gbBatchMode && !batchProfiledAway) {
        if (links.batchRecord)
            links.batchRecord->releaseBatch(batch);
        if (links.batchList)
            links.batchList->updateCurrentRow();
    }
    batchProfiledAway = false;

    if (links.scan)
        links.scan->closeConnection();
    if (g().gbEditMode && links.dms)
        links.dms->closeConnection();
    if (g().gbBatchMode) {
        if (links.batchWindow)
            links.batchWindow->show();
        else if (links.batchList)
            links.batchList->show();
    }
    return CloseOutcome::Unload;
}

}  // namespace pagora
