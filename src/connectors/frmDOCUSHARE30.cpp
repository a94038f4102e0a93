// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmDOCUSHARE30.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "connectors/frmCollectionBrowser.h"
#include "connectors/frmDOCUSHARE30Core.h"
#include "startup/ShellWindows.h"

namespace pagora {

namespace {

// The tips are indexed by field number; Collection is entry 0.
const char* kReuseTips[] = {"Reuse this collection for the next profile", "Reuse this title for the next profile",
                            "Reuse this summary for the next profile",    "Reuse this description for the next profile",
                            "Reuse this keywords for the next profile",   "Reuse this author for the next profile"};
// Entry 0 is Collection, which is read-only and has no typing tip.
const char* kFieldTips[] = {"",
                            "Enter the title you want to display in Docushare",
                            "Enter the summary you want to display in Docushare",
                            "Enter the description you want to display in Docushare",
                            "Enter the keywords you want to display in Docushare",
                            "Enter the author you want to display in Docushare"};

// Backspace maps to the core's own marker. Keys with no text, such as arrows, Tab and shortcuts,
// give a null character, which the filter lets through untouched.
QChar keyOf(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Backspace)
        return frmDOCUSHARE30Core::kBackspace;
    const QString t = e->text();
    return t.isEmpty() ? QChar() : t.front();
}

}  // namespace

