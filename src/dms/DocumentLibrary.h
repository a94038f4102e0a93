// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

#include "dms/DmsConnector.h"
#include "dms/clsSecurity.h"

namespace pagora {

class UserInterface;

// How a workstation (or the site's command line) reaches the library.
struct LibrarySetup {
    QString dmsKind = QStringLiteral("POWERDOCS");  // gcDMSKind: how store files are named
    QString user;                                   // the current DMS user id
    QString library;                                // the library's name (for messages)
    QString storeFolder;                            // "": the one the site database records
    QString application = QStringLiteral("PAGORA");
    bool oracle = false;  // gbOracle: the form of the outer joins
};

// One document of the library as `document list` shows it.
struct LibraryDocument {
    qint64 number = 0;
    int version = 0;
    QString status;
    QString name;
    QString path;
};

// Pagora's own document library: profiles, versions and rights in the site
// database (DOCSADM.PROFILE, VERSIONS, SECURITY, PEOPLE, GROUPS, PEOPLEGROUPS)
// reached through statements only, and the documents' files in the store folder,
// which the workstation writes itself (a temporary name, then a rename). Document
// numbers come from the database. The profile form is shown through the user
// interface given; without one, filing takes the preset fields as they are.
class DocumentLibrary final : public DmsConnector {
  public:
    DocumentLibrary(LibrarySetup setup, StatementRunner run, UserInterface* ui);

    QString dmsKind() const override { return m_setup.dmsKind; }
    QString currentUser() const override { return m_setup.user; }
    QString currentLibrary() const override { return m_setup.library; }

    DmsFiling fileNewDocument(const QString& file, const DmsProfileFields& preset) override;
    DmsFiling saveNewVersion(const DmsDocumentRef& document, const QString& file) override;
    DmsFiling saveOver(const DmsDocumentRef& document, const QString& file) override;
    DmsFiling saveAsNewVersion(const DmsDocumentRef& document, const QString& file) override;
    void closeDocument(const DmsDocumentRef& document) override;

    std::optional<DmsDocumentRef> documentFromPath(const QString& path) const override;
    std::optional<QString> documentStatus(qint64 number) override;
    std::optional<int> accessRights(qint64 number) override;

    // The store folder in use ("" and the reason when the database records none).
    QString storeFolder(QString* error = nullptr);

    // Site administration (pagora-relay document ...).
    // Every version of every document (or of one), by number and version.
    std::optional<std::vector<LibraryDocument>> documents(qint64 number, QString* error);
    // Grants (rights 0 ... 255) or, with rights < 0, revokes the entry of a user or group.
    bool setRights(qint64 number, const QString& userOrGroup, bool group, int rights, QString* error);
    bool setStatus(qint64 number, const QString& status, QString* error);

  private:
    struct Profile {
        QString systemId;
        qint64 number = 0;
    };
    bool exec(const QString& statement, QString* error);
    bool query(const QString& statement, SqlGrid& grid, int& rows, QString* error);
    std::optional<Profile> profile(qint64 number, QString* error);
    // Copies the file into the store under a temporary name and renames it to `name`
    // (never over an existing file unless replace is set). The full path, or "".
    QString writeStoreFile(const QString& file, const QString& name, bool replace, QString* error);
    // The checks a write makes: the document exists, the user holds the edit right and
    // the status allows editing. Filled `refusal` when not.
    bool mayWrite(const DmsDocumentRef& document, DmsFiling* refusal);
    DmsFiling addVersion(const DmsDocumentRef& document, const QString& file, const QString& comment);
    DmsFiling failed(const QString& error, bool refused = false) const;

    LibrarySetup m_setup;
    StatementRunner m_run;
    UserInterface* m_ui;
    QString m_store;
};

}  // namespace pagora
