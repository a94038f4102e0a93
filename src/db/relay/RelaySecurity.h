// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace pagora {

class LibraryDatabase;

// A secured site: the relay's certificate, the enrolled workstations and who is
// speaking on a connection.
//
// Each workstation is enrolled once ("pagora-relay workstation add"): the relay
// keeps a hash of its token in the library's table PA_WORKSTATION (so that every
// relay of the library knows it), the workstation keeps the token and the relay
// certificate's fingerprint in its desktop keyring. A workstation enrolled for a
// kiosk user may log in as that user only.
namespace relaysecurity {

// A new token: 32 random bytes as 64 hex digits.
QString newToken();
QString tokenHash(const QString& token);

// The relay's certificate and key in its home folder, made by "pagora-relay init"
// when missing (a self-signed certificate; the workstations pin its fingerprint).
QString certificatePath(const QString& home);
QString keyPath(const QString& home);
bool makeCertificate(const QString& home, QString* error);
// SHA-256 of the certificate's DER form, hex; "" when it cannot be read.
QString certificateFingerprint(const QString& certificateFile);

// What a workstation keeps: "name:token:fingerprint".
QString enrolmentCode(const QString& workstation, const QString& token, const QString& fingerprint);

struct Workstation {
    QString name;
    QString kioskUser;  // "" for any user
    QString added;
    QString revoked;  // "" while it may connect
};
// false and the reason when the name is taken (by a workstation not revoked) or the database refuses.
bool addWorkstation(LibraryDatabase& db, const QString& name, const QString& kioskUser, QString* token, QString* error);
bool revokeWorkstation(LibraryDatabase& db, const QString& name, QString* error);
std::optional<QList<Workstation>> listWorkstations(LibraryDatabase& db, QString* error);

// The person a login names, with the groups (PAGORA_*) they are in.
struct SessionUser {
    QString userId;
    qint64 systemId = 0;
    QStringList groups;
};
// Checks the workstation's token and the user; the reason (for the reply and the log) when refused.
std::optional<SessionUser> checkLogin(LibraryDatabase& db,
                                      const QString& workstation,
                                      const QString& token,
                                      const QString& user,
                                      QString* reason);

// An audit record (INSERT INTO DOCSADM.PA_AUDIT ...) made to name the logged-in user
// and the workstation, whatever USER_ID the statement gave; other statements as they are.
QString stampAudit(const QString& statement, qint64 userSystemId, const QString& workstation);

}  // namespace relaysecurity
}  // namespace pagora
