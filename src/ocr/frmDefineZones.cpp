// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/frmDefineZones.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "annotation/AnnotationRenderer.h"
#include "ocr/frmDefineZonesCore.h"
#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"

namespace pagora {

namespace {
// The settings key under which the window's position is stored and read.
const QString kPlace = QStringLiteral("DefineZones");
}

// The page at the core's zoom with the zones drawn by the annotation renderer.
class frmDefineZones::Canvas : public QWidget {
  public:
    explicit Canvas(frmDefineZonesCore& core, QWidget* parent) : QWidget(parent), m_core(core) {
        // With tracking off, move events arrive only while a button is held, which is when the
        // core's move does anything.
        setMouseTracking(false);
    }
    // Must follow every page or zoom change. The page is rendered at the core's zoom, and the
    // widget is given that fixed size so the scroll area can scroll. With no image it shows a 400
    // x 300 grey area that carries the load error.
    void pageChanged() {
        m_display = QImage();
        const double z = m_core.zoom();
        if (!m_core.pageImage().isNull()) {
            m_display = m_core.pageImage().toDisplayImage(z, true);
            setFixedSize(m_display.size());
        } else {
            setFixedSize(400, 300);
        }
        update();
    }

  protected:
    // Zones are stored in image pixels and drawn through the core's image-to-view scale. The rope
    // being dragged is drawn as a zone mark but is not part of the annotations until release.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::gray);
        if (m_display.isNull()) {
            p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_core.loadError());
            return;
        }
        p.drawImage(0, 0, m_display);
        AnnotationRenderer::Options o;
        o.pageToDevice = m_core.imageToView();
        o.dpi = m_core.pageImage().yResolution();
        o.showSelection = true;
        AnnotationRenderer::paint(p, m_core.annotations(), o);
        const QRect rope = m_core.ropeInProgress();
        if (!rope.isNull())
            AnnotationRenderer::paint(p, frmDefineZonesCore::zoneMark(rope), o);
    }
    // Only the left button edits. The core gets view positions and converts them by the zoom
    // itself.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            m_core.press(e->position());
            update();
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) {
            m_core.move(e->position());
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            m_core.release(e->position());
            update();
        }
    }

  private:
    frmDefineZonesCore& m_core;
    QImage m_display;
};

frmDefineZones::frmDefineZones(frmDefineZonesCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmDefineZones"));
    setWindowTitle(QStringLiteral("Pagora - Define Zones"));
    auto* top = new QHBoxLayout;
    // The buttons are not auto-default, so Enter in the dialog does not press one of them.
    auto button = [&](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    m_add = button(QStringLiteral("cmdAdd"), QStringLiteral("+"),
                   QStringLiteral("Define a new zone using your mouse to rope off an area on the image"));
    m_select = button(QStringLiteral("cmdSelect"), QStringLiteral("S"),
                      QStringLiteral("Select a zone to resize or delete it"));
    m_prev = button(QStringLiteral("cmdPrevPage"), QStringLiteral("<"), QStringLiteral("Move To Previous Page"));
    m_next = button(QStringLiteral("cmdNextPage"), QStringLiteral(">"), QStringLiteral("Move To Next Page"));
    for (QPushButton* b : {m_add, m_select}) {
        b->setCheckable(true);
        b->setFixedWidth(32);
    }
    m_prev->setFixedWidth(32);
    m_next->setFixedWidth(32);
    top->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("cboZoom"));
    // The item data is the factor, for example 33 becomes 0.33, and setZoom matches entries
    // against it.
    for (int percent : {25, 33, 50, 75, 100, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    top->addWidget(m_zoom);
    top->addStretch();
    QPushButton* exit = button(QStringLiteral("cmdExit"), QStringLiteral("&Next"), QStringLiteral("Close this screen"));

    m_scroll = new QScrollArea(this);
    m_canvas = new Canvas(core, m_scroll);
    m_scroll->setWidget(m_canvas);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_scroll, 1);
    resize(900, 760);

    // refresh sets the checked state from the core's mode, so clicking a button that is already
    // checked leaves it checked rather than unchecking it.
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_core.setMode(frmDefineZonesCore::Mode::Add);
        refresh();
    });
    connect(m_select, &QPushButton::clicked, this, [this] {
        m_core.setMode(frmDefineZonesCore::Mode::Select);
        refresh();
    });
    connect(m_prev, &QPushButton::clicked, this, [this] {
        m_core.previousPage();
        m_canvas->pageChanged();
        refresh();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        m_core.nextPage();
        m_canvas->pageChanged();
        refresh();
    });
    // The core records the zone string and its closed-with-Next flag before the dialog is
    // accepted.
    connect(exit, &QPushButton::clicked, this, [this] {
        m_core.next();
        storePlacement();
        accept();
    });
    // setZoom blocks the box's signals while it updates it, so this connection cannot loop.
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this](int i) { setZoom(m_zoom->itemData(i).toDouble()); });

    // Start at a zoom that shows the page's width.
    double fit = 0.25;
    // Example: a page 2480 pixels wide gives 860 / 2480 ≈ 0.347. That factor is not in the list,
    // so setZoom inserts an entry "35%" between 33% and 50%. The clamp keeps the factor from 0.05
    // to 2.
    if (!core.pageImage().isNull() && core.pageImage().width() > 0)
        fit = std::clamp(860.0 / core.pageImage().width(), 0.05, 2.0);
    setZoom(fit);

    // Only the stored position is applied; the size stays 900 x 760.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const Placement place =
        loadPlacement(settingsStore(), kPlace, size(), screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    move(place.topLeft);
    refresh();
}

