// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerLinks.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "viewer/SafeFile.h"

namespace pagora {

DmsDocumentLink::~DmsDocumentLink() = default;
BatchRecordLink::~BatchRecordLink() = default;
BatchWindowLink::~BatchWindowLink() = default;
BatchListLink::~BatchListLink() = default;
ScanLink::~ScanLink() = default;
PdfCopyMaker::~PdfCopyMaker() = default;

ViewerLinks& viewerLinks() {
    static ViewerLinks links;
    return links;
}

PageResult Tiff2PdfMaker::makePdf(const QString& tiff, const QString& pdf) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tiff2pdf"));
    if (program.isEmpty())
        return PageResult::failed(QStringLiteral("tiff2pdf was not found (Debian package libtiff-tools)"));
    const QFileInfo target(pdf);
    if (!target.absoluteDir().exists())
        return PageResult::failed(QStringLiteral("The PDF folder %1 does not exist").arg(target.absolutePath()));
    const QString temp =
        target.absoluteDir().filePath(QStringLiteral(".%1.pagora-%2.tmp").arg(target.fileName()).arg(::getpid()));
    QFile::remove(temp);
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-o"), temp, tiff});
    process.start();
    const bool finished = process.waitForStarted(30000) && process.waitForFinished(30 * 60 * 1000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        QFileInfo(temp).size() == 0) {
        const QString why = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        QFile::remove(temp);
        return PageResult::failed(why.isEmpty() ? QStringLiteral("tiff2pdf could not convert %1").arg(tiff) : why);
    }
    QString error;
    if (!SafeFile::rename(temp, pdf, &error)) {
        QFile::remove(temp);
        return PageResult::failed(error);
    }
    return PageResult::done();
}

PdfCopyMaker& Tiff2PdfMaker::instance() {
    static Tiff2PdfMaker maker;
    return maker;
}

}  // namespace pagora
