// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/DocumentLibrary.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "db/SqlText.h"
#include "dms/DocPath2NumConverter.h"
#include "dms/DocumentStatus.h"
#include "dms/frmProfileCore.h"
#include "imaging/SafeFile.h"

namespace pagora {

namespace {

QString quoted(const QString& value) {
    return QLatin1Char('\'') + sqlText(value) + QLatin1Char('\'');
}

QString number(qint64 n) {
    return QString::number(n);
}

}  // namespace

DocumentLibrary::DocumentLibrary(LibrarySetup setup, StatementRunner run, UserInterface* ui)
    : m_setup(std::move(setup)), m_run(std::move(run)), m_ui(ui) {
    m_setup.dmsKind = m_setup.dmsKind.trimmed().toUpper();
    m_setup.user = m_setup.user.trimmed().toUpper();
}

DmsFiling DocumentLibrary::failed(const QString& error, bool refused) const {
    DmsFiling f;
    f.result = kDmsFailed;
    f.error = error;
    f.refused = refused;
    logLine(LogKind::Info, error);
    return f;
}

bool DocumentLibrary::exec(const QString& statement, QString* error) {
    SqlGrid grid;
    int rows = 0;
    int columns = 0;
    QString why;
    if (m_run && m_run(statement, grid, rows, columns, &why))
        return true;
    if (error)
        *error = why.isEmpty() ? QStringLiteral("the library's database did not answer") : why;
    return false;
}

bool DocumentLibrary::query(const QString& statement, SqlGrid& grid, int& rows, QString* error) {
    int columns = 0;
    rows = 0;
    QString why;
    if (m_run && m_run(statement, grid, rows, columns, &why) && rows >= 0)
        return true;
    if (error)
        *error = why.isEmpty() ? QStringLiteral("the library's database did not answer") : why;
    return false;
}

QString DocumentLibrary::storeFolder(QString* error) {
    if (m_store.isEmpty())
        m_store = m_setup.storeFolder;
    if (m_store.isEmpty()) {
        SqlGrid grid;
        int rows = 0;
        QString why;
        if (!query(QStringLiteral("SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = 'Library_Store'"), grid, rows,
                   &why)) {
            if (error)
                *error = QStringLiteral("The library's store folder could not be read: ") + why;
            return {};
        }
        m_store = rows > 0 ? grid.cell(0, 0).trimmed() : QString();
        if (m_store.isEmpty()) {
            if (error)
                *error = QStringLiteral("The library %1 has no store folder (pagora-relay init --store FOLDER).")
                             .arg(m_setup.library);
            return {};
        }
    }
    if (!QFileInfo(m_store).isDir()) {
        if (error)
            *error = QStringLiteral("The library's store folder %1 cannot be reached.")
                         .arg(QDir::toNativeSeparators(m_store));
        return {};
    }
    return m_store;
}

std::optional<DocumentLibrary::Profile> DocumentLibrary::profile(qint64 n, QString* error) {
    SqlGrid grid;
    int rows = 0;
    if (n <= 0 || !query(QStringLiteral("select system_id from docsadm.profile where docnumber = ") + number(n), grid,
                         rows, error))
        return std::nullopt;
    if (rows < 1) {
        if (error)
            *error = QStringLiteral("Document %1 is not in the library.").arg(n);
        return std::nullopt;
    }
    Profile p;
    p.systemId = sqlNumber(grid.cell(0, 0));
    p.number = n;
    if (p.systemId.isEmpty())
        return std::nullopt;
    return p;
}

QString DocumentLibrary::writeStoreFile(const QString& file, const QString& name, bool replace, QString* error) {
    const QString store = storeFolder(error);
    if (store.isEmpty())
        return {};
    const QString target = QDir(store).filePath(name);
    if (replace) {
        if (!SafeFile::copyFile(file, 0, target, {}, error))
            return {};
        return target;
    }
    // A new name never replaces a file that is there: written under a name of its
    // own, then linked to the final name (which fails when that name exists).
    const QString temp = QDir(store).filePath(
        QStringLiteral(".~") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
    if (!SafeFile::copyFile(file, 0, temp, {}, error))
        return {};
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0) {
        QFile::remove(temp);
        return target;
    }
    const int err = errno;
    if (err == EEXIST || QFileInfo::exists(target)) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("%1 is in the store already").arg(QDir::toNativeSeparators(target));
        return {};
    }
    // A shared folder without links: the rename (the number is the library's alone).
    if (!SafeFile::rename(temp, target, error)) {
        QFile::remove(temp);
        return {};
    }
    return target;
}

