// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/frmPrintDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "printing/frmPrintDialogCore.h"
#include "startup/ShellWindows.h"

namespace pagora {

namespace {

// The ids are cast straight to the core's Range, PrintAnnotations and PrintSize values in the
// connections below, so each group's ids must follow its enum's order.
QRadioButton* option(QButtonGroup* group, int id, const QString& caption, const QString& name, QWidget* parent) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    group->addButton(b, id);
    return b;
}

// Creates a push button with its object name and tool tip; an empty tip leaves the button with
// none.
QPushButton* button(const QString& caption, const QString& name, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

}  // namespace

frmPrintDialog::frmPrintDialog(frmPrintDialogCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmPrintDialog"));
    setWindowTitle(frmPrintDialogCore::title());

    m_rangeFrame = new QGroupBox(QStringLiteral("Print Range"), this);
    m_rangeFrame->setObjectName(QStringLiteral("fraRange"));
    m_range = new QButtonGroup(this);
    auto* rangeGrid = new QGridLayout(m_rangeFrame);
    rangeGrid->addWidget(option(m_range, 0, QStringLiteral("All Pages"), QStringLiteral("optAll"), this), 0, 0, 1, 4);
    rangeGrid->addWidget(option(m_range, 1, QStringLiteral("Current Page"), QStringLiteral("optCurrent"), this), 1, 0,
                         1, 4);
    rangeGrid->addWidget(option(m_range, 2, QStringLiteral("Pages"), QStringLiteral("optPages"), this), 2, 0);
    m_start = new QLineEdit(this);
    m_start->setObjectName(QStringLiteral("txtStartPage"));
    m_end = new QLineEdit(this);
    m_end->setObjectName(QStringLiteral("txtEndPage"));
    // Six characters fit the longest page number the boxes take; the width is six zeros plus 12
    // pixels, and the filter lets eventFilter refuse keys.
    for (QLineEdit* box : {m_start, m_end}) {
        box->setMaxLength(6);
        box->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        box->installEventFilter(this);
    }
    rangeGrid->addWidget(m_start, 2, 1);
    rangeGrid->addWidget(new QLabel(QStringLiteral("To"), this), 2, 2);
    rangeGrid->addWidget(m_end, 2, 3);

    auto* annotationFrame = new QGroupBox(QStringLiteral("Annotation Layers"), this);
    annotationFrame->setObjectName(QStringLiteral("fraAnnotations"));
    m_annotations = new QButtonGroup(this);
    auto* annotationBox = new QVBoxLayout(annotationFrame);
    annotationBox->addWidget(
        option(m_annotations, 0, QStringLiteral("No Annotations"), QStringLiteral("optNoAnnotations"), this));
    annotationBox->addWidget(
        option(m_annotations, 1, QStringLiteral("All Annotations"), QStringLiteral("optAllAnnotations"), this));
    QRadioButton* displayed = option(m_annotations, 2, QStringLiteral("Displayed Annotations"),
                                     QStringLiteral("optDisplayedAnnotations"), this);
    annotationBox->addWidget(displayed);

    m_sizeFrame = new QGroupBox(QStringLiteral("Image Size"), this);
    m_sizeFrame->setObjectName(QStringLiteral("fraSize"));
    m_size = new QButtonGroup(this);
    auto* sizeBox = new QVBoxLayout(m_sizeFrame);
    sizeBox->addWidget(option(m_size, 0, QStringLiteral("Full Page"), QStringLiteral("optFullPage"), this));
    sizeBox->addWidget(option(m_size, 1, QStringLiteral("As Zoomed"), QStringLiteral("optAsZoomed"), this));

    QPushButton* select = button(QStringLiteral("&Select Printer"), QStringLiteral("cmdSelectPrinter"),
                                 QStringLiteral("Select the printer to use"), this);
    QPushButton* print =
        button(QStringLiteral("&Print"), QStringLiteral("cmdPrint"), QStringLiteral("Print page(s)"), this);
    // Enter in the dialog triggers Print.
    print->setDefault(true);
    QPushButton* cancel =
        button(QStringLiteral("&Cancel"), QStringLiteral("cmdCancel"), QStringLiteral("Close this screen"), this);
    QPushButton* setup = button(QStringLiteral("Printer Setup"), QStringLiteral("cmdPrinterSetup"), QString(), this);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(setup);
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(cancel);
    auto* frames = new QVBoxLayout;
    frames->addWidget(m_rangeFrame);
    frames->addWidget(annotationFrame);
    frames->addWidget(m_sizeFrame);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(buttons);

    if (m_core.compact()) {
        // The print request: the annotation options (without Displayed) over Print and Cancel.
        m_rangeFrame->hide();
        m_sizeFrame->hide();
        displayed->hide();
        select->hide();
        setup->hide();
    }
    // In batch mode the annotation options stay visible but cannot be changed.
    annotationFrame->setEnabled(m_core.annotationOptionsEnabled());

    // chooseRange resets the page texts, size and enabling, so syncFromCore must run after it;
    // typed page numbers are replaced by the new range's defaults.
    connect(m_range, &QButtonGroup::idClicked, this, [this](int id) {
        m_core.chooseRange(static_cast<frmPrintDialogCore::Range>(id));
        syncFromCore();
    });
    // These controls only write their value into the core, which needs no resync; textEdited fires
    // for user edits only, so the setText calls in syncFromCore do not loop back.
    connect(m_annotations, &QButtonGroup::idClicked, this,
            [this](int id) { m_core.annotations = static_cast<PrintAnnotations>(id); });
    connect(m_size, &QButtonGroup::idClicked, this, [this](int id) { m_core.size = static_cast<PrintSize>(id); });
    connect(m_start, &QLineEdit::textEdited, this, [this](const QString& t) { m_core.startText = t; });
    connect(m_end, &QLineEdit::textEdited, this, [this](const QString& t) { m_core.endText = t; });
    connect(select, &QPushButton::clicked, this, [this] { m_core.selectPrinter(); });
    connect(setup, &QPushButton::clicked, this, [this] { m_core.printerSetup(); });
    // The dialog closes only when the core reports every page printed; a range error, a cancelled
    // printer dialog or a failed page leaves it open.
    connect(print, &QPushButton::clicked, this, [this] {
        if (m_core.print())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The size is fixed after the first sync and after the compact form has hidden its widgets, so
    // the compact window is only as large as what it shows.
    syncFromCore();
    setFixedSize(sizeHint());
}

// button() returns null for an id with no button, and such a value just leaves the group
// unchecked.
void frmPrintDialog::syncFromCore() {
    if (QAbstractButton* b = m_range->button(m_core.range()))
        b->setChecked(true);
    if (QAbstractButton* b = m_annotations->button(int(m_core.annotations)))
        b->setChecked(true);
    if (QAbstractButton* b = m_size->button(int(m_core.size)))
        b->setChecked(true);
    m_start->setText(m_core.startText);
    m_end->setText(m_core.endText);
    m_start->setEnabled(m_core.pageBoxesEnabled());
    m_end->setEnabled(m_core.pageBoxesEnabled());
    // The size options are enabled or disabled together, as the core allows.
    for (QAbstractButton* b : m_size->buttons())
        b->setEnabled(m_core.sizeOptionsEnabled());
}

// Must run before a core's execWidget is called; otherwise the core shows no window and returns 0.
void frmPrintDialog::registerWindow() {
    frmPrintDialogCore::setRunner([](frmPrintDialogCore& core, QWidget* parent) {
        // The dialog lives on the stack for one modal run; Accepted, reached only through a
        // successful Print, maps to 1 and every other close to 0.
        frmPrintDialog w(core, parent);
        return w.exec() == QDialog::Accepted ? 1 : 0;
    });
    frmPrintDialogCore::setPrinterDialogs(
        [](QPrinter& printer, QWidget* parent) {
            // Without a parent the active window is used, so the desktop dialog still opens over
            // the viewer.
            QPrintDialog d(&printer, parent ? parent : QApplication::activeWindow());
            // Rejected is the printing control's cancel code: nothing is printed.
            return d.exec() == QDialog::Accepted;
        },
        [](QPrinter& printer, QWidget* parent) {
            QPageSetupDialog d(&printer, parent ? parent : QApplication::activeWindow());
            return d.exec() == QDialog::Accepted;
        });
}

// Only single printable characters are checked; arrows, Delete, Tab and Backspace carry empty or
// non-printable text and pass through. Typing "a" beeps and returning true swallows the key.
bool frmPrintDialog::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == m_start || watched == m_end) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (t.size() == 1 && t[0].isPrint() && !frmPrintDialogCore::acceptsKey(k->key(), t)) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmPrintDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Placement is restored on the first show only, so a later show does not undo a move made
    // while open.
    if (!m_placed) {
        m_placed = true;
        restoreWindowPlacement(this, QStringLiteral("PrintDialog"));
    }
}

// Every close, whether Print, Cancel, Escape or the title bar, passes through done, so the
// placement is always saved.
void frmPrintDialog::done(int result) {
    saveWindowPlacement(this, QStringLiteral("PrintDialog"));
    QDialog::done(result);
}

}  // namespace pagora
