// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "startup/StartupSequence.h"

namespace pagora {

class AUDITTABLE;
class SettingsStore;
class USERTABLE;
class clsConfigTable;

// What edit mode asks of the document library at start.
class EditDocumentAccess {
  public:
    virtual ~EditDocumentAccess();
    struct Access {
        bool editable = false;  // the edit-document right and a status that allows editing
        QString number;         // the document's number and version in the library
        QString version;
    };
    // Loads the current user's rights on the document in the file and the document's
    // status, and holds the document until the program ends.
    virtual Access openForEdit(const QString& file, const USERTABLE& users) = 0;
};

// The shared objects the DMS set-up makes; they live until the program ends.
struct DmsSession {
    std::unique_ptr<clsConfigTable> config;
    std::unique_ptr<USERTABLE> users;
    std::unique_ptr<AUDITTABLE> audit;
    ~DmsSession();
};
DmsSession& dmsSession();
void resetDmsSession();

// The DMS branch of start-up: settings of the DMS modes, the relay server and the
// library, the database type, the shared configuration in PA_CONFIG, the per-user
// folders, then the checks of edit mode and of the other DMS command lines.
// Batch mode loads the site's users and checks the current user's role; the batch list follows.
class DmsStartup final : public DmsSetUp {
  public:
    explicit DmsStartup(EditDocumentAccess* documents = nullptr);

    QStringList configure(const CommandLine& commandLine, SettingsStore& store) override;
    QStringList enterMode(const CommandLine& commandLine, SettingsStore& store) override;

    // Reads the shared configuration into the globals; false with the reason when a read fails.
    static bool readSharedConfiguration(clsConfigTable& config, QString* error);

    // The messages of the library connection (readLibraryConnection) and the checks here.
    static QString relixLocationText() { return QStringLiteral("Unable to determine relix.ini location"); }
    static QString relayAddressText() { return QStringLiteral("Unable to determine RELIX Server's IP address"); }
    static QString libraryText() { return QStringLiteral("Unable to determine your current DOCS library"); }
    static QString notConfiguredText() {
        return QStringLiteral("DOCS is not properly configured on this PC - program aborting");
    }
    static QString invalidEditFileText() { return QStringLiteral("Invalid edit file name.  Please try again."); }
    static QString notRegisteredForEditText() {
        return QStringLiteral(
            "You are not registered to use Pagora in Edit mode.  Please contact your DOCS administrator.");
    }
    static QString notRegisteredForBatchText() {
        return QStringLiteral(
            "You are not registered to use Pagora in Batch mode.  Please contact your DOCS administrator.");
    }
    static QString invalidDmsFileText() { return QStringLiteral("Invalid file name.  Please try again."); }

  private:
    QStringList editModeSetUp(const CommandLine& commandLine);
    // The users of the site and the current user's role in batch mode.
    QStringList batchModeSetUp();
    // The library determined again (edit and batch mode); false when there is none.
    bool libraryAgain();
    QStringList otherFileSetUp(const CommandLine& commandLine);
    // The current user alone, in the administrator, scan or view group.
    bool currentUserMayEdit();

    EditDocumentAccess* m_documents;
};

}  // namespace pagora
