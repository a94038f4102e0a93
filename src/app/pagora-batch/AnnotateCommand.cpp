// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnnotateCommand.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>
#include <optional>

#include "BatchEnvironment.h"
#include "annotation/AnnotatedPages.h"
#include "annotation/AnnotationBlock.h"
#include "imaging/ImagingControl.h"
#include "imaging/PagePlan.h"
#include "imaging/SecuredTif.h"
#include "imaging/TiffFormat.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace {

const char* kAnnotateUsage =
    "Usage: pagora-batch annotate FILE --page N --stamp TEXT [--at X,Y]\n"
    "\n"
    "Puts a rubber stamp on page N of the TIFF file FILE, in a new layer of that page.\n"
    "The stamp takes the stamp tool's settings (StampTool_* in the settings); %D% in the\n"
    "text becomes today's date, %T% the time and date.\n"
    "\n"
    "  --page N     the page, counted from 1\n"
    "  --stamp TEXT the stamp's text\n"
    "  --at X,Y     the stamp's top left corner in pixels of the page (else near the page's\n"
    "               top left corner)\n"
    "\n"
    "FILE is written anew under a temporary name and renamed into place; its other pages\n"
    "are copied as stored. Prints FILE, a tab, the page, a tab and the new layer's name.\n"
    "Exit status: 0 done, 1 failed (the file is as it was), 2 wrong use.\n";

const char* kFlattenUsage =
    "Usage: pagora-batch flatten FILE --output OUT.tif\n"
    "\n"
    "Writes a copy of the TIFF file FILE with the visible annotations burnt into its pages,\n"
    "for readers that do not show Pagora's annotations. Pages without visible annotations\n"
    "are copied as stored; hidden layers stay with their page. FILE is not changed.\n"
    "Prints OUT, a tab, its pages, a tab and the number of pages burnt into.\n"
    "Exit status: 0 done, 1 failed (OUT is not written), 2 wrong use.\n";

struct Console {
    QTextStream out{stdout};
    QTextStream err{stderr};
    int wrongUse(const char* verb, const QString& why) {
        err << "pagora-batch " << verb << ": " << why << "\nTry 'pagora-batch " << verb << " --help'.\n";
        return 2;
    }
    int failed(const char* verb, const QString& why) {
        err << "pagora-batch " << verb << ": " << why << '\n';
        return 1;
    }
};

// Options with a value and the one positional argument; an error text for anything else.
struct Parsed {
    QString file;
    QMap<QString, QString> values;
    bool help = false;
};
QString parse(const QStringList& args, const QStringList& names, Parsed* p) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            p->help = true;
        } else if (names.contains(a)) {
            if (i + 1 >= args.size())
                return QStringLiteral("%1 needs a value").arg(a);
            p->values.insert(a, args[++i]);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return QStringLiteral("unknown option '%1'").arg(a);
        } else if (p->file.isEmpty()) {
            p->file = a;
        } else {
            return QStringLiteral("one file at a time ('%1' is one too many)").arg(a);
        }
    }
    return {};
}

// The prefix a secured file keeps when it is written anew.
QByteArray prefixOf(const QString& file) {
    return pagora::SecuredTif::tiffOffset(file) > 0 ? pagora::SecuredTif::prefix() : QByteArray();
}

}  // namespace

