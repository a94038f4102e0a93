// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "db/RelayClient.h"
#include "dms/EditModeDocument.h"
#include "viewer/ViewerLinks.h"

namespace pagora {

// The viewer's link to the document open in edit mode: Save, Save As and closing
// go to the library through the edit-mode document.
class EditModeLink final : public DmsDocumentLink {
  public:
    explicit EditModeLink(EditModeDocument& document) : m_document(document) {}
    int saveDocument(const QString& file, bool asNewVersion) override { return m_document.save(file, asNewVersion); }
    void closeWithoutSaving() override { m_document.closeWithoutSaving(); }
    void closeConnection() override { relayClient().close(); }

  private:
    EditModeDocument& m_document;
};

}  // namespace pagora
