// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QVector>

#include "db/KeyedCollection.h"

namespace pagora {

class DmsIdentity;

// The DMS users and their roles in the program, read from DOCSADM.PEOPLE,
// GROUPS and PEOPLEGROUPS through the relay. A role is membership of one of
// the groups PAGORA_ADMIN, PAGORA_SCAN, PAGORA_PROFILE and PAGORA_VIEW;
// disabled people are left out of every list.
class USERTABLE {
  public:
    // Writes the table-layout keys when missing, reads the current library and
    // user, loads the current user's role flags and the two options.
    explicit USERTABLE(const DmsIdentity& identity);
    USERTABLE();

    bool ShowAllBatches = false;
    bool ScanCanQA = false;

    // Full load: every enabled member of the scan, profile and administrator groups.
    void Refresh();
    QString GetFull_Name(int index) const;
    QString GetSystem_ID(int index) const;
    QString GetUser_ID(int index) const;
    // The first record (1-based) with this user id, compared in upper case; 0 when none.
    int GetUserIndex(const QString& userId) const;
    QString CurrentUserID;
    bool IsAdministrator = false;
    bool IsScanUser = false;
    bool IsProfileUser = false;
    bool IsViewUser = false;
    QString CurrentLibrary() const { return m_library; }
    // Load of the current user alone (edit mode).
    void gxJustGetCurrentUserInfo();
    // Counts the view group's members (the count is not kept).
    int GetViewUsers();
    int Count() const { return int(m_records.size()); }

    KeyedCollection moAdminUsers;
    KeyedCollection moProfileUsers;
    KeyedCollection moScanUsers;
    KeyedCollection moAllUsers;
    KeyedCollection moViewUsers;

    static const QString kAdminGroup;
    static const QString kScanGroup;
    static const QString kProfileGroup;
    static const QString kViewGroup;

  private:
    struct Record {
        QString systemId;
        QString fullName;
        QString userId;  // upper case
        QString disabled;
    };
    void setUp(const DmsIdentity& identity);
    void loadRoleFlags();
    QString groupJoin() const;
    QString peopleJoin() const;
    KeyedCollection* collectionFor(const QString& groupId);

    QVector<Record> m_records;
    QString m_library;
};

}  // namespace pagora
