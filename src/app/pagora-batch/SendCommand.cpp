// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendCommand.h"

#include <QTextStream>

#include "BatchEnvironment.h"
#include "connectors/frmSendEmailCore.h"

namespace {

const char* kSendUsage =
    "Usage: pagora-batch send FILE... --to ADDRESSES [--cc ADDRESSES] [--subject TEXT] [--body TEXT]\n"
    "\n"
    "Sends the files as the attachments of one e-mail, with the SMTP settings of the user\n"
    "(SMTPHost, SMTPLogin, SMTPSendersName, SMTPReplyAddress; the password SMTPPassword from the\n"
    "desktop keyring; SMTPCAFile names a certificate authority to trust besides the system's).\n"
    "\n"
    "  --to ADDRESSES   the recipients, separated by \";\"\n"
    "  --cc ADDRESSES   copies to (none unless given)\n"
    "  --subject TEXT   the subject (else the remembered EmailSubject)\n"
    "  --body TEXT      the message (else the remembered EmailBody, or the subject)\n"
    "\n"
    "SMTPHost is \"host\" (port 587) or \"host:port\"; the link is encrypted with STARTTLS (port 465:\n"
    "TLS from the start), always so when a login is set, and the server's certificate is checked.\n"
    "Prints \"sent\", a tab and the message's size in bytes.\n"
    "Exit status: 0 sent, 1 not sent (the reason, with the server's, on stderr), 2 wrong use.\n";

}  // namespace

int runSendCommand(const QStringList& args) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    auto wrongUse = [&err](const QString& why) {
        err << "pagora-batch send: " << why << "\nTry 'pagora-batch send --help'.\n";
        return 2;
    };
    QStringList files;
    pagora::MailFields fields;
    fields.cc = QStringLiteral("");
    bool toGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kSendUsage;
            return 0;
        }
        QString* target = a == QLatin1String("--to")        ? &fields.to
                          : a == QLatin1String("--cc")      ? &fields.cc
                          : a == QLatin1String("--subject") ? &fields.subject
                          : a == QLatin1String("--body")    ? &fields.body
                                                            : nullptr;
        if (target) {
            if (i + 1 >= args.size())
                return wrongUse(QStringLiteral("%1 needs a value").arg(a));
            *target = args[++i];
            if (target == &fields.to)
                toGiven = true;
            continue;
        }
        if (a.startsWith(QLatin1String("--")))
            return wrongUse(QStringLiteral("unknown option %1").arg(a));
        files << a;
    }
    if (files.isEmpty())
        return wrongUse(QStringLiteral("no file given"));
    if (!toGiven || pagora::SmtpClient::splitAddresses(fields.to).isEmpty())
        return wrongUse(QStringLiteral("--to ADDRESS is needed"));
    QString error;
    if (!pagora::batch::prepareEnvironment(&error)) {
        err << "pagora-batch send: " << error << '\n';
        return 1;
    }
    const pagora::MailResult r = pagora::sendFilesHeadless(files, fields);
    if (!r.ok) {
        err << "pagora-batch send: " << r.error << '\n';
        return 1;
    }
    out << "sent\t" << r.messageBytes << '\n';
    return 0;
}
