// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/clsSecurity.h"

#include "db/SqlText.h"
#include "dms/DocPath2NumConverter.h"

namespace pagora {

void clsSecurity::apply(const QString& accessRights, bool clearOthers) {
    bool ok = false;
    qint64 rest = accessRights.trimmed().toLongLong(&ok);
    if (!ok || rest < 0)
        rest = 0;
    bool* flags[] = {&mbControlAccessRights,    &mbDeleteRights,       &mbCopyRights,       &mbEditDocumentRights,
                     &mbRetrieveDocumentRights, &mbViewDocumentRights, &mbEditProfileRights};
    int bit = 128;
    for (bool* flag : flags) {
        const bool set = rest >= bit;
        if (set)
            rest -= bit;
        if (set || clearOthers)
            *flag = set;
        bit /= 2;
    }
    if (rest > 0 || clearOthers)
        mbViewProfileRights = rest > 0;
}

void clsSecurity::setFrom(const QString& accessRights) {
    apply(accessRights, true);
}

void clsSecurity::addFrom(const QString& accessRights) {
    apply(accessRights, false);
}

int clsSecurity::value() const {
    return (mbViewProfileRights ? kViewProfile : 0) | (mbEditProfileRights ? kEditProfile : 0) |
           (mbViewDocumentRights ? kViewDocument : 0) | (mbRetrieveDocumentRights ? kRetrieveDocument : 0) |
           (mbEditDocumentRights ? kEditDocument : 0) | (mbCopyRights ? kCopy : 0) | (mbDeleteRights ? kDelete : 0) |
           (mbControlAccessRights ? kControlAccess : 0);
}

void clsSecurity::gxGetSecurityPerson(const QString& documentNumber,
                                      const QString& userId,
                                      bool oracle,
                                      const StatementRunner& run) {
    clear();
    const auto number = documentNumberText(documentNumber.trimmed());
    if (!number || !run)
        return;
    SqlGrid grid;
    int rows = 0;
    int columns = 0;
    auto profileId = [&]() -> QString {
        rows = 0;
        if (!run(QStringLiteral("select system_id from docsadm.profile where docnumber = ") + *number, grid, rows,
                 columns, nullptr) ||
            rows < 1)
            return {};
        return sqlNumber(grid.cell(0, 0));
    };

    // The user's own entry.
    QString p = profileId();
    if (p.isEmpty())
        return;
    rows = 0;
    if (run(QStringLiteral("SELECT DOCSADM.SECURITY.ACCESSRIGHTS,DOCSADM.SECURITY.THING, "
                           "THING00.SYSTEM_ID,THING00.DEFAULT_RIGHTS,DOCSADM.SECURITY.PERSONORGROUP, "
                           "PERSONORGR01.USER_ID FROM DOCSADM.SECURITY,DOCSADM.PROFILE THING00, "
                           "DOCSADM.PEOPLE PERSONORGR01 WHERE DOCSADM.SECURITY.THING=THING00.SYSTEM_ID "
                           "AND THING00.SYSTEM_ID=") +
                p +
                QStringLiteral(" AND DOCSADM.SECURITY.PERSONORGROUP=PERSONORGR01.SYSTEM_ID "
                               "AND PERSONORGR01.USER_ID='") +
                sqlText(userId) + QStringLiteral("'"),
            grid, rows, columns, nullptr))
        setFrom(rows > 0 ? grid.cell(0, 0) : QString());

    // The groups: the single highest entry among those the user belongs to.
    p = profileId();
    if (p.isEmpty())
        return;
    const QString join = oracle ? QStringLiteral(
                                      " DOCSADM.PROFILE THING01 WHERE "
                                      "DOCSADM.SECURITY.PERSONORGROUP=PERSONORGR00.SYSTEM_ID(+) ")
                                : QStringLiteral(
                                      " DOCSADM.PROFILE THING01 WHERE "
                                      "DOCSADM.SECURITY.PERSONORGROUP*=PERSONORGR00.SYSTEM_ID ");
    rows = 0;
    if (!run(QStringLiteral("SELECT DOCSADM.SECURITY.PERSONORGROUP,PERSONORGR00.SYSTEM_ID, "
                            " DOCSADM.SECURITY.ACCESSRIGHTS,DOCSADM.SECURITY.THING,THING01.SYSTEM_ID, "
                            " THING01.DEFAULT_RIGHTS FROM DOCSADM.SECURITY,DOCSADM.GROUPS PERSONORGR00, ") +
                 join + QStringLiteral(" AND DOCSADM.SECURITY.THING=THING01.SYSTEM_ID AND THING01.SYSTEM_ID=") + p,
             grid, rows, columns, nullptr))
        return;
    struct Entry {
        QString group;
        qint64 rights;
    };
    std::vector<Entry> entries;
    for (int r = 0; r < rows; ++r) {
        const QString group = sqlNumber(grid.cell(r, 1));
        if (!group.isEmpty())
            entries.push_back({group, grid.cell(r, 2).trimmed().toLongLong()});
    }
    qint64 kept = 0;
    for (const Entry& e : entries) {
        SqlGrid member;
        int memberRows = 0;
        int memberColumns = 0;
        if (!run(QStringLiteral("SELECT DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID,PEOPLE_SYS00.USER_ID, "
                                "DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID,GROUPS_SYS01.SYSTEM_ID "
                                "FROM DOCSADM.PEOPLEGROUPS,DOCSADM.PEOPLE PEOPLE_SYS00,DOCSADM.GROUPS GROUPS_SYS01 "
                                "WHERE DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID=PEOPLE_SYS00.SYSTEM_ID "
                                "AND PEOPLE_SYS00.USER_ID='") +
                     sqlText(userId) +
                     QStringLiteral("' AND DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID= "
                                    "GROUPS_SYS01.SYSTEM_ID AND GROUPS_SYS01.SYSTEM_ID=") +
                     e.group,
                 member, memberRows, memberColumns, nullptr))
            continue;
        if (memberRows > 0 && e.rights > kept)
            kept = e.rights;
    }
    addFrom(QString::number(kept));
}

}  // namespace pagora
