// SPDX-License-Identifier: GPL-3.0-or-later
#include "OcrCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "common/TaskProgress.h"
#include "imaging/ImagingControl.h"
#include "ocr/OcrRun.h"
#include "ocr/OcrTextFile.h"
#include "ocr/ZoneList.h"

namespace {

const char* kUsage =
    "Usage: pagora-batch ocr FILE [--pages RANGE] [--text OUT.txt] [--pdf OUT.pdf] [--zones ZONES]\n"
    "                            [--lang LANG] [--words LIST.txt]\n"
    "\n"
    "Reads the pages of the TIFF file FILE by OCR (Tesseract), one page per core at a time.\n"
    "\n"
    "  --pages RANGE   N, N-M or N- (to the last page); every page when left out\n"
    "  --text OUT.txt  the text of the pages, in page order: UTF-8 with CR LF line ends\n"
    "  --pdf OUT.pdf   a searchable PDF of the pages: each page image as stored (Group 4 and\n"
    "                  JPEG pages passed through) with the recognised words as invisible text\n"
    "  --zones ZONES   read only these rectangles of each page, in pixels of the page:\n"
    "                  \"left,top,right,bottom:\" per zone, for example \"100,200,900,260:\"\n"
    "  --lang LANG     the language (default eng; several joined by +, such as eng+deu)\n"
    "  --words LIST    a word list (one word a line) the recogniser prefers\n"
    "\n"
    "Without --text or --pdf the text goes to the standard output. Files are written under a\n"
    "temporary name and renamed into place only when every page was read; on failure none is\n"
    "written. PDF files are not read: give the TIFF they were made from.\n"
    "Exit status: 0 done, 1 failed (the reason on the standard error), 2 wrong use.\n";

// Shared exits of the command: wrongUse prints the reason with a pointer to --help and gives 2;
// failed prints only the reason and gives 1.
struct Console {
    QTextStream out{stdout};
    QTextStream err{stderr};
    int wrongUse(const QString& why) {
        err << "pagora-batch ocr: " << why << "\nTry 'pagora-batch ocr --help'.\n";
        return 2;
    }
    int failed(const QString& why) {
        err << "pagora-batch ocr: " << why << '\n';
        return 1;
    }
};

// "N", "N-M" or "N-" (to pageCount 0: open); false when it is none of them.
bool parseRange(const QString& text, int* first, int* last) {
    // The regex takes digits, then optionally a dash and optional digits. For example "3" gives
    // 3..3, "3-7" gives 3..7 and "3-" gives 3..0, where 0 stands for "to the last page". "0" and
    // "7-3" are refused by the check on the last line.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*(?:(-)\\s*(\\d*))?\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    *first = m.captured(1).toInt();
    *last = m.captured(2).isEmpty() ? *first : (m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    return *first >= 1 && (*last == 0 || *last >= *first);
}

}  // namespace

// Parses and checks every option before touching the file. It then checks the file (exists, not a
// PDF, has TIFF pages), resolves the page range against the page count, recognises the pages and
// writes or prints the results.
int runOcrCommand(const QStringList& args) {
    using namespace pagora;
    Console c;
    QString file, pages, textOut, pdfOut, zones, lang = QStringLiteral("eng"), wordsFile;
    bool zonesGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The value-taking option is looked up first, but --help is tested before any value is
        // consumed. As a result, --help prints the usage when it stands on its own, but is taken
        // as the value when it follows a value-taking option, as in "--text --help".
        QString* value = a == QLatin1String("--pages")   ? &pages
                         : a == QLatin1String("--text")  ? &textOut
                         : a == QLatin1String("--pdf")   ? &pdfOut
                         : a == QLatin1String("--zones") ? &zones
                         : a == QLatin1String("--lang")  ? &lang
                         : a == QLatin1String("--words") ? &wordsFile
                                                         : nullptr;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            c.out << kUsage;
            return 0;
        }
        if (value) {
            if (i + 1 >= args.size())
                return c.wrongUse(QStringLiteral("%1 needs a value").arg(a));
            *value = args[++i];
            // Records that --zones was given even when its value is empty, so that an empty value
            // still reaches parseZoneList and is refused below rather than meaning "whole page".
            zonesGiven = zonesGiven || value == &zones;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return c.wrongUse(QStringLiteral("unknown option '%1'").arg(a));
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return c.wrongUse(QStringLiteral("one file at a time ('%1' is one too many)").arg(a));
        }
    }
    if (file.isEmpty())
        return c.wrongUse(QStringLiteral("which file?"));
    // last = 0 means "through the last page"; it is resolved only once the page count is known.
    int first = 1, last = 0;
    if (!pages.isEmpty() && !parseRange(pages, &first, &last))
        return c.wrongUse(QStringLiteral("--pages takes N, N-M or N- (pages from 1), not \"%1\"").arg(pages));
    std::vector<QRect> rects;
    if (zonesGiven) {
        QString why;
        const auto list = parseZoneList(zones, &why);
        if (!list)
            return c.wrongUse(QStringLiteral("--zones: %1").arg(why));
        for (const Zone& z : *list)
            rects.push_back(z.rect());
        if (rects.empty())
            return c.wrongUse(QStringLiteral("--zones holds no zone"));
    }
    if (lang.trimmed().isEmpty())
        return c.wrongUse(QStringLiteral("--lang needs a language"));

    OcrSettings settings;
    settings.language = lang.trimmed();
    if (!wordsFile.isEmpty()) {
        QFile f(wordsFile);
        if (!f.open(QIODevice::ReadOnly))
            return c.failed(QStringLiteral("Could not read the word list %1: %2").arg(wordsFile, f.errorString()));
        // Splits on any run of CR and LF characters, so both Windows and Unix line ends work. Each
        // word is trimmed, and blank lines are dropped.
        for (const QString& w : QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("[\\r\\n]+"))))
            if (!w.trimmed().isEmpty())
                settings.userWords << w.trimmed();
    }

    if (!QFileInfo::exists(file))
        return c.failed(QStringLiteral("Unable to OCR %1: there is no such file").arg(file));
    QFile probe(file);
    // Only the first five bytes are checked. If the file cannot be opened here, the PDF check is
    // skipped and the page count below decides.
    if (probe.open(QIODevice::ReadOnly) && probe.read(5) == "%PDF-")
        return c.failed(QStringLiteral("%1 is a PDF file: PDF files are not read, only TIFF pages").arg(file));
    probe.close();
    const int count = ImagingControl::pageCount(file);
    if (count == 0)
        return c.failed(QStringLiteral("%1 is not a TIFF file with pages").arg(file));
    if (last == 0)
        last = count;
    // Example: with 10 pages, "--pages 8-12" fails with "no page 12". "--pages 11-" first gets
    // last = 10, then fails because first is 11, reporting "no page 11".
    if (first > count || last > count)
        return c.failed(QStringLiteral("%1 has %2 pages: no page %3").arg(file).arg(count).arg(std::max(first, last)));

    // rects stays empty when --zones was not given; otherwise it holds each zone's rectangle in
    // page pixels.
    const OcrRunResult run = OcrRun::recognisePages(file, first, last, settings, nullptr, rects);
    if (!run.ok)
        return c.failed(run.error.isEmpty() ? QStringLiteral("OCR stopped") : run.error);

    const PageResult written = writeOcrOutputs(run, file, textOut, pdfOut);
    if (!written.ok())
        return c.failed(written.error);
    // With neither output file, the text goes to stdout. Otherwise each file written gets a line
    // with its native path, a tab and the number of pages read; for example "--pages 2-4" gives 3.
    if (textOut.isEmpty() && pdfOut.isEmpty()) {
        c.out << run.text();
    } else {
        for (const QString& written : {textOut, pdfOut})
            if (!written.isEmpty())
                c.out << QDir::toNativeSeparators(written) << '\t' << (last - first + 1) << '\n';
    }
    return 0;
}
