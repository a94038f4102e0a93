// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ImagingControl.h"

#include <tiffio.h>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>
#include <map>

#include "common/TaskProgress.h"
#include "imaging/PageVisits.h"
#include "imaging/SafeFile.h"
#include "imaging/SecuredTif.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffWriter.h"

namespace pagora {

namespace {

// Every path opens a file through this one place.
std::unique_ptr<TiffReader> openReader(const QString& path, QString* error) {
    return TiffReader::open(path, error);
}

// page is 1-based here and 0-based in the reader.
bool readPage(TiffReader& reader, int page, RawPage* out, QString* error) {
    // Only the directories up to the page are read: showing page 3 of a long batch does not
    // walk all of it.
    if (!reader.hasPage(page - 1)) {
        if (error)
            *error = QStringLiteral("%1 has no page %2").arg(reader.source()->name()).arg(page);
        return false;
    }
    return reader.rawPage(page - 1, out, error);
}

// A negative code leaves the choice of compression to PageCodec for this image.
bool encodeImage(const PageImage& image, int code, RawPage* out, QString* error) {
    return PageCodec::encode(image, code < 0 ? PageCodec::compressionFor(image) : code, out, error);
}

// A file that does not exist yet, or is empty, is made anew by the in-place operations.
bool isAbsentOrEmpty(const QString& path) {
    // The isFile test keeps a directory, whose size may read as 0, from being taken for an empty
    // file.
    const QFileInfo fi(path);
    return !fi.exists() || (fi.isFile() && fi.size() == 0);
}

// first: 0-based page where the change starts; kAppend puts pages after the last one.
constexpr int kAppend = INT_MAX;

// Removes removeCount pages at 0-based index first and puts pages there. A missing or empty file
// is written new. A plain little-endian file is edited by relinking its directories. Any other
// file is written anew through a PagePlan.
PageResult relinkOrRewrite(const QString& path, int first, int removeCount, std::vector<RawPage> pages) {
    if (isAbsentOrEmpty(path)) {
        // A new file has no pages, so an append starts at 0.
        if (first == kAppend)
            first = 0;
        // Pages cannot be removed from a file that is not there.
        if (removeCount > 0)
            return PageResult::failed(QStringLiteral("%1 does not exist").arg(path));
        TiffFileWriter writer(path);
        QString error;
        if (!writer.open(&error))
            return PageResult::failed(error);
        for (const RawPage& p : pages)
            if (!writer.addPage(p, &error))
                return PageResult::failed(error);
        if (!writer.commit(&error))
            return PageResult::failed(error);
        return PageResult::done();
    }
    QString error;
    auto reader = openReader(path, &error);
    if (!reader)
        return PageResult::failed(error);
    const int count = reader->pageCount();
    // With count 5, kAppend is clamped to 5 and the pages go last. A removal is not clamped: a
    // page out of range there is an error.
    if (removeCount == 0)
        first = std::clamp(first, 0, count);  // an insert past the end appends
    // Both kinds of edit would drop the pages that follow the damage, so the edit is refused.
    if (reader->damaged())
        return PageResult::failed(
            QStringLiteral("%1 is damaged after page %2 (%3)").arg(path).arg(count).arg(reader->damage()));
    // Deleting page 6 of a 5-page file gives first 5 and removeCount 1, which is more than the 0
    // pages left. The message then names page 5 + 1 = 6.
    if (first < 0 || first > count || removeCount > count - first)
        return PageResult::failed(QStringLiteral("%1 has no page %2").arg(path).arg(first + std::max(removeCount, 1)));
    // Only this kind of file can be edited in place.
    if (reader->isPlainLittleEndian()) {
        const TiffInPlaceEditor::Outcome outcome =
            TiffInPlaceEditor::relink(path, first, removeCount, pages, reader.get());
        if (!outcome.ok)
            return PageResult::failed(outcome.error);
        PageResult done;
        done.unusedBytesAdded = outcome.unusedBytesAdded;
        return done;
    }
    // Big-endian, BigTIFF or secured: written anew as a plain little-endian file.
    PagePlan plan = PagePlan::keepAll(count);
    // Plan positions are 1-based, hence first + 1. The same position is removed removeCount times,
    // and the new pages are inserted there afterwards.
    for (int i = 0; i < removeCount; ++i)
        plan.remove(first + 1);
    std::vector<PlannedPage> planned;
    for (RawPage& p : pages)
        planned.push_back(PlannedPage::stored(std::move(p)));
    plan.insert(first + 1, std::move(planned));
    // The reader is closed before writePlan opens the same path again and writes over it.
    reader.reset();
    return ImagingControl::writePlan(plan, path, path);
}

}  // namespace

int ImagingControl::defaultThreads() {
    return PageVisits::defaultThreads();
}

// A file that cannot be opened reports 0 pages, the same as a file without pages.
int ImagingControl::pageCount(const QString& path) {
    QString ignored;
    auto reader = openReader(path, &ignored);
    return reader ? reader->pageCount() : 0;
}

// The page is checked first, so the error names the file and the 1-based page.
bool ImagingControl::pageInfo(const QString& path, int page, PageInfo* out, QString* error) {
    auto reader = openReader(path, error);
    if (!reader)
        return false;
    if (!reader->hasPage(page - 1)) {
        if (error)
            *error = QStringLiteral("%1 has no page %2").arg(path).arg(page);
        return false;
    }
    return reader->pageInfo(page - 1, out, error);
}

bool ImagingControl::rawPage(const QString& path, int page, RawPage* out, QString* error) {
    auto reader = openReader(path, error);
    return reader && readPage(*reader, page, out, error);
}

// Reads the stored page, then decodes it into pixels.
bool ImagingControl::loadPage(const QString& path, int page, PageImage* out, QString* error) {
    RawPage raw;
    return rawPage(path, page, &raw, error) && PageCodec::decode(raw, out, error);
}

QImage ImagingControl::loadPageQImage(const QString& path, int page, QString* error) {
    PageImage image;
    if (!loadPage(path, page, &image, error))
        return {};
    return image.toQImage();
}

// The fast path hands over the stored strip as it is. This needs a pass-through page in a single
// G4 chunk with min-is-white or min-is-black photometric. Any other bitonal page is decoded and
// coded again; a page that is not bitonal fails.
bool ImagingControl::g4Strip(const QString& path, int page, G4Strip* out, QString* error) {
    RawPage raw;
    if (!rawPage(path, page, &raw, error))
        return false;
    G4Strip strip;
    strip.width = raw.info.width;
    strip.height = raw.info.height;
    strip.xResolution = raw.info.xResolution;
    strip.yResolution = raw.info.yResolution;
    strip.photometric = raw.info.photometric;
    strip.annotations = raw.annotations();
    if (raw.passThrough && raw.info.compression == tiff::CcittG4 && raw.info.isBitonal() && raw.chunks.size() == 1 &&
        (raw.info.photometric == tiff::MinIsWhite || raw.info.photometric == tiff::MinIsBlack)) {
        if (!raw.readChunk(0, &strip.data)) {
            if (error)
                *error = QStringLiteral("Could not read page %1 of %2").arg(page).arg(path);
            return false;
        }
        // Fill order 2 stores each byte's bits least significant first. Reversing them gives the
        // usual order, most significant bit first.
        if (raw.info.fillOrder == 2)
            TIFFReverseBits(reinterpret_cast<uint8_t*>(strip.data.data()), tmsize_t(strip.data.size()));
        *out = std::move(strip);
        return true;
    }
    PageImage image;
    if (!PageCodec::decode(raw, &image, error))
        return false;
    if (!image.isBitonal()) {
        if (error)
            *error = QStringLiteral("Page %1 of %2 is not bitonal").arg(page).arg(path);
        return false;
    }
    RawPage encoded;
    // Coded with the bitonal compression, taking the first chunk as the strip. The photometric is
    // then set to min-is-white and the strip is marked as re-encoded.
    if (!PageCodec::encode(image, kCompressBitonal, &encoded, error) || !encoded.readChunk(0, &strip.data))
        return false;
    strip.photometric = tiff::MinIsWhite;
    strip.reencoded = true;
    *out = std::move(strip);
    return true;
}

// The steps are tried in order. A pass-through page is copied; a wide big-endian page is
// converted; any other page is decoded and coded again. Only a caller that passes unreadable lets
// an undecodable page go on unchanged.
bool ImagingControl::writablePage(const RawPage& page, RawPage* out, QString* error, bool* unreadable) {
    if (page.passThrough) {
        *out = page;
        return true;
    }
    if (page.wideBigEndian) {
        // Copied as stored its samples would be read in the wrong order: no fallback.
        return PageCodec::toLittleEndian(page, out, error);
    }
    PageImage image;
    QString why;
    if (PageCodec::decode(page, &image, &why))
        return PageCodec::encode(image, PageCodec::compressionFor(image), out, error);
    // The page must have stored bytes to carry over; the caller learns through *unreadable that it
    // was kept as stored.
    if (unreadable && page.source && !page.chunks.empty()) {
        // Nothing here can read it, but it is the user's page: it goes on as it is, bytes and fields.
        *out = page;
        out->passThrough = true;
        *unreadable = true;
        return true;
    }
    if (error)
        *error = why.isEmpty() ? page.whyNotPassThrough : why;
    return false;
}

// Sorts the 1-based pages, so {5, 2, 9} reads "Pages 2, 5 and 9" and {4} reads "Page 4".
QString ImagingControl::pageList(const std::vector<int>& pages) {
    std::vector<int> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() == 1)
        return QStringLiteral("Page %1").arg(sorted.front());
    QStringList numbers;
    for (int p : sorted)
        numbers << QString::number(p);
    const QString last = numbers.takeLast();
    return QStringLiteral("Pages %1 and %2").arg(numbers.join(QStringLiteral(", ")), last);
}

