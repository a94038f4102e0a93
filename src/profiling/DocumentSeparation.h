// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "imaging/PageResult.h"
#include "profiling/PageMarks.h"
#include "profiling/SeparatorSearch.h"

namespace pagora {

class GeneralSettings;
class UserInterface;

// The settings that decide how a batch splits into documents.
struct SeparationSettings {
    bool batchScanning = true;        // UseBatchScanning
    bool dontFindSeparators = false;  // DontFindSeparators1
    bool fixedPageCount = false;      // UseFixedPageCount
    int fixedCount = 0;               // FixedPageCount; -1: documents begin with a barcode
    SeparatorRule rule;

    bool separatorMethod() const { return !fixedPageCount; }
    bool barcodeMethod() const { return fixedPageCount && fixedCount == -1; }
    static SeparationSettings fromOptions(const GeneralSettings& options);
};

// The flags of the viewer the separator search reads and sets.
struct SeparatorSearchFlags {
    bool keepPageMarks = false;        // gbKeepPageMarks: a profiling run keeps the marks itself
    bool skipSeparatorSearch = false;  // mbSkipSeparatorSearch: a reload after a scan already shifted them
    bool batchEmptied = false;         // mbBatchEmptied: the user agreed to delete an all-separator batch
    bool wholeFileOperation = false;   // an operation on all pages shows its own progress
    // The pages (as stored) the all-separators question was last asked about: the
    // same pages reloaded or saved are not asked about again.
    QByteArray allSeparatorsAsked;
};

// Separator pages and document boundaries: the search, the first document's
// pages, the thumbnail commands that make, clear and insert separators, and
// taking a profiled document out of the working file.
class DocumentSeparation {
  public:
    static QString searchCaption() { return QStringLiteral("Locating Separator Pages ... Please Wait"); }
    static QString allSeparatorsQuestion() {
        return QStringLiteral("All remaining pages appear to be separators.  ") +
               QStringLiteral("Do you wish to delete the remainder of this batch?");
    }

    // lxFindSeparators: fills the separator marks from the working file and asks
    // about a batch of nothing but separators. The page test runs as a long task.
    static void findSeparators(const QString& workingFile,
                               PageMarks& marks,
                               SeparatorSearchFlags& flags,
                               const SeparationSettings& settings,
                               UserInterface& ui);

    // The first document after a reload. barcodeSearch selects by barcode
    // (stand-alone with the barcode method) and returns the pages it selected.
    struct SelectionContext {
        bool standAlone = true;
        bool profilingBatch = false;  // batch mode, the batch opened to profile
    };
    static void selectFirstDocument(int pageCount,
                                    PageMarks& marks,
                                    const SeparationSettings& settings,
                                    const SelectionContext& context,
                                    const std::function<QList<int>()>& barcodeSearch);

    // Thumbnail commands on the page of a slot (the marks only; the viewer repaints).
    static void makeSeparator(PageMarks& marks, int page);
    static void clearSeparator(PageMarks& marks, int page);

    // Insert Separator: the pages of the default separator sheet go before
    // `beforePage` of the working file, copied as they are stored. The caller
    // takes the undo snapshot and reloads.
    static QString defaultSeparatorFile(const QString& programFolder);
    static QString missingSeparatorFileMessage(const QString& programFolder);
    static PageResult insertSeparator(const QString& workingFile, int beforePage, const QString& separatorFile);

    // Takes the profiled pages (and the separator after them) out of the working
    // file after a stand-alone document and renumbers the marks that are left.
    struct Advance {
        PageResult result;
        int removedSeparators = 0;  // r
        int removedPages = 0;       // d
        int pagesLeft = 0;
        uint64_t unusedBytesAdded = 0;  // bytes of the pages taken out, left in the file until it is compacted
    };
    // pageCount: the working file's page count when the caller knows it (else -1).
    static Advance advanceStandAlone(const QString& workingFile,
                                     PageMarks& marks,
                                     const QList<int>& profiledPages,
                                     bool* keepPageMarks,
                                     int pageCount = -1);
    // The same for the marks alone: the file is left as it is, `gone` gets the pages that
    // leave it (numbered as they are now), the marks are renumbered as if they had left.
    static Advance takeOutOfMarks(PageMarks& marks,
                                  const QList<int>& profiledPages,
                                  bool* keepPageMarks,
                                  int pageCount,
                                  QList<int>* gone);
    // The batch-mode form: deletes the separator that directly follows the document
    // and the profiled pages; the caller reloads, which searches again.
    static Advance advanceBatch(const QString& workingFile,
                                const PageMarks& marks,
                                const QList<int>& profiledPages,
                                int pageCount = -1);

    // Removes pages (numbers of the file as it is) from a file in one step; the
    // working file keeps its unused bytes until it is compacted.
    static PageResult deletePages(const QString& path,
                                  QList<int> pages,
                                  uint64_t* unusedBytesAdded = nullptr,
                                  int pageCount = -1);
};

}  // namespace pagora
