// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's command table: every control that has a command is triggered and
// the call it makes is checked, so a swapped pair of rows (Deskew and Despeckle,
// the clicked page and the page on view) fails here. The keys run the same rows.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <map>

#include "common/Paths.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/SampleTiff.h"
#include "support/TestHome.h"
#include "viewer/CommandTable.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"

using namespace pagora;

namespace {

// Records every command the viewer hands to the commands object, with its arguments.
struct CallLog : ViewerCommands {
    QStringList calls;
    void note(const QString& call) { calls << call; }
    void openQueue() override { note("openQueue"); }
    void save() override { note("save"); }
    void saveAs() override { note("saveAs"); }
    void selectScanner() override { note("selectScanner"); }
    void scan() override { note("scan"); }
    void importImage(int page) override { note(QStringLiteral("importImage %1").arg(page)); }
    void closeFile() override { note("closeFile"); }
    void distribute() override { note("distribute"); }
    void print() override { note("print"); }
    void printSetup() override { note("printSetup"); }
    void cleanupAllPages(CleanupKind k) override { note(QStringLiteral("cleanupAllPages %1").arg(name(k))); }
    void rotateAllPages(RotateKind k) override { note(QStringLiteral("rotateAllPages %1").arg(name(k))); }
    void negateAllPages() override { note("negateAllPages"); }
    void cleanupPage(CleanupKind k) override { note(QStringLiteral("cleanupPage %1").arg(name(k))); }
    void rotatePage(RotateKind k) override { note(QStringLiteral("rotatePage %1").arg(name(k))); }
    void negatePage() override { note("negatePage"); }
    void undo() override { note("undo"); }
    void undoAll() override { note("undoAll"); }
    void selectAll() override { note("selectAll"); }
    void appendPages(int page) override { note(QStringLiteral("appendPages %1").arg(page)); }
    void insertPages(int page) override { note(QStringLiteral("insertPages %1").arg(page)); }
    void replacePages(int page) override { note(QStringLiteral("replacePages %1").arg(page)); }
    void movePages(int page) override { note(QStringLiteral("movePages %1").arg(page)); }
    void deleteSelection(int page) override { note(QStringLiteral("deleteSelection %1").arg(page)); }
    void deletePages(int page) override { note(QStringLiteral("deletePages %1").arg(page)); }
    void deleteBlankPages() override { note("deleteBlankPages"); }
    void makeSeparator(int page) override { note(QStringLiteral("makeSeparator %1").arg(page)); }
    void clearSeparator(int page) override { note(QStringLiteral("clearSeparator %1").arg(page)); }
    void insertSeparator(int page) override { note(QStringLiteral("insertSeparator %1").arg(page)); }
    void profile() override { note("profile"); }
    void email() override { note("email"); }
    void ocr() override { note("ocr"); }
    void printPage(int page) override { note(QStringLiteral("printPage %1").arg(page)); }
    void printAll() override { note("printAll"); }
    void setAnnotationMode(bool on) override { note(QStringLiteral("setAnnotationMode %1").arg(on)); }
    void adminSettings() override { note("adminSettings"); }
    void separatorPageSettings() override { note("separatorPageSettings"); }
    bool markBatchQAd(const QString& batch, int pages) override {
        note(QStringLiteral("markBatchQAd %1 %2").arg(batch).arg(pages));
        return true;
    }
    QString scannerSourceName() override { return QStringLiteral("Flatbed"); }

