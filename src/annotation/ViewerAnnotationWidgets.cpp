// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/ViewerAnnotationWidgets.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolBar>

#include "annotation/AnnotationRenderer.h"
#include "annotation/AnnotationWidgets.h"
#include "annotation/ViewerAnnotations.h"
#include "common/UserInterface.h"
#include "startup/Globals.h"
#include "viewer/PageView.h"
#include "viewer/ToolbarIcons.h"
#include "viewer/frmMain.h"

namespace pagora {

namespace {

// Returns nullopt when the dialog is cancelled, because QColorDialog then gives an invalid colour,
// so the caller keeps its colour. The stored BGR value is converted to a QColor to start the
// dialog and converted back afterwards.
std::optional<BgrColour> chooseColour(QWidget* parent, BgrColour initial) {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(colourFromBgr(initial)), parent);
    if (!chosen.isValid())
        return std::nullopt;
    return colourToBgr(chosen.rgb());
}

// Builds a QFont from the shown annotation font so the dialog opens on it. The size is raised to
// at least 1, so a zero or negative stored size still gives the dialog a point size.
std::optional<AnnotationFont> chooseFont(QWidget* parent, const AnnotationFont& shown) {
    QFont initial(shown.name, std::max(1, shown.size));
    initial.setBold(shown.bold);
    initial.setItalic(shown.italic);
    initial.setUnderline(shown.underline);
    initial.setStrikeOut(shown.strikethrough);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    AnnotationFont out;
    out.name = f.family();
    // A font set by pixel size reports a pointSize of -1, so in that case the shown size is kept.
    out.size = f.pointSize() > 0 ? f.pointSize() : shown.size;
    out.bold = f.bold();
    out.italic = f.italic();
    out.underline = f.underline();
    out.strikethrough = f.strikeOut();
    return out;
}

}  // namespace

void attachAnnotationWidgets(frmMain* viewer, ViewerAnnotations& annotations) {
    frmInputRubberStampText::registerWindow();
    ViewerCore& core = viewer->core();

    // When no tool bar has this object name, nothing is bound. The binding is created with the bar
    // as its first argument and is not kept here.
    if (auto* bar = viewer->findChild<QToolBar*>(QStringLiteral("tbrToolbar1")))
        new AnnotationToolBarBinding(bar, annotations.toolbar());

    // The viewer's tool bar and the palette get the same two dialogs, both parented on the viewer
    // window.
    for (AnnotationToolbarCore* tools : {&annotations.toolbar(), &annotations.palette()}) {
        tools->host().chooseColour = [viewer](BgrColour c) { return chooseColour(viewer, c); };
        tools->host().chooseFont = [viewer](const AnnotationFont& f) { return chooseFont(viewer, f); };
    }

    AnnotationSession& session = annotations.session();
    // The Sticky tool titles the prompt "Sticky Note" and every other tool titles it "Text".
    // Whatever inputText returns is passed straight back to the session.
    session.askText = [](AnnotationTool tool) {
        return ui().inputText(QStringLiteral("Please enter the text for the annotation"),
                              tool == AnnotationTool::Sticky ? QStringLiteral("Sticky Note") : QStringLiteral("Text"));
    };

    PageView* view = viewer->pageView();
    PageView::Overlay overlay;
    // The lambda holds the session by reference, so the overlay must not be painted after the
    // annotations object is gone. When marksInImage is true, the page's marks are skipped so they
    // are not drawn twice. The mark in progress and the area rectangle are still drawn.
    overlay.paint = [&session](QPainter& p, const QTransform& pageToView, bool marksInImage) {
        AnnotationRenderer::Options o;
        o.pageToDevice = pageToView;
        o.dpi = session.dpi();
        o.showSelection = true;
        p.save();
        if (!marksInImage)
            AnnotationRenderer::paint(p, session.pageAnnotations(), o);
        if (const auto mark = session.markInProgress())
            AnnotationRenderer::paint(p, *mark, o);
        // The area is in page coordinates, so the page-to-view transform is combined with the
        // painter's transform. The pen width of 0 makes a one-pixel dashed line at every zoom.
        if (const QRect area = session.selectAreaInProgress(); !area.isEmpty()) {
            p.setTransform(pageToView, true);
            p.setPen(QPen(Qt::blue, 0, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(area);
        }
        // save() and restore() keep the transform, pen and brush set here from reaching the view's
        // later painting.
        p.restore();
    };
    overlay.mouse = [&annotations](int phase, QPointF pos) { return annotations.mouse(phase, pos); };
    // A null token means nothing was drawn into the cached image, so the answer is false.
    // Otherwise the token is read as the DrawnMarks that drawStoredMarks attaches, and it is
    // compared with what the tools now show.
    overlay.drawnIn = [&annotations](const std::shared_ptr<const void>& drawn) {
        return drawn && annotations.showsDrawn(*static_cast<const ViewerAnnotations::DrawnMarks*>(drawn.get()));
    };
    view->setOverlay(overlay);
    QObject::connect(&annotations, &ViewerAnnotations::repaintNeeded, view, [view] { view->viewport()->update(); });

    if (QLabel* icon = viewer->panel(QStringLiteral("Annotate"))) {
        // The icon shows while the page has annotations and is cleared otherwise. Because the
        // label is the context object, the connection ends when the label is destroyed.
        QObject::connect(&annotations, &ViewerAnnotations::annotationIconChanged, icon, [icon](bool on) {
            icon->setPixmap(on ? toolbarIcon(QStringLiteral("Annotate")).pixmap(16, 16) : QPixmap());
        });
    }

    // The palette is built once with the viewer as parent. The hook only shows or hides it.
    auto* palette = new frmPalette(annotations.palette(), core, viewer);
    annotations.showPaletteWindow = [palette](bool show) {
        if (show)
            palette->showPlaced();
        else
            palette->hide();
    };

    // The QPointer is kept on the heap so every copy of the lambda shares it, and it is freed with
    // the viewer. Once the window is deleted the QPointer reads null, so the next show builds a
    // new window.
    QPointer<frmLayers>* layers = new QPointer<frmLayers>();
    QObject::connect(viewer, &QObject::destroyed, [layers] { delete layers; });
    annotations.showLayersWindow = [layers, viewer, &annotations](bool show) {
        if (show) {
            if (!*layers) {
                *layers = new frmLayers(annotations.layers(), viewer->core(), g().gbStandAlone, viewer);
                (*layers)->closed = [&annotations] {
                    annotations.layersWindowLoaded = false;
                    annotations.toolbar().setLayersPressed(false);
                };
            }
            (*layers)->showPlaced();
        } else if (*layers) {
            // Hiding deletes the window, which makes the QPointer null.
            delete layers->data();
        }
    };
}

}  // namespace pagora
