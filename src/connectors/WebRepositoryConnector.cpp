// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/WebRepositoryConnector.h"

#include <QFileInfo>
#include <memory>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "connectors/frmDOCUSHARE30Core.h"
#include "startup/Globals.h"

namespace pagora {

WebRepositoryConnector::WebRepositoryConnector(Answers answers, UserInterface* ui) : m_answers(answers), m_ui(ui) {}

QString WebRepositoryConnector::fileToUpload(const HandOverFiles& files) {
    if (files.fileType.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0)
        return files.pdfFile;
    return files.storedFile.isEmpty() ? files.documentFile : files.storedFile;
}

int WebRepositoryConnector::handOver(const HandOverFiles& files) {
    UserInterface& ui = m_ui ? *m_ui : pagora::ui();
    m_number.clear();
    m_error.clear();
    const QString file = fileToUpload(files);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        m_error = QStringLiteral("The document to upload is missing: %1").arg(file.isEmpty() ? files.saveAsName : file);
        ui.message(m_error, MsgIcon::Critical);
        return kHandOverFailed;
    }
    frmDOCUSHARE30Core window(settingsStore());
    window.filePath = file;
    window.ocrTextFile = files.ocrTextFile;
    const int result = m_answers == Answers::Settings ? window.answerFromSettings(ui) : ui.showModal(window);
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

}  // namespace pagora
