// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the library that need no database: the profile form's rules, the
// workstation's library set-up and the profiling hand-over's results.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "dms/DmsProfilingConnector.h"
#include "dms/LibraryConnection.h"
#include "dms/frmProfileCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

TEST(ProfileForm, FieldsAreCheckedBeforeFiling) {
    ScopedFakeUi ui;
    struct Case {
        const char* name;
        const char* author;
        bool ok;
    };
    const Case cases[] = {
        {"Letter to the bank", "pat", true},
        {"   ", "PAT", false},
        {"Name", "", false},
        {"Line\nbreak", "PAT", false},
        {"O'Brien's \"file\" | 2", "PAT", true},
    };
    for (const Case& c : cases) {
        frmProfileCore form;
        form.fields.name = QString::fromUtf8(c.name);
        form.fields.author = QString::fromUtf8(c.author);
        ui->clear();
        EXPECT_EQ(form.ok(ui.fake), c.ok) << c.name;
        EXPECT_EQ(form.result(), c.ok ? int(kDmsFiled) : int(kDmsCancelled)) << c.name;
        EXPECT_EQ(ui->messages.size(), c.ok ? 0 : 1) << c.name;
    }
    frmProfileCore tooLong;
    tooLong.fields.name = QString(frmProfileCore::kMaxName + 1, QLatin1Char('x'));
    tooLong.fields.author = QStringLiteral("PAT");
    EXPECT_FALSE(tooLong.ok(ui.fake));

    frmProfileCore form;
    form.fields.name = QStringLiteral("  Minutes  ");
    form.fields.author = QStringLiteral(" pat ");
    form.fields.type = QStringLiteral("letter");
    ASSERT_TRUE(form.ok(ui.fake));
    EXPECT_EQ(form.fields.name, QStringLiteral("Minutes"));
    EXPECT_EQ(form.fields.author, QStringLiteral("PAT"));
    EXPECT_EQ(form.fields.type, QStringLiteral("LETTER"));
}

TEST(ProfileForm, WithoutAWindowTheFormIsCancelled) {
    frmProfileCore form;
    EXPECT_EQ(form.execWidget(nullptr), int(kDmsCancelled));
}

class WorkstationSetUp : public ::testing::Test {
  protected:
    void machine(const QByteArray& text) { home.writeFile(home.machineIni(), text); }
    void relix(const QByteArray& text) { home.writeFile(home.home() + QStringLiteral("/relix.ini"), text); }
    TestHome home;
};

