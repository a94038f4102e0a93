// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/USERTABLE.h"

#include "db/DmsIdentity.h"
#include "db/RelayClient.h"
#include "db/SqlText.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

const QString USERTABLE::kAdminGroup = QStringLiteral("PAGORA_ADMIN");
const QString USERTABLE::kScanGroup = QStringLiteral("PAGORA_SCAN");
const QString USERTABLE::kProfileGroup = QStringLiteral("PAGORA_PROFILE");
const QString USERTABLE::kViewGroup = QStringLiteral("PAGORA_VIEW");

namespace {

// InitReg is saved last and its presence skips everything, so until it exists each call writes the
// table and column names again.
void writeLayoutDefaults() {
    if (!hasSettingsStore())
        return;
    SettingsStore& s = settingsStore();
    if (s.find(QStringLiteral("User Table Settings"), QStringLiteral("InitReg")))
        return;
    s.save(QStringLiteral("Group Table"), QStringLiteral("Table Name"), QStringLiteral("DOCSADM.GROUPS"));
    s.save(QStringLiteral("People link Group Table"), QStringLiteral("Table Name"),
           QStringLiteral("DOCSADM.PEOPLEGROUPS"));
    const QString section = QStringLiteral("User Table Settings");
    s.save(section, QStringLiteral("Table Name"), QStringLiteral("DOCSADM.PEOPLE"));
    s.save(section, QStringLiteral("System_ID Column"), QStringLiteral("SYSTEM_ID"));
    s.save(section, QStringLiteral("User_ID Column"), QStringLiteral("USER_ID"));
    s.save(section, QStringLiteral("Full_Name Column"), QStringLiteral("FULL_NAME"));
    s.save(section, QStringLiteral("InitReg"), QStringLiteral("ABC"));
}

// Without a settings store every option reads false.
bool option(const char* key) {
    return hasSettingsStore() && settingsStore().getFlag(QStringLiteral("Settings"), QString::fromLatin1(key), false);
}

}  // namespace

USERTABLE::USERTABLE(const DmsIdentity& identity) {
    setUp(identity);
}

USERTABLE::USERTABLE() {
    setUp(dmsIdentity());
}

// The order matters: the role query needs CurrentUserID, and ShowAllBatches reads IsAdministrator,
// which loadRoleFlags sets.
void USERTABLE::setUp(const DmsIdentity& identity) {
    writeLayoutDefaults();
    m_library = identity.currentLibrary();
    CurrentUserID = identity.netUserID();
    loadRoleFlags();
    ScanCanQA = option("Scan User Can QA");
    ShowAllBatches = IsAdministrator || option("Show All Users Batches");
}

// gbOracle picks the outer-join spelling: "(+)" on the optional side for Oracle and "*="
// otherwise. Both strings follow whatever the start-up probe set.
QString USERTABLE::groupJoin() const {
    return g().gbOracle ? QStringLiteral("WHERE DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID=GROUPS_SYS00.SYSTEM_ID(+) ")
                        : QStringLiteral("WHERE DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID*=GROUPS_SYS00.SYSTEM_ID ");
}

QString USERTABLE::peopleJoin() const {
    return g().gbOracle ? QStringLiteral(" DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID=DOCSADM.PEOPLE.SYSTEM_ID(+)")
                        : QStringLiteral(" DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID*=DOCSADM.PEOPLE.SYSTEM_ID");
}

// Matching ignores case and surrounding blanks; any group outside the four known ones gives
// nullptr.
KeyedCollection* USERTABLE::collectionFor(const QString& groupId) {
    const QString id = groupId.trimmed().toUpper();
    if (id == kAdminGroup)
        return &moAdminUsers;
    if (id == kScanGroup)
        return &moScanUsers;
    if (id == kProfileGroup)
        return &moProfileUsers;
    if (id == kViewGroup)
        return &moViewUsers;
    return nullptr;
}

void USERTABLE::loadRoleFlags() {
    // The flags are reset first, so a failed statement, which leaves rows at -1, leaves all four
    // false.
    IsAdministrator = IsScanUser = IsProfileUser = IsViewUser = false;
    const QString sql =
        QStringLiteral("SELECT GROUPS_SYS00.GROUP_ID ") +
        QStringLiteral("FROM DOCSADM.PEOPLEGROUPS,DOCSADM.GROUPS GROUPS_SYS00,DOCSADM.PEOPLE PEOPLE_SYS01 ") +
        groupJoin() + QStringLiteral("AND DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID=PEOPLE_SYS01.SYSTEM_ID ") +
        QStringLiteral("AND PEOPLE_SYS01.USER_ID='") + sqlText(CurrentUserID) + QLatin1Char('\'');
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(sql, grid, rows, columns);
    // There is one row per group the user belongs to; a group id that matches none of the four
    // names sets nothing.
    for (int r = 0; r < rows; ++r) {
        const QString group = grid.cell(r, 0).trimmed().toUpper();
        if (group == kAdminGroup)
            IsAdministrator = true;
        else if (group == kScanGroup)
            IsScanUser = true;
        else if (group == kProfileGroup)
            IsProfileUser = true;
        else if (group == kViewGroup)
            IsViewUser = true;
    }
}