DmsFiling DocumentLibrary::fileNewDocument(const QString& file, const DmsProfileFields& preset) {
    if (!QFileInfo(file).isFile())
        return failed(QStringLiteral("The document %1 cannot be read.").arg(QDir::toNativeSeparators(file)));
    DmsProfileFields fields = preset;
    if (fields.author.trimmed().isEmpty())
        fields.author = m_setup.user;
    fields.typist = m_setup.user;
    if (fields.application.trimmed().isEmpty())
        fields.application = m_setup.application;
    if (fields.type.trimmed().isEmpty())
        fields.type = frmProfileCore::documentTypes().first();
    if (m_ui) {
        frmProfileCore form;
        form.fields = fields;
        form.library = m_setup.library;
        form.file = file;
        const DmsResult answer = dmsResultFromCode(m_ui->showModal(form));
        if (answer == kDmsCancelled) {
            DmsFiling f;
            f.result = kDmsCancelled;
            return f;
        }
        if (answer != kDmsFiled)
            return failed(QStringLiteral("The profile form gave no profile."));
        fields = form.fields;
    }
    const QString wrong = frmProfileCore::check(fields);
    if (!wrong.isEmpty())
        return failed(wrong);
    QString why;
    if (storeFolder(&why).isEmpty())
        return failed(why);

    // The number: the database gives it to the profile this workstation claims.
    const QString claim = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!exec(QStringLiteral("INSERT INTO DOCSADM.PROFILE (DOCNAME, AUTHOR, TYPIST, DOCUMENTTYPE, APPLICATION, "
                             "ABSTRACT, STATUS, DEFAULT_RIGHTS, PA_CLAIM) VALUES (") +
                  quoted(fields.name.trimmed()) + QLatin1Char(',') + quoted(fields.author.trimmed().toUpper()) +
                  QLatin1Char(',') + quoted(fields.typist) + QLatin1Char(',') +
                  quoted(fields.type.trimmed().toUpper()) + QLatin1Char(',') +
                  quoted(fields.application.trimmed().toUpper()) + QLatin1Char(',') + quoted(fields.comment) +
                  QStringLiteral(", 1, 0, ") + quoted(claim) + QLatin1Char(')'),
              &why))
        return failed(QStringLiteral("The document could not be added to the library: ") + why);
    SqlGrid grid;
    int rows = 0;
    if (!query(QStringLiteral("SELECT DOCNUMBER, SYSTEM_ID FROM DOCSADM.PROFILE WHERE PA_CLAIM = ") + quoted(claim),
               grid, rows, &why) ||
        rows != 1)
        return failed(QStringLiteral("The library gave the document no number: ") +
                      (why.isEmpty() ? QStringLiteral("its profile was not found") : why));
    const qint64 docNumber = grid.cell(0, 0).toLongLong();
    const QString systemId = sqlNumber(grid.cell(0, 1));
    auto rollback = [&](const QString& error) {
        QString ignored;
        exec(QStringLiteral("DELETE FROM DOCSADM.SECURITY WHERE THING = ") + systemId, &ignored);
        exec(QStringLiteral("DELETE FROM DOCSADM.VERSIONS WHERE DOCNUMBER = ") + number(docNumber), &ignored);
        exec(QStringLiteral("DELETE FROM DOCSADM.PROFILE WHERE SYSTEM_ID = ") + systemId, &ignored);
        return failed(error);
    };
    if (docNumber <= 0 || systemId.isEmpty())
        return rollback(QStringLiteral("The library gave the document no number."));
    const QString name = DocPath2NumConverter::storeFileName(m_setup.dmsKind, docNumber, 1);
    if (name.isEmpty())
        return rollback(
            QStringLiteral("Document %1 has no store name of the kind %2.").arg(docNumber).arg(m_setup.dmsKind));
    const QString path = writeStoreFile(file, name, false, &why);
    if (path.isEmpty())
        return rollback(QStringLiteral("The document could not be written into the library's store: ") + why);
    if (!exec(QStringLiteral("INSERT INTO DOCSADM.VERSIONS (DOCNUMBER, VERSION, PATH, AUTHOR, TYPIST, COMMENTS) "
                             "VALUES (") +
                  number(docNumber) + QStringLiteral(", 1, ") + quoted(name) + QLatin1Char(',') +
                  quoted(fields.author.trimmed().toUpper()) + QLatin1Char(',') + quoted(fields.typist) +
                  QStringLiteral(", '')"),
              &why)) {
        QFile::remove(path);
        return rollback(QStringLiteral("The document's version could not be recorded: ") + why);
    }
    // Whoever files a document may do everything with it.
    if (query(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = ") + quoted(m_setup.user), grid,
              rows, &why) &&
        rows > 0 && !sqlNumber(grid.cell(0, 0)).isEmpty()) {
        if (!exec(QStringLiteral("INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (") +
                      systemId + QLatin1Char(',') + sqlNumber(grid.cell(0, 0)) + QStringLiteral(", 255)"),
                  &why)) {
            QFile::remove(path);
            return rollback(QStringLiteral("The document's rights could not be recorded: ") + why);
        }
    }
    QString ignored;
    exec(QStringLiteral("UPDATE DOCSADM.PROFILE SET PA_CLAIM = NULL WHERE SYSTEM_ID = ") + systemId, &ignored);
    DmsFiling f;
    f.result = kDmsFiled;
    f.document = {docNumber, 1, path};
    logLine(LogKind::Info, QStringLiteral("document %1 filed as %2").arg(docNumber).arg(path));
    return f;
}

