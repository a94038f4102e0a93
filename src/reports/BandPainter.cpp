// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/BandPainter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <cmath>

#include "reports/ReportContent.h"

namespace pagora {

namespace {

constexpr double kTitleLine = 24;   // "Pagora  Audit Report" on the first page
constexpr double kSmallTitle = 16;  // the report's name on the following pages
constexpr double kFieldLine = 14;
constexpr int kFieldsPerLine = 3;
constexpr double kColumnTitles = 16;
constexpr double kEndLine = 22;
constexpr int kMostLines = 8;  // a longer text is cut at the end of its eighth line
constexpr double kCellPad = 2;

// A text broken into lines of at most `width` (at word boundaries, inside a word only when it
// is longer than a line), the lines `pitch` apart; at most `most` lines.
int wrapText(QTextLayout& layout, double width, double pitch, int most) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && lines < most; line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * pitch));
        ++lines;
    }
    layout.endLayout();
    return std::max(lines, 1);
}

QFont reportFont(int pixels, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace

BandPainter::BandPainter(const ReportContent& content)
    : m_content(content),
      m_titleFont(reportFont(16, true)),
      m_fieldFont(reportFont(10, false)),
      m_headFont(reportFont(9, true)),
      m_rowFont(reportFont(9, false)),
      m_footFont(reportFont(8, false)) {
    m_lineHeight = std::ceil(QFontMetricsF(m_rowFont).lineSpacing());
    m_rowRaw = QRawFont::fromFont(m_rowFont);
}

bool BandPainter::glyphOf(QChar c, Glyph& glyph) {
    const auto known = m_glyphs.constFind(c.unicode());
    if (known != m_glyphs.constEnd()) {
        glyph = *known;
        return glyph.index != 0;
    }
    Glyph g;
    if (m_rowRaw.isValid() && !c.isSurrogate()) {
        int count = 1;
        m_rowRaw.glyphIndexesForChars(&c, 1, &g.index, &count);
        if (count == 1 && g.index != 0) {
            QPointF advance;
            m_rowRaw.advancesForGlyphIndexes(&g.index, &advance, 1, QRawFont::UseDesignMetrics);
            g.advance = advance.x();
        } else {
            g.index = 0;
        }
    }
    m_glyphs.insert(c.unicode(), g);
    glyph = g;
    return g.index != 0;
}

double BandPainter::textWidth(const QString& text) {
    double width = 0;
    Glyph g;
    for (QChar c : text) {
        if (!glyphOf(c, g))
            return -1;
        width += g.advance;
    }
    return width;
}

bool BandPainter::addGlyphs(const QString& text, QPointF at, QVector<quint32>& indexes, QVector<QPointF>& positions) {
    const qsizetype start = indexes.size();
    Glyph g;
    for (QChar c : text) {
        if (!glyphOf(c, g)) {
            indexes.resize(start);
            positions.resize(start);
            return false;
        }
        indexes.append(g.index);
        positions.append(at);
        at.rx() += g.advance;
    }
    return true;
}

QPageLayout BandPainter::pageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

QVector<double> BandPainter::columnLefts(double width) const {
    const QVector<ReportColumn> columns = m_content.columns();
    double sum = 0;
    for (const ReportColumn& c : columns)
        sum += c.share;
    QVector<double> lefts{0};
    double x = 0;
    for (const ReportColumn& c : columns) {
        x += width * c.share / sum;
        lefts << x;
    }
    return lefts;
}

int BandPainter::rowLines(int row, double width) {
    if (width != m_linesWidth) {
        m_lines.fill(0, m_content.rowCount());
        m_linesWidth = width;
    }
    qint8& known = m_lines[row];
    if (known > 0)
        return known;
    const QVector<ReportColumn> columns = m_content.columns();
    const QVector<double> lefts = columnLefts(width);
    const QFontMetricsF fm(m_rowFont);
    int lines = 1;
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].wrap)
            continue;
        const QString text = m_content.cell(row, c);
        const double w = lefts[c + 1] - lefts[c] - 2 * kCellPad;
        if (text.isEmpty())
            continue;
        const double quick = textWidth(text);
        if ((quick >= 0 ? quick : fm.horizontalAdvance(text)) <= w)
            continue;
        QTextLayout layout(text, m_rowFont);
        lines = std::max(lines, wrapText(layout, w, m_lineHeight, kMostLines));
    }
    known = qint8(std::min(lines, kMostLines));
    return known;
}

double BandPainter::reportHeaderHeight() const {
    const int fields = int(m_content.headerFields().size());
    double h = kTitleLine + ((fields + kFieldsPerLine - 1) / kFieldsPerLine) * kFieldLine + 6;
    if (!m_content.failure().isEmpty())
        h += 2 * kFieldLine;
    return h;
}

double BandPainter::pageHeaderHeight() const {
    return kColumnTitles + 2;
}

double BandPainter::reportFooterHeight() const {
    return (m_content.totals().isEmpty() ? 0 : m_lineHeight + 2 * kRowPad + 2) + kEndLine;
}

