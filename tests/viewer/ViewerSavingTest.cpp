// SPDX-License-Identifier: GPL-3.0-or-later
// Save, Save As, Close and closing the viewer: names, folders, refusals, the
// PDF copy, the DMS and batch paths through their links, and that a failed save
// leaves both the target and the working file as they were.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "ViewerFixture.h"
#include "imaging/ImagingControl.h"
#include "imaging/SafeFile.h"
#include "imaging/SecuredTif.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/ViewerLinks.h"
#include "viewer/ViewerSaving.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class SavingTest : public ViewerFixture {
  protected:
    ViewerSaving saving{*host};
    ~SavingTest() override {
        viewerLinks() = ViewerLinks();
        setIoFaultHook(nullptr);
    }
    // A document as scanning leaves it: the working file is the original.
    void scanned(int pages = 3) {
        QFile::remove(g().gcWorkFile);
        QFile::copy(namedPages(QStringLiteral("scan.tif"), pages), g().gcWorkFile);
        ASSERT_TRUE(host->open(g().gcWorkFile));
        host->mbModified = true;
    }
};

class FakeDms final : public DmsDocumentLink {
  public:
    int result = 1;
    QStringList calls;
    QByteArray handed;
    int saveDocument(const QString& file, bool asNewVersion) override {
        calls << (asNewVersion ? QStringLiteral("version") : QStringLiteral("save"));
        handed = readAll(file);
        return result;
    }
    void closeWithoutSaving() override { calls << QStringLiteral("closeWithoutSaving"); }
    void closeConnection() override { calls << QStringLiteral("closeConnection"); }
};

class FakeBatchRecord final : public BatchRecordLink {
  public:
    QStringList updates;
    QStringList released;
    bool updateAfterSave(const QString& id, const QString& pages, const QString& date, const QString& time) override {
        updates << id << pages << date << time;
        return true;
    }
    bool releaseBatch(const QString& name) override {
        released << name;
        return true;
    }
};

TEST_F(SavingTest, SavingOverTheWorkingFileIsRefusedWhateverTheCase) {
    scanned();
    const QByteArray before = readAll(host->workingFile());
    const QString upper = g().gcCacheFolder + QStringLiteral("/PAGORATMP.TIF");
    for (const QString& chosen : {host->workingFile(), upper}) {
        fake->clear();
        fake->queueFileName(chosen);
        EXPECT_EQ(saving.save(), PageResult::Failed);
        EXPECT_EQ(fake->last(), QStringLiteral("You may not save using this file name"));
        EXPECT_EQ(fake->messages.back().icon, MsgIcon::Critical);
    }
    EXPECT_EQ(readAll(host->workingFile()), before);
    EXPECT_FALSE(QFile::exists(upper));
}

TEST_F(SavingTest, AutoNameNumberAdvancesOnlyForScannedDocuments) {
    g().options.set(QStringLiteral("ImageBaseNumber"), QStringLiteral("7"));
    scanned();
    bool autoNamed = false;
    EXPECT_EQ(saving.proposedName(false, &autoNamed), QStringLiteral("Image_7.tif"));
    EXPECT_TRUE(autoNamed);
    EXPECT_EQ(saving.firstFolder(false), g().gcOutputFolder);
    const QString target = path(QStringLiteral("Output/Image_7.tif"));
    fake->queueFileName(target);
    ASSERT_EQ(saving.save(), PageResult::Done);
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("8"));
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("ImageBaseNumber")), QStringLiteral("8"));
    EXPECT_EQ(pageNames(target), (QStringList{"note 1", "note 2", "note 3"}));
    // The saved file is open now: its name is the original, the next Save proposes it.
    EXPECT_EQ(host->originalFileName(), target);
    EXPECT_EQ(saving.proposedName(false, &autoNamed), QStringLiteral("Image_7.tif"));
    EXPECT_FALSE(autoNamed);
    EXPECT_EQ(saving.firstFolder(false), path(QStringLiteral("Output")));
    EXPECT_FALSE(host->isEnabled(HostControl::UndoAll));
    EXPECT_TRUE(host->calls.contains(QStringLiteral("reselect")));
    EXPECT_FALSE(host->mbModified);

    // A file opened from disk keeps its name and the number.
    fake->queueFileName(path(QStringLiteral("Output/copy.tif")));
    ASSERT_EQ(saving.save(), PageResult::Done);
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("8"));

    // Save As proposes the next automatic name whatever was opened, and advances it.
    EXPECT_EQ(saving.proposedName(true, &autoNamed), QStringLiteral("Image_8.tif"));
    fake->queueFileName(path(QStringLiteral("Output/Image_8.tif")));
    ASSERT_EQ(saving.saveAs(), PageResult::Done);
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("9"));

    // Auto naming off: the file's own name.
    g().options.setFlag(QStringLiteral("UseAutoNaming"), false);
    EXPECT_EQ(saving.proposedName(true, &autoNamed), QStringLiteral("Image_8.tif"));
    EXPECT_FALSE(autoNamed);
}