TEST_F(WorkstationSetUp, RelayServerAndLibraryOfEachKind) {
    // Nothing set up: the start-up messages.
    EXPECT_EQ(readLibraryConnection(QStringLiteral("POWERDOCS"), home.home()).error,
              QStringLiteral("Unable to determine RELIX Server's IP address"));
    EXPECT_EQ(readLibraryConnection(QStringLiteral("DOCSOPEN"), home.home()).error,
              QStringLiteral("Unable to determine relix.ini location"));

    machine("[Software\\Hummingbird\\Clusters]\nPrimary Server=relay.example.org:2063\n");
    EXPECT_EQ(readLibraryConnection(QStringLiteral("POWERDOCS"), home.home()).error,
              QStringLiteral("Unable to determine your current DOCS library"));
    ASSERT_TRUE(home.store().save(QStringLiteral("DMS"), QStringLiteral("Library"), QStringLiteral("MAINLIB")));
    LibraryConnection c = readLibraryConnection(QStringLiteral("POWERDOCS"), home.home());
    EXPECT_TRUE(c.ok()) << qPrintable(c.error);
    EXPECT_EQ(c.server, QStringLiteral("relay.example.org:2063"));
    EXPECT_EQ(c.library, QStringLiteral("MAINLIB"));

    // relix.ini: the RELIX section names the relay for DOCS Open and aliases libraries for both.
    relix("[RELIX]\nserver=10.0.0.5\nMAINLIB=MAIN_ON_RELAY\n");
    c = readLibraryConnection(QStringLiteral("POWERDOCS"), home.home());
    EXPECT_EQ(c.server, QStringLiteral("relay.example.org:2063"));
    EXPECT_EQ(c.library, QStringLiteral("MAIN_ON_RELAY"));
    c = readLibraryConnection(QStringLiteral("DOCSOPEN"), home.home());
    EXPECT_EQ(c.server, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(c.library, QStringLiteral("MAIN_ON_RELAY"));
    EXPECT_EQ(relixAlias(home.home() + QStringLiteral("/relix.ini"), QStringLiteral("OTHER")), QStringLiteral("OTHER"));
}

TEST_F(WorkstationSetUp, AnotherDmsUserOnlyFromTheMachineWideValues) {
    const QString logon = logonUserName().trimmed().toUpper();
    ASSERT_FALSE(logon.isEmpty());
    EXPECT_EQ(dmsUserId(), logon);
    // A per-user setting cannot make the workstation act as someone else.
    ASSERT_TRUE(home.store().save(QStringLiteral("DMS"), QStringLiteral("DMS User"), QStringLiteral("boss")));
    ASSERT_TRUE(home.store().save(QStringLiteral("DMS"), QStringLiteral("User ID"), QStringLiteral("boss")));
    EXPECT_EQ(dmsUserId(), logon);
    machine("[SOFTWARE\\Tamsel\\Pagora]\nDMS User=kiosk1\n");
    EXPECT_EQ(dmsUserId(), QStringLiteral("KIOSK1"));
}

namespace {

// A library that answers filings from a script and keeps what it was handed.
class ScriptedLibrary final : public DmsConnector {
  public:
    explicit ScriptedLibrary(std::vector<DmsResult> results) : m_results(std::move(results)) {}
    QString dmsKind() const override { return QStringLiteral("POWERDOCS"); }
    QString currentUser() const override { return QStringLiteral("PAT"); }
    QString currentLibrary() const override { return QStringLiteral("LIB"); }
    DmsFiling fileNewDocument(const QString& file, const DmsProfileFields& preset) override {
        files << file;
        contents << (QFileInfo::exists(file) ? QFileInfo(file).size() : -1);
        names << preset.name;
        DmsFiling f;
        f.result = m_results.empty() ? kDmsFailed : m_results.front();
        if (!m_results.empty())
            m_results.erase(m_results.begin());
        if (f.result == kDmsFiled)
            f.document = {41 + qint64(files.size()), 1, QStringLiteral("/store/x")};
        return f;
    }
    DmsFiling saveNewVersion(const DmsDocumentRef&, const QString&) override { return {}; }
    DmsFiling saveOver(const DmsDocumentRef&, const QString&) override { return {}; }
    DmsFiling saveAsNewVersion(const DmsDocumentRef&, const QString&) override { return {}; }
    void closeDocument(const DmsDocumentRef&) override {}
    std::optional<DmsDocumentRef> documentFromPath(const QString&) const override { return std::nullopt; }
    std::optional<QString> documentStatus(qint64) override { return std::nullopt; }
    std::optional<int> accessRights(qint64) override { return std::nullopt; }

    QStringList files;
    QList<qint64> contents;
    QStringList names;

  private:
    std::vector<DmsResult> m_results;
};

}  // namespace

TEST(ProfilingHandOver, OnlyAFiledDocumentCountsAndPowerDocsGetsItsOwnCopy) {
    TestHome home;
    g().gcCacheFolder = home.path(QStringLiteral("Cache"));
    QDir().mkpath(g().gcCacheFolder);
    const QString document = home.path(QStringLiteral("Cache/~Pagoraprofile.tif"));
    home.writeFile(document, QByteArray(1234, 'x'));
    HandOverFiles files;
    files.documentFile = document;
    files.sourceFile = document;
    files.saveAsName = QStringLiteral("Image_7.tif");
    files.fileType = QStringLiteral("TIF");

    for (const char* type : {"POWERDOCS40", "DOCSOPEN39X"}) {
        SCOPED_TRACE(type);
        ScriptedLibrary* library = nullptr;
        DmsProfilingConnector connector(QString::fromLatin1(type), [&](const QString& kind) {
            EXPECT_EQ(kind, DmsProfilingConnector::dmsKindOf(QString::fromLatin1(type)));
            auto l = std::make_unique<ScriptedLibrary>(std::vector<DmsResult>{kDmsFailed, kDmsCancelled, kDmsFiled});
            library = l.get();
            return l;
        });
        EXPECT_EQ(connector.handOver(files), int(kDmsFailed));
        EXPECT_TRUE(connector.documentNumber().isEmpty());
        EXPECT_EQ(connector.handOver(files), int(kDmsCancelled));
        EXPECT_TRUE(connector.documentNumber().isEmpty());
        EXPECT_EQ(connector.handOver(files), int(kDmsFiled));
        EXPECT_EQ(connector.documentNumber(), QStringLiteral("44"));
        ASSERT_NE(library, nullptr);
        const QString expected = QString::fromLatin1(type) == QLatin1String("POWERDOCS40")
                                     ? home.path(QStringLiteral("Cache/NEW DOCUMENT.TIF"))
                                     : document;
        EXPECT_EQ(library->files.value(2), expected);
        EXPECT_EQ(library->contents.value(2), 1234);
        EXPECT_EQ(library->names.value(2), QStringLiteral("Image_7"));
    }

    // A PDF is not filed: the library holds TIFF documents.
    files.fileType = QStringLiteral("PDF");
    DmsProfilingConnector pdf(QStringLiteral("POWERDOCS40"), [](const QString&) {
        return std::make_unique<ScriptedLibrary>(std::vector<DmsResult>{kDmsFiled});
    });
    EXPECT_EQ(pdf.handOver(files), int(kDmsFailed));
    // No library: failed, not filed.
    files.fileType = QStringLiteral("TIF");
    DmsProfilingConnector none(QStringLiteral("DOCSOPEN39X"), [](const QString&) { return nullptr; });
    EXPECT_EQ(none.handOver(files), int(kDmsFailed));
}

TEST(ProfilingHandOver, ResultCodesOtherThanOneAreNeverFiled) {
    EXPECT_EQ(dmsResultFromCode(1), kDmsFiled);
    EXPECT_EQ(dmsResultFromCode(2), kDmsCancelled);
    for (int code : {0, 3, 7, -1, 9999})
        EXPECT_EQ(dmsResultFromCode(code), kDmsFailed) << code;
}
