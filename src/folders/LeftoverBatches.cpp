// SPDX-License-Identifier: GPL-3.0-or-later
#include "folders/LeftoverBatches.h"

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

#include "common/Log.h"
#include "common/Paths.h"
#include "imaging/ImagingControl.h"

namespace pagora {

QString workFileLockName(const QString& workFile) {
    return workFile + QStringLiteral(".lock");
}

QString batchWorkFolderPrefix() {
    return QStringLiteral("pagora-batch-");
}

QString recoveredFolderName() {
    return QStringLiteral("Recovered");
}

namespace {

// The process's start time in clock ticks since boot (field 22 of /proc/PID/stat): with
// the id it names one process, even after the id has been given to another.
QByteArray processStart(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();  // field 22 counted from the state (field 3)
}

QByteArray ownMark() {
    const qint64 pid = qint64(::getpid());
    return QByteArray::number(pid) + ' ' + processStart(pid) + '\n';
}

}  // namespace

WorkFileOwner::State WorkFileOwner::stateOf(const QString& workFile) {
    QFile mark(workFileLockName(workFile));
    if (!mark.exists())
        return State::None;
    if (!mark.open(QIODevice::ReadOnly))
        return State::Alive;  // unreadable: better left alone
    const QList<QByteArray> parts = mark.readAll().trimmed().split(' ');
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return State::Gone;
    if (pid == qint64(::getpid()))
        return State::Alive;
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
        return State::Gone;
    const QByteArray start = processStart(pid);
    return start.isEmpty() || start == parts.value(1) ? State::Alive : State::Gone;
}

WorkFileOwner::WorkFileOwner(QString workFile) : m_workFile(std::move(workFile)) {}

WorkFileOwner::~WorkFileOwner() {
    release();
}

bool WorkFileOwner::claim(QString* error) {
    QFile mark(workFileLockName(m_workFile));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate) || mark.write(ownMark()) < 0 || !mark.flush()) {
        if (error)
            *error = mark.errorString();
        return false;
    }
    m_claimed = true;
    return true;
}

void WorkFileOwner::release() {
    if (!m_claimed)
        return;
    m_claimed = false;
    QFile mark(workFileLockName(m_workFile));
    if (mark.open(QIODevice::ReadOnly) && mark.readAll() == ownMark()) {
        mark.close();
        mark.remove();
    }
}

