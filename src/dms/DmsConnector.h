// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

namespace pagora {

// What a filing or a save in the document library came to. Only kDmsFiled means
// the document (or version) is in the library; everything else left it as it was.
enum DmsResult : int { kDmsFailed = 0, kDmsFiled = 1, kDmsCancelled = 2 };

// A code from a profile form or a save: 1 filed, 2 cancelled, anything else failed.
DmsResult dmsResultFromCode(int code);

// One document of the library (and one of its versions).
struct DmsDocumentRef {
    qint64 number = 0;  // the document number (DOCNUMBER); 0: none
    int version = 0;    // 1, 2, ...; 0: not known (a DOCS Open numbered name carries none)
    QString path;       // the store file of that version
    bool valid() const { return number > 0; }
};

// The profile of a document as the profile form shows it.
struct DmsProfileFields {
    QString name;         // document name
    QString author;       // user id of the author
    QString typist;       // user id of who filed it
    QString type;         // document type
    QString application;  // the application that filed it ("PAGORA")
    QString comment;
};

// The outcome of one filing or save.
struct DmsFiling {
    DmsResult result = kDmsFailed;
    DmsDocumentRef document;  // filed: the document number, version and store file
    QString error;            // failed: why (already worded for the user)
    bool refused = false;     // failed because the user's rights or the status do not allow it
    bool filed() const { return result == kDmsFiled; }
};

// The document library as the workstation uses it: file a new document through
// the profile form, save an edited document back or as a new version, close it,
// and read the number, status and rights of a stored document. Every write puts
// the file into the store under a temporary name and renames it into place
// before the library records it; a failed step leaves document and input as they
// were and says so.
class DmsConnector {
  public:
    virtual ~DmsConnector();

    // "POWERDOCS" or "DOCSOPEN" (gcDMSKind): how store paths are written and read,
    // and which status rule applies.
    virtual QString dmsKind() const = 0;
    // The DMS user id of the current user and the library in use.
    virtual QString currentUser() const = 0;
    virtual QString currentLibrary() const = 0;

    // Files `file` (a TIFF, copied as it is) as a new document. The profile form
    // opens with `preset`; its Cancel gives kDmsCancelled.
    virtual DmsFiling fileNewDocument(const QString& file, const DmsProfileFields& preset) = 0;
    // Edit mode, Save with new versions: `file` becomes the next version of the
    // document (author and typist the current user).
    virtual DmsFiling saveNewVersion(const DmsDocumentRef& document, const QString& file) = 0;
    // Edit mode, Save without new versions: `file` replaces the version's store file.
    virtual DmsFiling saveOver(const DmsDocumentRef& document, const QString& file) = 0;
    // Edit mode, Save As: always a new version, made from the current one.
    virtual DmsFiling saveAsNewVersion(const DmsDocumentRef& document, const QString& file) = 0;
    // The workstation is done with the document (no change).
    virtual void closeDocument(const DmsDocumentRef& document) = 0;

    // The document a store path names (number and version from the path's form).
    virtual std::optional<DmsDocumentRef> documentFromPath(const QString& path) const = 0;
    // The profile's status text; nullopt when the document has no profile or the
    // statement failed.
    virtual std::optional<QString> documentStatus(qint64 number) = 0;
    // The current user's access-rights value on the document: their own entry, then
    // the highest entry of the groups they belong to, combined as clsSecurity does;
    // nullopt when the document has no profile.
    virtual std::optional<int> accessRights(qint64 number) = 0;
};

}  // namespace pagora
