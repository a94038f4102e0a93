// SPDX-License-Identifier: GPL-3.0-or-later
// The verbs list, show, delete and unlock of `pagora-batch batch`: what the batch list's
// search and its Delete and Unlock buttons do, with the same role rules.
#include <QTextStream>

#include "BatchCommands.h"
#include "BatchSite.h"
#include "batches/BatchName.h"
#include "batches/frmProcessingCore.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"

namespace pagora::batch {

namespace {

// Takes "--name value" options out of args; false (with the reason) when one lacks its value.
bool takeOptions(QStringList& args, const QList<std::pair<const char*, QString*>>& options, QString* error) {
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString* target = nullptr;
        for (const auto& [name, value] : options)
            if (args[i] == QLatin1String(name))
                target = value;
        if (!target) {
            rest << args[i];
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(args[i]);
            return false;
        }
        *target = args[++i];
    }
    args = rest;
    return true;
}

int wrongUse(QTextStream& err, const char* verb, const QString& why) {
    err << "pagora-batch batch " << verb << ": " << why << "\nTry 'pagora-batch batch --help'.\n";
    return 2;
}

int failed(QTextStream& err, const char* verb, const QString& why) {
    err << "pagora-batch batch " << verb << ": " << why << "\n";
    return 1;
}

// The one batch name argument, as the batch window stores names.
bool takeBatchName(QStringList& args, QString* name, QString* error) {
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        *error = args.isEmpty() ? QStringLiteral("a batch name is needed")
                                : QStringLiteral("unexpected arguments: %1").arg(args.join(QLatin1Char(' ')));
        return false;
    }
    *name = normaliseBatchName(args[0]);
    *error = batchNameProblem(*name);
    return error->isEmpty();
}

// A text on one line of the listing.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar c : {QLatin1Char('\r'), QLatin1Char('\n'), QLatin1Char('\t')})
        text.replace(c, QLatin1Char(' '));
    return text;
}

// The batch as the list shows it, read afresh; false when there is no such batch.
bool readBatch(BatchSite& site, const QString& name, BATCHTABLE::Record* out) {
    BATCHTABLE& t = *site.batches;
    t.Batch_ID.clear();
    t.QA_COMPLETE.clear();
    t.Pages.clear();
    t.Message.clear();
    t.ScanDate.clear();
    t.ScanTime.clear();
    t.ScannedBy.clear();
    t.QAUser.clear();
    t.ProfileUser.clear();
    t.InUseBy.clear();
    t.GetBatch(name);
    if (t.Batch_ID.isEmpty())
        return false;
    const USERTABLE& u = *site.users;
    auto fullName = [&u](const QString& id) { return u.GetFull_Name(u.GetUserIndex(id)); };
    out->name = t.Batch_ID;
    out->pages = t.Pages;
    out->date = t.ScanDate;
    out->time = t.ScanTime;
    out->scanUserId = t.ScannedBy.toUpper();
    out->scanUserName = fullName(t.ScannedBy);
    out->qaUserId = t.QAUser.toUpper();
    out->qaUserName = fullName(t.QAUser);
    out->profileUserId = t.ProfileUser.toUpper();
    out->profileUserName = fullName(t.ProfileUser);
    out->inUseUserId = t.InUseBy.toUpper();
    out->inUseUserName = fullName(t.InUseBy);
    if (out->inUseUserName.isEmpty())
        out->inUseUserName = out->inUseUserId;
    out->qaComplete = t.QA_COMPLETE;
    out->message = t.Message;
    return true;
}

frmProcessingCore::Me meOf(const USERTABLE& u) {
    frmProcessingCore::Me m;
    m.fullName = u.GetFull_Name(u.GetUserIndex(u.CurrentUserID));
    m.administrator = u.moAdminUsers.contains(u.CurrentUserID);
    m.scanUser = u.moScanUsers.contains(u.CurrentUserID);
    m.profileUser = u.moProfileUsers.contains(u.CurrentUserID);
    return m;
}

}  // namespace

int runBatchList(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err) {
    QString type = QStringLiteral("0"), user, name, sort = QStringLiteral("0"), why;
    if (!takeOptions(args, {{"--type", &type}, {"--user", &user}, {"--name", &name}, {"--sort", &sort}}, &why))
        return wrongUse(err, "list", why);
    if (!args.isEmpty())
        return wrongUse(err, "list", QStringLiteral("unexpected arguments: %1").arg(args.join(QLatin1Char(' '))));
    bool typeOk = false, sortOk = false;
    const int searchType = type.toInt(&typeOk);
    const int sortCode = sort.toInt(&sortOk);
    if (!typeOk || searchType < 0 || searchType >= frmProcessingCore::SearchTypeCount)
        return wrongUse(err, "list", QStringLiteral("--type takes 0 to 11, not '%1'").arg(type));
    if (!sortOk || !((sortCode >= 0 && sortCode <= 9) || (sortCode >= 100 && sortCode <= 109)))
        return wrongUse(err, "list", QStringLiteral("--sort takes 0 to 9 or 100 to 109, not '%1'").arg(sort));
    const bool needsUser =
        searchType >= frmProcessingCore::ActionedTo && searchType <= frmProcessingCore::ActionedForProfilingTo;
    if (needsUser != !user.isEmpty())
        return wrongUse(err, "list",
                        needsUser ? QStringLiteral("search type %1 needs --user").arg(searchType)
                                  : QStringLiteral("--user goes with the search types 6 to 9"));
    if ((searchType == frmProcessingCore::NameStartsWith) != !name.isEmpty())
        return wrongUse(err, "list",
                        name.isEmpty() ? QStringLiteral("search type 5 needs --name")
                                       : QStringLiteral("--name goes with search type 5"));
    const USERTABLE& u = *site.users;
    if (searchType > frmProcessingCore::NameStartsWith && !u.moAdminUsers.contains(u.CurrentUserID))
        return failed(err, "list", QStringLiteral("search types 6 to 11 are for administrators"));

    const frmProcessingCore::Criteria c =
        frmProcessingCore::criteriaFor(searchType, u.CurrentUserID, user.toUpper(), name);
    BATCHTABLE& t = *site.batches;
    t.SetReturnCriteria(c.batchPrefix, c.scanUser, c.qaUser, c.profileUser, c.inUseUser, c.qaComplete);
    t.SortColumn = sortCode;
    const int failedBefore = relayClient().failedStatements();
    t.GetBatchArray();
    if (relayClient().failedStatements() != failedBefore)
        return failed(err, "list", QStringLiteral("the search could not be run on the relay"));
    for (const BATCHTABLE::Record& r : t.records()) {
        out << QStringList{r.name,       r.pages,           r.date,          r.time,       r.scanUserName,
                           r.qaUserName, r.profileUserName, r.inUseUserName, r.qaComplete, oneLine(r.message)}
                   .join(QLatin1Char('\t'))
            << '\n';
    }
    return 0;
}