// An empty note when no page was kept; the wording follows the number of pages.
QString ImagingControl::keptAsStoredNote(const std::vector<int>& pages) {
    if (pages.empty())
        return {};
    return pageList(pages) + (pages.size() == 1
                                  ? QStringLiteral(" could not be read; it was kept exactly as it is stored.")
                                  : QStringLiteral(" could not be read; they were kept exactly as they are stored."));
}

// Like keptAsStoredNote, for pages that had more than 8 bits per sample.
QString ImagingControl::reducedDepthNote(const std::vector<int>& pages) {
    if (pages.empty())
        return {};
    return pageList(pages) +
           (pages.size() == 1
                ? QStringLiteral(" had more than 8 bits per sample; changed, it is now stored with 8.")
                : QStringLiteral(" had more than 8 bits per sample; changed, they are now stored with 8."));
}

// Encodes first, so a page that cannot be coded leaves the file untouched.
PageResult ImagingControl::appendPage(const QString& path, const PageImage& image, int code) {
    RawPage raw;
    QString error;
    if (!encodeImage(image, code, &raw, &error))
        return PageResult::failed(error);
    return relinkOrRewrite(path, kAppend, 0, {std::move(raw)});
}

PageResult ImagingControl::insertImage(const QString& path, int before, const PageImage& image, int code) {
    RawPage raw;
    QString error;
    if (!encodeImage(image, code, &raw, &error))
        return PageResult::failed(error);
    // before is the 1-based page the new one goes in front of. Values below 1 put it first, and
    // values past the end append it.
    return relinkOrRewrite(path, std::max(before, 1) - 1, 0, {std::move(raw)});
}

