// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/frmOCR.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ocr/OcrWindowCore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"

namespace pagora {

// The constructor builds every widget, lays them out, wires each button to the core and restores
// the saved position. `one` marks the WholePageAndZones kind: only that window gets the Remove
// Black Border box and the progress label, and some tooltips differ between the two kinds.
frmOCR::frmOCR(OcrWindowCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    const bool one = core.kind() == OcrWindowCore::Kind::WholePageAndZones;
    setObjectName(core.windowName());
    setWindowTitle(QStringLiteral("Pagora - OCR Document"));
    // The minimize and maximize buttons are removed because the window has a fixed size (see
    // setFixedSize below).
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowMaximizeButtonHint);

    // Each box is parented to the dialog, so Qt deletes it along with the window.
    auto box = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        return b;
    };
    m_deskew =
        box("chkDeskew", QStringLiteral("Deskew"), QStringLiteral("Tick this to automatically deskew before OCR"));
    m_despeckle1 = box("chkDespeckle1", QStringLiteral("Despeckle (1x1)"),
                       one ? QStringLiteral("Tick this to automatically despeckle with a 1 x 1 filter before OCR")
                           : QStringLiteral("Tick this to automatically despeckle using a 1 x 1 filter before OCR"));
    m_despeckle3 = box("chkDespeckle3", QStringLiteral("Despeckle (3x3)"),
                       QStringLiteral("Tick this to automatically despeckle using a 3 x 3 filter before OCR"));
    m_negate =
        box("chkNegate", QStringLiteral("Negate"), QStringLiteral("Tick this to automatically negate before OCR"));
    // In the other kind m_removeBorder stays nullptr, and the layout, toCore and fromCore all test
    // for that before touching it.
    if (one)
        m_removeBorder = box("chkRemoveBorder", QStringLiteral("Remove Black Border"),
                             QStringLiteral("Tick this to automatically remove black borders before OCR"));
    m_autoZone = box("chkAutoZone", QStringLiteral("Auto Zone"),
                     one ? QStringLiteral("Tick this to use your predefined OCR zones, rather than full page OCR")
                         : QStringLiteral("Tick this to let the OCR engine find the blocks and columns of the page"));

    m_start = new QLineEdit(this);
    m_start->setObjectName(QStringLiteral("txtStartPage"));
    m_start->setToolTip(one ? QStringLiteral("Modidy the start page") : QStringLiteral("Modify the start page"));
    m_end = new QLineEdit(this);
    m_end->setObjectName(QStringLiteral("txtEndPage"));
    m_end->setToolTip(QStringLiteral("Modify the end page"));
    // Key presses in both page boxes go through eventFilter before the line edit sees them.
    for (QLineEdit* e : {m_start, m_end}) {
        e->setFixedWidth(50);
        e->installEventFilter(this);
    }
    m_brightness = new QScrollBar(Qt::Horizontal, this);
    m_brightness->setObjectName(QStringLiteral("hscBrightness"));
    // The range -100..100 starts at 0, which matches the "0" the read-only text box is created
    // with.
    m_brightness->setRange(-100, 100);
    m_brightnessText = new QLineEdit(QStringLiteral("0"), this);
    m_brightnessText->setObjectName(QStringLiteral("txtBrightness"));
    m_brightnessText->setReadOnly(true);
    m_brightnessText->setFixedWidth(50);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtFile"));
    m_result = new QPlainTextEdit(this);
    m_result->setObjectName(QStringLiteral("txtResult"));
    m_result->setLineWrapMode(QPlainTextEdit::NoWrap);

    // setAutoDefault(false) stops a button from becoming the dialog's default, so Return typed in
    // a text box does not press it.
    auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    };
    m_run = button("cmdRun", QStringLiteral("&OCR"), QStringLiteral("Start the OCR process"));
    m_clean = button("CmdCleantext", QStringLiteral("Clean &Text"),
                     QStringLiteral("Cleans the OCR text, removing extra characters"));
    m_erase = button("CmdEraseText", QStringLiteral("&Erase Text"), QStringLiteral("Clears the OCR text window"));
    m_copy = button("cmdClipboard", QStringLiteral("&Copy Clipboard "),
                    one ? QStringLiteral("Copy this OCR results to the clipboard")
                        : QStringLiteral("Copy this OCR text to the clipboard"));
    m_accept = button("cmdAccept", QStringLiteral("&Accept"),
                      QStringLiteral("Accept this OCR text, place it in a text file for re-use with other systems"));
    // Reject is a local and not a member, so fromCore never disables it; the window can still be
    // left while the other commands are off.
    QPushButton* reject =
        button("cmdReject", QStringLiteral("&Reject"), QStringLiteral("Reject this OCR text, discard it"));

    // Grid cell (1,1) stays empty when the window has no Remove Black Border box.
    auto* boxes = new QGridLayout;
    boxes->addWidget(m_deskew, 0, 0);
    boxes->addWidget(m_despeckle1, 0, 1);
    boxes->addWidget(m_despeckle3, 0, 2);
    boxes->addWidget(m_negate, 1, 0);
    if (m_removeBorder)
        boxes->addWidget(m_removeBorder, 1, 1);
    boxes->addWidget(m_autoZone, 1, 2);
    auto* pages = new QHBoxLayout;
    pages->addWidget(new QLabel(QStringLiteral("Pages"), this));
    pages->addWidget(m_start);
    pages->addWidget(new QLabel(QStringLiteral("to"), this));
    pages->addWidget(m_end);
    pages->addSpacing(16);
    pages->addWidget(new QLabel(QStringLiteral("Brightness"), this));
    pages->addWidget(m_brightness, 1);
    pages->addWidget(m_brightnessText);
    pages->addWidget(m_run);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File to OCR"), this));
    fileRow->addWidget(m_file, 1);
    auto* commands = new QHBoxLayout;
    // Without a progress label, the stretch pushes the command buttons to the right edge.
    if (one) {
        m_progress = new QLabel(QStringLiteral("Progress: "), this);
        m_progress->setObjectName(QStringLiteral("lblProgressUpdate"));
        commands->addWidget(m_progress, 1);
    } else {
        commands->addStretch(1);
    }
    for (QPushButton* b : {m_clean, m_erase, m_copy, m_accept, reject})
        commands->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(pages);
    layout->addLayout(fileRow);
    layout->addWidget(m_result, 1);
    layout->addLayout(commands);
    setFixedSize(720, 560);

    // `finished` fires on every way the dialog ends; m_closingDone makes windowClosing run only
    // once when closeEvent also reaches it.
    connect(this, &QDialog::finished, this, [this] { windowClosing(); });
    connect(m_brightness, &QScrollBar::valueChanged, this,
            [this](int v) { m_brightnessText->setText(QString::number(v)); });
    // Widget values go to the core before the run so it uses what is on screen. The button is
    // disabled during the run, fromCore re-enables it according to commandsEnabled, and focus then
    // moves to the field the core names.
    connect(m_run, &QPushButton::clicked, this, [this] {
        toCore();
        m_run->setEnabled(false);  // the zone windows of the run open over this one
        m_core.run();
        fromCore();
        focusRefused();
    });
    // The result text is sent first so that edits the user typed are cleaned as well.
    connect(m_clean, &QPushButton::clicked, this, [this] {
        toCore();
        m_core.cleanText();
        fromCore();
    });
    // Nothing is sent to the core first; fromCore then reloads every widget, result box included,
    // from the core's values.
    connect(m_erase, &QPushButton::clicked, this, [this] {
        m_core.eraseText();
        fromCore();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        toCore();
        m_core.copyToClipboard();
    });
    // The window stays open when the core's accept returns false.
    connect(m_accept, &QPushButton::clicked, this, [this] {
        toCore();
        if (m_core.accept())
            close();
    });
    connect(reject, &QPushButton::clicked, this, [this] {
        m_core.reject();
        close();
    });
    // The core's clipboard hook clears the clipboard, then stores the text with CRLF pairs turned
    // into LF.
    m_core.setClipboard = [](const QString& text) {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    };

    // The parent's screen is used, else the primary screen, else a fixed area when Qt reports no
    // screen.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const Placement place = loadPlacement(settingsStore(), m_core.settingsPrefix(), size(),
                                          screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    // Only the position is restored; the size stays fixed.
    move(place.topLeft);
    fromCore();
}

