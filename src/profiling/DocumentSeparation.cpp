// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/DocumentSeparation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "folders/WorkFolders.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageVisits.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"
#include "settings/GeneralSettings.h"

namespace pagora {

SeparationSettings SeparationSettings::fromOptions(const GeneralSettings& options) {
    SeparationSettings s;
    s.batchScanning = options.flag(QStringLiteral("UseBatchScanning"));
    s.dontFindSeparators = options.flag(QStringLiteral("DontFindSeparators1"));
    s.fixedPageCount = options.flag(QStringLiteral("UseFixedPageCount"));
    s.fixedCount = int(std::lround(options.number(QStringLiteral("FixedPageCount"))));
    s.rule = SeparatorRule::fromSettings(options);
    return s;
}

namespace {

// The pages of a file as stored (their compressed data, in order): a save or a
// reload copies that data as it is, so the same sheets give the same value.
QByteArray storedPagesSignature(const QString& file) {
    QString error;
    auto reader = TiffReader::open(file, &error);
    if (!reader)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const int n = reader->pageCount();
    for (int i = 0; i < n; ++i) {
        RawPage raw;
        if (!reader->rawPage(i, &raw, &error))
            return {};
        hash.addData(QByteArray::number(i) + ':');
        for (size_t c = 0; c < raw.chunks.size(); ++c) {
            QByteArray chunk;
            if (!raw.readChunk(c, &chunk))
                return {};
            hash.addData(chunk);
        }
    }
    return hash.result();
}

}  // namespace

void DocumentSeparation::findSeparators(const QString& workingFile,
                                        PageMarks& marks,
                                        SeparatorSearchFlags& flags,
                                        const SeparationSettings& settings,
                                        UserInterface& ui) {
    if (flags.keepPageMarks || settings.dontFindSeparators || !settings.batchScanning) {
        if (settings.dontFindSeparators && marks.separatorPage == 0)
            marks.separators.clear();
        return;
    }
    if (settings.fixedPageCount) {
        marks.separatorPage = 0;
        marks.separators.clear();
        return;
    }
    if (flags.skipSeparatorSearch) {
        flags.skipSeparatorSearch = false;
        return;
    }
    marks.separatorPage = 0;
    marks.separators.clear();
    // One open of the working file serves the count and the search.
    QString openError;
    auto source = PageSource::open(workingFile, &openError);
    const int n = source ? source->pageCount() : 0;
    if (n == 0)
        return;

    SeparatorSearch::Outcome outcome;
    auto work = [&](TaskProgress& progress) {
        outcome = SeparatorSearch::run(*source, settings.rule, &progress);
        return outcome.ok;
    };
    if (flags.wholeFileOperation) {
        TaskProgress quiet;
        work(quiet);
    } else {
        ui.runLongTask(searchCaption(), n, work, false);
    }
    source.reset();
    if (!outcome.ok) {
        logLine(LogKind::Warning, QStringLiteral("separator search: ") + outcome.error);
        return;
    }
    for (int page : outcome.separators) {
        marks.addSeparator(page);
        marks.unselect(page);
    }
    if (marks.separatorPage == 1 && marks.separators.size() == n) {
        // Once for the same sheets: the reloads after a scan or a save show them again.
        const QByteArray pages = storedPagesSignature(workingFile);
        if (pages.isEmpty() || pages != flags.allSeparatorsAsked) {
            flags.allSeparatorsAsked = pages;
            if (ui.message(allSeparatorsQuestion(), MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes)
                flags.batchEmptied = true;
        }
    }
}

void DocumentSeparation::selectFirstDocument(int pageCount,
                                             PageMarks& marks,
                                             const SeparationSettings& settings,
                                             const SelectionContext& context,
                                             const std::function<QList<int>()>& barcodeSearch) {
    const int p = marks.separatorPage;
    if (p >= 1) {
        marks.selectRange(1, std::min(p - 1, pageCount));
        return;
    }
    if (!context.standAlone && context.profilingBatch) {
        if (settings.separatorMethod())
            marks.selectRange(1, pageCount);
        else if (!settings.barcodeMethod())
            marks.selectRange(1, std::min(settings.fixedCount, pageCount));
        return;
    }
    if (!context.standAlone)
        return;
    if (settings.separatorMethod()) {
        marks.selectRange(1, pageCount);
    } else if (settings.barcodeMethod()) {
        if (barcodeSearch)
            for (int page : barcodeSearch())
                marks.select(page);
    } else if (settings.fixedCount > pageCount) {
        marks.selectRange(1, pageCount);
    } else {
        marks.selectRange(1, settings.fixedCount);
    }
}

void DocumentSeparation::makeSeparator(PageMarks& marks, int page) {
    marks.setSeparators({page});
    marks.selected.clear();
    marks.selectRange(1, page - 1);
}

void DocumentSeparation::clearSeparator(PageMarks& marks, int page) {
    QList<int> left = marks.separators;
    left.removeAll(page);
    const QList<int> keep = left;
    marks.setSeparators(keep);
    marks.selected.clear();
    marks.selectRange(1, page);
}

QString DocumentSeparation::defaultSeparatorFile(const QString& programFolder) {
    return joinPath(programFolder, folder::Samples + QStringLiteral("/def_sep.tif"));
}

QString DocumentSeparation::missingSeparatorFileMessage(const QString& programFolder) {
    return QStringLiteral("Unable to locate a default separator file, please scan a separator page and save as: ") +
           QDir::toNativeSeparators(defaultSeparatorFile(programFolder));
}

PageResult DocumentSeparation::insertSeparator(const QString& workingFile,
                                               int beforePage,
                                               const QString& separatorFile) {
    if (!QFileInfo::exists(separatorFile))
        return PageResult::failed(QStringLiteral("%1 does not exist").arg(separatorFile));
    return ImagingControl::insertPages(separatorFile, workingFile, std::max(beforePage, 1));
}

PageResult DocumentSeparation::deletePages(const QString& path,
                                           QList<int> pages,
                                           uint64_t* unusedBytesAdded,
                                           int pageCount) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages.isEmpty())
        return PageResult::done();
    QString error;
    auto reader = TiffReader::open(path, &error);
    if (!reader)
        return PageResult::failed(error);
    const int count = pageCount >= 0 ? pageCount : reader->pageCount();
    const bool inPlace = reader->isPlainLittleEndian();
    reader.reset();
    if (pages.first() < 1 || pages.last() > count)
        return PageResult::failed(QStringLiteral("%1 has no page %2").arg(path).arg(pages.last()));
    if (inPlace) {
        // Runs of neighbouring pages, the highest first, so the numbers below stay valid.
        int end = pages.size() - 1;
        while (end >= 0) {
            int start = end;
            while (start > 0 && pages[start - 1] == pages[start] - 1)
                --start;
            const auto outcome = TiffInPlaceEditor::relink(path, pages[start] - 1, end - start + 1, {});
            if (!outcome.ok)
                return PageResult::failed(outcome.error);
            if (unusedBytesAdded)
                *unusedBytesAdded += outcome.unusedBytesAdded;
            end = start - 1;
        }
        return PageResult::done();
    }
    PagePlan plan = PagePlan::keepAll(count);
    plan.removeAll(pages);
    return ImagingControl::rewrite(path, plan);
}