int runBatchShow(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err) {
    QString name, why;
    if (!takeBatchName(args, &name, &why))
        return wrongUse(err, "show", why);
    BATCHTABLE::Record r;
    const int failedBefore = relayClient().failedStatements();
    if (!readBatch(site, name, &r)) {
        if (relayClient().failedStatements() != failedBefore)
            return failed(err, "show", QStringLiteral("the batch could not be read from the relay"));
        return failed(err, "show", QStringLiteral("there is no batch named %1").arg(name));
    }
    auto person = [](const QString& id, const QString& fullName) -> QString {
        if (id.isEmpty() || fullName.isEmpty())
            return id;
        return QString(fullName + QStringLiteral(" (") + id + QLatin1Char(')'));
    };
    const std::pair<const char*, QString> fields[] = {
        {"Name", r.name},
        {"Pages", r.pages},
        {"Date", r.date},
        {"Time", r.time},
        {"Scanned By", person(r.scanUserId, r.scanUserName)},
        {"QA User", person(r.qaUserId, r.qaUserName)},
        {"Profile User", person(r.profileUserId, r.profileUserName)},
        {"In Use By", person(r.inUseUserId, r.inUseUserId == r.inUseUserName ? QString() : r.inUseUserName)},
        {"QA'd", r.qaComplete},
        {"Message", oneLine(r.message)},
        {"Batch File", frmProcessingCore::batchFilePath(r.name)},
    };
    for (const auto& [key, value] : fields)
        out << key << '\t' << value << '\n';
    return 0;
}

int runBatchDelete(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err) {
    QString message, name, why;
    if (!takeOptions(args, {{"--message", &message}}, &why) || !takeBatchName(args, &name, &why))
        return wrongUse(err, "delete", why);
    BATCHTABLE::Record r;
    if (!readBatch(site, name, &r))
        return failed(err, "delete", QStringLiteral("there is no batch named %1").arg(name));
    const frmProcessingCore::Buttons rules = frmProcessingCore::buttonRules(&r, meOf(*site.users));
    if (!r.inUseUserName.isEmpty())
        return failed(err, "delete", QStringLiteral("%1 is in use by %2").arg(name, r.inUseUserName));
    if (!rules.del)
        return failed(err, "delete",
                      QStringLiteral("%1 may not delete %2 (administrators may; scan users the batches they "
                                     "scanned until they are QA'd)")
                          .arg(site.users->CurrentUserID, name));
    BATCHTABLE& t = *site.batches;
    // Taken by a workstation since it was read: left alone.
    if (t.BatchIsLocked(name, BATCHTABLE::kNoUser))
        return failed(err, "delete", QStringLiteral("%1 has just been opened by another user").arg(name));
    if (!t.Delete(name, message))
        return failed(err, "delete", QStringLiteral("the record of %1 could not be deleted").arg(name));
    const frmProcessingCore::DeleteOutcome files = frmProcessingCore::deleteBatchFile(name);
    out << "deleted\t" << name << '\t' << files.keptAt << '\n';
    for (const QString& m : files.messages)
        err << "pagora-batch batch delete: " << oneLine(m) << '\n';
    return files.messages.isEmpty() ? 0 : 1;
}

int runBatchUnlock(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err) {
    QString name, why;
    if (!takeBatchName(args, &name, &why))
        return wrongUse(err, "unlock", why);
    BATCHTABLE::Record r;
    if (!readBatch(site, name, &r))
        return failed(err, "unlock", QStringLiteral("there is no batch named %1").arg(name));
    if (r.inUseUserId.isEmpty())
        return failed(err, "unlock", QStringLiteral("%1 is not in use").arg(name));
    const USERTABLE& u = *site.users;
    const bool mayUnlock = u.moAdminUsers.contains(u.CurrentUserID) || r.inUseUserId == u.CurrentUserID.toUpper();
    if (!mayUnlock)
        return failed(err, "unlock",
                      QStringLiteral("%1 is in use by %2: only an administrator or that user may unlock it")
                          .arg(name, r.inUseUserName));
    if (!site.batches->UnlockBatch(name, true))
        return failed(err, "unlock", QStringLiteral("%1 could not be unlocked on the relay").arg(name));
    out << "unlocked\t" << name << '\n';
    return 0;
}

}  // namespace pagora::batch