// The grid uses six columns: labels in 0, edits spanning 1 to 4, and Reuse boxes in 5. Each widget
// is named after its field so it can be found by name.
frmDOCUSHARE30::frmDOCUSHARE30(frmDOCUSHARE30Core& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmDOCUSHARE30"));
    setWindowTitle(frmDOCUSHARE30Core::title());
    // Neither resized nor minimised.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtFilePath"));
    m_file->setReadOnly(true);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("lblSecurity"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #a00000;"));
    m_warning->hide();

    auto* frame = new QGroupBox(QStringLiteral("Profile New Record"), this);
    frame->setObjectName(QStringLiteral("fraNewRecord"));
    m_frame = frame;
    auto* grid = new QGridLayout(frame);
    // The Reuse box for field f is stored at m_reuse[f], so showCore and takeFields can walk all
    // fields by index.
    auto addReuse = [&](int f, int row) {
        auto* box = new QCheckBox(QStringLiteral("Reuse"), frame);
        box->setObjectName(QStringLiteral("chkReuse") + frmDOCUSHARE30Core::fieldName(frmDOCUSHARE30Core::Field(f)));
        box->setToolTip(QString::fromLatin1(kReuseTips[f]));
        grid->addWidget(box, row, 5);
        m_reuse[size_t(f)] = box;
    };
    // Every single-line field gets the key filter, so eventFilter can refuse a double quote.
    auto addLine = [&](int f, int row) {
        auto* edit = new QLineEdit(frame);
        edit->setObjectName(QStringLiteral("txt") + frmDOCUSHARE30Core::fieldName(frmDOCUSHARE30Core::Field(f)));
        edit->setToolTip(QString::fromLatin1(kFieldTips[f]));
        edit->installEventFilter(this);
        grid->addWidget(new QLabel(frmDOCUSHARE30Core::fieldName(frmDOCUSHARE30Core::Field(f)), frame), row, 0);
        grid->addWidget(edit, row, 1, 1, 4);
        addReuse(f, row);
        return edit;
    };

    // Collection is read-only: it changes only through Browse, which asks the core and copies its
    // text back.
    m_collection = new QLineEdit(frame);
    m_collection->setObjectName(QStringLiteral("txtCollection"));
    m_collection->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("Browse"), frame);
    m_browse->setObjectName(QStringLiteral("CmdBrowseCollection"));
    grid->addWidget(new QLabel(QStringLiteral("Collection"), frame), 0, 0);
    grid->addWidget(m_collection, 0, 1, 1, 3);
    grid->addWidget(m_browse, 0, 4);
    addReuse(frmDOCUSHARE30Core::Collection, 0);
    m_title = addLine(frmDOCUSHARE30Core::Title, 1);
    // Summary is a multi-line edit, so it is built separately from addLine. It is filtered as
    // well, to enforce the quote rule and the length cap.
    m_summary = new QPlainTextEdit(frame);
    m_summary->setObjectName(QStringLiteral("txtSummary"));
    m_summary->setToolTip(QString::fromLatin1(kFieldTips[frmDOCUSHARE30Core::Summary]));
    m_summary->setFixedHeight(56);
    m_summary->installEventFilter(this);
    grid->addWidget(new QLabel(QStringLiteral("Summary"), frame), 2, 0);
    grid->addWidget(m_summary, 2, 1, 1, 4);
    addReuse(frmDOCUSHARE30Core::Summary, 2);
    m_description = addLine(frmDOCUSHARE30Core::Description, 3);
    m_keywords = addLine(frmDOCUSHARE30Core::Keywords, 4);
    m_author = addLine(frmDOCUSHARE30Core::Author, 5);

    int row = 6;
    const QStringList heads = {QStringLiteral("Custom Name"), QStringLiteral("Type"), QStringLiteral("Length"),
                               QStringLiteral("Field Value")};
    // "Custom Name" spans columns 0 and 1; the other headings shift by one, to columns 2, 3 and 4,
    // to sit over the row widgets.
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads[c], frame), row, c == 0 ? 0 : c + 1, 1, c == 0 ? 2 : 1);
    for (int i = 0; i < frmDOCUSHARE30Core::kCustomRows; ++i) {
        ++row;
        CustomWidgets& w = m_custom[size_t(i)];
        const QString n = QString::number(i);
        w.name = new QLineEdit(frame);
        w.name->setObjectName(QStringLiteral("txtCustomName") + n);
        w.name->setToolTip(i == 0 ? QStringLiteral("Enter the custom field name here. It is case sensitive")
                                  : QStringLiteral("Enter the custom field name here"));
        w.type = new QComboBox(frame);
        w.type->setObjectName(QStringLiteral("cmbCustomType") + n);
        w.type->addItems(frmDOCUSHARE30Core::customTypes());
        w.type->setToolTip(QStringLiteral("Choose the custom field type from this list"));
        w.length = new QLineEdit(frame);
        w.length->setObjectName(QStringLiteral("txtCustomLength") + n);
        // Only whole numbers from 0 to 9999 can be typed into the length box.
        w.length->setValidator(new QIntValidator(0, 9999, w.length));
        w.length->setMaximumWidth(60);
        w.length->setToolTip(QStringLiteral("Enter the maximum length of the field value here"));
        // Page 0 of the stack is the text value and page 1 is the True/False pair; showCustomRow
        // picks the page from booleanShown.
        w.valueStack = new QStackedWidget(frame);
        w.value = new QLineEdit(w.valueStack);
        w.value->setObjectName(QStringLiteral("txtCustomValue") + n);
        w.value->setToolTip(QStringLiteral("Enter the field value here"));
        // Only the text value is filtered; the radio buttons need no key checks.
        w.value->installEventFilter(this);
        auto* pair = new QWidget(w.valueStack);
        auto* pairLayout = new QHBoxLayout(pair);
        pairLayout->setContentsMargins(0, 0, 0, 0);
        w.yes = new QRadioButton(QStringLiteral("True"), pair);
        w.yes->setObjectName(QStringLiteral("optTrue") + n);
        w.no = new QRadioButton(QStringLiteral("False"), pair);
        w.no->setObjectName(QStringLiteral("optFalse") + n);
        pairLayout->addWidget(w.yes);
        pairLayout->addWidget(w.no);
        pairLayout->addStretch();
        w.valueStack->addWidget(w.value);
        w.valueStack->addWidget(pair);
        w.reuse = new QCheckBox(QStringLiteral("Reuse"), frame);
        w.reuse->setObjectName(QStringLiteral("chkReuseCustom") + n);
        w.reuse->setToolTip(QStringLiteral("Reuse this author for the next profile"));
        grid->addWidget(w.name, row, 0, 1, 2);
        grid->addWidget(w.type, row, 2);
        grid->addWidget(w.length, row, 3);
        grid->addWidget(w.valueStack, row, 4);
        grid->addWidget(w.reuse, row, 5);
        // takeFields runs first, so that showCustomRow, which rewrites the whole row from the
        // core, keeps what was typed into the name, value and Reuse boxes. setCustomType then
        // resets the length and clears the value for the new type. An index outside the list gives
        // an empty type, which the core treats as String.
        connect(w.type, &QComboBox::activated, this, [this, i](int index) {
            takeFields();
            m_core.setCustomType(i, frmDOCUSHARE30Core::customTypes().value(index));
            showCustomRow(i);
        });
    }
    ++row;
    auto* note = new QLabel(
        QStringLiteral("* Custom Properties must be configured exactly the same as the settings within the Docushare "
                       "Server."),
        frame);
    note->setWordWrap(true);
    grid->addWidget(note, row, 0, 1, 6);
    grid->setColumnStretch(4, 1);

    m_profile = new QPushButton(QStringLiteral("&Profile"), this);
    m_profile->setObjectName(QStringLiteral("cmdProfile"));
    m_profile->setToolTip(QStringLiteral("Profile this image into Docushare"));
    m_profile->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setToolTip(QStringLiteral("Abort the profiling, return to Pagora"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_profile);
    buttons->addWidget(cancel);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File"), this));
    fileRow->addWidget(m_file);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(m_warning);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    frame->setMinimumWidth(640);

    // Fields are copied to the core before the browser opens. Afterwards only the collection box
    // is refreshed; cursor position 0 shows the start of a long text.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        takeFields();
        m_core.browse(ui());
        m_collection->setText(m_core.fields[frmDOCUSHARE30Core::Collection]);
        m_collection->setCursorPosition(0);
    });
    // profile returns false when the user must correct something, so the window stays open. It
    // returns true after any upload attempt, including a failed one, whose outcome the core keeps.
    connect(m_profile, &QPushButton::clicked, this, [this] {
        takeFields();
        if (m_core.profile(ui()))
            accept();
    });
    // The core's result is set before reject, so done and closing see the cancel.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_core.cancel();
        reject();
    });
    m_summary->setPlainText(QString());
    showCore();
}

