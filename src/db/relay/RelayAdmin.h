// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSqlQuery;

namespace pagora {

class LibraryDatabase;

// The site administrator's work on a library, done directly on its database:
// creating the tables and the four groups, adding people, disabling them and
// changing their groups. Every value is bound, never pasted into the SQL.
class RelayAdmin {
  public:
    explicit RelayAdmin(LibraryDatabase& db) : m_db(db) {}

    // Creates what is missing: the DMS tables the workstation reads (PEOPLE, GROUPS,
    // PEOPLEGROUPS, SECURITY, PROFILE), the program's own (PA_BATCH, PA_AUDIT,
    // PA_CONFIG), the date functions (PostgreSQL) and the groups PAGORA_*.
    bool initSchema(QString* error);
    // Adds what a library made by an older relay lacks: the batch lock's holder
    // (PA_BATCH.INUSEAT), the audit record's workstation (PA_AUDIT.WORKSTATION) and the
    // enrolled workstations (PA_WORKSTATION). Run by init and by serve at its start.
    bool upgradeSchema(QString* error);
    // The document library's store folder, kept in PA_CONFIG (setting Library_Store):
    // the shared folder where the workstations write the documents' files.
    bool setStoreFolder(const QString& folder, QString* error);
    std::optional<QString> storeFolder(QString* error);
    static QString storeSetting() { return QStringLiteral("Library_Store"); }

    bool addUser(const QString& userId,
                 const QString& fullName,
                 const QStringList& groups,
                 const QString& email,
                 QString* error);
    bool setDisabled(const QString& userId, bool disabled, QString* error);
    // Replaces the user's memberships of the PAGORA_* groups.
    bool setGroups(const QString& userId, const QStringList& groups, QString* error);
    // One line per person: user id, full name, disabled, groups.
    std::optional<QStringList> listUsers(QString* error);

    // "PAGORA_SCAN" and the like in capitals; "" when the name is not one of the four.
    static QString groupName(const QString& text);
    static const QStringList& groupNames();

  private:
    bool exec(const QString& sql, const QVariantList& values, QString* error, QSqlQuery* out = nullptr);
    std::optional<qint64> personId(const QString& userId, QString* error);
    bool replaceGroups(qint64 person, const QStringList& groups, QString* error);

    LibraryDatabase& m_db;
};

}  // namespace pagora