// Every page of the source is read and made writable before the destination is touched; one
// failure stops the insert.
PageResult ImagingControl::insertPages(const QString& source, const QString& destination, int before) {
    QString error;
    auto reader = openReader(source, &error);
    if (!reader)
        return PageResult::failed(error);
    std::vector<RawPage> pages;
    for (int i = 1; i <= reader->pageCount(); ++i) {
        RawPage raw, ready;
        if (!readPage(*reader, i, &raw, &error) || !writablePage(raw, &ready, &error))
            return PageResult::failed(error);
        pages.push_back(std::move(ready));
    }
    if (pages.empty())
        return PageResult::failed(QStringLiteral("%1 has no pages").arg(source));
    return relinkOrRewrite(destination, std::max(before, 1) - 1, 0, std::move(pages));
}

// Removes one page at page - 1 and puts the new one in its place.
PageResult ImagingControl::replacePage(const QString& path, int page, const PageImage& image, int code) {
    RawPage raw;
    QString error;
    if (!encodeImage(image, code, &raw, &error))
        return PageResult::failed(error);
    return relinkOrRewrite(path, page - 1, 1, {std::move(raw)});
}

PageResult ImagingControl::replaceRawPage(const QString& path, int page, RawPage raw) {
    return relinkOrRewrite(path, page - 1, 1, {std::move(raw)});
}

