// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace pagora {

// The sub-folders of the Pagora home folder, each spelt one way.
namespace folder {
inline const QString Cache = QStringLiteral("Cache");
inline const QString Deleted = QStringLiteral("Deleted");
inline const QString Output = QStringLiteral("Output");
inline const QString Input = QStringLiteral("Input");
inline const QString Samples = QStringLiteral("Samples");
inline const QString Jobtypes = QStringLiteral("Jobtypes");
inline const QString WorkFlow = QStringLiteral("WorkFlow");
inline const QString KFI = QStringLiteral("KFI");
inline const QString Templates = QStringLiteral("Templates");
}  // namespace folder

// The folders created at start, in the order they are made after Cache and Deleted.
QStringList standardSubFolders();

// The Pagora home folder (the program folder): $PAGORA_HOME, else
// $XDG_DATA_HOME/Pagora (default ~/.local/share/Pagora).
QString pagoraHomeFolder();

// The program's read-only data (user guides, samples, icons): $PAGORA_DATA_DIR, else
// ../share/pagora beside the executable's folder, as installed (build/share/pagora in a build tree).
QString pagoraDataFolder();

// Left-over temporary files removed from the cache folder at start, in order.
QStringList leftoverCacheFiles();

// The write-permission test on the home folder's own Cache folder.
bool gbCacheWritable(const QString& programFolder, const QDateTime& now = QDateTime::currentDateTime());

// Creates the folders and removes the left-over files; every failure is ignored.
// keep: full paths of files that must stay (pages that could not be recovered).
// The default separator sheet is put into Samples when it is missing: copied from the
// data folder's Samples when it has one, else written.
void gxPrepareWorkFolders(const QString& programFolder,
                          const QString& cacheFolder,
                          const QString& deletedFolder,
                          const QStringList& keep = {});

// The default separator sheet of Insert Separator: Samples/def_sep.tif.
QString defaultSeparatorSheetPath(const QString& programFolder);
// Writes the sample separator sheet: one black A4 page, bitonal, 200 dpi.
bool writeDefaultSeparatorSheet(const QString& path, QString* error);

// The message start-up shows when the cache is not writable.
QString cachePermissionMessage(const QString& programFolder);

}  // namespace pagora