// The widgets of row i are rewritten from the core's row i; nothing is read back.
void frmDOCUSHARE30::showCustomRow(int i) {
    const frmDOCUSHARE30Core::CustomRow& r = m_core.custom[size_t(i)];
    CustomWidgets& w = m_custom[size_t(i)];
    w.name->setText(r.name);
    w.type->setCurrentText(r.type);
    w.length->setText(r.length);
    w.length->setEnabled(r.lengthEnabled);
    w.valueStack->setCurrentIndex(r.booleanShown ? 1 : 0);
    w.value->setText(r.value);
    // Both radios are set, so exactly one of them is checked; False is checked when trueSelected
    // is false.
    w.yes->setChecked(r.trueSelected);
    w.no->setChecked(!r.trueSelected);
    w.reuse->setChecked(r.reuse);
}

// Copies the whole core state into the widgets. The warning label is shown only when the core has
// a warning to show.
void frmDOCUSHARE30::showCore() {
    m_file->setText(m_core.filePath);
    m_warning->setText(m_core.securityWarning());
    m_warning->setVisible(!m_core.securityWarning().isEmpty());
    m_collection->setText(m_core.fields[frmDOCUSHARE30Core::Collection]);
    m_collection->setCursorPosition(0);
    m_title->setText(m_core.fields[frmDOCUSHARE30Core::Title]);
    m_summary->setPlainText(m_core.fields[frmDOCUSHARE30Core::Summary]);
    m_description->setText(m_core.fields[frmDOCUSHARE30Core::Description]);
    m_keywords->setText(m_core.fields[frmDOCUSHARE30Core::Keywords]);
    m_author->setText(m_core.fields[frmDOCUSHARE30Core::Author]);
    for (int f = 0; f < frmDOCUSHARE30Core::FieldCount; ++f)
        m_reuse[size_t(f)]->setChecked(m_core.reuse[size_t(f)]);
    for (int i = 0; i < frmDOCUSHARE30Core::kCustomRows; ++i)
        showCustomRow(i);
    // After a failed logon the core leaves the frame disabled, which greys out every field and
    // Profile, so only Cancel remains.
    m_frame->setEnabled(m_core.frameEnabled());
    m_profile->setEnabled(m_core.frameEnabled());
}

