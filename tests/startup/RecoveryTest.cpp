// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <tiffio.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include "folders/LeftoverBatches.h"
#include "imaging/ImagingControl.h"
#include "startup/Globals.h"
#include "startup/StartupSequence.h"
#include "support/FakeUserInterface.h"
#include "support/SampleTiff.h"
#include "support/TestHome.h"

using namespace pagora;
using pagora::test::ScopedFakeUi;
using pagora::test::TestHome;

namespace {

StartupOutcome start(TestHome& home) {
    StartupSequence::Options opt;
    opt.programFolder = home.home();
    opt.waitMs = 0;
    return StartupSequence(opt).run();
}

QList<test::SamplePage> smallPages(int count, int first = 1) {
    QList<test::SamplePage> pages;
    for (int i = 0; i < count; ++i) {
        test::SamplePage p;
        p.width = 320;
        p.height = 240;
        p.xres = p.yres = 100;
        p.number = first + i;
        pages << p;
    }
    return pages;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What each page shows, one fingerprint a page.
QList<QByteArray> pageFingerprints(const QString& path) {
    QList<QByteArray> out;
    const int n = ImagingControl::pageCount(path);
    for (int p = 1; p <= n; ++p) {
        QString error;
        const QImage image = ImagingControl::loadPageQImage(path, p, &error).convertToFormat(QImage::Format_Grayscale8);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (int y = 0; y < image.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width()));
        out << hash.result();
    }
    return out;
}

// Puts a page whose JPEG data cannot be decoded into a batch at `position` (1-based): it is
// kept as stored in its document, but no PDF copy can be made of it.
bool insertUndecodablePage(const QString& batch, int position, const QString& scratch) {
    TIFF* tif = TIFFOpen(QFile::encodeName(scratch).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 120u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 90u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    // Two strips: a single JPEG strip would go into the PDF as stored, without being decoded.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 45u);
    char garbage[64] = "not a JPEG stream";
    const bool written = TIFFWriteRawStrip(tif, 0, garbage, sizeof garbage) > 0 &&
                         TIFFWriteRawStrip(tif, 1, garbage, sizeof garbage) > 0 && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    return written && ImagingControl::insertPages(scratch, batch, position).ok();
}

// A process id that no process has any more.
qint64 goneProcessId() {
    QProcess p;
    p.start(QStringLiteral("true"), QStringList{});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

QStringList recoveredFiles(TestHome& home) {
    return QDir(home.path("Recovered")).entryList({"Batch_*.tif"}, QDir::Files, QDir::Name);
}

}  // namespace

TEST(Recovery, AWorkstationKilledMidWayGetsItsBatchAndUndoCopyBack) {
    TestHome home;
    ScopedFakeUi ui;
    const QString work = home.path("Cache/Pagoratmp.tif");
    ASSERT_TRUE(test::writeSampleTiff(work, smallPages(5)));
    ASSERT_TRUE(test::writeSampleTiff(work + "~", smallPages(3)));
    home.writeFile(workFileLockName(work), QByteArray::number(goneProcessId()) + " 1\n");
    const QByteArray batch = bytesOf(work), undo = bytesOf(work + "~");

    ui->queueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(start(home).exitCode, 0);
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_EQ(ui->messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(ui->messages[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(ui->messages[0].text.contains("the batch that was open (5 pages)"))
        << ui->messages[0].text.toStdString();
    EXPECT_TRUE(ui->messages[0].text.contains("its copy for Undo All (3 pages)"));
    EXPECT_TRUE(ui->messages[0].text.contains(home.path("Recovered")));
    const QStringList recovered = recoveredFiles(home);
    ASSERT_EQ(recovered.size(), 2);
    EXPECT_EQ(bytesOf(home.path("Recovered/" + recovered[0])), batch);
    EXPECT_TRUE(recovered[1].endsWith("_undo.tif"));
    EXPECT_EQ(bytesOf(home.path("Recovered/" + recovered[1])), undo);
    EXPECT_TRUE(ui->last().contains(home.path("Recovered/" + recovered[0])));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(work + "~"));

    // The working file is this run's now: pages left by a run that ended are no crash.
    ui->clear();
    ASSERT_TRUE(test::writeSampleTiff(work, smallPages(2)));
    ASSERT_EQ(start(home).exitCode, 0);
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(recoveredFiles(home).size(), 2);
}

TEST(Recovery, NoDeletesThePagesLeftBehind) {
    TestHome home;
    ScopedFakeUi ui;
    const QString work = home.path("Cache/Pagoratmp.tif");
    ASSERT_TRUE(test::writeSampleTiff(work, smallPages(4)));
    home.writeFile(workFileLockName(work), QByteArray::number(goneProcessId()) + " 1\n");
    ui->queueAnswer(MsgAnswer::No);
    ASSERT_EQ(start(home).exitCode, 0);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(home.path("Recovered")));
}

TEST(Recovery, AKilledProfilingRunIsLeftAloneWhileItRunsAndRecoveredAfterwards) {
    TestHome home;
    ScopedFakeUi ui;
    const QString batch = QDir::cleanPath(home.home() + "/../batch.tif");
    const int pages = 600;
    ASSERT_TRUE(test::writeSampleTiff(batch, smallPages(pages)));
    QDir().mkpath(home.path("Output"));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PAGORA_HOME", home.home());
    env.insert("XDG_CONFIG_HOME", QFileInfo(home.userIni()).dir().absolutePath() + "/..");
    env.insert("XDG_CONFIG_DIRS", QFileInfo(home.machineIni()).dir().absolutePath() + "/..");
    run.setProcessEnvironment(env);
    run.start(qEnvironmentVariable("PAGORA_BIN") + "/pagora-batch",
              {"profile", batch, "--fixed", "1", "--output", home.path("Output")});
    ASSERT_TRUE(run.waitForStarted());
    // The run writes its documents under temporary names until all of them are done.
    const QDir output(home.path("Output"));
    while (run.state() == QProcess::Running && output.entryList({".*.tmp"}, QDir::Files | QDir::Hidden).size() < 5)
        run.waitForFinished(5);
    ASSERT_EQ(run.state(), QProcess::Running) << run.readAllStandardError().toStdString();
    // Held where it is while the workstation starts: a start leaves the pages of a run that
    // still runs alone.
    ::kill(pid_t(run.processId()), SIGSTOP);
    ASSERT_EQ(start(home).exitCode, 0);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->last().toStdString();

    ::kill(pid_t(run.processId()), SIGKILL);
    run.waitForFinished();
    ASSERT_EQ(run.exitStatus(), QProcess::CrashExit) << "the run was killed before it ended";

    ui->clear();
    ui->queueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(start(home).exitCode, 0);
    ASSERT_FALSE(ui->messages.isEmpty());
    EXPECT_TRUE(ui->messages[0].text.contains("the rest of a pagora-batch profiling run"))
        << ui->messages[0].text.toStdString();
    const QStringList recovered = recoveredFiles(home);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(recovered[0].endsWith("_profiling.tif"));
    EXPECT_TRUE(QDir(home.path("Cache")).entryList({"pagora-batch-*"}, QDir::Dirs).isEmpty());

    // Killed while it wrote its documents: none of them is under its name, and the batch
    // comes back whole, every page in order.
    EXPECT_TRUE(QDir(home.path("Output")).entryList({"*.tif"}, QDir::Files).isEmpty());
    const QList<QByteArray> all = pageFingerprints(batch);
    ASSERT_EQ(all.size(), pages);
    EXPECT_EQ(pageFingerprints(home.path("Recovered/" + recovered[0])), all);
}

// pagora-batch dies at a file step of putting its documents in place or of taking their pages
// out of the batch. After the restart's recovery every page of the batch is in a document or
// in the recovered batch, and every document under its name is whole.
TEST(Recovery, AProfilingRunThatDiesWhileStoringLeavesTheBatchOrTheDocumentsWhole) {
    struct Case {
        const char* name;
        const char* crashAt;  // step:n:pattern (see CrashingBatchRun.cpp)
        bool stopsEarly;      // a page without a PDF copy in the third document stops the run there
        int documents;        // documents under their names after the crash
    };
    const Case cases[] = {
        {"writing the second document", "write:1:Image_2\\.tif", false, 0},
        {"flushing the documents", "sync:2:/Output/\\..*\\.tmp$", false, 0},
        {"between two renames", "rename:3:/Output/", false, 2},
        {"flushing the folder after the renames", "sync:1:/Output$", false, 5},
        {"after the renames, before the batch is rewritten", "create:2:Pagoratmp\\.tif", true, 3},
        {"the rewritten batch not yet in place", "rename:2:Pagoratmp\\.tif$", true, 3},
    };
    const int pages = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        ScopedFakeUi ui;
        const QString batch = QDir::cleanPath(home.home() + "/../batch.tif");
        ASSERT_TRUE(test::writeSampleTiff(batch, smallPages(pages)));
        if (c.stopsEarly) {
            ASSERT_TRUE(insertUndecodablePage(batch, 10, QDir::cleanPath(home.home() + "/../broken.tif")));
        }
        QDir().mkpath(home.path("Output"));

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PAGORA_HOME", home.home());
        env.insert("XDG_CONFIG_HOME", QFileInfo(home.userIni()).dir().absolutePath() + "/..");
        env.insert("XDG_CONFIG_DIRS", QFileInfo(home.machineIni()).dir().absolutePath() + "/..");
        env.insert("PAGORA_CRASH_AT", QString::fromLatin1(c.crashAt));
        run.setProcessEnvironment(env);
        run.start(QCoreApplication::applicationDirPath() + "/pagora-batch-crashing",
                  {"profile", batch, "--fixed", "4", "--output", home.path("Output"), "--pdf", "--pdf-output",
                   home.path("PDF")});
        ASSERT_TRUE(run.waitForFinished(60000));
        ASSERT_EQ(run.exitCode(), 86) << "the run died at the step: " << run.readAllStandardError().toStdString();

        ui->queueAnswer(MsgAnswer::Yes);
        ASSERT_EQ(start(home).exitCode, 0);
        const QStringList recovered = recoveredFiles(home);
        ASSERT_EQ(recovered.size(), 1);
        // The batch was never cut before its documents were in place: it comes back whole.
        const QList<QByteArray> all = pageFingerprints(batch);
        EXPECT_EQ(pageFingerprints(home.path("Recovered/" + recovered[0])), all);

        // Each document under its name holds exactly its four pages, and its PDF copy is whole.
        const QStringList documents = QDir(home.path("Output")).entryList({"*.tif"}, QDir::Files, QDir::Name);
        EXPECT_EQ(documents.size(), c.documents);
        for (int k = 1; k <= documents.size(); ++k) {
            const QString name = QStringLiteral("Image_%1.tif").arg(k);
            ASSERT_TRUE(documents.contains(name)) << name.toStdString();
            EXPECT_EQ(pageFingerprints(home.path("Output/" + name)), all.mid((k - 1) * 4, 4)) << name.toStdString();
        }
        for (const QString& pdf : QDir(home.path("PDF")).entryList({"*.pdf"}, QDir::Files)) {
            EXPECT_TRUE(documents.contains(QFileInfo(pdf).completeBaseName() + ".tif")) << pdf.toStdString();
            EXPECT_TRUE(bytesOf(home.path("PDF/" + pdf)).trimmed().endsWith("%%EOF")) << pdf.toStdString();
        }
    }
}

TEST(Recovery, ScannedPagesOfAGoneProcessAreOfferedAndThoseOfALiveOneAreNot) {
    TestHome home;
    ScopedFakeUi ui;
    const QString gone = home.path(QStringLiteral("Cache/~PagoraScan1-%1.tif").arg(goneProcessId()));
    const QString live = home.path(QStringLiteral("Cache/~PagoraScanF-%1.tif").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(test::writeSampleTiff(gone, smallPages(3)));
    ASSERT_TRUE(test::writeSampleTiff(live, smallPages(2)));
    const QByteArray scanned = bytesOf(gone);
    ui->queueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(start(home).exitCode, 0);
    ASSERT_FALSE(ui->messages.isEmpty());
    EXPECT_TRUE(ui->messages[0].text.contains("pages of a scan that had not reached the batch (3 pages)"));
    EXPECT_FALSE(ui->messages[0].text.contains("2 pages"));
    const QStringList recovered = recoveredFiles(home);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(recovered[0].endsWith("_scan1.tif"));
    EXPECT_EQ(bytesOf(home.path("Recovered/" + recovered[0])), scanned);
    EXPECT_TRUE(QFileInfo::exists(live));
}

TEST(Recovery, TheWorkingFileOfACopyStillRunningIsLeftAlone) {
    TestHome home;
    ScopedFakeUi ui;
    const QString work = home.path("Cache/Pagoratmp.tif");
    ASSERT_TRUE(test::writeSampleTiff(work, smallPages(3)));
    ASSERT_TRUE(test::writeSampleTiff(work + "~", smallPages(2)));
    // Marked by a process that is running (this one stands in for it).
    home.writeFile(workFileLockName(work), QByteArray::number(QCoreApplication::applicationPid()) + "\n");
    ASSERT_EQ(start(home).exitCode, 0);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->last().toStdString();
    EXPECT_EQ(ImagingControl::pageCount(work), 3);
    EXPECT_EQ(ImagingControl::pageCount(work + "~"), 2);
    QFile::remove(workFileLockName(work));
}
