// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-relay workstation: the enrolled workstations of a secured site.
#include <QTextStream>

#include "db/RelayClient.h"
#include "db/RelayWire.h"
#include "db/relay/LibraryDatabase.h"
#include "db/relay/RelayCommand.h"
#include "db/relay/RelayConfig.h"
#include "db/relay/RelayLog.h"
#include "db/relay/RelaySecurity.h"

namespace pagora {

namespace {

// Writes the message to standard error, prefixed with the program name, and returns the exit code
// so a caller can `return fail(...)` directly. Code 2 is used for a missing or malformed argument;
// the default 1 is used for a failure while doing the work.
int fail(const QString& text, int code = 1) {
    QTextStream(stderr) << "pagora-relay: " << text << Qt::endl;
    return code;
}

}  // namespace

// The second positional word picks the action. Every argument is checked before the library's
// database is opened, so a bad call never touches the database. All three actions work on the
// database of the one library given with --library.
int runWorkstationCommand(const RelayConfig& config, const CommandArgs& a) {
    QTextStream out(stdout);
    const QString action = a.positional.value(1);
    if (action != QLatin1String("add") && action != QLatin1String("list") && action != QLatin1String("revoke"))
        return fail(QStringLiteral("workstation add|list|revoke|enrol"), 2);
    const QString libraryName = a.value(QStringLiteral("library"));
    const RelayLibrary* library = config.library(libraryName);
    if (!library)
        return fail(libraryName.isEmpty()
                        ? QStringLiteral("give the library with --library NAME")
                        : QStringLiteral("there is no library %1 in %2").arg(libraryName, config.iniPath()),
                    libraryName.isEmpty() ? 2 : 1);
    // Trimmed and upper-cased, so " ws1" and "WS1" name the same workstation. Only list may go
    // without a name.
    const QString name = a.value(QStringLiteral("name")).trimmed().toUpper();
    if (action != QLatin1String("list") && !relaywire::validLoginPart(name))
        return fail(QStringLiteral("give the workstation with --name NAME (no blanks, quotes, colons or bars)"), 2);
    // Optional; when empty the workstation is not tied to one user, which list shows as "any
    // user".
    const QString kiosk = a.value(QStringLiteral("kiosk-user")).trimmed().toUpper();
    if (!kiosk.isEmpty() && !relaywire::validLoginPart(kiosk))
        return fail(QStringLiteral("--kiosk-user takes a user id"), 2);
    QString why;
    auto db = LibraryDatabase::open(config, *library, QStringLiteral("workstations"), &why);
    if (!db)
        return fail(QStringLiteral("cannot open the database of %1: %2").arg(library->name, why));
    RelayLog log;
    // A log that cannot be opened does not stop the command; the events are then simply not
    // recorded.
    const bool logged = log.open(config.logPath(), &why);
    if (action == QLatin1String("add")) {
        // The enrolment code carries the site certificate's fingerprint along with the token. So
        // the certificate is checked first, and nothing is enrolled on a site that has none.
        const QString fingerprint =
            relaysecurity::certificateFingerprint(relaysecurity::certificatePath(config.home()));
        if (fingerprint.isEmpty())
            return fail(QStringLiteral("the site has no certificate: run init --secure first"));
        QString token;
        if (!relaysecurity::addWorkstation(*db, name, kiosk, &token, &why))
            return fail(why);
        if (logged)
            log.event(
                QStringLiteral("workstation %1 enrolled in %2%3")
                    .arg(name, library->name, kiosk.isEmpty() ? QString() : QStringLiteral(" for user ") + kiosk));
        // The token is shown only inside this printed code and is not printed anywhere else by
        // this command.
        out << "Workstation " << name << " is enrolled. On it, each user runs once:\n"
            << "  pagora-relay workstation enrol --code " << relaysecurity::enrolmentCode(name, token, fingerprint)
            << "\n(the code is shown only now; keep it secret)" << Qt::endl;
        return 0;
    }
    if (action == QLatin1String("revoke")) {
        if (!relaysecurity::revokeWorkstation(*db, name, &why))
            return fail(why);
        if (logged)
            log.event(QStringLiteral("workstation %1 revoked in %2").arg(name, library->name));
        out << "Workstation " << name << " is revoked; it can no longer log in." << Qt::endl;
        return 0;
    }
    // One tab-separated line per workstation: name, state, date added, date revoked or "-", and
    // the kiosk user or "any user". A non-empty revoked field is what makes the state "revoked".
    const auto list = relaysecurity::listWorkstations(*db, &why);
    if (!list)
        return fail(why);
    for (const auto& w : *list) {
        out << w.name << '\t' << (w.revoked.isEmpty() ? QStringLiteral("enrolled") : QStringLiteral("revoked")) << '\t'
            << w.added << '\t' << (w.revoked.isEmpty() ? QStringLiteral("-") : w.revoked) << '\t'
            << (w.kioskUser.isEmpty() ? QStringLiteral("any user") : w.kioskUser) << '\n';
    }
    out.flush();
    return 0;
}

// Runs on the workstation itself and needs no relay configuration. It parses the code printed by
// "workstation add" and hands it to the keyring store. An absent or unparsable code gives exit
// code 2.
int enrolThisWorkstation(const CommandArgs& a) {
    const auto enrolment = RelayEnrolment::parse(a.value(QStringLiteral("code")));
    if (!enrolment)
        return fail(QStringLiteral("give the code that \"workstation add\" printed with --code CODE"), 2);
    QString why;
    if (!storeRelayEnrolment(*enrolment, &why))
        return fail(QStringLiteral("the desktop keyring did not take the code: ") + why);
    QTextStream(stdout) << "This workstation logs in to the relay as " << enrolment->workstation << " for user "
                        << relayLoginUser() << "." << Qt::endl;
    return 0;
}

}  // namespace pagora