// Copies widget contents into the core. Collection and each custom row's type are not copied,
// because only the core changes them.
void frmDOCUSHARE30::takeFields() {
    m_core.fields[frmDOCUSHARE30Core::Title] = m_title->text();
    // The summary is cut to the core's maximum, even though keys alone cannot make it longer.
    m_core.fields[frmDOCUSHARE30Core::Summary] = m_summary->toPlainText().left(frmDOCUSHARE30Core::kSummaryMax);
    m_core.fields[frmDOCUSHARE30Core::Description] = m_description->text();
    m_core.fields[frmDOCUSHARE30Core::Keywords] = m_keywords->text();
    m_core.fields[frmDOCUSHARE30Core::Author] = m_author->text();
    for (int f = 0; f < frmDOCUSHARE30Core::FieldCount; ++f)
        m_core.reuse[size_t(f)] = m_reuse[size_t(f)]->isChecked();
    // Length is copied too, since the user may edit it after the type set a default.
    for (int i = 0; i < frmDOCUSHARE30Core::kCustomRows; ++i) {
        frmDOCUSHARE30Core::CustomRow& r = m_core.custom[size_t(i)];
        const CustomWidgets& w = m_custom[size_t(i)];
        r.name = w.name->text();
        r.length = w.length->text();
        r.value = w.value->text();
        r.trueSelected = w.yes->isChecked();
        r.reuse = w.reuse->isChecked();
    }
}

// Decides each printable key before the edit sees it. Returning true swallows the key; passing it
// to QDialog lets the edit insert it.
bool frmDOCUSHARE30::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QChar c = keyOf(key);
    if (c.isNull())
        return QDialog::eventFilter(watched, event);  // moves, Tab, shortcuts
    frmDOCUSHARE30Core::Key verdict = frmDOCUSHARE30Core::Key::Accept;
    bool custom = false;
    // takeFields copies the current text first, so the core judges the value as it was before this
    // key. At most one row matches the watched widget.
    for (int i = 0; i < frmDOCUSHARE30Core::kCustomRows; ++i) {
        if (watched == m_custom[size_t(i)].value) {
            takeFields();
            verdict = m_core.customValueKey(i, c);
            custom = true;
        }
    }
    // Title, summary, description, keywords and author follow the plain text rule: a double quote
    // is refused with a beep.
    if (!custom) {
        verdict = frmDOCUSHARE30Core::textKey(c);
        // Backspace is left out so the summary can still shrink once it reaches the maximum; any
        // other accepted key at that size beeps.
        if (watched == m_summary && verdict == frmDOCUSHARE30Core::Key::Accept && c != frmDOCUSHARE30Core::kBackspace &&
            m_summary->toPlainText().size() >= frmDOCUSHARE30Core::kSummaryMax)
            verdict = frmDOCUSHARE30Core::Key::RefuseWithBeep;
    }
    if (verdict == frmDOCUSHARE30Core::Key::Accept)
        return QDialog::eventFilter(watched, event);
    // Refuse drops the key silently, while RefuseWithBeep also sounds the beep.
    if (verdict == frmDOCUSHARE30Core::Key::RefuseWithBeep)
        ui().beep();
    return true;
}

// done is reached by Profile, Cancel, Escape and the title-bar close. m_closing makes closing()
// and the placement save run once even if done is entered again.
void frmDOCUSHARE30::done(int r) {
    // Every way of closing: the frame's button and Escape included.
    if (!m_closing) {
        m_closing = true;
        // Fields are taken before closing() so that the core saves what is on screen.
        takeFields();
        m_core.closing();
        saveWindowPlacement(this, QStringLiteral("Docushare30"));
    }
    QDialog::done(r);
}

// Also registers the collection browser's window, so that browse() in the core finds a runner.
void frmDOCUSHARE30::registerWindow() {
    frmCollectionBrowser::registerWindow();
    frmDOCUSHARE30Core::setRunner([](frmDOCUSHARE30Core& core, QWidget* parent) {
        core.open(ui());  // a failed logon leaves only Cancel
        // The window is built after open, so showCore shows the fields the logon loaded and the
        // frame state it left.
        frmDOCUSHARE30 w(core, parent);
        restoreWindowPlacement(&w, QStringLiteral("Docushare30"));
        w.exec();
        // The core's result is returned rather than exec's, because accept also follows a failed
        // upload.
        return core.result();
    });
}

}  // namespace pagora