// Removes one page and inserts none.
PageResult ImagingControl::deletePage(const QString& path, int page) {
    return relinkOrRewrite(path, page - 1, 1, {});
}

// 0 both when the file cannot be opened and when it has no unused bytes.
uint64_t ImagingControl::unusedBytes(const QString& path) {
    QString ignored;
    auto reader = openReader(path, &ignored);
    return reader ? reader->unusedBytes(&ignored) : 0;
}

PageResult ImagingControl::writePlan(const PagePlan& plan,
                                     const QString& baseFile,
                                     const QString& destination,
                                     const QByteArray& prefix,
                                     TaskProgress* progress) {
    return writePlanTo(plan, baseFile, destination, prefix, progress, nullptr);
}

PageResult ImagingControl::writePlanStaged(const PagePlan& plan,
                                           const QString& baseFile,
                                           const QString& destination,
                                           StagedFiles& staged) {
    return writePlanTo(plan, baseFile, destination, {}, nullptr, &staged);
}

// Builds the plan's pages in order into one new file, which is then committed to destination or
// added to staged. Each source file is opened once and shared through readers; an empty file name
// in a planned page means baseFile.
PageResult ImagingControl::writePlanTo(const PagePlan& plan,
                                       const QString& baseFile,
                                       const QString& destination,
                                       const QByteArray& prefix,
                                       TaskProgress* progress,
                                       StagedFiles* staged) {
    if (plan.isEmpty())
        return PageResult::failed(QStringLiteral("%1 would have no pages").arg(destination));
    QString error;
    std::map<QString, std::unique_ptr<TiffReader>> readers;
    // Returns null with error set by openReader; a reader that opened is kept for later pages.
    auto readerFor = [&](const QString& file) -> TiffReader* {
        const QString path = file.isEmpty() ? baseFile : file;
        auto it = readers.find(path);
        if (it == readers.end()) {
            auto reader = openReader(path, &error);
            if (!reader)
                return nullptr;
            it = readers.emplace(path, std::move(reader)).first;
        }
        return it->second.get();
    };
    // Every source is opened before the destination is touched: a missing page fails early.
    for (const PlannedPage& p : plan.pages()) {
        // Encoded images and raw pages are already in memory and need no source file.
        if (p.isImage() || p.raw)
            continue;
        TiffReader* reader = readerFor(p.file);
        if (!reader)
            return PageResult::failed(error);
        if (p.page < 1 || p.page > reader->pageCount())
            return PageResult::failed(
                QStringLiteral("%1 has no page %2").arg(p.file.isEmpty() ? baseFile : p.file).arg(p.page));
    }
    // prefix is written ahead of the TIFF data, as for a secured file.
    TiffFileWriter writer(destination, prefix);
    if (!writer.open(&error))
        return PageResult::failed(error);
    PageResult result = PageResult::done();
    int done = 0;
    for (const PlannedPage& p : plan.pages()) {
        // Cancelling throws away what was written so far; the destination is not committed.
        if (progress && progress->isCancelled()) {
            writer.discard();
            return PageResult::wasCancelled();
        }
        RawPage page;
        bool unreadable = false;
        if (p.raw) {
            if (!writablePage(*p.raw, &page, &error, &unreadable))
                return PageResult::failed(error);
        } else if (p.isImage()) {
            if (!encodeImage(*p.image, p.compression, &page, &error))
                return PageResult::failed(error);
        } else {
            RawPage raw;
            // readerFor cannot return null here: the check before the writer opened already opened
            // the reader for every page that comes from a file.
            if (!readPage(*readerFor(p.file), p.page, &raw, &error) || !writablePage(raw, &page, &error, &unreadable))
                return PageResult::failed(error);
        }
        if (!writer.addPage(page, &error))
            return PageResult::failed(error);
        ++done;
        // The 1-based position of the page in the new file.
        if (unreadable)
            result.unreadablePages.push_back(done);
        if (progress)
            progress->setValue(done);
    }
    // With staged, the finished file is handed to the caller instead of being committed here.
    if (staged ? !writer.stage(*staged, &error) : !writer.commit(&error))
        return PageResult::failed(error);
    return result;
}

