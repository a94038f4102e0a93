// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/BarcodeSearch.h"

#include <QCoreApplication>
#include <atomic>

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

BarcodeSearch::Found BarcodeSearch::findBarcodedDocument(const QString& workingFile,
                                                         PageMarks& marks,
                                                         BarcodeReader* reader,
                                                         const BarcodeSearchSettings& settings,
                                                         UserInterface& ui) {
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
    if (!reader->supports(symbologies)) {
        ui.message(QStringLiteral("Barcodes of type %1 cannot be read by this version of Pagora.").arg(settings.type),
                   MsgIcon::Exclamation);
        return found;
    }

    // Page by page on this thread: the search ends at the first page after page 1 that carries a code.
    bool firstHasNone = false;
    PageVisits::visit(
        *source,
        [&](const VisitedPage& visited) {
            const int i = visited.page;
            PageImage page;
            QString error;
            std::vector<BarcodeSymbol> symbols;
            if (visited.decode(&page, &error)) {
                page.deskew();
                page.despeckle(1);
                if (page.isBitonal()) {
                    ui.setBusy(true);
                    if (const auto region = barcodeRegion(settings.location, page.width(), page.height()))
                        if (!reader->read(page, *region, symbologies, &symbols, &error))
                            logLine(LogKind::Warning, QStringLiteral("barcode search: page %1: %2").arg(i).arg(error));
                    ui.setBusy(false);
                }
            } else {
                logLine(LogKind::Warning, QStringLiteral("barcode search: page %1: %2").arg(i).arg(error));
            }
            if (symbols.empty()) {
                // A page without a barcode (grey and colour pages are not read) belongs
                // to the document begun before it; the first page must carry one.
                if (i == 1) {
                    firstHasNone = true;
                    return false;
                }
                marks.select(i);
                return true;
            }
            ui.beep();
            const QString value = cleanValue(symbols.front().text);
            if (i == 1) {
                found.value = value;
                found.type = symbols.front().symbology;
                marks.select(1);
                return true;
            }
            return false;  // this barcode begins the next document
        },
        nullptr, 1);
    if (firstHasNone)
        return found;
    found.found = true;
    return found;
}

}  // namespace pagora