bool DocumentLibrary::mayWrite(const DmsDocumentRef& document, DmsFiling* refusal) {
    QString why;
    if (!profile(document.number, &why)) {
        *refusal =
            failed(why.isEmpty() ? QStringLiteral("Document %1 is not in the library.").arg(document.number) : why);
        return false;
    }
    const std::optional<int> rights = accessRights(document.number);
    if (!rights || !(*rights & clsSecurity::kEditDocument)) {
        *refusal =
            failed(QStringLiteral("You do not have the right to change document %1.").arg(document.number), true);
        return false;
    }
    const std::optional<QString> status = documentStatus(document.number);
    if (!status || !statusAllowsEditing(m_setup.dmsKind, *status)) {
        *refusal = failed(
            QStringLiteral("Document %1 cannot be changed: its status does not allow it.").arg(document.number), true);
        return false;
    }
    return true;
}

DmsFiling DocumentLibrary::addVersion(const DmsDocumentRef& document, const QString& file, const QString& comment) {
    DmsFiling refusal;
    if (!mayWrite(document, &refusal))
        return refusal;
    if (!QFileInfo(file).isFile())
        return failed(QStringLiteral("The document %1 cannot be read.").arg(QDir::toNativeSeparators(file)));
    QString why;
    // Two workstations adding a version at once: the second finds the name or the
    // row taken and takes the next.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SqlGrid grid;
        int rows = 0;
        if (!query(QStringLiteral("SELECT MAX(VERSION) FROM DOCSADM.VERSIONS WHERE DOCNUMBER = ") +
                       number(document.number),
                   grid, rows, &why))
            return failed(QStringLiteral("The document's versions could not be read: ") + why);
        const int version = (rows > 0 ? grid.cell(0, 0).toInt() : 0) + 1;
        const QString name = DocPath2NumConverter::storeFileName(m_setup.dmsKind, document.number, version);
        if (name.isEmpty())
            return failed(QStringLiteral("Document %1 cannot have a version %2.").arg(document.number).arg(version));
        const QString path = writeStoreFile(file, name, false, &why);
        if (path.isEmpty()) {
            if (QFileInfo::exists(QDir(storeFolder()).filePath(name)))
                continue;
            return failed(QStringLiteral("The version could not be written into the library's store: ") + why);
        }
        if (!exec(QStringLiteral("INSERT INTO DOCSADM.VERSIONS (DOCNUMBER, VERSION, PATH, AUTHOR, TYPIST, COMMENTS) "
                                 "VALUES (") +
                      number(document.number) + QLatin1Char(',') + QString::number(version) + QLatin1Char(',') +
                      quoted(name) + QLatin1Char(',') + quoted(m_setup.user) + QLatin1Char(',') + quoted(m_setup.user) +
                      QLatin1Char(',') + quoted(comment) + QLatin1Char(')'),
                  &why)) {
            QFile::remove(path);
            continue;
        }
        DmsFiling f;
        f.result = kDmsFiled;
        f.document = {document.number, version, path};
        return f;
    }
    return failed(QStringLiteral("The version could not be recorded: ") + why);
}

