// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "common/UserInterface.h"
#include "connectors/SmtpClient.h"

namespace pagora {

// Sends a message; the SMTP client, or a stand-in where no server can run.
class MailSender {
  public:
    virtual ~MailSender();
    virtual MailResult send(const SmtpSettings& settings, const MailMessage& message) = 0;
};

// The rules of the e-mail window frmSendEmail ("Email"): the files a profiling run stored, as
// attachments of one message, with the remembered To, CC, subject and message. The window
// stays open after sending and returns no result.
class frmSendEmailCore : public ModalWindow {
  public:
    enum class Field { To, CC, Subject, Message };

    frmSendEmailCore();
    ~frmSendEmailCore() override;

    static QString caption() { return QStringLiteral("Email"); }
    QString windowName() const override { return QStringLiteral("frmSendEmail"); }
    int execWidget(QWidget* parent) override;

    // Opening: the remembered fields (the message falls back to the subject) and the
    // attachments listed in gcEmailFiles (gnEmailFileCount of them).
    void load();

    QString to, cc, subject, message;
    QStringList attachments;
    QString status;
    // " 0 Attached Files:" until files are listed, then "N Attached Files".
    QString attachmentLabel() const;

    // Typing: To and CC refuse a double quote, an apostrophe and a blank; Subject and Message a
    // double quote. False means the key is dropped (with a beep).
    static bool accepts(Field field, QChar c);

    // Save Settings: the four fields, trimmed, become the remembered values and are stored.
    void saveSettings();
    // Email: checks the fields, sends, and says how it went. True when the message went.
    bool send(UserInterface& ui);
    // The field the window puts the focus on after a refused send.
    Field focus() const { return m_focus; }
    const MailResult& lastResult() const { return m_last; }

    // The sender used (the SMTP client unless a test gives another); not owned.
    void setSender(MailSender* sender) { m_sender = sender; }

    // The widget that shows this core; installed by the window layer.
    using Runner = std::function<int(frmSendEmailCore&, QWidget*)>;
    static void setRunner(Runner runner);

    static QString noteText() {
        return QStringLiteral("*** Please check in your email application for any undelivered emails ***");
    }

  private:
    MailSender* m_sender = nullptr;
    Field m_focus = Field::To;
    MailResult m_last;
};

// The message of a run without a window: what the e-mail window would send, with the given
// fields in place of the remembered ones where they are given.
struct MailFields {
    QString to, cc, subject, body;
};

// Sends files over SMTP with the stored settings, without a window (pagora-batch send, the
// headless e-mail of a profiling run). Missing files are refused, not skipped.
MailResult sendFilesHeadless(const QStringList& files, const MailFields& fields, MailSender* sender = nullptr);

}  // namespace pagora