TEST_F(SavingTest, SavedPagesAreCopiedAsStored) {
    scanned(4);
    const QString target = path(QStringLiteral("Output/doc.tif"));
    fake->queueFileName(path(QStringLiteral("Output/doc")));  // the default extension is added
    ASSERT_EQ(saving.save(), PageResult::Done);
    ASSERT_EQ(ImagingControl::pageCount(target), 4);
    const QString scan = path(QStringLiteral("scan.tif"));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(storedBytes(target, i), storedBytes(scan, i));
    // Cancelling the dialog writes nothing.
    EXPECT_EQ(saving.save(), PageResult::Cancelled);
}

TEST_F(SavingTest, APageFailureLeavesTheTargetAndTheWorkingFileIntactAndSaysSo) {
    scanned(5);
    const QString target = path(QStringLiteral("Output/doc.tif"));
    ASSERT_TRUE(writeTiff(target, bitonalPages(2)));
    const QByteArray oldTarget = readAll(target);
    const QByteArray working = readAll(host->workingFile());
    // The disk fills while the new document is written.
    setIoFaultHook([](IoStep step, const QString& p, uint64_t) {
        return step == IoStep::Write && p.contains(QLatin1String("doc.tif")) ? ENOSPC : 0;
    });
    fake->queueFileName(target);
    EXPECT_EQ(saving.save(), PageResult::Failed);
    setIoFaultHook(nullptr);
    EXPECT_TRUE(fake->last().startsWith(QStringLiteral("The document was not saved:"))) << fake->last().toStdString();
    EXPECT_TRUE(fake->last().contains(QStringLiteral("was not changed")));
    EXPECT_EQ(readAll(target), oldTarget);
    EXPECT_EQ(readAll(host->workingFile()), working);
    EXPECT_EQ(host->originalFileName(), host->workingFile()) << "the viewer keeps the unsaved document";
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("1"));
    EXPECT_TRUE(QDir(path(QStringLiteral("Output"))).entryList(QDir::Hidden | QDir::Files).filter(".tmp").isEmpty());

    // A working file whose page chain is broken is not saved as the pages before the break.
    QByteArray broken = working;
    broken.truncate(broken.size() - 40);
    writeAll(host->workingFile(), broken);
    fake->queueFileName(target);
    EXPECT_EQ(saving.save(), PageResult::Failed);
    EXPECT_EQ(readAll(target), oldTarget);
}

