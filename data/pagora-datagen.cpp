// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: writes the read-only data installed with the program.
//   pagora-datagen guide IN.md OUT.pdf     a user guide from Markdown
//   pagora-datagen samples FOLDER          the sample separator sheet and a sample batch
#include <allheaders.h>

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

#include "folders/WorkFolders.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/TiffWriter.h"

using namespace pagora;

namespace {

// Every failure exits with 1; wrong usage returns 2 from main.
int fail(const QString& message) {
    std::fprintf(stderr, "pagora-datagen: %s\n", qPrintable(message));
    return 1;
}

int writeGuide(const QString& in, const QString& out) {
    QFile source(in);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(in));
    const QString markdown = QString::fromUtf8(source.readAll());
    QTextDocument doc;
    doc.setMarkdown(markdown);
    // The first heading names the guide.
    const QString firstLine = markdown.section(QLatin1Char('\n'), 0, 0);
    if (firstLine.startsWith(QLatin1String("# ")))
        doc.setMetaInformation(QTextDocument::DocumentTitle, firstLine.mid(2).trimmed());
    // The PDF is written beside the target first, so a failure never leaves a half-written guide
    // at out.
    const QString temporary = out + QStringLiteral(".part");
    {
        // The inner scope destroys the writer, finishing the file before it is renamed.
        QPdfWriter pdf(temporary);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
        pdf.setCreator(QStringLiteral("Pagora"));
        doc.print(&pdf);
    }
    // QFile::rename does not overwrite, so an existing guide is removed first.
    QFile::remove(out);
    if (!QFile::rename(temporary, out))
        return fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

// A page of grey "text" lines on white, bitonal, 200 dpi.
PageImage textPage(int lines) {
    // 1654 × 2339 pixels at 200 dpi is about 8.27 × 11.69 inches, an A4 sheet.
    PIX* pix = pixCreate(1654, 2339, 1);
    for (int i = 0; i < lines; ++i) {
        // The bars are 60 px apart and vary in width: i = 1 gives 1137 px at y = 310, and widths
        // stay between 1000 and 1249.
        BOX* box = boxCreate(200, 250 + i * 60, 1000 + (i * 137) % 250, 25);
        pixSetInRect(pix, box);
        boxDestroy(&box);
    }
    return PageImage(PixPtr(pix), 200, 200);
}

PageImage blackPage() {
    PIX* pix = pixCreate(1654, 2339, 1);
    // Setting every bit of a one-bit image makes the whole sheet black.
    pixSetAll(pix);
    return PageImage(PixPtr(pix), 200, 200);
}

bool writeTiff(const QString& path, const QList<PageImage>& pages, QString* error) {
    TiffFileWriter writer(path);
    if (!writer.open(error))
        return false;
    for (const PageImage& page : pages) {
        RawPage raw;
        // Writing stops at the first page that fails to encode or append, and the file is never
        // committed.
        if (!PageCodec::encode(page, PageCodec::compressionFor(page), &raw, error) || !writer.addPage(raw, error))
            return false;
    }
    return writer.commit(error);
}

int writeSamples(const QString& folder) {
    QString error;
    // The separator sheet is written first, and its failure stops the sample batch.
    if (!writeDefaultSeparatorSheet(folder + QStringLiteral("/def_sep.tif"), &error))
        return fail(error);
    // Two documents parted by a black separator sheet.
    const QList<PageImage> batch{textPage(30), textPage(12), blackPage(), textPage(25)};
    if (!writeTiff(folder + QStringLiteral("/sample-batch.tif"), batch, &error))
        return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Only the exact argument counts are accepted; anything else prints usage.
    if (args.size() == 3 && args[0] == QLatin1String("guide"))
        return writeGuide(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("samples"))
        return writeSamples(args[1]);
    std::fputs("Usage: pagora-datagen guide IN.md OUT.pdf | samples FOLDER\n", stderr);
    return 2;
}
