// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmSendEmailCore.h"

#include <QFileInfo>
#include <optional>

#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

namespace {

const QString kSection = QStringLiteral("Settings");

// A function-local static, so the runner exists before first use and is shared by every core; it
// stays empty until a window layer installs one.
frmSendEmailCore::Runner& runner() {
    static frmSendEmailCore::Runner r;
    return r;
}

// The message sent last in this session is what the window offers next (it is not stored).
std::optional<QString>& rememberedMessage() {
    // Lives only as long as the process. Once saveSettings or send has set it, load prefers it
    // over the stored EmailBody, even when it holds an empty string.
    static std::optional<QString> m;
    return m;
}

// Gives an empty string when no settings store is open, so every field then loads blank.
QString stored(const char* key) {
    return hasSettingsStore() ? settingsStore().get(kSection, QString::fromLatin1(key)) : QString();
}

// The default sender builds a fresh SMTP client from the given settings for each message.
class SmtpSender final : public MailSender {
  public:
    MailResult send(const SmtpSettings& settings, const MailMessage& message) override {
        return SmtpClient(settings).send(message);
    }
};

// With no settings store, default-constructed settings come back, and the callers then judge these
// like any other settings.
SmtpSettings storedSmtpSettings() {
    return hasSettingsStore() ? SmtpSettings::fromStore(settingsStore()) : SmtpSettings{};
}

}  // namespace

MailSender::~MailSender() = default;

frmSendEmailCore::frmSendEmailCore() = default;
frmSendEmailCore::~frmSendEmailCore() = default;

void frmSendEmailCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmSendEmailCore::execWidget(QWidget* parent) {
    // With no runner installed, nothing is shown and 0 is returned.
    return runner() ? runner()(*this, parent) : 0;
}

void frmSendEmailCore::load() {
    to = stored("EmailTo");
    cc = stored("EmailCC");
    subject = stored("EmailSubject");
    // value_or reads the stored body even when a remembered message exists. An empty message,
    // whether remembered or stored, then falls back to the subject.
    message = rememberedMessage().value_or(stored("EmailBody"));
    if (message.isEmpty())
        message = subject;
    attachments.clear();
    Globals& G = g();
    QString rest = G.gcEmailFiles;
    // The paths in gcEmailFiles are each ended by a ';'. A text with no ';' at all gets one
    // appended, so a single path can still be cut out below.
    if (!rest.contains(QLatin1Char(';')))
        rest += QLatin1Char(';');
    // Takes at most gnEmailFileCount paths and stops early when no ';' is left. Example:
    // "a.tif;b.tif;" with a count of 2 yields a.tif then b.tif, while a count of 1 yields only
    // a.tif.
    for (int i = 1; i <= G.gnEmailFileCount; ++i) {
        const qsizetype cut = rest.indexOf(QLatin1Char(';'));
        if (cut < 0)
            break;
        attachments << rest.left(cut);
        rest = rest.mid(cut + 1);
    }
    status.clear();
}

QString frmSendEmailCore::attachmentLabel() const {
    // The empty label keeps a leading blank and a trailing colon; the counted label has neither,
    // e.g. "2 Attached Files".
    if (attachments.isEmpty())
        return QStringLiteral(" 0 Attached Files:");
    return QStringLiteral("%1 Attached Files").arg(attachments.size());
}

bool frmSendEmailCore::accepts(Field field, QChar c) {
    // A double quote is refused in every field, while the two address fields also refuse an
    // apostrophe and a blank.
    if (c == QLatin1Char('"'))
        return false;
    if (field == Field::To || field == Field::CC)
        return c != QLatin1Char('\'') && c != QLatin1Char(' ');
    return true;
}

void frmSendEmailCore::saveSettings() {
    // The busy state wraps the trimming and the store writes. The remembered message is set even
    // with no store, so a later load in this run still sees it.
    ui().setBusy(true);
    to = to.trimmed();
    cc = cc.trimmed();
    subject = subject.trimmed();
    message = message.trimmed();
    rememberedMessage() = message;
    if (hasSettingsStore()) {
        SettingsStore& s = settingsStore();
        s.save(kSection, QStringLiteral("EmailTo"), to);
        s.save(kSection, QStringLiteral("EmailCC"), cc);
        s.save(kSection, QStringLiteral("EmailSubject"), subject);
        s.save(kSection, QStringLiteral("EmailBody"), message);
    }
    ui().setBusy(false);
}

