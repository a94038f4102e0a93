// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/BarcodeSearch.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <atomic>
#include <optional>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageImage.h"
#include "imaging/PageVisits.h"
#include "profiling/BarcodeReader.h"
#include "settings/GeneralSettings.h"

namespace pagora {

BarcodeSearchSettings BarcodeSearchSettings::fromOptions(const GeneralSettings& options) {
    BarcodeSearchSettings s;
    s.type = options.text(QStringLiteral("BarcodeType"));
    s.location = options.text(QStringLiteral("BarcodeLocation"));
    return s;
}

QString BarcodeSearch::cleanValue(const QString& text) {
    QString value = text;
    for (QChar& c : value)
        if (c.unicode() < 32 || c.unicode() > 122)
            c = QLatin1Char('$');
    return value;
}

bool BarcodeVerdicts::find(const QByteArray& key, Verdict* out) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    it->lastSearch = m_search;
    *out = it->verdict;
    return true;
}

void BarcodeVerdicts::store(const QByteArray& key, const Verdict& verdict) {
    std::lock_guard lock(m_mutex);
    m_entries.insert(key, Entry{verdict, m_search});
    ++m_pagesRead;
}

void BarcodeVerdicts::endSearch() {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->lastSearch + 2 < m_search)
            it = m_entries.erase(it);
        else
            ++it;
    }
    ++m_search;
}

int BarcodeVerdicts::size() const {
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

int BarcodeVerdicts::pagesRead() const {
    std::lock_guard lock(m_mutex);
    return m_pagesRead;
}

namespace {

// A page's stored data and the settings it is read with, as one key.
QByteArray verdictKey(const RawPage& raw, uint32_t symbologies, const QString& location) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(symbologies) + ':' + location.toUtf8() + ':');
    const PageInfo& info = raw.info;
    hash.addData(QByteArray::number(info.width) + 'x' + QByteArray::number(info.height) + ':' +
                 QByteArray::number(info.bitsPerPixel()) + ':' + QByteArray::number(info.compression) + ':' +
                 QByteArray::number(info.photometric) + ':' + QByteArray::number(info.fillOrder) + ':');
    for (size_t c = 0; c < raw.chunks.size(); ++c) {
        QByteArray chunk;
        if (!raw.readChunk(c, &chunk))
            return {};
        hash.addData(chunk);
    }
    return hash.result();
}

}  // namespace

BarcodeSearch::Found BarcodeSearch::findBarcodedDocument(const QString& workingFile,
                                                         PageMarks& marks,
                                                         BarcodeReader* reader,
                                                         const BarcodeSearchSettings& settings,
                                                         UserInterface& ui,
                                                         BarcodeVerdicts* verdicts) {
    // A type name outside the table keeps the code set before, as the reader always has.
    static std::atomic<uint32_t> symbologies{0};
    Found found;
    marks.separatorPage = 0;
    marks.separators.clear();
    // One open of the working file serves the count and every page.
    QString openError;
    auto source = PageSource::open(workingFile, &openError);
    const int n = source ? source->pageCount() : 0;
    if (n == 0)
        return found;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!reader) {
        ui.message(notInstalledMessage(), MsgIcon::Critical);
        return found;
    }
    if (const auto code = barcodeTypeCode(settings.type))
        symbologies = *code;
    const uint32_t code = symbologies;
    if (!reader->supports(code)) {
        ui.message(QStringLiteral("Barcodes of type %1 cannot be read by this version of Pagora.").arg(settings.type),
                   MsgIcon::Exclamation);
        return found;
    }
    BarcodeVerdicts ownVerdicts;
    BarcodeVerdicts& known = verdicts ? *verdicts : ownVerdicts;

    // Pages are read in page order on every core, each at most once: a page read before
    // (by this search or an earlier one) is taken from the verdicts. The visit ends at page 1
    // without a code, or at the first page after it that carries one.
    std::vector<std::optional<BarcodeVerdicts::Verdict>> pages(size_t(n) + 1);
    std::mutex pagesMutex;
    auto visitor = [&](const VisitedPage& visited) {
        const int i = visited.page;
        BarcodeVerdicts::Verdict verdict;
        const QByteArray key = visited.readable ? verdictKey(visited.raw, code, settings.location) : QByteArray();
        if (key.isEmpty() || !known.find(key, &verdict)) {
            PageImage page;
            QString error;
            std::vector<BarcodeSymbol> symbols;
            if (visited.decode(&page, &error)) {
                page.deskew();
                page.despeckle(1);
                // Grey and colour pages are not read.
                if (page.isBitonal())
                    if (const auto region = barcodeRegion(settings.location, page.width(), page.height()))
                        if (!reader->read(page, *region, code, &symbols, &error))
                            logLine(LogKind::Warning, QStringLiteral("barcode search: page %1: %2").arg(i).arg(error));
            } else {
                logLine(LogKind::Warning, QStringLiteral("barcode search: page %1: %2").arg(i).arg(error));
            }
            if (!symbols.empty()) {
                verdict.hasSymbol = true;
                verdict.value = cleanValue(symbols.front().text);
                verdict.type = symbols.front().symbology;
            }
            if (!key.isEmpty())
                known.store(key, verdict);
        }
        {
            std::lock_guard lock(pagesMutex);
            pages[size_t(i)] = verdict;
        }
        return i == 1 ? verdict.hasSymbol : !verdict.hasSymbol;
    };
    bool cancelled = false;
    ui.runLongTask(searchCaption(), n, [&](TaskProgress& progress) {
        const PageResult r = PageVisits::visit(*source, visitor, &progress);
        cancelled = progress.isCancelled();
        return r.ok() || r.cancelled();
    });
    source.reset();
    known.endSearch();
    if (cancelled) {
        marks.selected.clear();
        return found;
    }

    // The document: the barcoded first page and the pages after it up to the next barcoded page.
    if (!pages[1] || !pages[1]->hasSymbol)
        return found;
    ui.beep();
    found.value = pages[1]->value;
    found.type = pages[1]->type;
    marks.select(1);
    for (int i = 2; i <= n && pages[size_t(i)]; ++i) {
        if (pages[size_t(i)]->hasSymbol) {
            ui.beep();
            break;
        }
        marks.select(i);
    }
    found.found = true;
    return found;
}

}  // namespace pagora
