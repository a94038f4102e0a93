// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanRun.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>

#include "common/Log.h"
#include "common/TaskProgress.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PagePlan.h"
#include "imaging/PageVisits.h"
#include "imaging/PageWhiteness.h"
#include "imaging/SafeFile.h"
#include "profiling/DocumentSeparation.h"
#include "scanning/ScanPass.h"
#include "scanning/ScannerComponent.h"
#include "scanning/ScannerSetup.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

ScanHost::~ScanHost() = default;

int scanFilePageCount(const QString& file) {
    return QFileInfo::exists(file) ? ImagingControl::pageCount(file) : 0;
}

int deleteBlankPagesAfterScan(const QString& file,
                              const WhiteThreshold& threshold,
                              const QList<int>& scannedPages,
                              const std::optional<SeparatorRule>& keepSeparators,
                              QString* error) {
    if (scannedPages.isEmpty())
        return 0;
    auto source = PageSource::open(file, error);
    if (!source)
        return -1;
    const int count = source->pageCount();
    QList<int> visit;
    for (int p : scannedPages)
        if (p >= 1 && p <= count)
            visit << p;
    std::sort(visit.begin(), visit.end());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
    std::vector<char> blankAt(size_t(count) + 1, 0);
    const PageResult visited = PageVisits::visit(
        *source,
        [&](const VisitedPage& page) {
            if (!page.readable)
                return true;  // a page that cannot be read is not blank
            const qint64 total = qint64(page.raw.info.width) * page.raw.info.height;
            const WhiteCount c = PageWhiteness::count(page.raw, -1, threshold.maxBlack(total));
            if (c.kind != WhiteCount::Kind::Counted || !c.exact || !threshold.reachedBy(c.white, c.total))
                return true;
            if (keepSeparators && keepSeparators->isSeparator(c.white, c.total))
                return true;  // a separator sheet: the document boundary stays
            blankAt[size_t(page.page)] = 1;
            return true;
        },
        nullptr, 0, visit);
    if (!visited.ok()) {
        if (error)
            *error = visited.error;
        return -1;
    }
    QList<int> blank;
    for (int p : visit)
        if (blankAt[size_t(p)])
            blank << p;
    if (blank.isEmpty())
        return 0;
    if (source->damaged()) {
        // The rewrite would lose the pages behind the damage.
        if (error)
            *error = source->damageText();
        return -1;
    }
    source.reset();
    if (blank.size() == count) {
        if (!QFile::remove(file)) {
            if (error)
                *error = QStringLiteral("%1 could not be removed").arg(file);
            return -1;
        }
        return count;
    }
    PagePlan plan = PagePlan::keepAll(count);
    plan.removeAll(blank);
    const PageResult r = ImagingControl::rewrite(file, plan);
    if (!r.ok()) {
        if (error)
            *error = r.error;
        return -1;
    }
    return int(blank.size());
}

std::optional<SeparatorRule> whiteSeparatorsInUse() {
    const SeparationSettings s = SeparationSettings::fromOptions(g().options);
    if (!s.batchScanning || !s.separatorMethod() || s.rule.blackSheet || s.rule.byPatch())
        return std::nullopt;
    return s.rule;
}