TEST_F(SavingTest, CreatePdfMakesTheCapitalisedPdfBesideIt) {
    g().options.setFlag(QStringLiteral("CreatePDF"), true);
    const QString pdfFolder = path(QStringLiteral("Pdf"));
    QDir().mkpath(pdfFolder);
    g().options.set(QStringLiteral("DefPDFOutputDirectory"), pdfFolder);
    writeAll(pdfFolder + QStringLiteral("/DOC1.PDF"), "old");
    scanned(2);
    fake->queueFileName(path(QStringLiteral("Output/doc1.tif")));
    ASSERT_EQ(saving.save(), PageResult::Done);
    const QByteArray pdf = readAll(pdfFolder + QStringLiteral("/DOC1.PDF"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("/CCITTFaxDecode")) << "the Group 4 pages are passed through";
    EXPECT_EQ(ViewerSaving::pdfNameFor(QStringLiteral("/x/scan.tiff")), QStringLiteral("SCAN.PDF"));

    // A PDF that cannot be made is reported; the TIFF is saved all the same.
    g().options.set(QStringLiteral("DefPDFOutputDirectory"), path(QStringLiteral("no such folder")));
    fake->queueFileName(path(QStringLiteral("Output/doc2.tif")));
    EXPECT_EQ(saving.save(), PageResult::Done);
    EXPECT_TRUE(fake->last().contains(QStringLiteral("could not be made")));
    EXPECT_EQ(ImagingControl::pageCount(path(QStringLiteral("Output/doc2.tif"))), 2);
}

TEST_F(SavingTest, ClosePromptYesNoCancel) {
    // Cancel keeps the window and its pages.
    scanned();
    fake->queueAnswer(MsgAnswer::Cancel);
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::KeepOpen);
    EXPECT_EQ(fake->last(), QStringLiteral("Do you want to save the changes you made?"));
    EXPECT_EQ(fake->messages.back().buttons, MsgButtons::YesNoCancel);
    EXPECT_TRUE(QFile::exists(host->workingFile()));

    // Yes saves, then the window goes.
    fake->queueAnswer(MsgAnswer::Yes);
    fake->queueFileName(path(QStringLiteral("Output/kept.tif")));
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::Unload);
    EXPECT_EQ(ImagingControl::pageCount(path(QStringLiteral("Output/kept.tif"))), 3);
    EXPECT_TRUE(host->calls.contains(QStringLiteral("storePlacement")));
    EXPECT_FALSE(QFile::exists(host->workingFile()));

    // Yes, but the Save dialog is cancelled: nothing was saved, so the window stays.
    scanned();
    fake->queueAnswer(MsgAnswer::Yes);
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::KeepOpen);
    EXPECT_TRUE(QFile::exists(host->workingFile()));

    // No: the window goes and the working file with it.
    fake->queueAnswer(MsgAnswer::No);
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::Unload);
    EXPECT_FALSE(QFile::exists(host->workingFile()));

    // Nothing changed: nothing is asked.
    scanned();
    host->mbModified = false;
    fake->clear();
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::Unload);
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_F(SavingTest, EditModeSavesThroughTheDmsAndStaysOpenWhenItFails) {
    g().gbStandAlone = false;
    g().gbEditMode = true;
    FakeDms dms;
    viewerLinks().dms = &dms;
    scanned();

    dms.result = 0;
    fake->queueAnswer(MsgAnswer::Yes);
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::KeepOpen);
    EXPECT_EQ(fake->last(), QStringLiteral("Unable to save document."));
    EXPECT_FALSE(host->calls.contains(QStringLiteral("closeViewer")));

    dms.result = 2;
    EXPECT_EQ(saving.save(), PageResult::Cancelled);
    EXPECT_TRUE(host->calls.contains(QStringLiteral("raise")));

    // The secured copy goes to the DMS when the secured format is in force.
    g().gbSecureTIF = true;
    dms.result = 1;
    fake->queueAnswer(MsgAnswer::Yes);
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::Unload);
    EXPECT_TRUE(dms.handed.startsWith(SecuredTif::prefix()));
    EXPECT_TRUE(saving.mbDontPrompt);
    EXPECT_FALSE(host->calls.contains(QStringLiteral("closeViewer"))) << "the close prompt asked: no second close";
    EXPECT_EQ(dms.calls.back(), QStringLiteral("closeConnection"));
    EXPECT_FALSE(dms.calls.contains(QStringLiteral("closeWithoutSaving")));

    // A Save of its own closes the viewer; Save As makes a version.
    g().gbSecureTIF = false;
    scanned();
    EXPECT_EQ(saving.saveAs(), PageResult::Done);
    EXPECT_EQ(dms.calls.last(), QStringLiteral("version"));
    EXPECT_TRUE(host->calls.contains(QStringLiteral("closeViewer")));
    dms.result = 0;
    EXPECT_EQ(saving.saveAs(), PageResult::Failed);
    EXPECT_EQ(fake->last(), QStringLiteral("Unable to save version."));
}

TEST_F(SavingTest, QASaveWritesTheBatchFileAndRecord) {
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    FakeBatchRecord record;
    viewerLinks().batchRecord = &record;
    scanned(12);
    host->m_batch = QStringLiteral("B0001");
    host->mbQA = true;
    ASSERT_EQ(saving.save(), PageResult::Done);
    ASSERT_EQ(record.updates.size(), 4);
    EXPECT_EQ(record.updates[0], QStringLiteral("B0001"));
    EXPECT_EQ(record.updates[1], QStringLiteral("12"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$")).match(record.updates[2]).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}$")).match(record.updates[3]).hasMatch());
    EXPECT_EQ(readAll(path(QStringLiteral("Output/B0001.tif"))), readAll(host->workingFile()));

    // Closing gives the batch back.
    EXPECT_EQ(saving.closeViewerWindow(), CloseOutcome::Unload);
    EXPECT_EQ(record.released, QStringList{"B0001"});
    EXPECT_TRUE(QFile::exists(host->workingFile())) << "a batch's working file stays";
}

TEST_F(SavingTest, CloseAsksTheQueueQuestionAndRemovesTheWorkingFile) {
    scanned();
    host->mbChanged = true;
    g().gbQueueOpen = true;
    // Yes, but the save does not complete (its dialog cancelled): the pages stay open.
    const QByteArray pages = readAll(host->workingFile());
    fake->queueAnswer(MsgAnswer::Yes);
    saving.closeFile();
    EXPECT_EQ(readAll(host->workingFile()), pages);
    EXPECT_FALSE(host->calls.contains(QStringLiteral("resetAfterClose")));

    fake->queueAnswer(MsgAnswer::No);
    saving.closeFile();
    EXPECT_EQ(fake->last(), QStringLiteral("Do you want to be able to restart from this point in your queue?"));
    EXPECT_FALSE(QFile::exists(host->workingFile()));
    EXPECT_EQ(host->menuState, QStringLiteral("NODOCS_INITIAL"));
    EXPECT_TRUE(host->calls.contains(QStringLiteral("resetAfterClose")));
}

}  // namespace
