// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/EditModeDocument.h"

#include "common/Log.h"
#include "common/UserInterface.h"
#include "db/USERTABLE.h"
#include "dms/DocumentLibrary.h"
#include "dms/DocumentStatus.h"
#include "startup/Globals.h"

namespace pagora {

EditModeDocument::EditModeDocument(DmsConnector& connector) : m_connector(&connector) {}

EditModeDocument::EditModeDocument(ConnectorFactory factory) : m_factory(std::move(factory)) {}

EditModeDocument::~EditModeDocument() = default;

std::unique_ptr<EditModeDocument> EditModeDocument::forWorkstation() {
    return std::make_unique<EditModeDocument>([](const USERTABLE& users) -> std::unique_ptr<DmsConnector> {
        const Globals& G = g();
        LibrarySetup setup;
        setup.dmsKind = G.gcDMSKind;
        setup.user = users.CurrentUserID;
        setup.library = G.gcRelayLibrary;
        setup.oracle = G.gbOracle;
        setup.application = QStringLiteral("PAGORA");
        return std::make_unique<DocumentLibrary>(setup, relayStatements(), &ui());
    });
}

EditDocumentAccess::Access EditModeDocument::openForEdit(const QString& file, const USERTABLE& users) {
    Access access;
    m_security.clear();
    m_saved = false;
    if (m_factory) {
        m_own = m_factory(users);
        m_connector = m_own.get();
    }
    if (!m_connector)
        return access;
    const std::optional<DmsDocumentRef> ref = m_connector->documentFromPath(file);
    if (ref && ref->valid()) {
        m_document = *ref;
        access.number = QString::number(ref->number);
        access.version = ref->version > 0 ? QString::number(ref->version) : QString();
        // Failures here add no rights; the status check below decides what the user is told.
        m_security.gxGetSecurityPerson(access.number, users.CurrentUserID, g().gbOracle, relayStatements());
    } else {
        m_document = DmsDocumentRef{};
        m_document.path = file;
        logLine(LogKind::Warning, QStringLiteral("edit mode: %1 names no document of the library").arg(file));
    }
    const std::optional<QString> status =
        m_document.valid() ? m_connector->documentStatus(m_document.number) : std::nullopt;
    const bool statusEditable = gbDocumentEditable(g().gcDMSKind, status, [](const QString& text) { ui().warn(text); });
    access.editable = m_security.mbEditDocumentRights && statusEditable;
    return access;
}

int EditModeDocument::save(const QString& file, bool saveAs) {
    if (!m_connector || !m_document.valid()) {
        ui().critical(QStringLiteral("%1 is not a document of the library, so it cannot be saved back into it.")
                          .arg(m_document.path));
        return kDmsFailed;
    }
    // Save As is always a new version; Save makes one when the site says so.
    const DmsFiling filing = saveAs                     ? m_connector->saveAsNewVersion(m_document, file)
                             : g().gbEditSaveNewVersion ? m_connector->saveNewVersion(m_document, file)
                                                        : m_connector->saveOver(m_document, file);
    if (filing.result == kDmsFiled) {
        m_saved = true;
        if (filing.document.valid())
            m_document = filing.document;
        logLine(LogKind::Info, QStringLiteral("edit mode: document %1 saved as version %2")
                                   .arg(m_document.number)
                                   .arg(m_document.version));
        return kDmsFiled;
    }
    if (filing.result == kDmsCancelled)
        return kDmsCancelled;
    // The library's own words first (a refused right, a store that could not be written);
    // the viewer then says that the document or version was not saved.
    if (!filing.error.isEmpty())
        ui().critical(filing.error +
                      QStringLiteral("\n\nDocument %1 in the library is unchanged.").arg(m_document.number));
    return kDmsFailed;
}

void EditModeDocument::closeWithoutSaving() {
    if (m_connector && m_document.valid())
        m_connector->closeDocument(m_document);
}

}  // namespace pagora
