// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/OcrWindowCore.h"

#include <allheaders.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <atomic>

#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageImage.h"
#include "imaging/TiffFormat.h"
#include "ocr/OcrTextFile.h"
#include "ocr/frmDefineZonesCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

namespace {

// One runner is shared by every OCR window and kept in a function-local static. execWidget returns
// 0 while none is set.
OcrWindowCore::Runner& runner() {
    static OcrWindowCore::Runner r;
    return r;
}

const QString kSection = QStringLiteral("Settings");

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The first bytes of a PDF file, whatever its name says.
bool isPdf(const QString& path) {
    // True when the first five bytes are "%PDF-", or else when the suffix is "pdf" in any case. A
    // file that cannot be opened is judged by its suffix alone.
    QFile f(path);
    return (f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-") ||
           QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0;
}

// Brightness from -100 to 100 on a grey or colour page: each sample moved by value x 2.55.
void adjustBrightness(PageImage& page, int value) {
    // A zero value, a bitonal page and a null page are all left untouched.
    if (value == 0 || page.isBitonal() || page.isNull())
        return;
    QImage img = page.toQImage();
    // The product is truncated toward zero. Value 10 gives a delta of 25, so a sample of 240
    // becomes 255 after clamping from 265.
    const int delta = int(value * 2.55);
    // Other formats are converted so that every scan line has either one byte per pixel (grey) or
    // four (RGB32).
    if (img.format() != QImage::Format_Grayscale8 && img.format() != QImage::Format_RGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
    const bool grey = img.format() == QImage::Format_Grayscale8;
    for (int y = 0; y < img.height(); ++y) {
        uchar* line = img.scanLine(y);
        const int bytes = grey ? img.width() : img.width() * 4;
        for (int x = 0; x < bytes; ++x) {
            if (!grey && x % 4 == 3)
                continue;  // the unused byte of RGB32
            line[x] = uchar(std::clamp(int(line[x]) + delta, 0, 255));
        }
    }
    // The resolution is read before `page` is replaced by the new image built from img, then set
    // back on it.
    const double xr = page.xResolution(), yr = page.yResolution();
    page = PageImage::fromQImage(img);
    page.setResolution(xr, yr);
}

// Black borders of a bitonal page (scanner edges, shadows of the lid): the black areas that touch
// the page's edge become white.
void removeBlackBorder(PageImage& page) {
    if (!page.isBitonal() || !page.pix())
        return;
    // Leptonica's removal of connected components touching the border, with 8-connectivity. A null
    // result leaves the page as it was.
    if (Pix* cleaned = pixRemoveBorderConnComps(page.pix(), 8))
        page.setPix(PixPtr(cleaned));
}

}  // namespace

void OcrWindowCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int OcrWindowCore::execWidget(QWidget* parent) {
    return runner() ? runner()(*this, parent) : 0;
}

OcrWindowCore::OcrWindowCore(Kind kind, Source source, UserInterface& ui, SettingsStore& store)
    : m_kind(kind), m_source(std::move(source)), m_ui(ui), m_store(store) {
    // The default zone prompt shows the zone window modally and returns its zone string. Callers
    // can replace askZones, for example in tests.
    askZones = [this](const QString& file, int page) {
        frmDefineZonesCore zones(file, page, QString(), false);
        zones.open();
        m_ui.showModal(zones);
        return zones.resultZones();
    };
}

OcrWindowCore::~OcrWindowCore() = default;

QString OcrWindowCore::settingsPrefix() const {
    return m_kind == Kind::WholePageAndZones ? QStringLiteral("OCR1") : QStringLiteral("OCR2");
}

void OcrWindowCore::setResultText(const QString& text) {
    m_text = OcrTextFile::withCrLf(text);
}

void OcrWindowCore::open() {
    Globals& G = g();
    // When opened from profiling, the global OCR image file is used, with the source file as the
    // fallback when that global is empty.
    m_file = m_source.fromProfiling ? G.gcOCRImageFile : m_source.file;
    if (m_file.isEmpty())
        m_file = m_source.file;
    m_start = QStringLiteral("1");
    m_pageCount = ImagingControl::pageCount(m_file);
    m_commandsEnabled = true;
    // In batch scanning, the end page defaults to the number of selected pages. With none
    // selected, the commands are disabled and only Reject and closing remain.
    if (!m_source.fromProfiling && m_source.batchScanning) {
        m_end = QString::number(m_source.selectedPages);
        if (m_source.selectedPages <= 0) {
            m_ui.message(QStringLiteral("There are no pages selected for OCR"), MsgIcon::Critical);
            m_commandsEnabled = false;
        }
    } else {
        m_end = QString::number(m_pageCount);
    }
    G.gbOCRTextReady = false;
    const QString p = settingsPrefix();
    m_boxes.deskew = m_store.getFlag(kSection, p + QStringLiteral("_Deskew"), true);
    m_boxes.autoZone = m_store.getFlag(kSection, p + QStringLiteral("_AutoZone"), false);
    m_boxes.despeckle1 = m_store.getFlag(kSection, p + QStringLiteral("_Despeckle1"), false);
    m_boxes.despeckle3 = m_store.getFlag(kSection, p + QStringLiteral("_Despeckle3"), false);
    m_boxes.negate = m_store.getFlag(kSection, p + QStringLiteral("_Negate"), false);
    // Remove Border applies to frmOCR1 only and is read from the OCR1 key whatever the prefix.
    m_boxes.removeBorder =
        m_kind == Kind::WholePageAndZones && m_store.getFlag(kSection, QStringLiteral("OCR1_RemoveBorder"), false);
}

OcrSettings OcrWindowCore::engineSettings() const {
    OcrSettings s;
    // frmOCR1 reads a page or a zone as one block, line by line; frmOCR2 lets the engine find the
    // blocks and columns (unless Auto Zone is off, which reads the page as one block as well).
    const bool automatic = m_kind == Kind::AutomaticLayout && m_boxes.autoZone;
    s.layout = automatic ? OcrLayout::Automatic : OcrLayout::SingleBlock;
    s.zoneLayout = OcrLayout::SingleBlock;
    // The custom word list: the program folder's Custom.dic, a word a line.
    const QString dic = joinPath(g().gcProgramFolder, QStringLiteral("Custom.dic"));
    QFile f(dic);
    if (!g().gcProgramFolder.isEmpty() && f.open(QIODevice::ReadOnly)) {
        // Lines are split on any run of CR and LF characters. Each word is trimmed, and blank ones
        // are dropped.
        const QStringList lines =
            QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
        for (const QString& w : lines)
            if (!w.trimmed().isEmpty())
                s.userWords << w.trimmed();
    }
    return s;
}

bool OcrWindowCore::checkFields(int* first, int* last) {
    m_focus = Field::None;
    // A file that is not a regular file is refused before the page fields are checked, and the
    // focus goes to the file field.
    if (!QFileInfo(m_file).isFile()) {
        m_ui.message(QStringLiteral("Unable to OCR ") + shown(m_file), MsgIcon::Critical);
        m_focus = Field::File;
        return false;
    }
    auto refuse = [this](const QString& text, Field field) {
        m_ui.message(text, MsgIcon::Exclamation);
        m_focus = field;
        return false;
    };
    const QString startRule = QStringLiteral("Invalid start page, must be >= 1");
    if (m_start.trimmed().isEmpty())
        return refuse(startRule, Field::StartPage);
    if (m_end.trimmed().isEmpty())
        return refuse(QStringLiteral("Invalid end page, must be >= 1"), Field::EndPage);
    // toInt yields 0 for text that is not a number, so such a field is caught by the zero checks
    // below.
    const int s = m_start.toInt();
    const int e = m_end.toInt();
    if (s == 0)
        return refuse(startRule, Field::StartPage);
    if (e == 0)
        return refuse(QStringLiteral("invalid end page, nust be >= start page"), Field::EndPage);
    // For example, start "3" with end "2" is refused on the start field, and end "9" in a 7-page
    // file is refused on the end field.
    if (e < s)
        return refuse(QStringLiteral("Invalid start page, must be <= end page"), Field::StartPage);
    if (e > m_pageCount)
        return refuse(QStringLiteral("Invalid end page, must be <= number of pages"), Field::EndPage);
    *first = s;
    *last = e;
    return true;
}

QString OcrWindowCore::cleanedCopy(int first, int last, bool* ok) {
    // The cleaned pages go to O, which then takes W's place; W's page i is page first + i - 1.
    const QString cache = g().gcCacheFolder.isEmpty() ? QDir::tempPath() : g().gcCacheFolder;
    const bool one = m_kind == Kind::WholePageAndZones;
    const QString work = joinPath(cache, one ? QStringLiteral("ocrtemp.tif") : QStringLiteral("~ocrtemp.tif"));
    const QString out = joinPath(cache, one ? QStringLiteral("ocrtemp1.tif") : QStringLiteral("~ocrtemp2.tif"));
    // Both names are cleared first, so appendPage starts the output from its first page and the
    // rename below does not meet an old file.
    QFile::remove(work);
    QFile::remove(out);
    // The task lambda works on copies of the boxes, the brightness and the file taken before the
    // task starts.
    const Boxes b = m_boxes;
    const int brightness = m_brightness;
    const QString source = m_file;
    QString error;
    // Cleared once deskew turns any page by a nonzero angle. run() then drops the whole-file
    // result, because word positions no longer match the stored pages.
    std::atomic<bool> geometryKept = true;
    *ok = m_ui.runLongTask(QStringLiteral("Performing Image Cleanup"), last - first + 1, [&](TaskProgress& progress) {
        for (int page = first; page <= last; ++page) {
            if (progress.isCancelled())
                return false;
            PageImage image;
            if (!ImagingControl::loadPage(source, page, &image, &error))
                return false;
            adjustBrightness(image, brightness);
            if (b.removeBorder)
                removeBlackBorder(image);
            if (b.negate)
                image.negate();
            double turned = 0;
            if (b.deskew && image.deskew(&turned) && turned != 0)
                geometryKept = false;
            if (b.despeckle1)
                image.despeckle(1);
            if (b.despeckle3)
                image.despeckle(3);
            // Bitonal pages are stored as CCITT G4 and others as LZW.
            const int code = image.isBitonal() ? tiff::CcittG4 : tiff::Lzw;
            const PageResult r = ImagingControl::appendPage(out, image, code);
            if (!r.ok()) {
                error = r.error;
                return false;
            }
            // Progress counts from 1 within the range, so pages 5 to 7 report 1, 2 and 3.
            progress.setValue(page - first + 1);
        }
        return true;
    });
    // After a failure or a cancel, the partial output is deleted. A message appears only when
    // error has text, so a plain cancel is silent.
    if (!*ok) {
        QFile::remove(out);
        if (!error.isEmpty())
            m_ui.message(error, MsgIcon::None);
        return {};
    }
    if (!QFile::rename(out, work)) {
        *ok = false;
        m_ui.message(QStringLiteral("The cleaned pages could not be put in ") + shown(work), MsgIcon::None);
        return {};
    }
    // Recorded only after a successful copy, for run() to judge word positions.
    m_cleanedGeometryKept = geometryKept;
    return work;
}

void OcrWindowCore::appendText(const QString& text) {
    m_text += OcrTextFile::withCrLf(text);
}

bool OcrWindowCore::run() {
    int first = 0, last = 0;
    if (!m_commandsEnabled || !checkFields(&first, &last))
        return false;
    // With text already in the box, Yes keeps it so the new text is appended, and No clears it
    // first.
    if (!m_text.isEmpty()) {
        if (m_ui.message(QStringLiteral("Do you want to append to the existing text? (Yes to append, No to overwrite)"),
                         MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::No)
            m_text.clear();
    }
    m_progress.clear();
    // Only TIFF pages are read: a PDF is said to be not read rather than reported done.
    if (isPdf(m_file)) {
        m_ui.message(QStringLiteral("%1 is a PDF file. OCR reads the pages of TIFF images only; nothing was read.")
                         .arg(shown(m_file)),
                     MsgIcon::Exclamation);
        return false;
    }

    // The clean-up boxes work on a copy of the pages; without them the pages are read as stored.
    const bool cleaning = m_boxes.deskew || m_boxes.despeckle1 || m_boxes.despeckle3 || m_boxes.negate ||
                          m_boxes.removeBorder || m_brightness != 0;
    QString work = m_file;
    int offset = 0;  // page of `work` = page of the file - offset
    if (cleaning) {
        m_progress = QStringLiteral("Performing Image Cleanup");
        bool ok = false;
        work = cleanedCopy(first, last, &ok);
        if (!ok)
            return false;
        // The cleaned copy starts at page `first`, so with first 5 the offset is 4 and file page 5
        // is page 1 of the copy.
        offset = first - 1;
    }
    m_progress = QStringLiteral("Commencing OCR");

    const bool zones = m_kind == Kind::WholePageAndZones && !m_boxes.autoZone;
    const OcrSettings settings = engineSettings();
    OcrRun ocr(settings);
    // pagesRecognised reads this local run while it lasts. The Clear guard resets the pointer on
    // every return, so it never outlives `ocr`.
    m_activeRun = &ocr;
    struct Clear {
        OcrRun*& run;
        ~Clear() { run = nullptr; }
    } clearAtEnd{m_activeRun};
    std::vector<int> skipped;  // pages without a zone: nothing to read
    for (int page = first; page <= last; ++page) {
        OcrPage p;
        p.page = page;
        p.file = work;
        if (zones) {
            // The workers read the pages whose zones are known while the user ropes the next.
            m_ui.setBusy(false);
            // The zone window is given the page of `work`, which after cleaning is page - offset.
            const QString zoneString = askZones ? askZones(work, page - offset) : QString();
            m_ui.setBusy(true);
            const std::optional<ZoneList> list = parseZoneList(zoneString);
            for (const Zone& z : list.value_or(ZoneList{})) {
                Zone clipped = z;
                // Left and right are raised to at least 0. A zone is then kept only if it has
                // positive width and height.
                clipped.left = std::max(clipped.left, 0);
                clipped.right = std::max(clipped.right, 0);
                if (clipped.right > clipped.left && clipped.bottom > clipped.top)
                    p.zones.push_back(clipped.rect());
            }
            // A page with no usable zone, including one whose zone string does not parse, is not
            // fed to the run.
            if (p.zones.empty()) {
                skipped.push_back(page);
                continue;
            }
        }
        // The run reads pages of `work` by number.
        p.page = page - offset;
        ocr.feed(std::move(p));
    }
    // finish() must come before wait(), or the wait would not end.
    ocr.finish();
    // For example, pages 1 to 5 with 2 skipped give 3 pages fed, which is the progress maximum.
    const int pagesFed = last - first + 1 - int(skipped.size());
    // With nothing fed, the run is waited on without a progress window.
    if (pagesFed > 0)
        m_ui.runLongTask(QStringLiteral("OCR"), pagesFed, [&](TaskProgress& progress) { return ocr.wait(progress); });
    else
        ocr.wait();
    m_ui.setBusy(false);
    const OcrRunResult& result = ocr.result();
    // The cleaned copy is removed once the run has ended, whatever its outcome, including a
    // cancel.
    if (cleaning)
        QFile::remove(work);

    if (result.cancelled) {
        m_progress = QStringLiteral("OCR cancelled");
        return false;
    }
    // Pages in order, counted from 1 as the progress shows them; a failed page ends the text.
    int counted = 0;
    // Results come in page order. The loop stops at the first failed page, so the text holds only
    // the pages read before it.
    for (const OcrPageResult& page : result.pages) {
        if (!page.result.ok)
            break;
        appendText(page.result.text);
        // page.page + offset is the file page. With first 5 and offset 4, copy page 2 is shown as
        // page 2 counted from the start.
        counted = page.page + offset - first + 1;
        m_progress = QStringLiteral("Page %1 OCR completed").arg(counted);
    }
    if (!result.ok) {
        // The engine's own words; the window stays open with what was read.
        m_ui.message(result.error.isEmpty() ? QStringLiteral("The OCR engine failed.") : result.error,
                     MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("Error during OCR"));
        // A failed run clears any kept whole-file result, so no stale words are offered.
        m_wholeFileRun.reset();
        return false;
    }
    // The words stand where the stored pages have them unless deskew turned a page.
    const bool samePlaces = !cleaning || m_cleanedGeometryKept;
    // The result is kept only for whole pages without zones, with unchanged positions, and for a
    // range running from page 1 to the page count found at opening.
    if (!zones && samePlaces && first == 1 && last == m_pageCount)
        m_wholeFileRun = result;
    else
        m_wholeFileRun.reset();
    m_ui.message(QStringLiteral("OCR Completed"), MsgIcon::Information);
    return true;
}

void OcrWindowCore::copyToClipboard() {
    if (setClipboard)
        setClipboard(m_text);
    // The message is shown even when no setClipboard handler is set.
    m_ui.message(QStringLiteral("Copied to clipboard completed"), MsgIcon::Information);
}

bool OcrWindowCore::accept() {
    const QString cache = g().gcCacheFolder;
    const QString path = joinPath(cache, QStringLiteral("ocroutput.txt"));
    QString error;
    // An empty cache folder is refused. The text gets one final CR LF and is written under a
    // temporary name, then renamed.
    if (cache.isEmpty() || !OcrTextFile::write(path, m_text + QStringLiteral("\r\n"), &error)) {
        m_ui.message(QStringLiteral("The OCR text could not be written to %1: %2").arg(shown(path), error),
                     MsgIcon::Critical);
        return false;
    }
    // Both flags are set only after the file was written.
    g().gbOCRAccepted = true;
    g().gbOCRTextReady = true;
    return true;
}

void OcrWindowCore::reject() {
    g().gbOCRAccepted = false;
    g().gbOCRTextReady = false;
}

void OcrWindowCore::closing() {
    const QString p = settingsPrefix();
    // Flags are stored as "1" or "0" under the window's own prefix.
    auto save = [this](const QString& key, bool on) {
        m_store.save(kSection, key, on ? QStringLiteral("1") : QStringLiteral("0"));
    };
    save(p + QStringLiteral("_Deskew"), m_boxes.deskew);
    save(p + QStringLiteral("_Despeckle1"), m_boxes.despeckle1);
    save(p + QStringLiteral("_Despeckle3"), m_boxes.despeckle3);
    save(p + QStringLiteral("_Negate"), m_boxes.negate);
    save(p + QStringLiteral("_AutoZone"), m_boxes.autoZone);
    // As in open(), Remove Border belongs to frmOCR1 only.
    if (m_kind == Kind::WholePageAndZones)
        save(QStringLiteral("OCR1_RemoveBorder"), m_boxes.removeBorder);
    // Every close clears the profiling flag, whatever the outcome.
    g().gbOCRFromProfiling = false;
}

QString OcrWindowCore::cleanOcrText(const QString& text) {
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    QString previous;
    int at = 0;
    while (at < text.size()) {
        // Each piece runs from `at` to two characters past the next CR, which covers a CR LF line
        // end, or to the end of the text when no CR follows.
        const int cr = text.indexOf(QLatin1Char('\r'), at);
        const int end = cr < 0 ? int(text.size()) : std::min(int(text.size()), cr + 2);
        const QString piece = text.mid(at, end - at);
        at = end;
        // A piece that is only "\r\n" is an empty line. It is kept only when the piece before was
        // not one as well, so "a\r\n\r\n\r\nb" becomes "a\r\n\r\nb".
        if (piece == crlf) {
            if (previous != crlf)
                out += piece;
        } else {
            QString cleaned = piece;
            const std::pair<QString, QString> pairs[] = {{QStringLiteral(".."), QStringLiteral(".")},
                                                         {QStringLiteral(",,"), QStringLiteral(",")},
                                                         {QStringLiteral(";;"), QStringLiteral(";")},
                                                         {QStringLiteral("  "), QStringLiteral(" ")}};
            // Each pair is replaced in two passes. "...." becomes ".." and then ".", so runs of up
            // to four characters become one.
            for (const auto& [from, to] : pairs) {
                cleaned.replace(from, to);
                cleaned.replace(from, to);
            }
            // Only the first character of each line is checked, so an "@" elsewhere in the line is
            // kept.
            if (cleaned.startsWith(QLatin1Char('@')))
                cleaned[0] = QLatin1Char('*');
            out += cleaned;
        }
        previous = piece;
    }
    return out;
}

}  // namespace pagora