DmsFiling DocumentLibrary::saveNewVersion(const DmsDocumentRef& document, const QString& file) {
    return addVersion(document, file, QString());
}

DmsFiling DocumentLibrary::saveAsNewVersion(const DmsDocumentRef& document, const QString& file) {
    return addVersion(document, file,
                      document.version > 0 ? QStringLiteral("from version %1").arg(document.version) : QString());
}

DmsFiling DocumentLibrary::saveOver(const DmsDocumentRef& document, const QString& file) {
    DmsFiling refusal;
    if (!mayWrite(document, &refusal))
        return refusal;
    if (!QFileInfo(file).isFile())
        return failed(QStringLiteral("The document %1 cannot be read.").arg(QDir::toNativeSeparators(file)));
    QString why;
    SqlGrid grid;
    int rows = 0;
    const QString which = document.version > 0 ? QStringLiteral(" AND VERSION = ") + QString::number(document.version)
                                               : QStringLiteral(" ORDER BY VERSION DESC");
    if (!query(QStringLiteral("SELECT VERSION, PATH FROM DOCSADM.VERSIONS WHERE DOCNUMBER = ") +
                   number(document.number) + which,
               grid, rows, &why))
        return failed(QStringLiteral("The document's versions could not be read: ") + why);
    if (rows < 1)
        return failed(QStringLiteral("Document %1 has no such version.").arg(document.number));
    const int version = grid.cell(0, 0).toInt();
    const QString name = DocPath2NumConverter::fileName(grid.cell(0, 1));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return failed(QStringLiteral("Document %1 has no store file.").arg(document.number));
    const QString path = writeStoreFile(file, name, true, &why);
    if (path.isEmpty())
        return failed(QStringLiteral("The document could not be written into the library's store: ") + why);
    QString ignored;
    exec(QStringLiteral("UPDATE DOCSADM.VERSIONS SET TYPIST = ") + quoted(m_setup.user) +
             QStringLiteral(", LASTEDITDATE = GETDATE() WHERE DOCNUMBER = ") + number(document.number) +
             QStringLiteral(" AND VERSION = ") + QString::number(version),
         &ignored);
    DmsFiling f;
    f.result = kDmsFiled;
    f.document = {document.number, version, path};
    return f;
}

void DocumentLibrary::closeDocument(const DmsDocumentRef& document) {
    // Nothing is held open in the library.
    logLine(LogKind::Info, QStringLiteral("document %1 closed").arg(document.number));
}