PageResult ImagingControl::rewrite(const QString& path, const PagePlan& plan, TaskProgress* progress) {
    return writePlan(plan, path, path, {}, progress);
}

namespace {
// No page carries a PageNumber that is wrong for this file (page i of count, counted
// from 0); a page without one says nothing false.
bool pageNumbersTrue(TiffReader& reader, int count) {
    // Every page is read. One that cannot be read counts as untrue, which sends compact() to a
    // full rewrite.
    for (int i = 0; i < count; ++i) {
        RawPage page;
        QString ignored;
        std::vector<uint64_t> number;
        if (!reader.rawPage(i, &page, &ignored))
            return false;
        // In a 3-page file, page index 1 must hold {1, 3}.
        if (page.directory.unsignedValues(tiff::PageNumber, &number) &&
            (number.size() != 2 || number[0] != uint64_t(i) || number[1] != uint64_t(count)))
            return false;
    }
    return true;
}
}  // namespace

// Copies the file byte for byte when it is plain little-endian, undamaged, without unused bytes
// and with true page numbers. Nothing needs doing when the source is already the destination with
// the same prefix. Every other case is rewritten page by page.
PageResult ImagingControl::compact(const QString& source,
                                   const QString& destination,
                                   const QByteArray& prefix,
                                   TaskProgress* progress,
                                   SafeFile::Copy kind) {
    QString error;
    auto reader = openReader(source, &error);
    if (!reader)
        return PageResult::failed(error);
    const int count = reader->pageCount();
    if (count == 0)
        return PageResult::failed(QStringLiteral("%1 has no pages").arg(source));
    const bool plain = !reader->bigEndian() && !reader->bigTiff() && !reader->damaged();
    // error must stay empty, so that a failure to measure the unused bytes does not pass for 0.
    if (plain && reader->unusedBytes(&error) == 0 && error.isEmpty()) {
        const uint64_t base = reader->source()->fileBase();
        // The same file with the same prefix length, where that prefix is either none or the
        // secured prefix. Such a file already is the result.
        const bool samePlace = QFileInfo(source) == QFileInfo(destination) && uint64_t(prefix.size()) == base &&
                               (base == 0 || prefix == SecuredTif::prefix());
        // A copy byte for byte keeps each page's PageNumber: only when none of them is wrong
        // for the file (pages appended or inserted in place keep the ones they came with).
        if (!samePlace && !pageNumbersTrue(*reader, count)) {
            reader.reset();
            // Rewriting gives each page its true number.
            return writePlan(PagePlan::keepAll(count), source, destination, prefix, progress);
        }
        // The reader is closed before the file is copied.
        reader.reset();
        if (samePlace)
            return PageResult::done();
        // The copy starts after the source's own prefix and puts prefix in front.
        if (!SafeFile::copyFile(source, base, destination, prefix, &error, kind))
            return PageResult::failed(error);
        // The copy is a single step, so progress jumps straight to the page count.
        if (progress)
            progress->setValue(count);
        return PageResult::done();
    }
    reader.reset();
    return writePlan(PagePlan::keepAll(count), source, destination, prefix, progress);
}

