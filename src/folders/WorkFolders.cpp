// SPDX-License-Identifier: GPL-3.0-or-later
#include "folders/WorkFolders.h"

#include <allheaders.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Log.h"
#include "common/Paths.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"

namespace pagora {

QStringList standardSubFolders() {
    return {folder::Output,   folder::Input, folder::Samples,  folder::Jobtypes,
            folder::WorkFlow, folder::KFI,   folder::Templates};
}

QString pagoraHomeFolder() {
    QString home = qEnvironmentVariable("PAGORA_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(data + QStringLiteral("/Pagora")).absolutePath();
}

QString pagoraDataFolder() {
    const QString data = qEnvironmentVariable("PAGORA_DATA_DIR");
    if (!data.isEmpty())
        return QDir(data).absolutePath();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pagora"));
}

QStringList leftoverCacheFiles() {
    return {QStringLiteral("indexes.txt"),     QStringLiteral("~Pagoraprofile.tif"), QStringLiteral("~Pagorasort.tif"),
            QStringLiteral("~Pagoratmp.tif"),  QStringLiteral("~Pagoratmp.tif~"),    QStringLiteral("~Pagoratmp2.tif"),
            QStringLiteral("~Pagoratmp3.tif"), QStringLiteral("~Pagoratmp4.tif"),    QStringLiteral("~ocrtemp.tif"),
            QStringLiteral("ocroutput.txt"),   QStringLiteral("ocrpdf.txt"),         QStringLiteral("Pagoratmp.tif~")};
}

bool gbCacheWritable(const QString& programFolder, const QDateTime& now) {
    const QString cache = joinPath(programFolder, folder::Cache);
    // The folder must exist already: the test never creates it.
    if (!QFileInfo(cache).isDir())
        return false;
    const QString name =
        joinPath(cache, QStringLiteral("Permissions_Test_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write("Permissions_Test") != 16) {
        f.close();
        QFile::remove(name);
        return false;
    }
    f.close();
    return QFile::remove(name);
}

// Copied under a temporary name and renamed into place, so a half-written sheet is never used.
static bool copyFileSafely(const QString& from, const QString& to) {
    const QString temporary = to + QStringLiteral(".part");
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary))
        return false;
    QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!QFile::rename(temporary, to)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

static void makeFolder(const QString& path) {
    // One level at a time, as the folders are listed; an existing folder is fine.
    QDir().mkdir(path);
}

void gxPrepareWorkFolders(const QString& programFolder,
                          const QString& cacheFolder,
                          const QString& deletedFolder,
                          const QStringList& keep) {
    const QString homeCache = joinPath(programFolder, folder::Cache);
    const QString homeDeleted = joinPath(programFolder, folder::Deleted);
    auto same = [](const QString& a, const QString& b) {
        return QDir::cleanPath(toPlatformPath(a)) == QDir::cleanPath(toPlatformPath(b));
    };
    if (!same(cacheFolder, homeCache))
        makeFolder(homeCache);
    makeFolder(cacheFolder);
    if (!same(deletedFolder, homeDeleted))
        makeFolder(homeDeleted);
    makeFolder(deletedFolder);

    for (const QString& name : leftoverCacheFiles()) {
        const QString path = joinPath(cacheFolder, name);
        if (keep.contains(path))
            continue;
        if (QFileInfo::exists(path) && !QFile::remove(path))
            logLine(LogKind::Warning, QStringLiteral("folders: could not remove %1").arg(path));
    }

    makeFolder(homeDeleted);
    makeFolder(deletedFolder);
    for (const QString& sub : standardSubFolders())
        makeFolder(joinPath(programFolder, sub));

    // Insert Separator works from the first start: the sample sheet is there
    // unless the user put one of their own in its place.
    const QString sheet = defaultSeparatorSheetPath(programFolder);
    if (QFileInfo::exists(sheet))
        return;
    const QString shipped = defaultSeparatorSheetPath(pagoraDataFolder());
    if (QFileInfo::exists(shipped) && copyFileSafely(shipped, sheet))
        return;
    QString error;
    if (!writeDefaultSeparatorSheet(sheet, &error))
        logLine(LogKind::Warning,
                QStringLiteral("folders: the default separator sheet %1 could not be written: %2").arg(sheet, error));
}

QString defaultSeparatorSheetPath(const QString& programFolder) {
    return joinPath(programFolder, folder::Samples + QStringLiteral("/def_sep.tif"));
}

bool writeDefaultSeparatorSheet(const QString& path, QString* error) {
    // A black A4 sheet at 200 dpi (8.27 x 11.69 inches), stored as Group 4.
    PIX* pix = pixCreate(1654, 2339, 1);
    if (!pix) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    pixSetAll(pix);
    const PageImage page(PixPtr(pix), 200, 200);
    RawPage raw;
    if (!PageCodec::encode(page, PageCodec::compressionFor(page), &raw, error))
        return false;
    TiffFileWriter writer(path);
    return writer.open(error) && writer.addPage(raw, error) && writer.commit(error);
}

QString cachePermissionMessage(const QString& programFolder) {
    const QString cache = toPlatformPath(programFolder) + QStringLiteral("/Cache");
    return QStringLiteral("Warning, this user does not have permissions to write to the ") + cache +
           QStringLiteral(" directory!") + QStringLiteral("\r\n") +
           QStringLiteral(
               "This program will not run until properly unless you assign this user Full Control "
               "permissions to the ") +
           cache + QStringLiteral(" directory and it's sub directories");
}

}  // namespace pagora