namespace {

const QString kSettings = QStringLiteral("Settings");

// The hourglass for the length of a run.
struct BusyCursor {
    BusyCursor() { ui().setBusy(true); }
    ~BusyCursor() { ui().setBusy(false); }
};

int numberOrZero(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

class ScanRun {
  public:
    ScanRun(const ScanRequest& rq, ScanHost& host) : m_rq(rq), m_host(host), m_work(g().gcWorkFile) {}
    ~ScanRun() {
        for (const QString& f : m_sideFiles)
            QFile::remove(f);
    }

    ScanOutcome scan();
    ScanOutcome remove();

  private:
    bool makeSnapshot();
    bool separatorWarnings(int start, int count);
    QString sideFile(const QString& tag);
    NegotiationResult negotiate(ScanPass pass);
    PassResult runPass(const QString& target, bool landsInWorkFile);
    ScanOutcome interrupted(const PassResult& pass, int keptPages);
    ScanOutcome restoredAfterDuplex(const QString& message);
    bool commitSideFile(const QString& side, int landed, QString* error);
    bool commitDuplex(const QString& fronts, const QString& backs, int sheets, QString* error);
    ScanOutcome finish(int landed);
    ScanOutcome failed(const QString& message);
    void noteScanned(int firstPosition, int landed, const QVector<int>& order = {});
    int firstNewPage() const;

    const ScanRequest& m_rq;
    ScanHost& m_host;
    QString m_work;
    QString m_action;
    QStringList m_sideFiles;
    int m_start = 0;        // the starting page box (0 when blank)
    int m_countBefore = 0;  // pages of the working file before the run
    QList<int> m_scanned;   // where the new pages are in the working file
};

bool ScanRun::makeSnapshot() {
    const QString snapshot = m_work + QLatin1Char('~');
    QFile::remove(snapshot);
    if (!QFileInfo::exists(m_work))
        return true;
    QString error;
    if (!SafeFile::copyFile(m_work, 0, snapshot, {}, &error)) {
        ui().critical(QStringLiteral("The undo copy of the batch could not be made, nothing was scanned:\n\n") + error);
        return false;
    }
    return true;
}

bool ScanRun::separatorWarnings(int start, int count) {
    const QList<int> separators = m_host.separatorPages();
    if (separators.isEmpty() || start <= 0)
        return true;
    for (int p = start; p <= start + count - 1; ++p) {
        if (!separators.contains(p))
            continue;
        if (ui().message(QStringLiteral("WARNING: One (or more) of the pages that you have selected to ") +
                             m_rq.actionWord() +
                             QStringLiteral(" is a separator page - this will merge 2 (or more) documents - Continue?"),
                         MsgIcon::Exclamation, MsgButtons::OkCancel) != MsgAnswer::Ok)
            return false;
    }
    return true;
}

QString ScanRun::sideFile(const QString& tag) {
    // Private to this process: two workstations on one machine never share it.
    const QString path = g().gcCacheFolder + QStringLiteral("/~PagoraScan%1-%2.tif").arg(tag).arg(::getpid());
    QFile::remove(path);
    m_sideFiles << path;
    return path;
}

NegotiationResult ScanRun::negotiate(ScanPass pass) {
    const NegotiationResult n = negotiateScanPass(m_rq.negotiation, pass);
    if (n.kind == NegotiationResult::Failed && n.noScanner) {
        ui().critical(n.error);
    } else if (n.kind == NegotiationResult::Failed) {
        ScannerComponent& c = scannerComponent();
        const int code = c.lastErrorCode() ? c.lastErrorCode() : 4;
        ui().critical(QStringLiteral("Unable to acquire.  Error code is:") + QString::number(code) +
                      QStringLiteral("\n\n") + n.error);
    }
    return n;
}

PassResult ScanRun::runPass(const QString& target, bool landsInWorkFile) {
    if (g().gbDebug)
        ui().inform(QStringLiteral("Debug: Starting TWAIN session"));
    ScannerComponent& scanner = scannerComponent();
    const bool uncompressed = g().options.flag(QStringLiteral("UseUncompressedColourTIFS"));
    const int wanted = std::max(1, numberOrZero(m_rq.pagesText));
    const int before = landsInWorkFile ? m_countBefore : 0;
    // A flatbed holds one sheet: it is scanned once per start, and the operator
    // places each further sheet when asked. Whether the glass is in use is the
    // device's word (its source); a device that cannot say is a flatbed when
    // it has no feeder.
    const std::optional<CapReading> source = scanner.read(ScanCap::FeederEnabled);
    const bool flatbed = source ? source->value == 0 : !scanState().caps.feederPresent;

    // Pages are shown as they land: the calls reach the window's thread
    // through its event loop, and stop with the run.
    QObject notifier;
    ScanHost& host = m_host;
    PassResult result;
    for (int sheet = 1;; ++sheet) {
        const int offset = result.landed;
        auto landed = [&, offset](int n, TaskProgress& progress) {
            // The count of pages is not known ahead (a feeder stops when it is
            // empty): the progress window names the page.
            progress.setLabel(QStringLiteral("Page %1").arg(offset + n));
            const int total = offset + n;
            QMetaObject::invokeMethod(
                &notifier,
                [&host, total, before, landsInWorkFile] {
                    host.pageScanned(total);
                    if (landsInWorkFile)
                        host.pagesLanded(before + total);
                },
                Qt::QueuedConnection);
        };
        if (flatbed)
            scanner.setTransferCount(1);
        PassResult pass;
        ui().runLongTask(QStringLiteral("Scanning ... Please Wait"), 0, [&](TaskProgress& progress) {
            progress.setLabel(QStringLiteral("Page %1").arg(offset + 1));
            pass = acquirePages(scanner, target, m_rq.cleanup, uncompressed, &progress,
                                [&](int n) { landed(n, progress); });
            return true;
        });
        result.landed += pass.landed;
        result.status = pass.status;
        result.errorCode = pass.errorCode;
        result.errorText = pass.errorText;
        result.landingError = pass.landingError;
        if (!flatbed || sheet >= wanted || pass.landed == 0 || pass.deviceError() || !pass.landingError.isEmpty() ||
            pass.status == ScanStatus::Cancelled)
            break;
        const MsgAnswer next =
            ui().message(QStringLiteral("Page %1 is scanned. Place the next sheet on the scanner glass and press OK "
                                        "to scan page %2 of %3, or Cancel to end the scan here.")
                             .arg(result.landed)
                             .arg(result.landed + 1)
                             .arg(wanted),
                         MsgIcon::Question, MsgButtons::OkCancel);
        if (next != MsgAnswer::Ok)
            break;
    }
    // Deliver what is still queued while the host is certainly there.
    QCoreApplication::sendPostedEvents(&notifier);
    logLine(LogKind::Info, QStringLiteral("scan: %1 pages landed in %2").arg(result.landed).arg(target));
    return result;
}

int ScanRun::firstNewPage() const {
    if (m_rq.option == ScanOption::Append || m_start <= 0)
        return m_countBefore + 1;
    return std::min(m_start, m_countBefore + 1);
}

void ScanRun::noteScanned(int first, int landed, const QVector<int>& order) {
    for (int i = 0; i < landed; ++i)
        m_scanned << first + (order.isEmpty() ? i : order[i]);
}

bool ScanRun::commitSideFile(const QString& side, int landed, QString* error) {
    if (landed <= 0)
        return true;
    const int at = firstNewPage();
    PageResult r;
    if (m_rq.option == ScanOption::Insert || m_countBefore == 0) {
        r = ImagingControl::insertPages(side, m_work, at);
    } else {
        // Replace: the new pages take the places of as many old ones, in one rewrite.
        PagePlan plan = PagePlan::keepAll(m_countBefore);
        QList<int> gone;
        for (int p = at; p < at + landed && p <= m_countBefore; ++p)
            gone << p;
        plan.removeAll(gone);
        plan.insertFile(at, side, landed);
        r = ImagingControl::rewrite(m_work, plan);
        if (r.ok())
            for (int i = gone.size() - 1; i >= 0; --i)
                m_host.pageRemoved(gone[i]);
    }
    if (!r.ok() && error)
        *error = r.error;
    return r.ok();
}

bool ScanRun::commitDuplex(const QString& fronts, const QString& backs, int sheets, QString* error) {
    // The backs came last sheet first: front k is followed by back (sheets - k + 1).
    std::vector<PlannedPage> pages;
    for (int k = 1; k <= sheets; ++k) {
        pages.push_back(PlannedPage::existing(k, fronts));
        pages.push_back(PlannedPage::existing(sheets - k + 1, backs));
    }
    const int at = firstNewPage();
    PagePlan plan = PagePlan::keepAll(m_countBefore);
    QList<int> gone;
    if (m_rq.option == ScanOption::Replace)
        for (int p = at; p < at + 2 * sheets && p <= m_countBefore; ++p)
            gone << p;
    plan.removeAll(gone);
    plan.insert(at, std::move(pages));
    bool ok = false;
    ui().runLongTask(
        QStringLiteral("Sorting Pages ... Please Wait"), 2 * sheets,
        [&](TaskProgress& progress) {
            progress.setValue(1);
            const PageResult r = m_countBefore == 0 ? ImagingControl::writePlan(plan, fronts, m_work, {}, &progress)
                                                    : ImagingControl::rewrite(m_work, plan, &progress);
            ok = r.ok();
            if (!ok && error)
                *error = r.error;
            progress.setValue(2 * sheets);
            return ok;
        },
        false);
    if (ok)
        for (int i = gone.size() - 1; i >= 0; --i)
            m_host.pageRemoved(gone[i]);
    return ok;
}

ScanOutcome ScanRun::failed(const QString& message) {
    scannerComponent().closeSession();
    ScanOutcome o;
    o.kind = ScanOutcome::Failed;
    o.action = m_action;
    o.message = message;
    o.pageCount = scanFilePageCount(m_work);
    return o;
}

// The error path: the pages that landed stay, the user is told why it stopped.
ScanOutcome ScanRun::interrupted(const PassResult& pass, int kept) {
    scannerComponent().closeSession();
    QString text;
    if (!pass.landingError.isEmpty()) {
        // Said with the page that failed, so that the operator knows which sheets to scan again.
        text = QStringLiteral("Page %1 of the scan could not be added to the batch:\n\n").arg(kept + 1) +
               pass.landingError + QStringLiteral("\n\n");
    } else if (pass.errorCode != 0 && pass.status != ScanStatus::Cancelled) {
        text = QStringLiteral("Unable to acquire.  Error code is:") + QString::number(pass.errorCode);
        if (!pass.errorText.isEmpty())
            text += QStringLiteral("\n\n") + pass.errorText + QLatin1Char('.');
    }
    if (!text.isEmpty()) {
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char(' ');
        text += kept == 0   ? QStringLiteral("No page was scanned before it.")
                : kept == 1 ? QStringLiteral("The page scanned before it is kept.")
                            : QStringLiteral("The %1 pages scanned before it are kept.").arg(kept);
        ui().critical(text.trimmed());
    }
    ScanOutcome o;
    o.kind = ScanOutcome::Interrupted;
    o.action = m_action;
    o.startPage = firstNewPage();
    o.pagesLanded = kept;
    o.pageCount = scanFilePageCount(m_work);
    o.reloadPage = std::clamp(o.startPage, 1, std::max(1, o.pageCount));
    o.batchChanged = kept > 0;
    o.message = text;
    m_host.scanFinished(o);
    return o;
}

ScanOutcome ScanRun::restoredAfterDuplex(const QString& message) {
    scannerComponent().closeSession();
    ui().critical(message);
    // Both passes landed in side files only: the working file was never
    // touched and is byte for byte what the undo copy holds.
    ScanOutcome o;
    o.kind = ScanOutcome::Restored;
    o.action = m_action;
    o.pageCount = scanFilePageCount(m_work);
    o.reloadPage = 1;
    o.message = message;
    m_host.scanFinished(o);
    return o;
}

ScanOutcome ScanRun::finish(int landed) {
    scannerComponent().closeSession();
    ScanOutcome o;
    o.kind = ScanOutcome::Finished;
    o.action = m_action;
    o.startPage = firstNewPage();
    o.pagesLanded = landed;
    if (m_rq.cleanup.deleteBlankPages && QFileInfo::exists(m_work)) {
        QString error;
        const int deleted =
            deleteBlankPagesAfterScan(m_work, WhiteThreshold::blankPage(g().options.text(QStringLiteral("PctWhiteBP"))),
                                      m_scanned, whiteSeparatorsInUse(), &error);
        if (deleted < 0)
            ui().critical(QStringLiteral("The blank pages could not be deleted:\n\n") + error);
        else
            o.blankPagesDeleted = deleted;
    }
    o.pageCount = scanFilePageCount(m_work);
    o.reloadPage = std::clamp(m_start > 0 ? m_start : o.startPage, 1, std::max(1, o.pageCount));
    o.batchChanged = landed > 0;
    m_host.scanFinished(o);
    return o;
}

ScanOutcome ScanRun::scan() {
    BusyCursor busy;
    // Edits of the shown page reach the working file before anything else.
    m_host.saveViewerChanges();
    if (!makeSnapshot())
        return failed(QString());
    // A working file the viewer does not show is left over: it goes, with its undo copy.
    if (!m_host.showsImage() && !(g().gbBatchMode && m_rq.option == ScanOption::Append)) {
        QFile::remove(m_work);
        QFile::remove(m_work + QLatin1Char('~'));
    }
    m_action = m_rq.actionText();
    m_host.setAction(m_action);
    settingsStore().save(kSettings, QStringLiteral("LastDensity"), m_rq.density);
    settingsStore().save(kSettings, QStringLiteral("LastPaperSize"), m_rq.paperSize);

    m_start = std::max(0, numberOrZero(m_rq.startingText));
    const int pages = std::max(1, numberOrZero(m_rq.pagesText));
    if (m_rq.option == ScanOption::Replace && !separatorWarnings(m_start, pages)) {
        ScanOutcome o;
        o.action = m_action;
        return o;  // cancelled before anything changed
    }
    m_countBefore = scanFilePageCount(m_work);
    if (m_host.qaMode() || m_host.profileMode())
        m_host.noteScanStart(m_countBefore, m_start > 0 ? m_start : m_countBefore + 1);

    auto cancelled = [&] {
        ScanOutcome o;
        o.kind = ScanOutcome::Cancelled;
        o.action = m_action;
        return o;
    };

    if (!m_rq.manualDuplex()) {
        const NegotiationResult n = negotiate(ScanPass::Front);
        if (n.kind == NegotiationResult::Cancelled)
            return cancelled();
        if (n.kind == NegotiationResult::Failed)
            return failed(n.error);
        const bool direct = m_rq.option == ScanOption::Append;
        const QString target = direct ? m_work : sideFile(QStringLiteral("1"));
        const PassResult pass = runPass(target, direct);
        noteScanned(firstNewPage(), pass.landed);
        QString error;
        if (!direct && !commitSideFile(target, pass.landed, &error)) {
            scannerComponent().closeSession();
            ui().critical(QStringLiteral("The scanned pages could not be added to the batch:\n\n") + error);
            return failed(error);
        }
        if (pass.deviceError() || !pass.landingError.isEmpty())
            return interrupted(pass, pass.landed);
        return finish(pass.landed);
    }

    // Manual duplex: the fronts, then the stack turned over for the backs.
    const NegotiationResult front = negotiate(ScanPass::Front);
    if (front.kind == NegotiationResult::Cancelled)
        return cancelled();
    if (front.kind == NegotiationResult::Failed)
        return failed(front.error);
    const QString fronts = sideFile(QStringLiteral("F"));
    const PassResult f = runPass(fronts, false);
    const QString incomplete = QStringLiteral("Incomplete Manual Duplex Scan - restoring pages to prescan state!");
    if (f.deviceError() || !f.landingError.isEmpty() || f.status == ScanStatus::Cancelled) {
        if (f.errorCode != 0 && f.status != ScanStatus::Cancelled)
            ui().critical(QStringLiteral("Unable to acquire.  Error code is:") + QString::number(f.errorCode));
        return restoredAfterDuplex(incomplete);
    }
    scannerComponent().closeSession();
    const NegotiationResult back = negotiate(ScanPass::Back);
    if (back.kind != NegotiationResult::Ready)
        return restoredAfterDuplex(incomplete);
    const QString backs = sideFile(QStringLiteral("B"));
    const PassResult b = runPass(backs, false);
    if (b.deviceError() || !b.landingError.isEmpty() || b.status == ScanStatus::Cancelled) {
        if (b.errorCode != 0 && b.status != ScanStatus::Cancelled)
            ui().critical(QStringLiteral("Unable to acquire.  Error code is:") + QString::number(b.errorCode));
        return restoredAfterDuplex(incomplete);
    }
    if (b.landed != f.landed)
        return restoredAfterDuplex(QStringLiteral("Scan Front Count != Scan Back Count, the pages will be deleted"));
    QString error;
    if (f.landed > 0 && !commitDuplex(fronts, backs, f.landed, &error)) {
        scannerComponent().closeSession();
        ui().critical(QStringLiteral("The scanned pages could not be added to the batch:\n\n") + error);
        return failed(error);
    }
    QVector<int> frontOrder, backOrder;
    for (int k = 0; k < f.landed; ++k) {
        frontOrder << 2 * k;
        backOrder << 2 * (f.landed - 1 - k) + 1;
    }
    noteScanned(firstNewPage(), f.landed, frontOrder);
    noteScanned(firstNewPage(), b.landed, backOrder);
    return finish(2 * f.landed);
}

ScanOutcome ScanRun::remove() {
    BusyCursor busy;
    m_action = m_rq.actionText();
    const QString file = m_rq.currFileName.isEmpty() ? m_work : m_rq.currFileName;
    const int s = numberOrZero(m_rq.startingText) > 0 ? numberOrZero(m_rq.startingText) : m_host.viewedPage();
    const int n = std::max(1, numberOrZero(m_rq.pagesText));
    ScanOutcome o;
    o.action = m_action;
    if (!separatorWarnings(s, n))
        return o;
    m_host.saveViewerChanges();
    if (!makeSnapshot())
        return failed(QString());
    const int count = scanFilePageCount(file);
    QList<int> gone;
    for (int p = s + n - 1; p >= std::max(1, s); --p)
        if (p <= count)
            gone << p;  // highest first; pages past the end are skipped
    o.kind = ScanOutcome::Finished;
    o.startPage = s;
    if (!gone.isEmpty()) {
        if (gone.size() == count) {
            // No page left: the file goes, and nothing counts as changed.
            if (!QFile::remove(file)) {
                ui().critical(QStringLiteral("The pages could not be deleted:\n\n%1 could not be removed").arg(file));
                return failed(QString());
            }
        } else {
            PagePlan plan = PagePlan::keepAll(count);
            plan.removeAll(gone);
            const PageResult r = ImagingControl::rewrite(file, plan);
            if (!r.ok()) {
                ui().critical(QStringLiteral("The pages could not be deleted:\n\n") + r.error);
                return failed(r.error);
            }
            o.batchChanged = true;
        }
        for (int p : gone)
            m_host.pageRemoved(p);
    }
    o.pagesLanded = gone.size();
    o.pageCount = scanFilePageCount(file);
    o.reloadPage = std::clamp(m_host.viewedPage() - 1, 1, std::max(1, o.pageCount));
    m_host.scanFinished(o);
    return o;
}

}  // namespace

ScanOutcome runScan(const ScanRequest& request, ScanHost& host) {
    ScanRun run(request, host);
    return request.option == ScanOption::Delete ? run.remove() : run.scan();
}

}  // namespace pagora