// The count comes back in cell (0,0); a failed statement or a non-numeric cell gives 0.
int USERTABLE::GetViewUsers() {
    const QString sql = QStringLiteral("SELECT count(*) FROM DOCSADM.PEOPLEGROUPS,DOCSADM.GROUPS, ") +
                        QStringLiteral(
                            " DOCSADM.PEOPLE Where DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID = "
                            "DOCSADM.GROUPS.System_ID ") +
                        QStringLiteral(" AND DOCSADM.GROUPS.GROUP_ID='PAGORA_VIEW' AND ") + peopleJoin();
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(sql, grid, rows, columns);
    return rows > 0 ? grid.cell(0, 0).toInt() : 0;
}

void USERTABLE::Refresh() {
    GetViewUsers();
    const QString sql =
        QStringLiteral("SELECT DOCSADM.PEOPLE.DISABLED,DOCSADM.PEOPLE.FULL_NAME, ") +
        QStringLiteral(" DOCSADM.PEOPLE.User_ID, DOCSADM.PEOPLE.SYSTEM_ID, DOCSADM.GROUPS.GROUP_ID ") +
        QStringLiteral(" FROM DOCSADM.PEOPLEGROUPS,DOCSADM.GROUPS, ") +
        QStringLiteral(" DOCSADM.PEOPLE Where DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID = DOCSADM.GROUPS.System_ID ") +
        QStringLiteral(" AND (DOCSADM.GROUPS.GROUP_ID='PAGORA_SCAN' OR DOCSADM.GROUPS.GROUP_ID='PAGORA_PROFILE' ") +
        QStringLiteral(" OR DOCSADM.GROUPS.GROUP_ID='PAGORA_ADMIN') AND ") + peopleJoin() +
        QStringLiteral(" order by full_name");
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(sql, grid, rows, columns);

    // moViewUsers is neither cleared nor filled here, and the query does not ask for that group.
    moAdminUsers.clear();
    moScanUsers.clear();
    moProfileUsers.clear();
    moAllUsers.clear();
    m_records.clear();
    for (int r = 0; r < rows; ++r) {
        const QString disabled = grid.cell(r, 0);
        // Users marked "Y", in any case or with blanks, are left out of every collection and out
        // of m_records.
        if (disabled.trimmed().toUpper() == QLatin1String("Y"))
            continue;
        const QString userId = grid.cell(r, 2).toUpper();
        const QString fullName = grid.cell(r, 1);
        // Each value is "full name|user id", keyed by the upper-case user id. A user in several
        // groups comes back in several rows and is added to each group's collection.
        if (KeyedCollection* c = collectionFor(grid.cell(r, 4)); c && c != &moViewUsers)
            c->add(userId, fullName + QLatin1Char('|') + userId);
        moAllUsers.add(userId, userId);
        // m_records gets one entry per row kept, so a user in two groups has two records and
        // GetUserIndex finds the first.
        m_records.append({grid.cell(r, 3), fullName, userId, disabled});
    }
}

void USERTABLE::gxJustGetCurrentUserInfo() {
    const QString sql = QStringLiteral("SELECT DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID,GROUPS_SYS00.GROUP_ID, ") +
                        QStringLiteral("DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID,PEOPLE_SYS01.DISABLED, ") +
                        QStringLiteral("PEOPLE_SYS01.Full_Name , PEOPLE_SYS01.User_ID ") +
                        QStringLiteral("FROM DOCSADM.PEOPLEGROUPS,DOCSADM.GROUPS GROUPS_SYS00, ") +
                        QStringLiteral("DOCSADM.PEOPLE PEOPLE_SYS01 ") + groupJoin() +
                        QStringLiteral("AND DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID=PEOPLE_SYS01.SYSTEM_ID ") +
                        QStringLiteral("AND PEOPLE_SYS01.USER_ID='") + sqlText(CurrentUserID) + QLatin1Char('\'');
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(sql, grid, rows, columns);
    // Only the first row's DISABLED cell is checked. A disabled user, or one with no rows, leaves
    // the collections and m_records as they were.
    if (rows < 1 || grid.cell(0, 3).trimmed().toUpper() == QLatin1String("Y"))
        return;
    const QString userId = grid.cell(0, 5).toUpper();
    const QString fullName = grid.cell(0, 4);
    // m_records is replaced by this one user, while the collections are added to without being
    // cleared.
    m_records = {{grid.cell(0, 2), fullName, userId, grid.cell(0, 3)}};
    moAllUsers.add(userId, userId);
    // Unlike in Refresh, the view group's collection is filled here too, with one add per group
    // row.
    for (int r = 0; r < rows; ++r) {
        if (KeyedCollection* c = collectionFor(grid.cell(r, 1)))
            c->add(userId, fullName + QLatin1Char('|') + userId);
    }
}

// The index is 1-based and 0 means not found. Ids are stored upper-case, so the search upper-cases
// too: with records for A1 and B2, "b2" gives 2.
int USERTABLE::GetUserIndex(const QString& userId) const {
    const QString id = userId.toUpper();
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).userId == id)
            return i + 1;
    }
    return 0;
}

// An index outside 1 to the record count gives "".
QString USERTABLE::GetFull_Name(int index) const {
    return index >= 1 && index <= m_records.size() ? m_records.at(index - 1).fullName : QString();
}

QString USERTABLE::GetSystem_ID(int index) const {
    return index >= 1 && index <= m_records.size() ? m_records.at(index - 1).systemId : QString();
}

QString USERTABLE::GetUser_ID(int index) const {
    return index >= 1 && index <= m_records.size() ? m_records.at(index - 1).userId : QString();
}

}  // namespace pagora