frmDefineZones::~frmDefineZones() = default;

// Until this runs, the core's execWidget shows nothing and returns 0. The runner makes the dialog
// on the stack and returns the result of its modal run.
void frmDefineZones::registerWindow() {
    frmDefineZonesCore::setRunner([](frmDefineZonesCore& core, QWidget* parent) {
        frmDefineZones window(core, parent);
        return window.exec();
    });
}

// The core ignores a factor that is not positive or not finite, so the box is matched against the
// zoom actually in force. A match must lie within 0.0005. Otherwise a new entry is inserted before
// the first larger factor, which keeps the list in order; inserted entries stay in the box.
void frmDefineZones::setZoom(double factor) {
    m_core.setZoom(factor);
    // The box shows the zoom in force, an entry of its own when it is none of the list's.
    const QSignalBlocker quiet(m_zoom);
    int index = -1;
    for (int i = 0; i < m_zoom->count() && index < 0; ++i)
        if (qAbs(m_zoom->itemData(i).toDouble() - m_core.zoom()) < 0.0005)
            index = i;
    if (index < 0) {
        index = 0;
        while (index < m_zoom->count() && m_zoom->itemData(index).toDouble() < m_core.zoom())
            ++index;
        m_zoom->insertItem(index, QStringLiteral("%1%").arg(qRound(m_core.zoom() * 100)), m_core.zoom());
    }
    m_zoom->setCurrentIndex(index);
    m_canvas->pageChanged();
    refresh();
}

// Brings the buttons, the cursor and the page buttons' visibility in line with the core after any
// change made through it.
void frmDefineZones::refresh() {
    const bool add = m_core.mode() == frmDefineZonesCore::Mode::Add;
    m_add->setChecked(add);
    m_select->setChecked(!add);
    m_canvas->setCursor(add ? Qt::CrossCursor : Qt::ArrowCursor);
    m_prev->setVisible(m_core.pageButtonsVisible());
    m_next->setVisible(m_core.pageButtonsVisible());
    m_canvas->update();
}

// A minimised window's position is not stored. A maximised one is stored with that state.
void frmDefineZones::storePlacement() {
    if (!isMinimized())
        savePlacement(settingsStore(), kPlace, pos(),
                      isMaximized() ? StoredWindowState::Maximised : StoredWindowState::Normal);
}

// When the window is closed other than by Next, the core's closeBox is called and the position
// stored. The Next button already stored it.
void frmDefineZones::closeEvent(QCloseEvent* e) {
    if (!m_core.closedWithNext()) {
        m_core.closeBox();
        storePlacement();
    }
    QDialog::closeEvent(e);
}

// Delete removes the selected zones, only in Select mode. Escape does what closing the box does,
// then rejects the dialog.
void frmDefineZones::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete && m_core.mode() == frmDefineZonesCore::Mode::Select) {
        m_core.deleteSelected();
        m_canvas->update();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        m_core.closeBox();
        storePlacement();
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace pagora
