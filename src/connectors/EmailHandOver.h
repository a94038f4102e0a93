// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "connectors/frmSendEmailCore.h"
#include "profiling/HeadlessConnectors.h"
#include "profiling/ProfilingServices.h"

namespace pagora {

// E-mail mode of the viewer: the e-mail window over the files the run collected.
class EmailWindowHooks final : public EmailHooks {
  public:
    void showEmailWindow() override;
};

// E-mail mode without a window: the collected files go as one message with the given fields
// (the remembered ones where a field is not given).
class HeadlessEmailHooks final : public EmailHooks {
  public:
    explicit HeadlessEmailHooks(MailFields fields, MailSender* sender = nullptr)
        : m_fields(std::move(fields)), m_sender(sender) {}
    void showEmailWindow() override;
    const MailResult& result() const { return m_result; }
    bool called() const { return m_called; }

  private:
    MailFields m_fields;
    MailSender* m_sender;
    MailResult m_result;
    bool m_called = false;
};

// Each document mailed as it is stored, one message each (pagora-batch profile --integration
// EMAIL): the stored file (the PDF when ProfileFileType is "PDF") and, with OCREachDocument, its
// OCR text when there is one. A failed send is a failed hand-over.
class EmailConnector final : public ProfilingConnector {
  public:
    explicit EmailConnector(MailFields fields, MailSender* sender = nullptr)
        : m_fields(std::move(fields)), m_sender(sender) {}
    QString integrationType() const override { return QStringLiteral("EMAIL"); }
    int handOver(const HandOverFiles& files) override;
    QString lastError() const override { return m_error; }
    const QStringList& mailed() const { return m_mailed; }

  private:
    MailFields m_fields;
    MailSender* m_sender;
    QString m_error;
    QStringList m_mailed;
};

// The headless kind of the e-mail connector: --to, --cc, --subject, --body.
std::shared_ptr<HeadlessConnectorKind> headlessEmailKind();

}  // namespace pagora
