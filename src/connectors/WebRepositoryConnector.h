// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

#include "profiling/ProfilingServices.h"

namespace pagora {

class UserInterface;

// The profiling run's hand-over into the web repository (IntegrationType "DOCUSHARE30"):
// each stored document goes through the repository window frmDOCUSHARE30, or, without a
// window, is uploaded with the answers the settings give.
class WebRepositoryConnector final : public ProfilingConnector {
  public:
    enum class Answers { Window, Settings };
    // ui: where the window and its messages go (null: the program's user interface).
    explicit WebRepositoryConnector(Answers answers = Answers::Window, UserInterface* ui = nullptr);

    QString integrationType() const override { return QStringLiteral("DOCUSHARE30"); }
    int handOver(const HandOverFiles& files) override;
    // The address of the item the last successful hand-over made.
    QString documentNumber() const override { return m_number; }

    // Every item uploaded so far, and why the last attempt failed ("" when it did not).
    const QList<QUrl>& uploaded() const { return m_uploaded; }
    QString lastError() const override { return m_error; }
    // Without a window: the collection to upload into instead of DocushareCollection (a
    // collection text or the collection's path).
    void setCollection(const QString& collection) { m_collection = collection; }

    // The file the repository receives (gcDocuShareFile): the PDF when the profile type is
    // "PDF", else the stored document (the document's copy named mcSaveAsName).
    static QString fileToUpload(const HandOverFiles& files);

  private:
    Answers m_answers;
    UserInterface* m_ui;
    QString m_number;
    QString m_error;
    QString m_collection;
    QList<QUrl> m_uploaded;
};

// Registers the connector for "DOCUSHARE30" with the profiling run.
void registerWebRepositoryConnector(WebRepositoryConnector::Answers answers);

class HeadlessConnectorKind;
// Its headless kind for pagora-batch profile --integration DOCUSHARE30 (--collection PATH).
std::shared_ptr<HeadlessConnectorKind> headlessRepositoryKind();

}  // namespace pagora