DocumentSeparation::Advance DocumentSeparation::takeOutOfMarks(PageMarks& marks,
                                                               const QList<int>& profiledPages,
                                                               bool* keepPageMarks,
                                                               int pageCount,
                                                               QList<int>* gone) {
    Advance advance;
    gone->clear();
    if (marks.separatorPage >= 1) {
        const int first = marks.separatorPage;
        gone->append(first);
        marks.separators.removeAll(first);
        advance.removedSeparators = 1;
        if (keepPageMarks)
            *keepPageMarks = true;
        // The back of a separator sheet scanned on both sides: every separator page
        // that directly follows the first goes with it.
        for (int next = first + 1; marks.separators.contains(next); ++next) {
            gone->append(next);
            marks.separators.removeAll(next);
            ++advance.removedSeparators;
        }
    }
    for (int p : profiledPages)
        if (!gone->contains(p)) {
            gone->append(p);
            ++advance.removedPages;
        }
    // Every separator left moves up by the pages taken out before it.
    QList<int> sorted = *gone;
    std::sort(sorted.begin(), sorted.end());
    QList<int> renumbered;
    renumbered.reserve(marks.separators.size());
    for (int e : std::as_const(marks.separators))
        renumbered.append(e - int(std::lower_bound(sorted.begin(), sorted.end(), e) - sorted.begin()));
    marks.setSeparators(renumbered);
    marks.selected.clear();
    marks.selectRange(1, marks.separatorPage - 1);
    advance.pagesLeft = pageCount - int(gone->size());
    advance.result = PageResult::done();
    return advance;
}

DocumentSeparation::Advance DocumentSeparation::advanceStandAlone(const QString& workingFile,
                                                                  PageMarks& marks,
                                                                  const QList<int>& profiledPages,
                                                                  bool* keepPageMarks,
                                                                  int pageCount) {
    const int count = pageCount >= 0 ? pageCount : ImagingControl::pageCount(workingFile);
    PageMarks after = marks;
    QList<int> gone;
    Advance advance = takeOutOfMarks(after, profiledPages, keepPageMarks, count, &gone);
    advance.result = deletePages(workingFile, gone, &advance.unusedBytesAdded, count);
    if (!advance.result.ok()) {
        advance.pagesLeft = count;
        return advance;
    }
    marks = after;
    return advance;
}

DocumentSeparation::Advance DocumentSeparation::advanceBatch(const QString& workingFile,
                                                             const PageMarks& marks,
                                                             const QList<int>& profiledPages,
                                                             int pageCount) {
    Advance advance;
    const int count = pageCount >= 0 ? pageCount : ImagingControl::pageCount(workingFile);
    QList<int> gone;
    if (marks.separatorPage >= 1 && marks.separatorPage == marks.selected.size() + 1) {
        gone.append(marks.separatorPage);
        advance.removedSeparators = 1;
    }
    for (int p : profiledPages)
        if (!gone.contains(p)) {
            gone.append(p);
            ++advance.removedPages;
        }
    advance.result = deletePages(workingFile, gone, &advance.unusedBytesAdded, count);
    advance.pagesLeft = advance.result.ok() ? count - int(gone.size()) : count;
    return advance;
}

}  // namespace pagora