int runAnnotateCommand(const QStringList& args) {
    using namespace pagora;
    Console c;
    Parsed p;
    const QString wrong =
        parse(args, {QStringLiteral("--page"), QStringLiteral("--stamp"), QStringLiteral("--at")}, &p);
    if (p.help) {
        c.out << kAnnotateUsage;
        return 0;
    }
    if (!wrong.isEmpty())
        return c.wrongUse("annotate", wrong);
    if (p.file.isEmpty())
        return c.wrongUse("annotate", QStringLiteral("which file?"));
    if (!p.values.contains(QStringLiteral("--page")) || !p.values.contains(QStringLiteral("--stamp")))
        return c.wrongUse("annotate", QStringLiteral("--page and --stamp are needed"));
    bool number = false;
    const int page = p.values.value(QStringLiteral("--page")).toInt(&number);
    if (!number || page < 1)
        return c.wrongUse("annotate", QStringLiteral("--page takes a page number from 1"));
    const QString text = p.values.value(QStringLiteral("--stamp"));
    if (text.trimmed().isEmpty())
        return c.wrongUse("annotate", QStringLiteral("--stamp needs a text"));
    StampRequest request;
    if (p.values.contains(QStringLiteral("--at"))) {
        static const QRegularExpression xy(QStringLiteral("^\\s*(\\d+)\\s*,\\s*(\\d+)\\s*$"));
        const auto m = xy.match(p.values.value(QStringLiteral("--at")));
        if (!m.hasMatch())
            return c.wrongUse("annotate", QStringLiteral("--at takes X,Y in pixels (two whole numbers)"));
        request.at = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
    }

    QString error;
    if (!batch::prepareEnvironment(&error))
        return c.failed("annotate", error);
    const int pages = ImagingControl::pageCount(p.file);
    if (pages == 0)
        return c.failed("annotate", QStringLiteral("%1 is not a TIFF file with pages").arg(p.file));
    if (page > pages)
        return c.failed("annotate", QStringLiteral("%1 has %2 pages, no page %3").arg(p.file).arg(pages).arg(page));
    RawPage raw;
    if (!ImagingControl::rawPage(p.file, page, &raw, &error))
        return c.failed("annotate", error);

    request.text = text;
    request.pageSize = QSize(int(raw.info.width), int(raw.info.height));
    request.dpi = raw.info.yResolution;
    request.now = QDateTime::currentDateTime();
    request.sessionMarker = makeSessionMarker(request.now);
    const QByteArray block = blockWithStamp(raw.annotations(), request, settingsStore(), &error);
    if (block.isEmpty())
        return c.failed("annotate", QStringLiteral("page %1: %2").arg(page).arg(error));

    // The page keeps its pixels as stored; only its annotation field changes.
    raw.directory.set(TiffEntry::bytes(tiff::PagoraAnnotations, tiff::Undefined, block));
    PagePlan plan = PagePlan::keepAll(pages);
    plan.replace(page, PlannedPage::stored(std::move(raw)));
    const PageResult written = ImagingControl::writePlan(plan, p.file, p.file, prefixOf(p.file));
    if (!written.ok())
        return c.failed("annotate", written.error);
    PageAnnotations marks;
    QString layer;
    if (AnnotationBlock::decode(block, &marks) && !marks.isEmpty())
        layer = marks.layers().back().name;
    c.out << p.file << '\t' << page << '\t' << layer << '\n';
    return 0;
}

int runFlattenCommand(const QStringList& args) {
    using namespace pagora;
    Console c;
    Parsed p;
    const QString wrong = parse(args, {QStringLiteral("--output")}, &p);
    if (p.help) {
        c.out << kFlattenUsage;
        return 0;
    }
    if (!wrong.isEmpty())
        return c.wrongUse("flatten", wrong);
    const QString output = p.values.value(QStringLiteral("--output"));
    if (p.file.isEmpty() || output.isEmpty())
        return c.wrongUse("flatten", QStringLiteral("a file and --output OUT.tif are needed"));
    const QFileInfo in(p.file), out(output);
    if (out.exists() && in.exists() && in.canonicalFilePath() == out.canonicalFilePath())
        return c.wrongUse("flatten", QStringLiteral("the copy would replace %1 itself").arg(p.file));

    const int pages = ImagingControl::pageCount(p.file);
    if (pages == 0)
        return c.failed("flatten", QStringLiteral("%1 is not a TIFF file with pages").arg(p.file));
    PagePlan plan;
    int burntPages = 0;
    for (int page = 1; page <= pages; ++page) {
        QString error;
        RawPage raw;
        if (!ImagingControl::rawPage(p.file, page, &raw, &error))
            return c.failed("flatten", error);
        if (raw.annotations().isEmpty()) {
            plan.append(PlannedPage::existing(page));
            continue;
        }
        PageImage image;
        if (!ImagingControl::loadPage(p.file, page, &image, &error))
            return c.failed("flatten", QStringLiteral("page %1: %2").arg(page).arg(error));
        bool burnt = false;
        if (!flattenPage(image, &burnt, &error))
            return c.failed("flatten", QStringLiteral("page %1: %2").arg(page).arg(error));
        if (!burnt) {
            plan.append(PlannedPage::existing(page));
            continue;
        }
        plan.append(PlannedPage::newImage(std::move(image)));
        ++burntPages;
    }
    const PageResult written = ImagingControl::writePlan(plan, p.file, output);
    if (!written.ok())
        return c.failed("flatten", written.error);
    c.out << output << '\t' << pages << '\t' << burntPages << '\n';
    return 0;
}