std::optional<DmsDocumentRef> DocumentLibrary::documentFromPath(const QString& path) const {
    const auto parsed = DocPath2NumConverter::fromPath(m_setup.dmsKind, path);
    if (!parsed)
        return std::nullopt;
    return DmsDocumentRef{parsed->number, parsed->versionNumber(), path};
}

std::optional<QString> DocumentLibrary::documentStatus(qint64 n) {
    SqlGrid grid;
    int rows = 0;
    if (n <= 0 ||
        !query(QStringLiteral("select status from docsadm.profile where docnumber = ") + number(n), grid, rows,
               nullptr) ||
        rows < 1)
        return std::nullopt;
    return grid.cell(0, 0);
}

std::optional<int> DocumentLibrary::accessRights(qint64 n) {
    if (!profile(n, nullptr))
        return std::nullopt;
    clsSecurity security;
    security.gxGetSecurityPerson(number(n), m_setup.user, m_setup.oracle, m_run);
    return security.value();
}

std::optional<std::vector<LibraryDocument>> DocumentLibrary::documents(qint64 n, QString* error) {
    SqlGrid grid;
    int rows = 0;
    if (!query(QStringLiteral("SELECT P.DOCNUMBER, V.VERSION, P.STATUS, P.DOCNAME, V.PATH FROM DOCSADM.PROFILE P, "
                              "DOCSADM.VERSIONS V WHERE V.DOCNUMBER = P.DOCNUMBER") +
                   (n > 0 ? QStringLiteral(" AND P.DOCNUMBER = ") + number(n) : QString()) +
                   QStringLiteral(" ORDER BY P.DOCNUMBER, V.VERSION"),
               grid, rows, error))
        return std::nullopt;
    const QString store = storeFolder();
    std::vector<LibraryDocument> list;
    for (int r = 0; r < rows; ++r) {
        LibraryDocument d;
        d.number = grid.cell(r, 0).toLongLong();
        d.version = grid.cell(r, 1).toInt();
        d.status = grid.cell(r, 2);
        d.name = grid.cell(r, 3);
        d.path = store.isEmpty() ? grid.cell(r, 4) : QDir(store).filePath(grid.cell(r, 4));
        list.push_back(d);
    }
    return list;
}

bool DocumentLibrary::setRights(qint64 n, const QString& userOrGroup, bool group, int rights, QString* error) {
    const auto p = profile(n, error);
    if (!p)
        return false;
    SqlGrid grid;
    int rows = 0;
    const QString lookup = group ? QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID = ")
                                 : QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = ");
    if (!query(lookup + quoted(userOrGroup.trimmed()), grid, rows, error))
        return false;
    const QString id = rows > 0 ? sqlNumber(grid.cell(0, 0)) : QString();
    if (id.isEmpty()) {
        if (error)
            *error = (group ? QStringLiteral("there is no group %1") : QStringLiteral("there is no user %1"))
                         .arg(userOrGroup.trimmed());
        return false;
    }
    if (!exec(QStringLiteral("DELETE FROM DOCSADM.SECURITY WHERE THING = ") + p->systemId +
                  QStringLiteral(" AND PERSONORGROUP = ") + id,
              error))
        return false;
    if (rights < 0)
        return true;
    return exec(QStringLiteral("INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (") +
                    p->systemId + QLatin1Char(',') + id + QLatin1Char(',') + QString::number(std::min(rights, 255)) +
                    QLatin1Char(')'),
                error);
}

bool DocumentLibrary::setStatus(qint64 n, const QString& status, QString* error) {
    const QString value = sqlNumber(status);
    if (value.isEmpty()) {
        if (error)
            *error = QStringLiteral("a status is a whole number, not \"%1\"").arg(status);
        return false;
    }
    if (!profile(n, error))
        return false;
    return exec(QStringLiteral("UPDATE DOCSADM.PROFILE SET STATUS = ") + value + QStringLiteral(" WHERE DOCNUMBER = ") +
                    number(n),
                error);
}

}  // namespace pagora