const BandPainter::Layout& BandPainter::layoutFor(const QSizeF& area) {
    for (const Layout& l : m_layouts)
        if (l.area == area)
            return l;
    Layout l;
    l.area = area;
    const double bottom = area.height() - kPageFooter;
    double y = reportHeaderHeight() + pageHeaderHeight();
    l.pageFirstRow << 0;
    const int rows = m_content.rowCount();
    for (int r = 0; r < rows; ++r) {
        const double h = rowHeight(r, area.width());
        const bool pageHasRows = l.pageFirstRow.last() < r;
        if (y + h > bottom && pageHasRows) {
            l.pageFirstRow << r;
            y = kSmallTitle + pageHeaderHeight();
        }
        y += h;
    }
    if (y + reportFooterHeight() > bottom && (rows > l.pageFirstRow.last() || l.pageFirstRow.size() > 1)) {
        l.footerOnOwnPage = true;
        l.pageFirstRow << rows;
    }
    m_layouts.append(l);
    return m_layouts.last();
}

int BandPainter::pageCount(const QSizeF& areaPoints) {
    return int(layoutFor(areaPoints).pageFirstRow.size());
}

void BandPainter::paintPage(QPainter& p, int page, const QSizeF& area) {
    const Layout layout = layoutFor(area);  // a copy: measuring rows below may add layouts
    if (page < 0 || page >= layout.pageFirstRow.size())
        return;
    const double width = area.width();
    const QVector<ReportColumn> columns = m_content.columns();
    const QVector<double> lefts = columnLefts(width);
    p.setPen(QPen(Qt::black, 0.5));
    double y = 0;

    // Report header (first page) or the report's name (the others).
    if (page == 0) {
        p.setFont(m_titleFont);
        p.drawText(QRectF(0, 0, width, kTitleLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Pagora  ") + m_content.reportName());
        y = kTitleLine;
        const auto fields = m_content.headerFields();
        const double fieldWidth = width / kFieldsPerLine;
        p.setFont(m_fieldFont);
        for (int i = 0; i < fields.size(); ++i) {
            const double x = (i % kFieldsPerLine) * fieldWidth;
            const double fy = y + (i / kFieldsPerLine) * kFieldLine;
            p.drawText(QRectF(x, fy, 95, kFieldLine), Qt::AlignLeft | Qt::AlignVCenter, fields[i].first);
            p.drawText(QRectF(x + 95, fy, fieldWidth - 100, kFieldLine), Qt::AlignLeft | Qt::AlignVCenter,
                       fields[i].second);
        }
        y += ((fields.size() + kFieldsPerLine - 1) / kFieldsPerLine) * kFieldLine + 6;
        const QString failure = m_content.failure();
        if (!failure.isEmpty()) {
            p.setFont(m_headFont);
            p.drawText(QRectF(0, y, width, 2 * kFieldLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                       failure);
            y += 2 * kFieldLine;
        }
    } else {
        p.setFont(m_headFont);
        p.drawText(QRectF(0, 0, width, kSmallTitle), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Pagora  ") + m_content.reportName());
        y = kSmallTitle;
    }

    // Page header: the column titles.
    p.setFont(m_headFont);
    for (int c = 0; c < columns.size(); ++c) {
        const QRectF r(lefts[c] + kCellPad, y, lefts[c + 1] - lefts[c] - 2 * kCellPad, kColumnTitles);
        p.drawText(r, Qt::AlignVCenter | (columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft), columns[c].title);
    }
    y += kColumnTitles;
    p.drawLine(QPointF(0, y), QPointF(width, y));
    y += 2;

    // Detail lines.
    const int first = layout.pageFirstRow[page];
    const bool lastPage = page == layout.pageFirstRow.size() - 1;
    const int end = lastPage ? m_content.rowCount() : layout.pageFirstRow[page + 1];
    p.setFont(m_rowFont);
    const QFontMetricsF fm(m_rowFont);
    const double ascent = fm.ascent();
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    for (int r = first; r < end; ++r) {
        const int lines = rowLines(r, width);
        const double h = lines * m_lineHeight;
        const double baseline = y + kRowPad + ascent;
        indexes.clear();
        positions.clear();
        for (int c = 0; c < columns.size(); ++c) {
            QString text = m_content.cell(r, c);
            if (text.isEmpty())
                continue;
            const double left = lefts[c] + kCellPad;
            const double w = lefts[c + 1] - lefts[c] - 2 * kCellPad;
            if (lines > 1 && columns[c].wrap) {
                QTextLayout layout(text, m_rowFont);
                wrapText(layout, w, m_lineHeight, lines);
                layout.draw(&p, QPointF(left, y + kRowPad));
                continue;
            }
            // One line: a text too wide for a column that does not wrap ends in an ellipsis.
            double textW = textWidth(text);
            if ((textW >= 0 ? textW : fm.horizontalAdvance(text)) > w) {
                text = fm.elidedText(text, Qt::ElideRight, w);
                textW = textWidth(text);
            }
            if (textW < 0) {
                const double x = columns[c].alignRight ? lefts[c + 1] - kCellPad - fm.horizontalAdvance(text) : left;
                p.drawText(QPointF(x, baseline), text);
                continue;
            }
            const double x = columns[c].alignRight ? lefts[c + 1] - kCellPad - textW : left;
            addGlyphs(text, QPointF(x, baseline), indexes, positions);
        }
        if (!indexes.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(m_rowRaw);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            p.drawGlyphRun(QPointF(0, 0), run);
        }
        y += h + 2 * kRowPad;
    }

    // Report footer: the totals, a line and the end of the report.
    if (lastPage) {
        const QStringList totals = m_content.totals();
        if (!totals.isEmpty()) {
            p.drawLine(QPointF(0, y + 1), QPointF(width, y + 1));
            y += 2;
            p.setFont(m_headFont);
            for (int c = 0; c < columns.size() && c < totals.size(); ++c) {
                const QRectF r(lefts[c] + kCellPad, y + kRowPad, lefts[c + 1] - lefts[c] - 2 * kCellPad, m_lineHeight);
                p.drawText(r, Qt::AlignVCenter | (columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft), totals[c]);
            }
            y += m_lineHeight + 2 * kRowPad;
        }
        p.drawLine(QPointF(0, y + 2), QPointF(width, y + 2));
        p.setFont(m_headFont);
        p.drawText(QRectF(0, y + 4, width, kEndLine - 4), Qt::AlignCenter, QStringLiteral("*** END OF REPORT ***"));
    }

    // Page footer.
    p.setFont(m_footFont);
    p.drawText(QRectF(0, area.height() - kPageFooter, width, kPageFooter), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("Page:  ") + QString::number(page + 1));
}

bool BandPainter::paint(QPagedPaintDevice& device, int fromPage, int toPage, QString* error) {
    const double scale = device.logicalDpiX() / 72.0;
    const QSizeF area(device.width() / scale, device.height() / scale);
    const int pages = pageCount(area);
    const int from = fromPage > 0 ? fromPage : 1;
    const int to = toPage > 0 ? std::min(toPage, pages) : pages;
    QPainter p;
    if (!p.begin(&device)) {
        if (error)
            *error = QStringLiteral("the report could not be drawn on the printer or file");
        return false;
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    m_pagesPainted = 0;
    for (int page = from; page <= to; ++page) {
        if (page > from && !device.newPage()) {
            if (error)
                *error = QStringLiteral("page %1 of the report could not be started").arg(page);
            p.end();
            return false;
        }
        p.save();
        p.scale(scale, scale);
        paintPage(p, page - 1, area);
        p.restore();
        ++m_pagesPainted;
    }
    return p.end();
}

namespace {

// Puts the given text over each occurrence of the marker's value (the bytes after the marker
// up to `terminator`), keeping the value's length so that the file's offsets stay right.
void overwriteValues(QByteArray& pdf, const QByteArray& marker, char terminator, const QByteArray& value) {
    qsizetype at = 0;
    while ((at = pdf.indexOf(marker, at)) >= 0) {
        const qsizetype start = at + marker.size();
        const qsizetype stop = pdf.indexOf(terminator, start);
        if (stop < 0)
            return;
        for (qsizetype i = start, k = 0; i < stop && k < value.size(); ++i, ++k)
            pdf[i] = value[k];
        at = stop;
    }
}

}  // namespace

bool BandPainter::writePdf(const QString& path, const QDateTime& created, QString* error) {
    // Room for the whole file up front: the writer adds it in many small pieces.
    QByteArray bytes;
    bytes.reserve(qsizetype(m_content.rowCount()) * 120 + 65536);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QDateTime utc = created.toUTC();
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(pageLayout());
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Pagora"));
        writer.setTitle(QStringLiteral("Pagora ") + m_content.reportName());
        // Our own metadata: the writer's would carry the time of writing and a random id.
        const QByteArray stamp = utc.toString(Qt::ISODate).toLatin1();
        writer.setDocumentXmpMetadata(
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
            "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
            "<xmp:CreateDate>" +
            stamp +
            "</xmp:CreateDate>\n<xmp:CreatorTool>Pagora</xmp:CreatorTool>\n</rdf:Description>\n</rdf:RDF>\n"
            "</x:xmpmeta>\n<?xpacket end='w'?>");
        if (!paint(writer, 0, 0, error))
            return false;
    }
    buffer.close();
    QByteArray& pdf = bytes;
    // The writer puts the local time and its offset from UTC there; only the time is replaced.
    const QByteArray local = created.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    overwriteValues(pdf, "/CreationDate (D:", ')', local);
    overwriteValues(pdf, "/ModDate (D:", ')', local);
    // The file's identifier: made from the report's name and time instead of at random.
    const QByteArray id = QCryptographicHash::hash(m_content.reportName().toUtf8() + utc.toString(Qt::ISODate).toUtf8(),
                                                   QCryptographicHash::Md5)
                              .toHex();
    overwriteValues(pdf, "/ID [<", '>', id);
    overwriteValues(pdf, "/ID [ <", '>', id);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace pagora
