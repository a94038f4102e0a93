// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "common/UserInterface.h"
#include "connectors/RecordsSystem.h"

namespace pagora {

// The rules of the records store's three small windows. Each is a ModalWindow whose
// widget the window layer installs; without one (no screen) each counts as cancelled.
// Result 1: OK, 2: cancelled.

// frmRecordTypes ("Pagora - Select Record Type"): one of the store's record types.
class frmRecordTypesCore : public ModalWindow {
  public:
    QString windowName() const override { return QStringLiteral("frmRecordTypes"); }
    int execWidget(QWidget* parent) override;
    static QString title() { return QStringLiteral("Pagora - Select Record Type"); }

    std::vector<RecordTypeInfo> types;
    int chosen = -1;  // index into types
    using Runner = std::function<int(frmRecordTypesCore&, QWidget*)>;
    static void setRunner(Runner runner);
};

// frmRecordSearch ("Pagora - Search Records"): the text to look for and, when picking,
// the record chosen from the results shown.
class frmRecordSearchCore : public ModalWindow {
  public:
    QString windowName() const override { return QStringLiteral("frmRecordSearch"); }
    int execWidget(QWidget* parent) override;
    static QString title() { return QStringLiteral("Pagora - Search Records"); }

    QString text;                     // the search text (title or number holds it)
    bool picking = false;             // the results are shown and one is picked
    std::vector<RecordInfo> results;  // when picking
    int chosen = -1;                  // index into results
    // One line of the result list: number, two blanks, title.
    static QString line(const RecordInfo& record) { return record.number + QStringLiteral("  ") + record.title; }
    using Runner = std::function<int(frmRecordSearchCore&, QWidget*)>;
    static void setRunner(Runner runner);
};

// frmRecordProperties ("Pagora - Record Properties"): a new record's profile before it is saved.
class frmRecordPropertiesCore : public ModalWindow {
  public:
    QString windowName() const override { return QStringLiteral("frmRecordProperties"); }
    int execWidget(QWidget* parent) override;
    static QString title() { return QStringLiteral("Pagora - Record Properties"); }

    RecordDraft draft;
    QString file;
    QString typeName;
    // OK: the title may not be empty. False keeps the window open after a warning.
    bool ok(UserInterface& ui);
    using Runner = std::function<int(frmRecordPropertiesCore&, QWidget*)>;
    static void setRunner(Runner runner);
};

}  // namespace pagora
