// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>

#include "annotation/Annotation.h"

class QPrinter;

namespace pagora {

// The annotation options of the print dialog (their option indexes).
enum class PrintAnnotations { None = 0, All = 1, Displayed = 2 };
// The image size options: the whole page stretched over the sheet, or the part the view shows.
enum class PrintSize { FullPage = 0, AsZoomed = 1 };

// One print job: pages of a TIFF file, each on a sheet of its own.
struct PrintJob {
    QString file;
    QList<int> pages;
    PrintAnnotations annotations = PrintAnnotations::All;
    PrintSize size = PrintSize::FullPage;
    // Displayed: the marks a page shows (their shown layers are drawn). Unset, or nullopt for a
    // page: the layers the page's own block has shown.
    std::function<std::optional<PageAnnotations>(int page)> displayedMarks;
    // As Zoomed: the part of the page the view shows, in the page's pixels. Unset or empty: the
    // whole page.
    std::function<QRectF(int page)> zoomedArea;
};

struct PrintOutcome {
    QList<int> printed;  // pages that went onto sheets, in order
    int failedPage = 0;  // the page that stopped the job (0: none)
    QString error;       // why the job stopped
    bool ok() const { return error.isEmpty(); }
    // The user's message for a job that stopped: the page, the reason, what went to the printer.
    QString report() const;
};

// Lays pages out on the printer's sheets and draws them with their annotations. Pages are
// handed to the printer at their own resolution (a bitonal page stays a 1-bit image) and the
// printer path scales them; nothing is enlarged to the printer's resolution in memory.
class PagePrinter {
  public:
    // Prints the job's pages; a page that cannot be read stops the job there: the document is
    // ended (so the sheets before it are printed) and the outcome names the page. A printer
    // that cannot start prints nothing.
    static PrintOutcome print(const PrintJob& job, QPrinter& printer);

    // Page pixels to sheet coordinates. The page is first made square-pixelled (its width times
    // vertical / horizontal resolution); Full Page turns a landscape page a quarter turn counter-
    // clockwise and stretches it over the printable area; As Zoomed maps `area` (page pixels)
    // into the printable area with its aspect ratio kept, at the area's top left.
    static QTransform pageToSheet(QSizeF pagePixels,
                                  double xResolution,
                                  double yResolution,
                                  const QRectF& printable,
                                  PrintSize size,
                                  const QRectF& area = {});
    // The page's size with square pixels.
    static QSizeF normalisedSize(QSizeF pagePixels, double xResolution, double yResolution);
};

}  // namespace pagora
