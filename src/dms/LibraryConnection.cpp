// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/LibraryConnection.h"

#include <QDir>
#include <QFileInfo>

#include "common/CleanText.h"
#include "common/UserInterface.h"
#include "dms/DmsProfilingConnector.h"
#include "dms/DocumentLibrary.h"
#include "settings/GeneralSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

namespace {
const QString kRelix = QStringLiteral("RELIX");
}

QString relixAlias(const QString& relixIni, const QString& library) {
    if (library.isEmpty() || !QFileInfo(relixIni).isFile())
        return library;
    IniFile ini(relixIni);
    const QString alias = gcCleanText(ini.value(kRelix, library, QString())).trimmed();
    return alias.isEmpty() ? library : alias;
}

QString dmsUserId() {
    QString user;
    if (hasSettingsStore())
        user = settingsStore()
                   .readMachineValue(QStringLiteral("SOFTWARE\\Tamsel\\Pagora"), QStringLiteral("DMS User"))
                   .trimmed();
    if (user.isEmpty())
        user = logonUserName().trimmed();
    return user.toUpper();
}

LibraryConnection readLibraryConnection(const QString& dmsKind, const QString& homeFolder) {
    LibraryConnection c;
    const QString kind = dmsKind.trimmed().toUpper();
    const QString relixIni = QDir(homeFolder).filePath(QStringLiteral("relix.ini"));
    if (kind == QLatin1String("DOCSOPEN")) {
        if (!QFileInfo(relixIni).isFile()) {
            c.error = QStringLiteral("Unable to determine relix.ini location");
            return c;
        }
        c.server = gcCleanText(IniFile(relixIni).value(kRelix, QStringLiteral("server"), QString())).trimmed();
    } else if (hasSettingsStore()) {
        c.server =
            settingsStore()
                .readMachineValue(QStringLiteral("Software\\Hummingbird\\Clusters"), QStringLiteral("Primary Server"))
                .trimmed();
    }
    if (c.server.isEmpty()) {
        c.error = QStringLiteral("Unable to determine RELIX Server's IP address");
        return c;
    }
    QString library;
    if (hasSettingsStore())
        library = gcCleanText(settingsStore().get(QStringLiteral("DMS"), QStringLiteral("Library"))).trimmed();
    c.library = relixAlias(relixIni, library);
    if (c.library.isEmpty()) {
        c.error = QStringLiteral("Unable to determine your current DOCS library");
        return c;
    }
    c.user = dmsUserId();
    return c;
}

std::unique_ptr<DocumentLibrary> workstationLibrary(const QString& dmsKind, UserInterface* ui) {
    LibrarySetup setup;
    setup.dmsKind = dmsKind;
    setup.user = dmsUserId();
    setup.library = g().gcRelayLibrary;
    setup.oracle = g().gbOracle;
    const QString app = g().options.text(QStringLiteral("ProfileAppName")).trimmed().toUpper();
    if (!app.isEmpty())
        setup.application = app;
    return std::make_unique<DocumentLibrary>(setup, relayStatements(), ui);
}

void registerDmsConnectors() {
    for (const char* type : {"POWERDOCS40", "DOCSOPEN39X"}) {
        connectors::add(std::make_shared<DmsProfilingConnector>(
            QString::fromLatin1(type), [](const QString& kind) -> std::unique_ptr<DmsConnector> {
                const Globals& G = g();
                // Stand-alone mode has no relay of its own: the library's set-up names it.
                if (G.gcRelayServer.isEmpty() || G.gcRelayLibrary.isEmpty()) {
                    const LibraryConnection c = readLibraryConnection(kind, G.gcProgramFolder);
                    if (!c.ok()) {
                        ui().critical(c.error);
                        return nullptr;
                    }
                    g().gcRelayServer = c.server;
                    g().gcRelayLibrary = c.library;
                }
                return workstationLibrary(kind, &ui());
            }));
    }
}

}  // namespace pagora