    static QString name(CleanupKind k) {
        const char* names[] = {"Deskew", "DespeckleFine", "DespeckleRough", "RemoveBorder"};
        return QString::fromLatin1(names[int(k)]);
    }
    static QString name(RotateKind k) {
        const char* names[] = {"Left", "Right", "Half", "Other"};
        return QString::fromLatin1(names[int(k)]);
    }
};

// What a control of the viewer's own rows changes: the page on view, the zoom,
// Scale To Grey, the file, the tools, a message, a window, a close request.
struct ViewState {
    std::map<QString, QString> values;
    double factor = 0;
    static ViewState of(ViewerCore& core, test::FakeUserInterface& ui, int closeRequests) {
        ViewState s;
        s.values["viewed"] = QString::number(core.viewedPage());
        const char* entries[] = {"None", "25", "50", "66", "100", "200", "Other", "FitWidth", "FitWindow"};
        s.values["zoom"] = QString::fromLatin1(entries[int(core.zoom().checked())]);
        s.factor = core.zoom().factor();
        s.values["grey"] = QString::number(core.scaleToGrey());
        s.values["pages"] = QString::number(core.pageCount());
        s.values["tools"] = QString::number(core.isChecked(Ctl::BtnTools));
        s.values["source"] = core.panelSource();
        s.values["message"] = ui.last().section(QLatin1Char('\n'), 0, 0);
        s.values["window"] = ui.modalShown.join(QLatin1Char(','));
        s.values["close"] = QString::number(closeRequests);
        return s;
    }
    // The values that changed, "name=value" in name order.
    QStringList changesTo(const ViewState& after) const {
        QStringList out;
        for (const auto& [k, v] : after.values)
            if (values.at(k) != v)
                out << k + QLatin1Char('=') + v;
        if (after.factor != factor)
            out << (after.factor > factor ? QStringLiteral("larger") : QStringLiteral("smaller"));
        return out;
    }
};

class CommandTableTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        six = dir->filePath("six.tif");
        ASSERT_TRUE(test::writeSampleTiff(six, test::mixedSixPages()));
        one = dir->filePath("one.tif");
        ASSERT_TRUE(test::writeSampleTiff(one, test::mixedSixPages().mid(0, 1)));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        g().gcCacheFolder = home.path("Cache");
        g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        g().gbStandAlone = true;
        g().options.setFlag("UseBatchScanning", true);
    }

    // A viewer on the six-page batch with the thumbnail pop-up opened on page 4 and page 3 on view.
    std::unique_ptr<ViewerCore> openViewer() {
        auto core = std::make_unique<ViewerCore>(store, log);
        core->setViewport(QSize(400, 300));
        core->load();
        EXPECT_TRUE(core->gxLoadImageFile(six, QStringLiteral("B7"), 1));
        EXPECT_TRUE(core->prepareThumbnailPopup(3));
        core->previousPage();
        return core;
    }

    // Triggers the control on a fresh viewer: the commands it called, or else what it changed.
    QString outcome(Ctl control) {
        auto core = openViewer();
        QSignalSpy closes(core.get(), &ViewerCore::closeRequested);
        store.setQaMode(true);  // Mark as QA'd has a batch to mark
        g().gbEmailConfigured = true;
        log.calls.clear();
        ui->clear();
        ui->onModal(QStringLiteral("frmInputZoom"), [](ModalWindow&) { return 0; });
        ui->queueFileName(one);
        ui->queueAnswer(MsgAnswer::Yes);  // Open: discard the pages shown
        if (control == Ctl::ZoomFitWidth || control == Ctl::ZoomFitWindow)
            core->zoomPreset(ZoomEntry::Z100);  // the viewer opens fitted
        const ViewState before = ViewState::of(*core, ui.fake, 0);
        core->trigger(control);
        if (!log.calls.isEmpty())
            return log.calls.join(QStringLiteral("; "));
        return before.changesTo(ViewState::of(*core, ui.fake, int(closes.count()))).join(QLatin1Char(' '));
    }

    static QTemporaryDir* dir;
    static QString six;
    static QString one;
    test::TestHome home;
    test::ScopedFakeUi ui;
    PageStore store;
    CallLog log;
};
QTemporaryDir* CommandTableTest::dir = nullptr;
QString CommandTableTest::six;
QString CommandTableTest::one;

struct Expected {
    Ctl control;
    const char* outcome;
};

