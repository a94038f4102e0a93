// SPDX-License-Identifier: GPL-3.0-or-later
// `pagora-batch batch create`: a batch made from a TIFF file as the batch window makes one.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "BatchCommands.h"
#include "BatchSite.h"
#include "batches/BatchName.h"
#include "batches/frmBatchCore.h"
#include "common/Paths.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"
#include "imaging/ImagingControl.h"
#include "startup/Globals.h"

namespace pagora::batch {

int runBatchCreate(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err) {
    const QString verb = QStringLiteral("pagora-batch batch create: ");
    QString name, file, pages, qa, profile, scanUser, message;
    bool haveMessage = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        QString* target = a == QLatin1String("--file")        ? &file
                          : a == QLatin1String("--pages")     ? &pages
                          : a == QLatin1String("--qa")        ? &qa
                          : a == QLatin1String("--profile")   ? &profile
                          : a == QLatin1String("--scan-user") ? &scanUser
                          : a == QLatin1String("--message")   ? &message
                                                              : nullptr;
        if (target) {
            if (i + 1 >= args.size()) {
                err << verb << a << " needs a value\n";
                return 2;
            }
            *target = args[++i];
            haveMessage = haveMessage || target == &message;
        } else if (a.startsWith(QLatin1String("--")) || !name.isEmpty()) {
            err << verb << "unexpected argument '" << a << "'\n";
            return 2;
        } else {
            name = a;
        }
    }
    if (name.isEmpty() || file.isEmpty() || pages.isEmpty() || qa.isEmpty() || profile.isEmpty()) {
        err << verb << "NAME, --file, --pages, --qa and --profile are needed\n";
        return 2;
    }
    // What the window's boxes would not take is refused here rather than changed.
    const QString normalised = normaliseBatchName(name);
    if (const QString why = batchNameProblem(normalised); !why.isEmpty()) {
        err << verb << why << "\n";
        return 2;
    }
    for (QChar c : message) {
        if (isRefusedBatchTextCharacter(c)) {
            err << verb << "a message cannot contain ' \" or |\n";
            return 2;
        }
    }
    if (haveMessage && message.size() > frmBatchCore::maxLength(BatchCtl::TxtMessage)) {
        err << verb << "a message has at most " << frmBatchCore::maxLength(BatchCtl::TxtMessage) << " characters\n";
        return 2;
    }
    bool number = false;
    const int count = pages.toInt(&number);
    if (!number || count <= 0 || pages.size() > frmBatchCore::maxLength(BatchCtl::TxtCount)) {
        err << verb << "--pages must be a whole number from 1 to 9999\n";
        return 2;
    }
    if (!QFileInfo(file).isFile()) {
        err << verb << file << " is not a file\n";
        return 2;
    }
    const int filePages = ImagingControl::pageCount(file);
    if (filePages <= 0) {
        err << verb << "no pages could be read from " << file << "\n";
        return 1;
    }

    // A working file of this run's own: a workstation's working file in the same cache stays untouched.
    g().gcWorkFile =
        joinPath(g().gcCacheFolder, QStringLiteral("Pagorabatch-%1.tif").arg(QCoreApplication::applicationPid()));
    FileBatchScanner scanner(QFileInfo(file).absoluteFilePath());
    frmBatchCore::Services services;
    services.scanner = &scanner;
    frmBatchCore window(*site.users, *site.batches, services);
    window.load();
    window.NewBatchMode();
    window.setText(BatchCtl::TxtName, normalised);
    window.setText(BatchCtl::TxtCount, pages);
    const QString scanBy = scanUser.isEmpty() ? site.users->CurrentUserID : scanUser;
    const std::pair<BatchCtl, QString> choices[] = {
        {BatchCtl::CboUserFrom, scanBy}, {BatchCtl::CboQAUser, qa}, {BatchCtl::CboUser, profile}};
    for (const auto& [list, user] : choices) {
        if (!window.selectUser(list, user)) {
            err << verb << user
                << (list == BatchCtl::CboUser ? " is not a profile user or administrator of the site\n"
                                              : " is not a scan user or administrator of the site\n");
            window.unload();
            return 2;
        }
    }
    if (haveMessage)
        window.setText(BatchCtl::TxtMessage, message);
    window.nameFocusLost();
    if (site.batches->BatchNameExists(normalised)) {
        window.unload();
        return 1;  // the window said so
    }
    window.click(BatchCtl::CmdScanDelete);
    const int saved = window.cmdSaveUpdate();
    window.unload();
    if (saved != 1)
        return 1;
    out << normalised << "\t" << filePages << "\t" << frmBatchCore::batchFilePath(normalised) << "\n";
    return 0;
}

}  // namespace pagora::batch