namespace {

bool processGone(qint64 pid) {
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

void addIfPages(std::vector<LeftoverBatch>* out,
                const QString& path,
                const QString& what,
                const QString& suffix,
                const QString& folder = {}) {
    if (!QFileInfo(path).isFile())
        return;
    const int pages = ImagingControl::pageCount(path);
    if (pages <= 0)
        return;
    out->push_back({path, what, suffix, pages, folder});
}

}  // namespace

std::vector<LeftoverBatch> findLeftoverBatches(const QString& cacheFolder,
                                               const QString& workFile,
                                               bool previousRunCrashed) {
    std::vector<LeftoverBatch> found;
    if (previousRunCrashed) {
        addIfPages(&found, workFile, QStringLiteral("the batch that was open"), QString());
        addIfPages(&found, workFile + QLatin1Char('~'), QStringLiteral("its copy for Undo All"),
                   QStringLiteral("_undo"));
    }

    const QDir cache(cacheFolder);
    // pagora-batch runs: a folder whose lock nobody holds belongs to a run that was killed.
    const QStringList runs =
        cache.entryList({batchWorkFolderPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : runs) {
        const QString folder = cache.filePath(name);
        const QString runFile = joinPath(folder, QStringLiteral("Pagoratmp.tif"));
        // A run marks its folder right after making it: give a new folder that moment.
        const WorkFileOwner::State state = WorkFileOwner::stateOf(runFile);
        if (state == WorkFileOwner::State::Alive ||
            (state == WorkFileOwner::State::None &&
             QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) < 60))
            continue;
        const size_t before = found.size();
        addIfPages(&found, runFile, QStringLiteral("the rest of a pagora-batch profiling run"),
                   QStringLiteral("_profiling"), folder);
        if (found.size() == before && !QDir(folder).removeRecursively())
            logLine(LogKind::Warning, QStringLiteral("folders: could not remove %1").arg(folder));
    }

    // Scanned pages that had not reached their batch yet.
    static const QRegularExpression sideFile(QStringLiteral("^~PagoraScan([A-Za-z0-9]+)-(\\d+)\\.tif$"));
    for (const QString& name : cache.entryList({QStringLiteral("~PagoraScan*")}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = sideFile.match(name);
        if (m.hasMatch() && processGone(m.captured(2).toLongLong()))
            addIfPages(&found, cache.filePath(name), QStringLiteral("pages of a scan that had not reached the batch"),
                       QStringLiteral("_scan") + m.captured(1));
    }
    return found;
}

RecoveryOutcome recoverLeftoverBatches(const std::vector<LeftoverBatch>& files,
                                       const QString& recoveredFolder,
                                       const QDateTime& now) {
    RecoveryOutcome outcome;
    QDir().mkpath(recoveredFolder);
    const QString stamp = QStringLiteral("Batch_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    for (const LeftoverBatch& f : files) {
        QString target = joinPath(recoveredFolder, stamp + f.nameSuffix + QStringLiteral(".tif"));
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = joinPath(recoveredFolder, stamp + f.nameSuffix + QStringLiteral("_%1.tif").arg(n));
        // A rename keeps the file whole in one step; across file systems a full copy is
        // made under a temporary name first, and the original goes only once it is there.
        bool moved = QFile::rename(f.path, target);
        if (!moved) {
            const QString part = target + QStringLiteral(".part");
            QFile::remove(part);
            moved = QFile::copy(f.path, part) && QFileInfo(part).size() == QFileInfo(f.path).size() &&
                    QFile::rename(part, target);
            if (moved)
                QFile::remove(f.path);
            else
                QFile::remove(part);
        }
        if (!moved) {
            outcome.failed << QStringLiteral("%1: it could not be moved to %2")
                                  .arg(QDir::toNativeSeparators(f.path), QDir::toNativeSeparators(recoveredFolder));
            outcome.keep << f.path;
            continue;
        }
        outcome.recovered << target;
        if (!f.folder.isEmpty() && !QDir(f.folder).removeRecursively())
            logLine(LogKind::Warning, QStringLiteral("folders: could not remove %1").arg(f.folder));
    }
    return outcome;
}

void discardLeftoverBatches(const std::vector<LeftoverBatch>& files) {
    for (const LeftoverBatch& f : files) {
        const bool removed = f.folder.isEmpty() ? QFile::remove(f.path) : QDir(f.folder).removeRecursively();
        if (!removed)
            logLine(LogKind::Warning, QStringLiteral("folders: could not remove %1").arg(f.path));
    }
}

QString recoveryQuestion(const std::vector<LeftoverBatch>& files, const QString& recoveredFolder) {
    QStringList lines;
    for (const LeftoverBatch& f : files)
        lines << QStringLiteral("- %1 (%2 %3)")
                     .arg(f.what)
                     .arg(f.pages)
                     .arg(f.pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
    return QStringLiteral("A Pagora run that did not end properly left these pages behind:") + QStringLiteral("\r\n") +
           lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") +
           QStringLiteral("Do you wish to recover them? They are kept as files in ") +
           QDir::toNativeSeparators(recoveredFolder) +
           QStringLiteral(", where you can open them with Open. No deletes them.");
}

QString recoveryReport(const RecoveryOutcome& outcome) {
    QString text;
    if (!outcome.recovered.isEmpty()) {
        QStringList names;
        for (const QString& p : outcome.recovered)
            names << QDir::toNativeSeparators(p);
        text = QStringLiteral("The pages were recovered into:") + QStringLiteral("\r\n") +
               names.join(QStringLiteral("\r\n"));
    }
    if (!outcome.failed.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n\r\n");
        text += QStringLiteral("These files could not be recovered and were left in the cache folder:") +
                QStringLiteral("\r\n") + outcome.failed.join(QStringLiteral("\r\n"));
    }
    return text;
}

}  // namespace pagora