bool frmSendEmailCore::send(UserInterface& ui) {
    const SmtpSettings settings = storedSmtpSettings();
    if (!settings.configured()) {
        ui.message(QStringLiteral("Please use Admin->Settings to configure your Email SMTP settings"),
                   MsgIcon::Critical);
        return false;
    }
    // Checked in this order: the first blank field stops the send and becomes the focus field, and
    // CC may stay empty. Example: with To and Message both blank, only the To warning appears and
    // focus goes to To.
    const struct {
        QString text;
        Field field;
        const char* warning;
    } required[] = {{to, Field::To, "Please enter a TO address"},
                    {subject, Field::Subject, "Please enter a subject"},
                    {message, Field::Message, "Please enter a message"}};
    for (const auto& r : required) {
        if (r.text.trimmed().isEmpty()) {
            ui.message(QString::fromLatin1(r.warning), MsgIcon::Exclamation);
            m_focus = r.field;
            return false;
        }
    }
    // The message is remembered before anything is sent, so it is kept even when the transfer then
    // fails.
    rememberedMessage() = message.trimmed();
    status = QStringLiteral("Attempting Email Transfer");
    ui.setBusy(true);
    MailMessage mail;
    mail.to = SmtpClient::splitAddresses(to.trimmed());
    // When the To text splits into no addresses, the busy state is cleared before the warning, and
    // focus is set to To.
    if (mail.to.isEmpty()) {
        ui.setBusy(false);
        ui.message(QStringLiteral("Invalid recipient names, unable to send email"), MsgIcon::Critical);
        m_focus = Field::To;
        return false;
    }
    mail.cc = SmtpClient::splitAddresses(cc.trimmed());
    mail.subject = subject.trimmed();
    mail.body = message.trimmed();
    // Missing attachments are reported one by one and left out; the message still goes with the
    // remaining files, or with none.
    for (const QString& path : std::as_const(attachments)) {
        if (QFileInfo(path).isFile())
            mail.attachments << path;
        else
            ui.message(QStringLiteral("Skipping missing file ") + path, MsgIcon::Critical);
    }
    SmtpSender smtp;
    // A sender given through setSender takes precedence; otherwise the local SMTP sender is used
    // for this one call only.
    MailSender& sender = m_sender ? *m_sender : smtp;
    // The result is kept for lastResult whether or not the send succeeded.
    m_last = sender.send(settings, mail);
    ui.setBusy(false);
    if (!m_last.ok) {
        status = QStringLiteral("Failed - errors detected");
        ui.message(QStringLiteral("An Email problem occurred, please correct this problem before you attempt to "
                                  "resend the email: ") +
                       m_last.error,
                   MsgIcon::Critical);
        return false;
    }
    status = QStringLiteral("OK - Emails sent to recipients");
    ui.message(QStringLiteral("Email sent to recipients"), MsgIcon::Information);
    return true;
}

MailResult sendFilesHeadless(const QStringList& files, const MailFields& fields, MailSender* sender) {
    MailResult r;
    const SmtpSettings settings = storedSmtpSettings();
    // Checks the host and reply address rather than configured(), and returns the error without
    // any send being attempted.
    if (settings.host.isEmpty() || settings.replyAddress.isEmpty()) {
        r.error = QStringLiteral("e-mail is not set up: SMTPHost and SMTPReplyAddress are needed in the settings");
        return r;
    }
    MailMessage mail;
    // A null field means the field was not given and falls back to the stored value; an empty but
    // non-null field is used as it is, and can leave To empty.
    mail.to = SmtpClient::splitAddresses(fields.to.isNull() ? stored("EmailTo") : fields.to);
    mail.cc = SmtpClient::splitAddresses(fields.cc.isNull() ? stored("EmailCC") : fields.cc);
    mail.subject = (fields.subject.isNull() ? stored("EmailSubject") : fields.subject).trimmed();
    mail.body = (fields.body.isNull() ? stored("EmailBody") : fields.body).trimmed();
    if (mail.body.isEmpty())
        mail.body = mail.subject;
    if (mail.to.isEmpty()) {
        r.error = QStringLiteral("no recipient: give --to ADDRESS or set EmailTo");
        return r;
    }
    // Unlike the window, the first path that is not a file aborts the whole message; the files
    // before it go in as absolute paths.
    for (const QString& f : files) {
        if (!QFileInfo(f).isFile()) {
            r.error = QStringLiteral("%1 is not a file").arg(f);
            return r;
        }
        mail.attachments << QFileInfo(f).absoluteFilePath();
    }
    SmtpSender smtp;
    return (sender ? *sender : smtp).send(settings, mail);
}

}  // namespace pagora
