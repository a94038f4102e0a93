// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPageLayout>
#include <QPointF>
#include <QRawFont>
#include <QSizeF>
#include <QString>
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
    // creation date is `created`, so one report written twice gives the same bytes.
    bool writePdf(const QString& path, const QDateTime& created, QString* error);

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
    QFont m_titleFont, m_fieldFont, m_headFont, m_rowFont, m_footFont;
    double m_lineHeight = 0;
    QVector<qint8> m_lines;    // lines of each row, 0 until measured
    double m_linesWidth = -1;  // the area width m_lines were measured at
    QVector<Layout> m_layouts;

    // The detail lines' glyphs, looked up once per character: a line of one-line cells is drawn
    // as one run of placed glyphs, without laying the text out again for every cell.
    struct Glyph {
        quint32 index = 0;
        double advance = 0;
    };
    // The glyph of a character of the row font; false when the font has none (the cell is then
    // drawn as text, with the font fallback that needs).
    bool glyphOf(QChar c, Glyph& glyph);
    // The width of a text in the row font, or -1 when a character has no glyph in it.
    double textWidth(const QString& text);
    // Adds a text's glyphs at the baseline point; false (and nothing added) when a character has none.
    bool addGlyphs(const QString& text, QPointF at, QVector<quint32>& indexes, QVector<QPointF>& positions);
    QRawFont m_rowRaw;
    QHash<char16_t, Glyph> m_glyphs;
    int m_pagesPainted = 0;
};

}  // namespace pagora
