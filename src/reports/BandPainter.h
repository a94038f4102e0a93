// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

class QPainter;
class QPagedPaintDevice;

namespace pagora {

class ReportContent;

// Our banded report: the report header (product, report name and its fields) on the first
// page, the page header (the report's name and the column titles) on every page, one detail
// line per row, the page footer ("Page:  n"), and the report footer (the total line and
// "*** END OF REPORT ***") after the last line. Any number of rows is paginated; a line never
// breaks across pages. Everything is laid out in points, so one content gives the same pages
// on the preview, a printer and a PDF file of the same page size, however often it is drawn.
class BandPainter {
  public:
    explicit BandPainter(const ReportContent& content);

    // A4 landscape with 10 mm margins.
    static QPageLayout pageLayout();

    // Pages for a printable area of this size in points (laid out once per size).
    int pageCount(const QSizeF& areaPoints);
    // Draws one page (0-based) with the painter's unit at one point, origin at the area's corner.
    void paintPage(QPainter& painter, int page, const QSizeF& areaPoints);
    // Draws the pages fromPage ... toPage (1-based, 0 = all) on the device, a new page between them.
    bool paint(QPagedPaintDevice& device, int fromPage = 0, int toPage = 0, QString* error = nullptr);
    // Lines of a detail row at the column widths of an area this wide (measured once per width).
    int rowLines(int row, double width);
    // Pages drawn by the last paint (or writePdf).
    int pagesPainted() const { return m_pagesPainted; }

    // Writes the report as a PDF file (a temporary name renamed into place). The file's
    // creation date is `created`, so one report written twice gives the same bytes. The text
    // is written as text in the standard Helvetica; a report with a character that font's
    // encoding lacks is drawn through QPdfWriter instead (writeQtPdf), with the same pages.
    bool writePdf(const QString& path, const QDateTime& created, QString* error);
    // The report drawn on a QPdfWriter (fonts embedded).
    bool writeQtPdf(const QString& path, const QDateTime& created, QString* error);
    // Whether the last writePdf wrote the text itself (false: through QPdfWriter).
    bool lastPdfWasText() const { return m_lastPdfText; }

  private:
    struct Layout {
        QSizeF area;
        QVector<int> pageFirstRow;  // the first row of each page
        bool footerOnOwnPage = false;
    };
    const Layout& layoutFor(const QSizeF& area);
    double rowHeight(int row, double width) { return rowLines(row, width) * m_lineHeight + 2 * kRowPad; }
    double reportHeaderHeight() const;
    double pageHeaderHeight() const;
    double reportFooterHeight() const;
    QVector<double> columnLefts(double width) const;

    static constexpr double kRowPad = 1.5;
    static constexpr double kPageFooter = 18;

    const ReportContent& m_content;
    double m_lineHeight = 0;
    QVector<qint8> m_lines;    // lines of each row, 0 until measured
    double m_linesWidth = -1;  // the area width m_lines were measured at
    QVector<Layout> m_layouts;

    // The faces of the report: the title, the header's fields, the column titles (and other
    // bold lines), the detail lines, the page footer.
    enum Face { Title, Field, Head, Row, Foot, kFaces };
    struct Canvas;
    class PainterCanvas;
    class PdfCanvas;
    void drawPage(Canvas& canvas, int page, const QSizeF& area);
    // The width of a text in points: the WinAnsi characters from the widths table, others
    // from the font (and its fallbacks).
    double textWidth(Face face, QStringView text);
    // A text broken into lines of at most `width` (at spaces, inside a word only when it is
    // longer than a line); at most `most` lines.
    QStringList wrap(Face face, const QString& text, double width, int most);
    // A text too wide for `width` cut and ended with an ellipsis.
    QString elide(Face face, const QString& text, double width);
    QString cellText(int row, int column) const;
    bool writeTextPdf(const QString& path, const QDateTime& created, QString* error, bool* encodable);

    QFont m_fonts[kFaces];
    QHash<char16_t, double> m_otherWidths[kFaces];  // per point of size
    bool m_lastPdfText = false;
    int m_pagesPainted = 0;
};

}  // namespace pagora
