// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchEnvironment.h"

#include <QDir>

#include "common/Log.h"
#include "common/Paths.h"
#include "folders/WorkFolders.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora::batch {

bool prepareEnvironment(QString* error) {
    if (!hasSettingsStore()) {
        auto store = SettingsStore::openDefault();
        if (!store) {
            if (error)
                *error = QStringLiteral("the settings store could not be opened");
            return false;
        }
        setSettingsStore(std::move(store));
    }
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = QDir(pagoraHomeFolder()).absolutePath();
    G.gcCacheFolder = joinPath(G.gcProgramFolder, folder::Cache);
    G.gcDeletedFolder = joinPath(G.gcProgramFolder, folder::Deleted);
    G.gcOutputFolder = joinPath(G.gcProgramFolder, folder::Output);
    if (!QDir().mkpath(G.gcCacheFolder)) {
        if (error)
            *error = QStringLiteral("the cache folder %1 could not be made").arg(G.gcCacheFolder);
        return false;
    }
    for (const QString& message : G.options.load(settingsStore(), RunModeForSettings::StandAlone, G.gcProgramFolder))
        logLine(LogKind::Warning, message);
    return true;
}

}  // namespace pagora::batch
