// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer with a sample batch open and the annotation tools in use, for screenshots
// (scripts/screenshot-annotation):
//   pagora-annotation-demo page|palette|layers|stamp HOME
// page: a page with a mark of every tool; palette: the tool palette over it; layers: the
// layers window with an earlier run's layer and this run's; stamp: the stamp text window.
// HOME is an empty folder that becomes the Pagora home of the run.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationPageCommands.h"
#include "annotation/ToolSettings.h"
#include "annotation/ViewerAnnotationWidgets.h"
#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"
#include "support/SampleTiff.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;

namespace {

// An earlier run's layer on page 1: a rectangle and a note.
bool addEarlierLayer(const QString& file) {
    // Loads page 1 of the file, adds one layer holding a single translucent rectangle, stores the
    // marks in the page's annotation block and writes the page back over page 1. Returns false if
    // either the load or the replace fails.
    PageImage page;
    QString error;
    if (!ImagingControl::loadPage(file, 1, &page, &error))
        return false;
    PageAnnotations marks;
    marks.addLayer(QStringLiteral("<20261112091000>[1] 12/11/26 | 09:14:03"));
    Annotation box;
    box.kind = AnnotationKind::Rectangle;
    box.rect = QRect(1500, 2600, 700, 300);
    box.penWidth = 10;
    box.penColour = qRgb(0, 0, 255);
    box.fillColour = qRgb(180, 220, 255);
    box.backStyle = backstyle::Translucent;
    // addLayer appends, so back() is the layer just added.
    marks.layers().back().annotations.push_back(box);
    AnnotationBlock::write(page, marks);
    // The compression is chosen from the page itself rather than fixed.
    return ImagingControl::replacePage(file, 1, page, PageCodec::compressionFor(page)).ok();
}

// Drives a tool the way a mouse would: select the tool's button, then feed mouse() the codes 0, 1
// and 2 with the start point, a middle point and the end point. For Freehand the middle point is
// pushed 120 pixels down so the stroke bends: from (300, 900) to (1200, 1000) the middle becomes
// (750, 1070).
void draw(ViewerAnnotations& a, AnnotationTool tool, QPoint from, QPoint to) {
    a.toolbar().buttonClicked(tool);
    a.mouse(0, from);
    a.mouse(1, (from + to) / 2 + QPoint(0, tool == AnnotationTool::Freehand ? 120 : 0));
    a.mouse(2, to);
}

}  // namespace

