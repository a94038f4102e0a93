// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/EmailHandOver.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "common/UserInterface.h"
#include "startup/Globals.h"

namespace pagora {

// Builds the send-email window core and runs load() on it before showing it modally through the
// shared user interface. The window's return value is not used.
void EmailWindowHooks::showEmailWindow() {
    frmSendEmailCore window;
    window.load();
    ui().showModal(window);
}

// Marks the hook as called before anything else, so called() reports true even when the send
// fails.
void HeadlessEmailHooks::showEmailWindow() {
    m_called = true;
    QStringList files;
    // gcEmailFiles holds a ";"-separated list, and empty pieces are dropped. For example,
    // "a.pdf;;b.pdf;" gives two files, and all of them go in one message.
    for (const QString& f : g().gcEmailFiles.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        files << f;
    // The outcome is kept for result() and is also reported to the user, either as a confirmation
    // or as a critical message that ends with the sender's error text.
    m_result = sendFilesHeadless(files, m_fields, m_sender);
    if (m_result.ok)
        ui().message(QStringLiteral("Email sent to recipients"), MsgIcon::Information);
    else
        ui().message(QStringLiteral("An Email problem occurred, please correct this problem before you attempt to "
                                    "resend the email: ") +
                         m_result.error,
                     MsgIcon::Critical);
}

// Sends one message per document. The PDF copy is used only when fileType is exactly "PDF" (the
// comparison is case-sensitive); otherwise the stored file is used. If that file is missing, the
// hand-over fails without sending.
int EmailConnector::handOver(const HandOverFiles& files) {
    QStringList attach;
    const bool pdf = files.fileType == QLatin1String("PDF");
    const QString document = pdf ? files.pdfFile : files.storedFile;
    if (document.isEmpty() || !QFileInfo(document).isFile()) {
        // The message names the missing file only in the stored-file case, because in the PDF case
        // there is no path to show.
        m_error = pdf ? QStringLiteral("there is no PDF copy to send (ProfileFileType \"PDF\" needs CreatePDF)")
                      : QStringLiteral("the stored file %1 is not there").arg(QDir::toNativeSeparators(document));
        return kHandOverFailed;
    }
    attach << document;
    // The OCR text is attached only when both hold: the OCREachDocument option is on and the text
    // file exists on disk.
    if (g().options.flag(QStringLiteral("OCREachDocument")) && QFileInfo(files.ocrTextFile).isFile())
        attach << files.ocrTextFile;
    const MailResult r = sendFilesHeadless(attach, m_fields, m_sender);
    if (!r.ok) {
        m_error = r.error;
        return kHandOverFailed;
    }
    // Clears the error after a success so that lastError() describes only the latest hand-over.
    // report() prints it as "the last e-mail failed".
    m_error.clear();
    // Only documents that were sent are recorded here; report() lists them one per line.
    m_mailed << document;
    return kHandedOver;
}

namespace {

class EmailKind final : public HeadlessConnectorKind {
  public:
    // Must match EmailConnector::integrationType() so that --integration EMAIL selects this kind.
    QStringList integrationTypes() const override { return {QStringLiteral("EMAIL")}; }
    QString title() const override {
        return QStringLiteral(
            "Mailing each document (--integration EMAIL), one message each, with the SMTP settings;\n"
            "the fields not given are the remembered ones (EmailTo, EmailCC, EmailSubject, EmailBody):");
    }
    std::vector<HeadlessOption> options() const override {
        return {
            {QStringLiteral("--to"), QStringLiteral("ADDRESSES"), QStringLiteral("the recipients, separated by \";\"")},
            {QStringLiteral("--cc"), QStringLiteral("ADDRESSES"), QStringLiteral("copies to")},
            {QStringLiteral("--subject"), QStringLiteral("TEXT"), QStringLiteral("the subject")},
            {QStringLiteral("--body"), QStringLiteral("TEXT"), QStringLiteral("the message")}};
    }
    // Copies into MailFields only the options that were given; the others keep the defaults of
    // MailFields. The connector is kept so that report() can read what it mailed, and each call
    // replaces the one kept before.
    std::shared_ptr<ProfilingConnector> make(const HeadlessAnswers& answers, QString*) override {
        MailFields f;
        auto take = [&answers](const char* name, QString* target) {
            if (answers.has(QString::fromLatin1(name)))
                *target = answers.value(QString::fromLatin1(name));
        };
        take("--to", &f.to);
        take("--cc", &f.cc);
        take("--subject", &f.subject);
        take("--body", &f.body);
        m_connector = std::make_shared<EmailConnector>(f);
        return m_connector;
    }
    // Does nothing when make() never ran. Otherwise it writes one "mailed<TAB>path" line per sent
    // document to out and, when the last send failed, that error to err. It then flushes both
    // streams.
    void report(QTextStream& out, QTextStream& err) override {
        if (!m_connector)
            return;
        for (const QString& f : m_connector->mailed())
            out << "mailed\t" << QDir::toNativeSeparators(f) << '\n';
        if (!m_connector->lastError().isEmpty())
            err << "pagora-batch profile: the last e-mail failed: " << m_connector->lastError() << '\n';
        out.flush();
        err.flush();
    }

  private:
    std::shared_ptr<EmailConnector> m_connector;
};

}  // namespace

std::shared_ptr<HeadlessConnectorKind> headlessEmailKind() {
    return std::make_shared<EmailKind>();
}

}  // namespace pagora
