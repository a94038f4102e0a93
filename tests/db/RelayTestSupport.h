// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

#include "RelaySite.h"
#include "db/DmsIdentity.h"
#include "db/SqlGrid.h"

namespace pagora::test {

// Points the program's relay connection at a server and library, then probes the
// database type the way start-up does (gbOracle).
void useRelay(const QString& server, const QString& library);

// A statement through the relay that must succeed; its grid.
SqlGrid relayRows(const QString& sql, int* rows = nullptr);
void relayExec(const QString& sql);

// A fixed DMS user and library.
class FixedIdentity final : public DmsIdentity {
  public:
    FixedIdentity(QString user, QString library) : m_user(std::move(user)), m_library(std::move(library)) {}
    QString netUserID() const override { return m_user; }
    QString currentLibrary() const override { return m_library; }

  private:
    QString m_user;
    QString m_library;
};

}  // namespace pagora::test

#include <gtest/gtest.h>

#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

namespace pagora::test {

// One site per backend for the whole test run, with a relay for each statement form.
// "" (and the reason) when the backend cannot run here.
QString sharedRelay(Backend backend, bool oracle, QString* whyNot);

// A backend the tests may skip with a visible reason when it cannot run here:
// PostgreSQL, except in CI (CI=true), where a test that cannot reach it fails.
bool mayGoWithout(Backend backend);
const char* backendName(Backend backend);

struct RelayParam {
    Backend backend;
    bool oracle;
};
std::string relayParamName(const ::testing::TestParamInfo<RelayParam>& info);

// A test against the shared site in one statement form: fresh settings and user
// interface, the relay connection probed, the tables emptied and the people below
// in place (DISADM is disabled; VIEW1 is only a viewer):
//   ADMIN1 Ann Admin (admin)   SCAN1 Sam Scan (scan)   QA1 Quinn Qa (scan)
//   PROF1 Pat Profile (profile)   BOTH1 Bo Both (scan, profile)   VIEW1 Val View (view)
//   DISADM Dee Disabled (admin)   mIxEd Max Mixed (scan)
class RelayCase : public ::testing::TestWithParam<RelayParam> {
  protected:
    void SetUp() override;
    void TearDown() override;

    void addPerson(const QString& userId,
                   const QString& fullName,
                   const QStringList& groups,
                   bool disabled = false,
                   const QString& email = {});
    // DOCSADM.PEOPLE.SYSTEM_ID of a user.
    QString systemId(const QString& userId);
    void setUser(const QString& userId);

    QString m_server;  // the relay this case talks to
    std::optional<TestHome> m_home;
    std::optional<ScopedFakeUi> m_ui;
};

}  // namespace pagora::test
