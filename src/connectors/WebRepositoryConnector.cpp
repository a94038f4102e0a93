// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/WebRepositoryConnector.h"

#include <QFileInfo>
#include <QTextStream>
#include <memory>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "connectors/frmDOCUSHARE30Core.h"
#include "profiling/HeadlessConnectors.h"
#include "startup/Globals.h"

namespace pagora {

WebRepositoryConnector::WebRepositoryConnector(Answers answers, UserInterface* ui) : m_answers(answers), m_ui(ui) {}

// Picks the PDF when the profile type is "PDF" in any letter case (for example "pdf"); otherwise
// the stored copy, falling back to the document file when no stored copy was named.
QString WebRepositoryConnector::fileToUpload(const HandOverFiles& files) {
    if (files.fileType.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0)
        return files.pdfFile;
    return files.storedFile.isEmpty() ? files.documentFile : files.storedFile;
}

int WebRepositoryConnector::handOver(const HandOverFiles& files) {
    UserInterface& ui = m_ui ? *m_ui : pagora::ui();
    // Cleared first so that a failed or cancelled hand-over never reports the address or error of
    // the previous document.
    m_number.clear();
    m_error.clear();
    const QString file = fileToUpload(files);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        // When no file name came at all, the message names the save-as name instead, so the user
        // still sees which document is meant.
        m_error = QStringLiteral("The document to upload is missing: %1").arg(file.isEmpty() ? files.saveAsName : file);
        ui.message(m_error, MsgIcon::Critical);
        return kHandOverFailed;
    }
    frmDOCUSHARE30Core window(settingsStore());
    window.filePath = file;
    window.ocrTextFile = files.ocrTextFile;
    // With Settings answers no window is shown; the collection set by setCollection is passed on,
    // and it may be empty.
    const int result =
        m_answers == Answers::Settings ? window.answerFromSettings(ui, m_collection) : ui.showModal(window);
    // A hand-over only counts when the window also reports a valid address; the user info is
    // stripped so a login never ends up in the document number.
    if (result == kHandedOver && window.uploadedUrl().isValid()) {
        m_number = window.uploadedUrl().toString(QUrl::RemoveUserInfo);
        m_uploaded.append(window.uploadedUrl());
    } else if (result == kHandOverFailed) {
        m_error = window.lastError();
    }
    return result;
}

void registerWebRepositoryConnector(WebRepositoryConnector::Answers answers) {
    connectors::add(std::make_shared<WebRepositoryConnector>(answers));
}

namespace {

// pagora-batch profile --integration DOCUSHARE30: the window's answers from the settings.
class HeadlessRepositoryKind final : public HeadlessConnectorKind {
  public:
    QStringList integrationTypes() const override { return {QStringLiteral("DOCUSHARE30")}; }
    QString title() const override {
        return QStringLiteral(
            "Uploading into the web repository (--integration DOCUSHARE30), with the repository window's\n"
            "settings (DOCUSHAREServerUrl, DOCUSHARELogin, the password in the keyring, DocushareCAFile and the\n"
            "Reuse values); each uploaded document adds a line: \"uploaded\", a tab, its address:");
    }
    std::vector<HeadlessOption> options() const override {
        return {{QStringLiteral("--collection"), QStringLiteral("PATH"),
                 QStringLiteral("the collection to upload into (else DocushareCollection)")}};
    }
    std::shared_ptr<ProfilingConnector> make(const HeadlessAnswers& answers, QString*) override {
        // Each call makes a new connector and drops the previous one, so report lists only what
        // the most recent connector uploaded.
        m_connector = std::make_shared<WebRepositoryConnector>(WebRepositoryConnector::Answers::Settings);
        m_connector->setCollection(answers.value(QStringLiteral("--collection")));
        return m_connector;
    }
    void report(QTextStream& out, QTextStream& err) override {
        // Nothing is printed when make was never called.
        if (!m_connector)
            return;
        for (const QUrl& url : m_connector->uploaded())
            out << "uploaded\t" << url.toString(QUrl::RemoveUserInfo) << '\n';
        if (!m_connector->lastError().isEmpty())
            err << "pagora-batch profile: the last upload failed: " << m_connector->lastError() << '\n';
    }

  private:
    std::shared_ptr<WebRepositoryConnector> m_connector;
};

}  // namespace

std::shared_ptr<HeadlessConnectorKind> headlessRepositoryKind() {
    return std::make_shared<HeadlessRepositoryKind>();
}

}  // namespace pagora
