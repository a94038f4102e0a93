// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/PagePlan.h"
#include "imaging/PageResult.h"
#include "imaging/SafeFile.h"
#include "imaging/TiffReader.h"

namespace pagora {

class TaskProgress;

// Looks at one page (1-based) of a file without changing it: separator search, blank-page
// test, barcode reading. Called from several threads at once; returns false to stop.
using PageVisitor = std::function<bool(int page, const PageImage& image)>;

// A change made to one page image by an operation on all pages; returns true when
// it changed a pixel (an unchanged page is copied as stored). Called from several
// threads at once, each with its own page.
using PageOperation = std::function<bool(PageImage&)>;

// A bitonal page as a PDF writer takes it: one Group 4 strip, bits most
// significant first, with what the PDF image needs.
struct G4Strip {
    QByteArray data;
    uint32_t width = 0;
    uint32_t height = 0;
    double xResolution = 0;
    double yResolution = 0;
    uint16_t photometric = 0;  // 0: 1 is black; 1: 0 is black
    bool reencoded = false;    // the page was not one G4 strip and was encoded again
    QByteArray annotations;    // the page's annotation block (empty: none)
};

// The imaging control: the file-level page operations every part of the program
// uses on multi-page TIFF files (pages are numbered from 1).
//
// Pages that an operation does not change are copied as stored: compressed data
// and fields (size, photometric, resolutions, fill order, the annotation tag, ...)
// untouched. New and changed pages are written with a compression code.
//
// Two ways of changing a file:
//  - in place (appendPage, insertPages, replacePage, deletePage): new pages are
//    appended to the end of the file and flushed, then one link is switched to
//    them; nothing already in the file is overwritten, a failure leaves the file
//    as it was. Cost: the new pages only, whatever the file's size. Replaced or
//    deleted pages stay behind as unused bytes until compact().
//  - rewrite (rewrite, writePlan, compact, transformPages): a new file is written
//    beside the old one and renamed over it. Cost: one pass over the file, however
//    many pages change. Build a PagePlan for a batch of edits.
// Copying a file out (saving, a batch file, a document handed on) goes through
// compact(), which writes only the pages in use.
class ImagingControl {
  public:
    // --- reading ---
    // Number of pages; 0 when the file cannot be read.
    static int pageCount(const QString& path);
    static bool pageInfo(const QString& path, int page, PageInfo* out, QString* error);
    static bool loadPage(const QString& path, int page, PageImage* out, QString* error);
    static QImage loadPageQImage(const QString& path, int page, QString* error);
    // The page as stored, for pass-through (compressed strips and fields).
    static bool rawPage(const QString& path, int page, RawPage* out, QString* error);
    static bool g4Strip(const QString& path, int page, G4Strip* out, QString* error);

    // --- in place ---
    // Appends an image as the last page (creates the file when it does not exist).
    static PageResult appendPage(const QString& path, const PageImage& image, int compressionCode);
    // Inserts every page of source before page `before` of destination (past the end: appends).
    static PageResult insertPages(const QString& source, const QString& destination, int before);
    static PageResult insertImage(const QString& path, int before, const PageImage& image, int compressionCode);
    // Puts an image in the place of a page: the file never lacks a page meanwhile.
    static PageResult replacePage(const QString& path, int page, const PageImage& image, int compressionCode);
    // The same with a page already encoded (its fields and data as they are to be stored).
    static PageResult replaceRawPage(const QString& path, int page, RawPage raw);
    // Later pages move up by one. Deleting the only page leaves a file with no page.
    static PageResult deletePage(const QString& path, int page);
    // Bytes of replaced and deleted pages still in the file.
    static uint64_t unusedBytes(const QString& path);

    // --- rewrites ---
    // Writes the plan's pages into destination (plan pages without a file name come
    // from baseFile); destination may be baseFile itself. prefix precedes the TIFF
    // (the secured marker). A page that cannot be decoded where it would have to be
    // goes in as it is stored and is named in the result's unreadablePages.
    static PageResult writePlan(const PagePlan& plan,
                                const QString& baseFile,
                                const QString& destination,
                                const QByteArray& prefix = {},
                                TaskProgress* progress = nullptr);
    // The same, but the complete new file is left under a temporary name in `staged`,
    // which puts it in place later together with other files (nothing flushed yet).
    static PageResult writePlanStaged(const PagePlan& plan,
                                      const QString& baseFile,
                                      const QString& destination,
                                      StagedFiles& staged);
    static PageResult rewrite(const QString& path, const PagePlan& plan, TaskProgress* progress = nullptr);
    // Same pages, no unused space; a file that has none is copied byte for byte.
    // source and destination may be the same file. A scratch byte copy (of a source that
    // stays where it is) is not flushed to disk.
    static PageResult compact(const QString& source,
                              const QString& destination,
                              const QByteArray& prefix = {},
                              TaskProgress* progress = nullptr,
                              SafeFile::Copy kind = SafeFile::Copy::Durable);
    // The secured TIF of a file.
    static PageResult writeSecured(const QString& source, const QString& destination);
    // Applies an operation to every page, page by page on `threads` threads (0: what
    // the machine has), and writes the result over the file. A page the operation
    // cannot load is kept as it is stored and named in the result's unreadablePages;
    // changed pages that had more than 8 bits per sample are named in reducedPages.
    // Cancelling leaves the file untouched.
    static PageResult transformPages(const QString& path,
                                     const PageOperation& operation,
                                     TaskProgress* progress = nullptr,
                                     int threads = 0);

    // Loads every page and hands it to the visitor, pages spread over `threads` threads
    // (0: what the machine has); progress counts the pages done. A page that cannot be
    // loaded is handed over as a null image. Stops when the visitor returns false
    // (result Cancelled) or progress is cancelled.
    static PageResult visitPages(const QString& path,
                                 const PageVisitor& visitor,
                                 TaskProgress* progress = nullptr,
                                 int threads = 0);

    // A page ready to be written: as stored when it can be; a big-endian page of samples wider
    // than a byte in little-endian order at its own depth; else decoded and encoded with the
    // compression rule. A page whose data cannot be decoded (a strip past the end of the file,
    // damaged compressed data) is copied as it is stored when `unreadable` is given, which is
    // then set; without it such a page is an error.
    static bool writablePage(const RawPage& page, RawPage* out, QString* error, bool* unreadable = nullptr);
    // "Page 3" or "Pages 3, 5 and 7".
    static QString pageList(const std::vector<int>& pages);
    // What the user is told about pages kept as stored (unreadable) and pages that lost depth;
    // empty for no pages.
    static QString keptAsStoredNote(const std::vector<int>& pages);
    static QString reducedDepthNote(const std::vector<int>& pages);
    static int defaultThreads();

  private:
    static PageResult writePlanTo(const PagePlan& plan,
                                  const QString& baseFile,
                                  const QString& destination,
                                  const QByteArray& prefix,
                                  TaskProgress* progress,
                                  StagedFiles* staged);
};

}  // namespace pagora