// Page 3 is on view; the pop-up was opened on page 4. The viewer's own rows show
// what they changed: "larger"/"smaller" is the zoom factor (the pages differ in size,
// so a page turn refits), Open answers the discard question and opens a one-page file.
// clang-format off
const Expected kExpected[] = {
    {Ctl::FileOpen,           "message=You are about to discard the current thumbnail pages!  Continue? pages=1 viewed=1 larger"},
    {Ctl::OpenQueue,          "openQueue"},
    {Ctl::Save,               "save"},
    {Ctl::SaveAs,             "saveAs"},
    {Ctl::SelectScanner,      "selectScanner"},
    {Ctl::ScanItem,           "scan"},
    {Ctl::ImportImage,        "importImage 3"},
    {Ctl::Close,              "closeFile"},
    {Ctl::Distribute,         "distribute"},
    {Ctl::Print,              "print"},
    {Ctl::PrintSetup,         "printSetup"},
    {Ctl::Exit,               "close=1"},
    {Ctl::DeskewAll,          "cleanupAllPages Deskew"},
    {Ctl::DespeckleFineAll,   "cleanupAllPages DespeckleFine"},
    {Ctl::DespeckleRoughAll,  "cleanupAllPages DespeckleRough"},
    {Ctl::RemoveBorderAll,    "cleanupAllPages RemoveBorder"},
    {Ctl::Profile,            "profile"},
    {Ctl::DeletePages,        "deletePages 3"},
    {Ctl::ShowToolPalette,    "setAnnotationMode 1"},
    {Ctl::MarkQA,             "markBatchQAd B7 6"},
    {Ctl::AdminSettings,      "adminSettings"},
    {Ctl::SeparatorPage,      "separatorPageSettings"},
    {Ctl::PopRotateLeft,      "rotatePage Left"},
    {Ctl::PopRotateRight,     "rotatePage Right"},
    {Ctl::PopRotate180,       "rotatePage Half"},
    {Ctl::PopRotateOther,     "rotatePage Other"},
    {Ctl::PopDeskew,          "cleanupPage Deskew"},
    {Ctl::PopDespeckleFine,   "cleanupPage DespeckleFine"},
    {Ctl::PopDespeckleRough,  "cleanupPage DespeckleRough"},
    {Ctl::PopRemoveBorder,    "cleanupPage RemoveBorder"},
    {Ctl::PopNegative,        "negatePage"},
    {Ctl::PopScaleToGrey,     "grey=0"},
    {Ctl::Zoom25,             "zoom=25 smaller"},
    {Ctl::Zoom50,             "zoom=50 larger"},
    {Ctl::Zoom66,             "zoom=66 larger"},
    {Ctl::Zoom100,            "zoom=100 larger"},
    {Ctl::Zoom200,            "zoom=200 larger"},
    {Ctl::ZoomOther,          "window=frmInputZoom"},
    {Ctl::ZoomFitWidth,       "zoom=FitWidth smaller"},
    {Ctl::ZoomFitWindow,      "zoom=FitWindow smaller"},
    {Ctl::PopCopy,            "message=Image copied to clipboard"},
    {Ctl::PopUndo,            "undo"},
    {Ctl::PopPrint,           "printPage 3"},
    {Ctl::PopProperties,      "message=This is a bitonal image."},
    {Ctl::ThRotateAllLeft,    "rotateAllPages Left"},
    {Ctl::ThRotateAllRight,   "rotateAllPages Right"},
    {Ctl::ThRotateAll180,     "rotateAllPages Half"},
    {Ctl::ThRotateAllOther,   "rotateAllPages Other"},
    {Ctl::ThDeskew,           "cleanupAllPages Deskew"},
    {Ctl::ThDespeckleFine,    "cleanupAllPages DespeckleFine"},
    {Ctl::ThDespeckleRough,   "cleanupAllPages DespeckleRough"},
    {Ctl::ThRemoveBorder,     "cleanupAllPages RemoveBorder"},
    {Ctl::ThNegativeAll,      "negateAllPages"},
    {Ctl::ThSelectAll,        "selectAll"},
    {Ctl::ThProfile,          "profile"},
    {Ctl::ThAppend,           "appendPages 4"},
    {Ctl::ThInsert,           "insertPages 4"},
    {Ctl::ThReplace,          "replacePages 4"},
    {Ctl::ThMove,             "movePages 3"},
    {Ctl::ThDelete,           "deleteSelection 4"},
    {Ctl::ThDeleteBlankPages, "deleteBlankPages"},
    {Ctl::ThMakeSeparator,    "makeSeparator 4"},
    {Ctl::ThClearSeparator,   "clearSeparator 4"},
    {Ctl::ThInsertSeparator,  "insertSeparator 4"},
    {Ctl::ThUndoAll,          "undoAll"},
    {Ctl::ThPrintAll,         "printAll"},
    {Ctl::BtnOpen,            "message=You are about to discard the current thumbnail pages!  Continue? pages=1 viewed=1 larger"},
    {Ctl::BtnSave,            "save"},
    {Ctl::BtnScan,            "scan"},
    {Ctl::BtnPrint,           "print"},
    {Ctl::BtnRotateLeft,      "rotateAllPages Left"},
    {Ctl::BtnRotateRight,     "rotateAllPages Right"},
    {Ctl::BtnRotate180,       "rotateAllPages Half"},
    {Ctl::BtnRemoveBorder,    "cleanupAllPages RemoveBorder"},
    {Ctl::BtnDeskew,          "cleanupAllPages Deskew"},
    {Ctl::BtnDespeckleFine,   "cleanupAllPages DespeckleFine"},
    {Ctl::BtnDespeckleRough,  "cleanupAllPages DespeckleRough"},
    {Ctl::BtnInvert,          "negateAllPages"},
    {Ctl::BtnUndo,            "undo"},
    {Ctl::BtnUndoAll,         "undoAll"},
    {Ctl::BtnQA,              "markBatchQAd B7 6"},
    {Ctl::BtnTools,           "setAnnotationMode 1"},
    {Ctl::BtnPrevPage,        "viewed=2 larger"},
    {Ctl::BtnNextPage,        "viewed=4 larger"},
    {Ctl::BtnZoomIn,          "zoom=Other larger"},
    {Ctl::BtnZoomOut,         "zoom=Other smaller"},
    {Ctl::BtnProfile,         "profile"},
    {Ctl::BtnEmail,           "email"},
    {Ctl::BtnOCR,             "ocr"},
};
// clang-format on

}  // namespace

