// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "dms/DmsConnector.h"
#include "dms/DmsStartup.h"
#include "dms/clsSecurity.h"

namespace pagora {

// The document the workstation was started on in edit mode: start-up asks it for
// the user's rights and the document's status, the viewer's Save, Save As and
// closing go through it to the library. The library checks the user's rights
// again when it writes; a refused or failed write changes nothing and is told.
class EditModeDocument final : public EditDocumentAccess {
  public:
    explicit EditModeDocument(DmsConnector& connector);
    // The connector is made when start-up opens the document (the relay, library and
    // user are known by then).
    using ConnectorFactory = std::function<std::unique_ptr<DmsConnector>(const USERTABLE& users)>;
    explicit EditModeDocument(ConnectorFactory factory);
    ~EditModeDocument() override;
    // The workstation's: Pagora's own library over the relay, as the current user,
    // saving under the application name "PAGORA".
    static std::unique_ptr<EditModeDocument> forWorkstation();

    // Start-up: the document in the file, the security object (clsSecurity) and the
    // status check (gbDocumentEditable, which warns when the status cannot be read).
    Access openForEdit(const QString& file, const USERTABLE& users) override;

    // The viewer's Save (new version when the site saves every edit as one) and
    // Save As (always a new version). 0 failed, 1 saved, 2 cancelled.
    int save(const QString& file, bool saveAs);
    // Closing the viewer without saving: the library is left as it was.
    void closeWithoutSaving();

    const DmsDocumentRef& document() const { return m_document; }
    const clsSecurity& security() const { return m_security; }
    bool saved() const { return m_saved; }

  private:
    ConnectorFactory m_factory;
    std::unique_ptr<DmsConnector> m_own;
    DmsConnector* m_connector = nullptr;
    DmsDocumentRef m_document;
    clsSecurity m_security;
    bool m_saved = false;
};

}  // namespace pagora
