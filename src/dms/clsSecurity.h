// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>

#include "db/SqlGrid.h"

namespace pagora {

// Runs one statement against the library (gbRunSQL's contract).
using StatementRunner =
    std::function<bool(const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error)>;
// The program's relay connection (gbRunSQL).
StatementRunner relayStatements();

// The current user's rights on one document: eight flags, each a bit of the
// access-rights value of DOCSADM.SECURITY.
class clsSecurity {
  public:
    bool mbViewProfileRights = false;       // 1
    bool mbEditProfileRights = false;       // 2
    bool mbViewDocumentRights = false;      // 4
    bool mbRetrieveDocumentRights = false;  // 8
    bool mbEditDocumentRights = false;      // 16
    bool mbCopyRights = false;              // 32
    bool mbDeleteRights = false;            // 64
    bool mbControlAccessRights = false;     // 128

    enum Right : int {
        kViewProfile = 1,
        kEditProfile = 2,
        kViewDocument = 4,
        kRetrieveDocument = 8,
        kEditDocument = 16,
        kCopy = 32,
        kDelete = 64,
        kControlAccess = 128,
    };

    void clear() { *this = clsSecurity(); }
    // Every flag from the value, set or cleared (the user's own entry). 256 and
    // above set all eight; text that is not a whole number counts 0.
    void setFrom(const QString& accessRights);
    // Only sets flags (the highest value among the user's groups).
    void addFrom(const QString& accessRights);
    // The flags as a value (1 ... 255).
    int value() const;

    // gxGetSecurityPerson: clears the flags, then loads the rights of `userId` on the
    // document `documentNumber` (digits only; anything else loads nothing) through
    // `run`: the user's own entry, then the highest entry among the groups the user
    // belongs to. Statements that fail or find no profile add nothing.
    void gxGetSecurityPerson(const QString& documentNumber,
                             const QString& userId,
                             bool oracle,
                             const StatementRunner& run);

  private:
    void apply(const QString& accessRights, bool clearOthers);
};

}  // namespace pagora