// The table above and the viewer's registered rows name the same controls: a new
// command needs its expected call here.
TEST_F(CommandTableTest, EveryRegisteredControlHasAnExpectedCall) {
    auto core = openViewer();
    QList<int> expected;
    for (const Expected& e : kExpected)
        expected << int(e.control);
    QList<int> registered;
    for (Ctl c : core->commandTable().controls())
        registered << int(c);
    EXPECT_EQ(registered, expected);
}

TEST_F(CommandTableTest, EveryControlMakesItsCall) {
    {
        auto core = openViewer();
        const CommandTarget t = core->commandTarget();
        ASSERT_EQ(t.viewedPage, 3);
        ASSERT_EQ(t.clickedPage, 4);
    }
    for (const Expected& e : kExpected) {
        const QString got = outcome(e.control);
        EXPECT_EQ(got.toStdString(), e.outcome) << objectNameOf(e.control).toStdString();
    }
}

// A key runs the row of its menu entry or button, where that control is available.
TEST_F(CommandTableTest, KeysRunTheRowsOfTheirControls) {
    struct KeyCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* outcome;
    };
    const KeyCase cases[] = {
        {Qt::Key_Insert, Qt::NoModifier, "scan"},
        {Qt::Key_Delete, Qt::NoModifier, "deletePages 3"},
        {Qt::Key_Delete, Qt::ShiftModifier, "deleteBlankPages"},
        {Qt::Key_P, Qt::ControlModifier, "printPage 3"},
        {Qt::Key_F8, Qt::NoModifier, "cleanupPage RemoveBorder"},
        {Qt::Key_F9, Qt::NoModifier, "cleanupPage Deskew"},
        {Qt::Key_F10, Qt::NoModifier, "cleanupPage DespeckleFine"},
        {Qt::Key_F11, Qt::NoModifier, "rotatePage Left"},
        {Qt::Key_F12, Qt::NoModifier, "rotatePage Right"},
    };
    for (const KeyCase& c : cases) {
        auto core = openViewer();
        // Every command is available, as after an edit of a batch with a scanner.
        for (Ctl control : core->commandTable().controls()) {
            core->controls().setEnabled(control, true);
            core->controls().setVisible(control, true);
        }
        for (Ctl menu : {Ctl::PopCleanup, Ctl::PopRotate}) {
            core->controls().setEnabled(menu, true);
            core->controls().setVisible(menu, true);
        }
        log.calls.clear();
        EXPECT_TRUE(core->handleKey(c.key, c.modifiers));
        EXPECT_EQ(log.calls.join(QStringLiteral("; ")).toStdString(), c.outcome);

        // The same key does nothing while its control is disabled.
        for (Ctl control : core->commandTable().controls())
            core->controls().setEnabled(control, false);
        log.calls.clear();
        core->handleKey(c.key, c.modifiers);
        EXPECT_TRUE(log.calls.isEmpty()) << c.outcome << ": " << log.calls.join("; ").toStdString();
    }
}

// A subsystem's row takes the controls of a command over; the other controls keep theirs.
TEST_F(CommandTableTest, RegisteredRowsTakeTheirControlsOver) {
    auto core = openViewer();
    QStringList mine;
    core->commandTable().add({Ctl::Profile, Ctl::ThProfile, Ctl::BtnProfile},
                             [&](const CommandTarget& t) { mine << QStringLiteral("mine %1").arg(t.clickedPage); });
    log.calls.clear();
    for (Ctl c : {Ctl::Profile, Ctl::ThProfile, Ctl::BtnProfile})
        core->trigger(c);
    EXPECT_EQ(mine, QStringList({"mine 4", "mine 4", "mine 4"}));
    EXPECT_TRUE(log.calls.isEmpty());
    core->trigger(Ctl::BtnOCR);
    EXPECT_EQ(log.calls, QStringList({"ocr"}));

    // A guard that refuses keeps the handler from running.
    g().gbEmailConfigured = false;
    log.calls.clear();
    core->trigger(Ctl::BtnEmail);
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(ui->last(), QStringLiteral("Please configure your Admin->Settings Email settings first"));
}
