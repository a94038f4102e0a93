// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the records window (frmTRIM) with a search's paper records listed, then files
// the document and stops at the record's properties window, for screenshots:
//   pagora-records-demo
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "connectors/RecordsDialogs.h"
#include "connectors/frmTRIM.h"
#include "connectors/frmTRIMCore.h"
#include "startup/WidgetUserInterface.h"

using namespace pagora;

namespace {

// A few records in memory: the window needs something to list.
class SampleRecords final : public RecordsSystem {
  public:
    // Every connection succeeds and every read comes from the members below, so the window runs
    // with no records server.
    bool connect(const QString&, const QString&) override { return true; }
    Opened open() override { return Opened::Connected; }
    QString lastError() const override { return {}; }
    // The single record type is both the whole list and the answer for any uri asked.
    std::optional<std::vector<RecordTypeInfo>> recordTypes() override { return std::vector<RecordTypeInfo>{m_type}; }
    std::optional<RecordTypeInfo> recordType(qint64) override { return m_type; }
    // Linear search by uri; nullopt when no listed record has it.
    std::optional<RecordInfo> lookup(qint64 uri) override {
        for (const RecordInfo& r : m_records)
            if (r.uri == uri)
                return r;
        return std::nullopt;
    }
    // Any search text returns all five records.
    std::optional<std::vector<RecordInfo>> search(const QString&) override { return m_records; }
    // Writes are refused: no record is created, no document is set and nothing is removed, so the
    // demo changes nothing.
    std::optional<RecordInfo> createRecord(const RecordDraft&, const QString&) override { return std::nullopt; }
    bool setDocument(qint64, const QString&, const QString&, const RecordUpdate&) override { return false; }
    QString fetchDocument(qint64, const QString&) override { return {}; }
    std::optional<QString> attribute(qint64, const QString&) override { return QString(); }
    std::optional<std::vector<RenditionInfo>> renditions(qint64) override { return std::vector<RenditionInfo>{}; }
    std::optional<std::vector<qint64>> related(qint64) override { return std::vector<qint64>{}; }
    bool removeRecord(qint64) override { return false; }

  private:
    // Record 3 is the container named in main's settings; the others are listed beside it.
    RecordTypeInfo m_type{1, QStringLiteral("Correspondence")};
    std::vector<RecordInfo> m_records = {
        {3, QStringLiteral("2026/000003"), QStringLiteral("Council papers 2026"), 1, 0, {}, {}, false, {}, {}, {}},
        {11,
         QStringLiteral("2026/000011"),
         QStringLiteral("Council minutes, January"),
         1,
         0,
         {},
         {},
         false,
         {},
         {},
         {}},
        {12,
         QStringLiteral("2026/000012"),
         QStringLiteral("Council minutes, February"),
         1,
         0,
         {},
         {},
         false,
         {},
         {},
         {}},
        {14, QStringLiteral("2026/000014"), QStringLiteral("Planning application 77"), 1, 0, {}, {}, false, {}, {}, {}},
        {15, QStringLiteral("2026/000015"), QStringLiteral("Tender box: roads"), 1, 0, {}, {}, false, {}, {}, {}},
    };
};

// The search answered at once; the properties window shown for real.
class DemoDialogs final : public RecordsDialogs {
  public:
    // Only confirmProfile shows a real window; the other choices are answered at once.
    explicit DemoDialogs(UserInterface& ui) : m_windows(ui) {}
    // The first type and the first record are taken, and the search text is empty.
    std::optional<RecordTypeInfo> chooseRecordType(const std::vector<RecordTypeInfo>& t) override { return t.front(); }
    std::optional<QString> editSearch() override { return QString(); }
    qint64 pickRecord(const std::vector<RecordInfo>& r) override { return r.front().uri; }
    bool confirmProfile(RecordDraft& draft, const QString& file, const QString& type) override {
        return m_windows.confirmProfile(draft, file, type);
    }

  private:
    WindowRecordsDialogs m_windows;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    frmTRIM::registerWindows();
    SampleRecords records;
    DemoDialogs dialogs(widgetUi);
    TrimSettings settings;
    // Type and container are given by name and by uri; the uri "3" matches the first sample
    // record.
    settings.recordType = QStringLiteral("Correspondence");
    settings.recordTypeUri = QStringLiteral("1");
    settings.container = QStringLiteral("2026/000003: Council papers 2026");
    settings.containerUri = QStringLiteral("3");
    frmTRIMCore core(records, dialogs, widgetUi, settings);
    core.gcTRIMFile = QStringLiteral("/home/pat/.local/share/Pagora/Output/Image_12.tif");
    // Exits with 1 when the core cannot load.
    if (!core.load())
        return 1;
    // The search runs before the window opens, so the list is already filled when it appears.
    core.search();
    frmTRIM window(core);
    window.move(40, 40);
    // Profile as the user would: the record's properties come up over the window.
    QTimer::singleShot(800, &window, [&window] {
        if (auto* profile = window.findChild<QPushButton*>(QStringLiteral("btnOK")))
            profile->click();
    });
    // exec blocks until the window closes; its result is ignored and 0 is returned.
    window.exec();
    return 0;
}
