// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmSendEmail.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "connectors/frmSendEmailCore.h"
#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"

namespace pagora {

namespace {

using Field = frmSendEmailCore::Field;

// Every button of the window is made here with a Latin-1 name, caption and tip. Auto-default is
// off, so no button becomes the dialog's default when it takes focus, and Enter in a field does
// not press one.
QPushButton* button(const char* name, const char* text, const char* tip, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The widgets only show and collect the core's fields, while the core keeps the values, checks and
// sending; the constructor ends by filling every widget from it.
frmSendEmail::frmSendEmail(frmSendEmailCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmSendEmail"));
    setWindowTitle(frmSendEmailCore::caption());
    const QString addressTip = QStringLiteral("Addresses separated by \";\", e.g. ann@example.org;bob@example.org");
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("txtEmailTo"));
    m_to->setToolTip(addressTip);
    m_cc = new QLineEdit(this);
    m_cc->setObjectName(QStringLiteral("txtEmailCC"));
    m_cc->setToolTip(addressTip);
    m_subject = new QPlainTextEdit(this);
    m_subject->setObjectName(QStringLiteral("txtEmailSubject"));
    m_subject->setToolTip(QStringLiteral("Enter the subject for the email"));
    m_subject->setFixedHeight(48);
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("txtEmailBody"));
    m_body->setToolTip(QStringLiteral("Enter the message body of the email"));
    m_attachments = new QListWidget(this);
    m_attachments->setObjectName(QStringLiteral("lstAttachments"));
    m_attachments->setToolTip(QStringLiteral("List of all of the files attached to the email"));
    m_attachments->setFixedHeight(90);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblAttachmentCount"));
    m_status = new QLineEdit(this);
    m_status->setObjectName(QStringLiteral("txtstatus"));
    m_status->setReadOnly(true);
    m_status->setToolTip(QStringLiteral("Status field indicating what the email transfer is doing"));
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    // The four editable fields send their key presses through eventFilter, which drops refused
    // characters; the attachment list and the read-only status box are not filtered.
    for (QWidget* w : {static_cast<QWidget*>(m_to), static_cast<QWidget*>(m_cc), static_cast<QWidget*>(m_subject),
                       static_cast<QWidget*>(m_body)})
        w->installEventFilter(this);

    auto* grid = new QGridLayout;
    int row = 0;
    // Each call adds a label and its widget on the current grid row and then advances the row, so
    // rows appear in the order of the calls.
    auto add = [&](const char* label, QWidget* w) {
        auto* l = new QLabel(QString::fromLatin1(label), this);
        l->setBuddy(w);
        grid->addWidget(l, row, 0, Qt::AlignTop);
        grid->addWidget(w, row++, 1);
    };
    add("To:", m_to);
    add("CC:", m_cc);
    add("Subject:", m_subject);
    add("Message:", m_body);
    // The attachment count label sits in the label column itself, next to the list, in place of a
    // fixed caption, and does not go through add.
    grid->addWidget(m_count, row, 0, Qt::AlignTop);
    grid->addWidget(m_attachments, row++, 1);
    add("Status:", m_status);

    auto* save = button("cmdSave", "&Save Settings",
                        "Save the To,CC, Subject and Message Fields for resue with the next email", this);
    auto* send = button("cmdSendEmail", "&Email", "Send the attached files to the recipients", this);
    auto* close = button("cmdCancel", "&Close", "Close this window", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(send);
    buttons->addWidget(close);
    auto* note = new QLabel(frmSendEmailCore::noteText(), this);
    note->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(note);

    // Save first copies the widgets into the core, then lets the core trim and store them, then
    // shows the trimmed values back in the widgets.
    connect(save, &QPushButton::clicked, this, [this] {
        takeFields();
        m_core.saveSettings();
        showFields();
    });
    // The status box reads as attempting until send returns, then shows whatever status the core
    // holds, which a refused check leaves unchanged. Focus goes to the field the core last named,
    // which stays To until a send has been refused.
    connect(send, &QPushButton::clicked, this, [this] {
        takeFields();
        m_status->setText(QStringLiteral("Attempting Email Transfer"));
        m_core.send(ui());
        m_status->setText(m_core.status);
        switch (m_core.focus()) {
            case Field::To:
                m_to->setFocus();
                break;
            case Field::CC:
                m_cc->setFocus();
                break;
            case Field::Subject:
                m_subject->setFocus();
                break;
            case Field::Message:
                m_body->setFocus();
                break;
        }
    });
    // Close only rejects the dialog; done still stores the window position on the way out.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    showFields();
    resize(560, 520);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area is assumed, so the stored placement still has an
    // area to be fitted into.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (hasSettingsStore())
        move(loadPlacement(settingsStore(), QStringLiteral("SendEmail"), size(), area).topLeft);
}

// Copies only the four editable fields into the core; the attachments and status are never read
// back, since the window gives no way to change them.
void frmSendEmail::takeFields() {
    m_core.to = m_to->text();
    m_core.cc = m_cc->text();
    m_core.subject = m_subject->toPlainText();
    m_core.message = m_body->toPlainText();
}

// Fills every widget from the core, clearing and rebuilding the attachment list each time so it
// never keeps stale entries.
void frmSendEmail::showFields() {
    m_to->setText(m_core.to);
    m_cc->setText(m_core.cc);
    m_subject->setPlainText(m_core.subject);
    m_body->setPlainText(m_core.message);
    m_attachments->clear();
    m_attachments->addItems(m_core.attachments);
    m_count->setText(m_core.attachmentLabel());
    m_status->setText(m_core.status);
}

// Only key presses whose text is exactly one character are checked, so keys with empty text, such
// as arrows and modifiers, pass through unchanged. Returning true swallows the refused key after
// the beep.
bool frmSendEmail::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Any watched widget other than To, CC or Subject is taken as the message box, the only
        // other widget that has this filter installed.
        const Field field = watched == m_to        ? Field::To
                            : watched == m_cc      ? Field::CC
                            : watched == m_subject ? Field::Subject
                                                   : Field::Message;
        if (text.size() == 1 && !frmSendEmailCore::accepts(field, text[0])) {
            ui().beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSendEmail::done(int result) {
    // Every way of closing ends here, whether Close, the frame or Escape; the position is stored
    // under SendEmail unless the window is minimised.
    if (hasSettingsStore() && !isMinimized())
        savePlacement(settingsStore(), QStringLiteral("SendEmail"), pos(), StoredWindowState::Normal);
    QDialog::done(result);
}

void frmSendEmail::registerWindow() {
    // The runner builds the window on the stack, runs it modally and always returns 0, since the
    // e-mail window gives no result.
    frmSendEmailCore::setRunner([](frmSendEmailCore& core, QWidget* parent) {
        frmSendEmail w(core, parent);
        w.exec();
        return 0;
    });
}

}  // namespace pagora
