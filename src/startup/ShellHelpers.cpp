// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/ShellHelpers.h"

#include <pwd.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "settings/WindowPlacement.h"

namespace pagora {

bool gbFileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    return info.exists() && info.isFile() && info.isReadable();
}

QString WindowsName() {
    QString name = QSysInfo::prettyProductName();
    if (name.isEmpty() || name == QLatin1String("unknown"))
        return QStringLiteral("Unknown");
    return name + QLatin1Char(' ') + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

QString logonUserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name).left(256);
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QStringLiteral("Unknown") : env.left(256);
}

QString makeSessionMarker(const QDateTime& now) {
    return QLatin1Char('<') + now.toString(QStringLiteral("yyyyMMdd")) + now.toString(QStringLiteral("HHmmss")) +
           QLatin1Char('>');
}

QRect centreOverViewer(QRect window, QRect viewer, QRect screen) {
    QRect r = window;
    int left = viewer.left() + (viewer.width() - window.width()) / 2;
    int top = viewer.top() + (viewer.height() - window.height()) / 2;
    if (top < viewer.top())
        top = viewer.top() + twipsToPixels(1100);
    if (left < viewer.left())
        left = viewer.left() + twipsToPixels(80);
    if (top + window.height() > screen.bottom() + 1)
        top = screen.top() + (screen.height() - window.height()) / 2;
    if (left + window.width() > screen.right() + 1)
        left = screen.left() + (screen.width() - window.width()) / 2;
    r.moveTo(left, top);
    return r;
}

QString versionText() {
    return QStringLiteral("%1.%2").arg(PAGORA_VERSION_MAJOR).arg(PAGORA_VERSION_MINOR);
}

QString aboutVersionLabel() {
    return QStringLiteral("Version:  %1.%2, %3    Date: 13th December 2026")
        .arg(PAGORA_VERSION_MAJOR)
        .arg(PAGORA_VERSION_MINOR)
        .arg(PAGORA_VERSION_PATCH);
}

}  // namespace pagora

#include "common/Paths.h"
#include "common/UserInterface.h"
#include "folders/WorkFolders.h"
#include "startup/Globals.h"

namespace pagora {

QString userGuidePath(bool fromBatchList) {
    const bool standAloneGuide = g().gbStandAlone && !fromBatchList;
    const QString name = standAloneGuide ? QStringLiteral("UserGuideSa.PDF") : QStringLiteral("UserGuide.PDF");
    // A guide of the office's own in the home folder comes before the one installed with the program.
    const QString own = joinPath(g().gcProgramFolder, name);
    if (gbFileExists(own))
        return own;
    return joinPath(pagoraDataFolder(), name);
}

void gxOpenUserGuide(bool fromBatchList) {
    const QString path = userGuidePath(fromBatchList);
    if (gbFileExists(path)) {
        if (!ui().openWithDesktop(path))
            ui().message(QStringLiteral("Error: Unable to open ") + path, MsgIcon::Exclamation);
        return;
    }
    ui().message(QStringLiteral("Error: Unable to locate ") + path, MsgIcon::Exclamation);
}

QString aboutCaption() {
    const Globals& G = g();
    const bool docsOpen = G.gcDMSKind == QLatin1String("DOCSOPEN");
    if (G.gbStandAlone)
        return QStringLiteral("Pagora - About Pagora Professional");
    if (docsOpen && (G.gbBatchMode || G.gbEditMode))
        return QStringLiteral("Pagora - About Pagora for DOCSOpen");
    if (G.gbBatchMode)
        return QStringLiteral("Pagora - About Pagora for PowerDOCS");
    if (G.gbEditMode)
        return QStringLiteral("Pagora - About Pagora  for PowerDOCS");
    return QStringLiteral("Pagora - About Pagora Viewer");
}

}  // namespace pagora