// compact() with the secured prefix; the source's own prefix is skipped in the same way.
PageResult ImagingControl::writeSecured(const QString& source, const QString& destination) {
    return compact(source, destination, SecuredTif::prefix());
}

// Each page is decoded before visitor sees it, across threads as PageVisits arranges.
PageResult ImagingControl::visitPages(const QString& path,
                                      const PageVisitor& visitor,
                                      TaskProgress* progress,
                                      int threads) {
    QString error;
    auto source = PageSource::open(path, &error);
    if (!source)
        return PageResult::failed(error);
    return PageVisits::visit(
        *source,
        [&visitor](const VisitedPage& page) {
            PageImage image;
            QString why;
            page.decode(&image, &why);  // a page that cannot be loaded is handed over as a null image
            return visitor(page.page, image);
        },
        progress, threads);
}

// Runs operation on every page and writes the whole file anew at path. A page operation left
// unchanged keeps its stored form; a page that cannot be decoded is kept as stored and reported.
PageResult ImagingControl::transformPages(const QString& path,
                                          const PageOperation& operation,
                                          TaskProgress* progress,
                                          int threads) {
    QString error;
    auto source = PageSource::open(path, &error);
    if (!source)
        return PageResult::failed(error);
    if (source->pageCount() == 0)
        return PageResult::failed(QStringLiteral("%1 has no pages").arg(path));
    // The file is written anew: pages behind a damaged link would be lost without a word.
    if (source->damaged())
        return PageResult::failed(source->damageText());
    // Writes to the path being read; commit() below is what takes the place of the old file.
    TiffFileWriter writer(path);
    if (!writer.open(&error))
        return PageResult::failed(error);
    const PageResult result = PageVisits::transform(
        *source,
        [&operation](const VisitedPage& page) {
            TransformedPage done;
            // A page whose bytes could not be read fails the transform with the reader's error.
            if (!page.readable) {
                done.error = page.error;
                return done;
            }
            PageImage image;
            QString why;
            if (!page.decode(&image, &why)) {
                // Not loadable: kept as it is stored, and named at the end.
                bool unused = false;
                done.ok = writablePage(page.raw, &done.page, &done.error, &unused);
                // unreadable is only set when the page was kept, so that it is named at the end.
                done.unreadable = done.ok;
                if (!done.ok && !why.isEmpty())
                    done.error = why;
            } else if (operation(image)) {
                done.ok = PageCodec::encode(image, PageCodec::compressionFor(image), &done.page, &done.error);
                done.reduced = image.lostDepth();
            } else {
                // Unchanged: kept as it is.
                done.ok = writablePage(page.raw, &done.page, &done.error);
            }
            return done;
        },
        [&writer](int, const RawPage& page, QString* why) { return writer.addPage(page, why); }, progress, threads);
    if (!result.ok()) {
        // On failure or cancel, what was written is dropped and the file at path stays as it was
        // before.
        writer.discard();
        return result;
    }
    // The source is closed before the new file is committed over it.
    source.reset();
    if (!writer.commit(&error))
        return PageResult::failed(error);
    return result;
}

}  // namespace pagora