// Sets up a throwaway Pagora home under HOME, writes a three-page sample with an earlier layer,
// opens it in the viewer and, once the window is up, draws one mark with each tool. It then leaves
// the window in the state the first argument names. Exits with 2 on a bad command line and 1 if
// the sample cannot be made.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // mid(1) drops the program name, leaving the mode and HOME.
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs("usage: pagora-annotation-demo page|palette|layers|stamp HOME\n", stderr);
        return 2;
    }
    // Made absolute so that every folder joined from it below does not depend on the working
    // directory.
    const QString home = QDir(args[1]).absolutePath();
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcSessionMarker = QStringLiteral("<20270305140709>");
    G.gcProgramFolder = home;
    G.gcCacheFolder = joinPath(home, QStringLiteral("Cache"));
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    G.gcOutputFolder = joinPath(home, QStringLiteral("Output"));
    QDir().mkpath(G.gcCacheFolder);
    QDir().mkpath(G.gcOutputFolder);
    // The store must exist before the defaults are reset and before the tool settings below are
    // saved into it. Secrets are kept in memory only.
    setSettingsStore(std::make_unique<SettingsStore>(joinPath(home, QStringLiteral("Pagora.ini")), QStringList{},
                                                     std::make_unique<MemorySecretStore>()));
    G.options.resetToDefaults(home);
    G.options.setFlag(QStringLiteral("FitToWindow"), true);
    // Marks wide and large enough to be seen on a whole page.
    const QList<QPair<QString, QString>> looks = {
        {QStringLiteral("Freehand_PenSize"), QStringLiteral("3")},
        {QStringLiteral("LineTool_PenSize"), QStringLiteral("2")},
        {QStringLiteral("LineTool_PenColour"), QString::number(bgr(0, 160, 0))},
        {QStringLiteral("RectangleTool_PenSize"), QStringLiteral("1")},
        {QStringLiteral("RectangleTool_PenColour"), QString::number(bgr(200, 0, 0))},
        {QStringLiteral("TextTool_FontSize"), QStringLiteral("140")},
        {QStringLiteral("TextTool_PenColour"), QString::number(bgr(0, 0, 200))},
        {QStringLiteral("TextTool_BackColour"), QString::number(bgr(220, 235, 255))},
        {QStringLiteral("Sticky_FontSize"), QStringLiteral("120")},
        {QStringLiteral("Sticky_PenSize"), QStringLiteral("6")},
        {QStringLiteral("Sticky_PenColour"), QString::number(bgr(160, 140, 0))},
        {QStringLiteral("Sticky_BackColour"), QString::number(bgr(255, 250, 150))},
        {QStringLiteral("StampTool_FontSize"), QStringLiteral("200")},
        {QStringLiteral("StampTool_PenSize"), QStringLiteral("1")},
        {QStringLiteral("StampTool_PenColour"), QString::number(bgr(200, 0, 0))},
        {QStringLiteral("StampTool_TextColour"), QString::number(bgr(200, 0, 0))},
    };
    // Each pair is saved under the "Settings" section before the viewer reads the tool settings.
    for (const auto& [key, value] : looks)
        settingsStore().save(QStringLiteral("Settings"), key, value);
    // The stamp text window lists these entries; the second one is long, so it shows how a wide
    // text is handled.
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("StampTool_Text"), QStringLiteral("RECEIVED %D%"));
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("StampTool_Text1"), QStringLiteral("RECEIVED %D%"));
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("StampTool_Text2"),
                         QStringLiteral("APPROVED FOR PAYMENT BY THE ACCOUNTS TEAM"));
    const QString sample = joinPath(home, QStringLiteral("sample.tif"));
    QList<test::SamplePage> pages;
    // Three pages, numbered 1 to 3, each with the sample's other fields left at their defaults.
    for (int i = 1; i <= 3; ++i) {
        test::SamplePage p;
        p.number = i;
        pages << p;
    }
    if (!test::writeSampleTiff(sample, pages) || !addEarlierLayer(sample))
        return 1;

    // The user interface is set globally before the viewer exists. The commands object is passed
    // to the viewer first and only then attached to its core and settings. The widgets are
    // attached after that, once the viewer's annotations exist.
    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    AnnotationPageCommands commands;
    frmMain viewer(nullptr, nullptr, &commands);
    commands.attachWithAnnotations(viewer.core(), settingsStore());
    attachAnnotationWidgets(&viewer, *commands.annotations());
    widgetUi.setParentWindow(&viewer);
    viewer.showPlaced();
    // Opens the sample at page 1, the page that holds the earlier layer.
    viewer.core().gxLoadImageFile(sample, QString(), 1);

    const QString which = args[0];
    // The 800 ms delay lets the window show and the page load before drawing starts. Capturing by
    // reference is sound because main's locals live until app.exec() returns.
    QTimer::singleShot(800, &viewer, [&] {
        ViewerCore& core = viewer.core();
        ViewerAnnotations& a = *commands.annotations();
        // Replaces the text prompt so Text and Sticky marks get their words without a dialog:
        // Sticky gets one fixed text, every other tool the other.
        a.session().askText = [](AnnotationTool tool) {
            return std::optional<QString>(tool == AnnotationTool::Sticky ? QStringLiteral("Check the total")
                                                                         : QStringLiteral("Invoice 4711"));
        };
        core.trigger(Ctl::BtnTools);
        draw(a, AnnotationTool::Highlight, {300, 560}, {1500, 560});
        draw(a, AnnotationTool::Freehand, {300, 900}, {1200, 1000});
        draw(a, AnnotationTool::Line, {300, 1300}, {1800, 1500});
        draw(a, AnnotationTool::Rectangle, {300, 1700}, {900, 2100});
        draw(a, AnnotationTool::Text, {1000, 1700}, {2000, 1900});
        draw(a, AnnotationTool::Sticky, {1000, 2000}, {1900, 2300});
        // The same start and end point make this a single click.
        draw(a, AnnotationTool::RubberStamp, {300, 2450}, {300, 2450});
        // Ends on Select so no drawing tool stays armed for the screenshot. "palette" matches no
        // branch below and so leaves the palette shown.
        a.toolbar().buttonClicked(AnnotationTool::Select);
        if (which == QLatin1String("page"))
            a.showPaletteWindow(false);
        else if (which == QLatin1String("layers"))
            a.toolbar().buttonClicked(AnnotationTool::Layers);
        else if (which == QLatin1String("stamp"))
            QTimer::singleShot(100, &viewer, [&a] { a.toolbar().stampTextNew(); });
    });
    return app.exec();
}