frmOCR::~frmOCR() = default;

// The runner that the core calls builds the dialog on the stack; it lives only while exec runs,
// and exec's result code is returned.
void frmOCR::registerWindows() {
    OcrWindowCore::setRunner([](OcrWindowCore& core, QWidget* parent) {
        frmOCR window(core, parent);
        return window.exec();
    });
}

// Every widget is copied into the core. Without a Remove Black Border box, the core's removeBorder
// keeps its current value.
void frmOCR::toCore() {
    m_core.setFile(m_file->text());
    m_core.setStartPage(m_start->text());
    m_core.setEndPage(m_end->text());
    m_core.setBrightness(m_brightness->value());
    OcrWindowCore::Boxes& b = m_core.boxes();
    b.deskew = m_deskew->isChecked();
    b.despeckle1 = m_despeckle1->isChecked();
    b.despeckle3 = m_despeckle3->isChecked();
    b.negate = m_negate->isChecked();
    if (m_removeBorder)
        b.removeBorder = m_removeBorder->isChecked();
    b.autoZone = m_autoZone->isChecked();
    m_core.setResultText(m_result->toPlainText());
}

// This is the reverse of toCore. The result text is shown with CRLF turned into LF (e.g. "a\r\nb"
// appears as two lines), and commandsEnabled switches five buttons, never Reject.
void frmOCR::fromCore() {
    m_file->setText(m_core.file());
    m_start->setText(m_core.startPage());
    m_end->setText(m_core.endPage());
    m_brightness->setValue(m_core.brightness());
    const OcrWindowCore::Boxes& b = m_core.boxes();
    m_deskew->setChecked(b.deskew);
    m_despeckle1->setChecked(b.despeckle1);
    m_despeckle3->setChecked(b.despeckle3);
    m_negate->setChecked(b.negate);
    if (m_removeBorder)
        m_removeBorder->setChecked(b.removeBorder);
    m_autoZone->setChecked(b.autoZone);
    m_result->setPlainText(QString(m_core.resultText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (m_progress)
        m_progress->setText(QStringLiteral("Progress: ") + m_core.progressText());
    const bool on = m_core.commandsEnabled();
    for (QPushButton* b2 : {m_run, m_clean, m_erase, m_copy, m_accept})
        b2->setEnabled(on);
}

// Focus moves to whichever field the core reports as refused after a run; None leaves focus where
// it is.
void frmOCR::focusRefused() {
    switch (m_core.focusField()) {
        case OcrWindowCore::Field::File:
            m_file->setFocus();
            break;
        case OcrWindowCore::Field::StartPage:
            m_start->setFocus();
            break;
        case OcrWindowCore::Field::EndPage:
            m_end->setFocus();
            break;
        case OcrWindowCore::Field::None:
            break;
    }
}

// Returning false lets a key reach the line edit, and returning true swallows it. Editing and
// navigation keys pass, as do keys that produce no text such as modifiers. A single character
// passes only when acceptsPageKey allows it, and text longer than one character is always
// swallowed.
bool frmOCR::eventFilter(QObject* watched, QEvent* e) {
    // The page boxes take digits and Backspace; other keys are dropped without a beep.
    if ((watched == m_start || watched == m_end) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Left ||
            k->key() == Qt::Key_Right || k->key() == Qt::Key_Delete || t.isEmpty())
            return false;
        return !(t.size() == 1 && OcrWindowCore::acceptsPageKey(t.at(0)));
    }
    return QDialog::eventFilter(watched, e);
}

// Only the position is stored, always with the Normal state, and nothing is stored while
// minimized.
void frmOCR::storePlacement() {
    if (!isMinimized())
        savePlacement(settingsStore(), m_core.settingsPrefix(), pos(), StoredWindowState::Normal);
}

// The state is saved before QDialog's handler, which rejects the dialog and so emits `finished`.
void frmOCR::closeEvent(QCloseEvent* e) {
    windowClosing();
    QDialog::closeEvent(e);
}

// The flag turns the second call, from either closeEvent or `finished`, into a no-op. toCore runs
// before closing so the core sees the final widget values.
void frmOCR::windowClosing() {
    if (m_closingDone)
        return;
    m_closingDone = true;
    toCore();
    storePlacement();
    m_core.closing();
}

}  // namespace pagora
