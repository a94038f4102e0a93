// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RelaySecurity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSysInfo>

#include "db/relay/LibraryDatabase.h"

namespace pagora::relaysecurity {

// Draws 32 bytes from the system generator. toHex turns each byte into two lowercase digits, which
// gives the 64 characters the enrolment code carries.
QString newToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

// Only this SHA-256 hex digest of the token's UTF-8 bytes goes into PA_WORKSTATION.TOKEN_HASH.
// checkLogin hashes the token it is offered in the same way and compares the two strings.
QString tokenHash(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString certificatePath(const QString& home) {
    return QDir(home).filePath(QStringLiteral("relay.crt"));
}

QString keyPath(const QString& home) {
    return QDir(home).filePath(QStringLiteral("relay.key"));
}

bool makeCertificate(const QString& home, QString* error) {
    const QString crt = certificatePath(home), key = keyPath(home);
    // When both files are already present they are kept untouched, so running init again leaves
    // the fingerprint that the workstations pinned unchanged.
    if (QFileInfo::exists(crt) && QFileInfo::exists(key))
        return true;
    // openssl writes to ".part" names, and these take the real names only after openssl succeeds.
    // A failed run therefore never replaces a working certificate or key.
    const QString tmpCrt = crt + QStringLiteral(".part"), tmpKey = key + QStringLiteral(".part");
    // Leftovers of an earlier run that failed are removed, so openssl never finds a stale .part
    // file.
    QFile::remove(tmpCrt);
    QFile::remove(tmpKey);
    QStringList names = {QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1"), QStringLiteral("IP:::1")};
    const QString host = QSysInfo::machineHostName();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        names.prepend(QStringLiteral("DNS:") + host);
    // Makes a self-signed certificate with a new P-256 EC key, written unencrypted (-nodes) and
    // valid for 3650 days. start() reads the key as EC first for this reason.
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), tmpKey, QStringLiteral("-out"), tmpCrt, QStringLiteral("-days"),
             QStringLiteral("3650"), QStringLiteral("-subj"), QStringLiteral("/CN=Pagora relay"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + names.join(QLatin1Char(','))});
    // A run counts as failed on a 60 s timeout, a crash or a nonzero exit. The reason is "not
    // installed" when the program could not be started, and openssl's own error text otherwise.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error =
                QStringLiteral("openssl could not make the relay's certificate: ") +
                (p.error() == QProcess::FailedToStart ? QStringLiteral("openssl is not installed")
                                                      : QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        QFile::remove(tmpCrt);
        QFile::remove(tmpKey);
        return false;
    }
    // The unencrypted key is made readable and writable by its owner only before it takes its
    // final name.
    QFile::setPermissions(tmpKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The old files are removed first because QFile::rename does not overwrite an existing file.
    // They exist at this point only when one of the two was missing.
    QFile::remove(key);
    QFile::remove(crt);
    // If the key moves but the certificate does not, the next call finds only one file and makes
    // both again.
    if (!QFile::rename(tmpKey, key) || !QFile::rename(tmpCrt, crt)) {
        if (error)
            *error = QStringLiteral("cannot put the certificate into %1").arg(home);
        return false;
    }
    return true;
}

QString certificateFingerprint(const QString& certificateFile) {
    // Only the first certificate of the PEM file is used. An unreadable or empty file gives "",
    // and a workstation cannot match that fingerprint.
    const auto certs = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
    if (certs.isEmpty())
        return {};
    return QString::fromLatin1(certs.first().digest(QCryptographicHash::Sha256).toHex());
}

QString enrolmentCode(const QString& workstation, const QString& token, const QString& fingerprint) {
    return workstation + QLatin1Char(':') + token + QLatin1Char(':') + fingerprint;
}

namespace {

// Binds the values in order to the statement's "?" placeholders. A failed prepare skips exec, and
// the driver's error text goes to *error.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error) {
    bool ok = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok && error)
        *error = q.lastError().text().trimmed();
    return ok;
}

QString now() {
    // Local time as text. ADDED and REVOKED hold these strings, and checkLogin treats any
    // non-empty REVOKED as revoked.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

bool addWorkstation(LibraryDatabase& db,
                    const QString& name,
                    const QString& kioskUser,
                    QString* token,
                    QString* error) {
    QSqlQuery q(db.database());
    // Only a row that is not revoked blocks the name. A revoked name can be enrolled again and
    // gets a new token.
    if (!exec(q, QStringLiteral("SELECT NAME FROM DOCSADM.PA_WORKSTATION WHERE NAME = ? AND REVOKED IS NULL"), {name},
              error))
        return false;
    if (q.next()) {
        if (error)
            *error = QStringLiteral("workstation %1 is enrolled already (revoke it first)").arg(name);
        return false;
    }
    const QString t = newToken();
    QSqlQuery del(db.database());
    // Every earlier row for this name, including revoked ones, is deleted before the insert, so a
    // successful add leaves exactly one row per name.
    if (!exec(del, QStringLiteral("DELETE FROM DOCSADM.PA_WORKSTATION WHERE NAME = ?"), {name}, error))
        return false;
    QSqlQuery ins(db.database());
    // An empty kiosk user is stored as a typed SQL NULL, which means any user. The table gets only
    // the token's hash.
    if (!exec(ins,
              QStringLiteral("INSERT INTO DOCSADM.PA_WORKSTATION (NAME, TOKEN_HASH, KIOSK_USER, ADDED) "
                             "VALUES (?, ?, ?, ?)"),
              {name, tokenHash(t), kioskUser.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(kioskUser),
               now()},
              error))
        return false;
    *token = t;
    // The plain token leaves this function only through *token, so the administrator can hand it
    // to the workstation.
    return true;
}

bool revokeWorkstation(LibraryDatabase& db, const QString& name, QString* error) {
    QSqlQuery q(db.database());
    // Only a row that is still active gets a REVOKED time. A second revoke of the same name then
    // changes no row and fails below.
    if (!exec(q, QStringLiteral("UPDATE DOCSADM.PA_WORKSTATION SET REVOKED = ? WHERE NAME = ? AND REVOKED IS NULL"),
              {now(), name}, error))
        return false;
    if (q.numRowsAffected() < 1) {
        if (error)
            *error = QStringLiteral("there is no enrolled workstation %1").arg(name);
        return false;
    }
    return true;
}

std::optional<QList<Workstation>> listWorkstations(LibraryDatabase& db, QString* error) {
    QSqlQuery q(db.database());
    // Revoked rows are listed too. A NULL KIOSK_USER or REVOKED comes out of toString as "", which
    // matches the struct's "" meanings.
    if (!exec(q, QStringLiteral("SELECT NAME, KIOSK_USER, ADDED, REVOKED FROM DOCSADM.PA_WORKSTATION ORDER BY NAME"),
              {}, error))
        return std::nullopt;
    QList<Workstation> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return out;
}

std::optional<SessionUser> checkLogin(LibraryDatabase& db,
                                      const QString& workstation,
                                      const QString& token,
                                      const QString& user,
                                      QString* reason) {
    QSqlQuery q(db.database());
    QString why;
    // All rows for the name are fetched, and the token hash is compared here in code, not in the
    // SQL.
    if (!exec(q, QStringLiteral("SELECT TOKEN_HASH, REVOKED, KIOSK_USER FROM DOCSADM.PA_WORKSTATION WHERE NAME = ?"),
              {workstation}, &why)) {
        *reason = QStringLiteral("the enrolments cannot be read: ") + why;
        return std::nullopt;
    }
    bool known = false, revoked = false;
    QString kiosk;
    const QString hash = tokenHash(token);
    // Rows whose hash differs are skipped. The first matching row that is not revoked ends the
    // search. When only revoked rows match, revoked stays true.
    while (q.next()) {
        // Compared whole: the hash of a wrong token differs anywhere.
        if (q.value(0).toString() != hash)
            continue;
        known = true;
        revoked = !q.value(1).isNull() && !q.value(1).toString().isEmpty();
        kiosk = q.value(2).toString();
        if (!revoked)
            break;
    }
    // An unknown name and a wrong token give the same reason, so a refusal does not tell which of
    // the two was wrong.
    if (!known) {
        *reason = QStringLiteral("workstation %1 is not enrolled, or its token is wrong").arg(workstation);
        return std::nullopt;
    }
    if (revoked) {
        *reason = QStringLiteral("workstation %1 was revoked").arg(workstation);
        return std::nullopt;
    }
    // The kiosk user is compared without regard to case: kiosk "desk1" accepts user "DESK1" and
    // refuses "clerk".
    if (!kiosk.isEmpty() && kiosk.compare(user, Qt::CaseInsensitive) != 0) {
        *reason = QStringLiteral("workstation %1 may only be used by %2").arg(workstation, kiosk);
        return std::nullopt;
    }
    QSqlQuery p(db.database());
    // The user is looked up as given, and only the first row found is read.
    if (!exec(p, QStringLiteral("SELECT SYSTEM_ID, DISABLED FROM DOCSADM.PEOPLE WHERE USER_ID = ?"), {user}, &why)) {
        *reason = QStringLiteral("the people cannot be read: ") + why;
        return std::nullopt;
    }
    if (!p.next()) {
        *reason = QStringLiteral("there is no user %1").arg(user);
        return std::nullopt;
    }
    // DISABLED counts as set only for "Y" in either case, after trimming. NULL or any other value
    // lets the user in.
    if (p.value(1).toString().trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0) {
        *reason = QStringLiteral("user %1 is disabled").arg(user);
        return std::nullopt;
    }
    SessionUser u;
    // The user id and the group ids are upper-cased, so the group checks in admitted compare
    // upper-case names.
    u.userId = user.toUpper();
    u.systemId = p.value(0).toLongLong();
    QSqlQuery g(db.database());
    // Collects the user's groups through PEOPLEGROUPS, joined to GROUPS by system ids.
    if (!exec(g,
              QStringLiteral("SELECT G.GROUP_ID FROM DOCSADM.PEOPLEGROUPS PG, DOCSADM.GROUPS G "
                             "WHERE PG.GROUPS_SYSTEM_ID = G.SYSTEM_ID AND PG.PEOPLE_SYSTEM_ID = ?"),
              {u.systemId}, &why)) {
        *reason = QStringLiteral("the groups cannot be read: ") + why;
        return std::nullopt;
    }
    while (g.next())
        u.groups << g.value(0).toString().toUpper();
    return u;
}

namespace {

// The parts of "(a, f(b, c), 'd,e')" between its parentheses, split at the top-level
// commas; end is set after the closing parenthesis. nullopt when it is not closed.
std::optional<QStringList> parenthesised(const QString& s, qsizetype open, qsizetype* end) {
    // The scan starts at the opening parenthesis itself, which raises depth to 1. "(a, f(b, c),
    // 'd,e')" gives "a", "f(b, c)" and "'d,e'".
    QStringList parts;
    int depth = 0;
    bool quote = false;
    qsizetype start = open + 1;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Each quote flips the state, so a doubled '' inside a literal flips twice and the scan
        // stays inside it. Parentheses and commas inside quotes are ignored.
        if (c == QLatin1Char('\'')) {
            quote = !quote;
        } else if (quote) {
            continue;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                parts << s.mid(start, i - start).trimmed();
                *end = i + 1;
                return parts;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            // Only commas at depth 1 split. Commas inside nested calls stay within their part.
            parts << s.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    // Reached when the closing parenthesis never comes, for instance after an unclosed quote.
    return std::nullopt;
}

}  // namespace

QString stampAudit(const QString& statement, qint64 userSystemId, const QString& workstation) {
    // Whitespace is collapsed, the text upper-cased and spaces removed, so "insert  into
    // docsadm.pa_audit" matches too.
    const QString head = statement.simplified().left(40).toUpper().remove(QLatin1Char(' '));
    if (!head.startsWith(QLatin1String("INSERTINTODOCSADM.PA_AUDIT")))
        return statement;
    // The first parenthesis is taken as the start of the column list.
    const qsizetype open = statement.indexOf(QLatin1Char('('));
    qsizetype afterColumns = -1;
    const auto columns = open < 0 ? std::nullopt : parenthesised(statement, open, &afterColumns);
    if (!columns)
        return statement;
    // The next parenthesis after the column list is taken as the VALUES list. The text between
    // them is rewritten as " VALUES " when the statement is rebuilt.
    const qsizetype valuesOpen = statement.indexOf(QLatin1Char('('), afterColumns);
    qsizetype afterValues = -1;
    const auto values = valuesOpen < 0 ? std::nullopt : parenthesised(statement, valuesOpen, &afterValues);
    // Any statement that cannot be split into matching lists goes through unchanged.
    if (!values || values->size() != columns->size())
        return statement;
    QStringList v = *values;
    for (qsizetype i = 0; i < columns->size(); ++i) {
        // Whatever USER_ID value the workstation sent is replaced by the logged-in user's system
        // id.
        if (columns->at(i).compare(QLatin1String("USER_ID"), Qt::CaseInsensitive) == 0)
            v[i] = QString::number(userSystemId);
    }
    QString ws = workstation;
    // Quotes in the name are doubled, so the name stays one SQL literal.
    ws.replace(QLatin1Char('\''), QStringLiteral("''"));
    // With user id 42 and workstation "ws1", "INSERT INTO DOCSADM.PA_AUDIT (USER_ID, ACTION)
    // VALUES (7, 'x')" becomes "... (USER_ID, ACTION, WORKSTATION) VALUES (42, 'x', 'ws1')". The
    // text after the values is kept.
    return statement.left(open) + QLatin1Char('(') + columns->join(QStringLiteral(", ")) +
           QStringLiteral(", WORKSTATION) VALUES (") + v.join(QStringLiteral(", ")) + QStringLiteral(", '") + ws +
           QStringLiteral("')") + statement.mid(afterValues);
}

}  // namespace pagora::relaysecurity
