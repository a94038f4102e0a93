// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "RelaySite.h"
#include "db/DmsIdentity.h"

namespace pagora {
class LibraryDatabase;
}

namespace pagora::bench {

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

// Sets PAGORA_BIN (build/bin beside build/bench) unless it is set.
void findRelayProgram(const QString& benchProgram);

// Adds people (user id, full name, group) and runs work inside one transaction
// on the library's own database, bypassing the relay.
bool populate(const test::RelaySite& site,
              const QList<QStringList>& people,
              const std::function<bool(LibraryDatabase&)>& work,
              QString* error);

// Points the relay client at the server and probes the statement form.
void connectClient(const QString& server, const QString& library);

// Median of the runs in milliseconds.
double medianMs(int runs, const std::function<void()>& work);

// "name value baseline ratio target"
void printFigure(const QString& name, double value, double baseline, double target, int decimals = 1);

QString backendName(test::Backend backend);

}  // namespace pagora::bench
