// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/BandPainter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cmath>

#include "reports/ReportContent.h"
#include "reports/ReportPdf.h"
#include "reports/ReportText.h"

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

struct FaceStyle {
    double size;
    bool bold;
};
constexpr FaceStyle kStyles[] = {{16, true}, {10, false}, {9, true}, {9, false}, {8, false}};

QFont reportFont(double points, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(int(points));  // the painter's unit is one point
    f.setBold(bold);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The baseline of a line of text centred in a band from `top`, `height` high.
double centredBaseline(double top, double height, double size) {
    return top + (height - size * (reporttext::kAscent + reporttext::kDescent)) / 2 + size * reporttext::kAscent;
}

}  // namespace

// Where the pages go: a painter (preview, printer, QPdfWriter) or the report's own PDF.
struct BandPainter::Canvas {
    virtual ~Canvas() = default;
    virtual void text(Face face, double x, double baseline, const QString& text) = 0;
    virtual void rule(double x1, double x2, double y) = 0;
};

class BandPainter::PainterCanvas final : public BandPainter::Canvas {
  public:
    PainterCanvas(QPainter& p, const QFont* fonts) : m_p(p), m_fonts(fonts) {}
    void text(Face face, double x, double baseline, const QString& text) override {
        if (face != m_face) {
            m_p.setFont(m_fonts[face]);
            m_face = face;
        }
        m_p.drawText(QPointF(x, baseline), text);
    }
    void rule(double x1, double x2, double y) override { m_p.drawLine(QPointF(x1, y), QPointF(x2, y)); }

  private:
    QPainter& m_p;
    const QFont* m_fonts;
    int m_face = -1;
};

class BandPainter::PdfCanvas final : public BandPainter::Canvas {
  public:
    explicit PdfCanvas(ReportPdf& pdf) : m_pdf(pdf) {}
    void text(Face face, double x, double baseline, const QString& text) override {
        if (!m_pdf.text(kStyles[face].bold, kStyles[face].size, x, baseline, text))
            encodable = false;
    }
    void rule(double x1, double x2, double y) override { m_pdf.rule(x1, x2, y); }
    bool encodable = true;

  private:
    ReportPdf& m_pdf;
};

BandPainter::BandPainter(const ReportContent& content) : m_content(content) {
    for (int f = 0; f < kFaces; ++f)
        m_fonts[f] = reportFont(kStyles[f].size, kStyles[f].bold);
    m_lineHeight = std::ceil(kStyles[Row].size * reporttext::kLineSpacing);
}

double BandPainter::textWidth(Face face, QStringView text) {
    const bool bold = kStyles[face].bold;
    int thousandths = 0;
    double other = 0;
    for (const QChar c : text) {
        const int b = reporttext::winAnsi(c.unicode());
        const int w = b >= 0 ? reporttext::advance((unsigned char)b, bold) : -1;
        if (w >= 0) {
            thousandths += w;
            continue;
        }
        auto known = m_otherWidths[face].constFind(c.unicode());
        if (known == m_otherWidths[face].constEnd())
            known = m_otherWidths[face].insert(c.unicode(),
                                               QFontMetricsF(m_fonts[face]).horizontalAdvance(c) / kStyles[face].size);
        other += *known;
    }
    return (thousandths / 1000.0 + other) * kStyles[face].size;
}

QStringList BandPainter::wrap(Face face, const QString& text, double width, int most) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n && lines.size() < most) {
        while (pos < n && text[pos] == QLatin1Char(' ') && !lines.isEmpty())
            ++pos;  // the spaces at a break end the line before
        if (pos >= n)
            break;
        const qsizetype start = pos;
        double w = 0;
        qsizetype breakAt = -1, visibleEnd = -1;  // the last break: where the next line starts, where this one ends
        qsizetype i = start;
        bool full = false;
        while (i < n) {
            const QChar c = text[i];
            if (c == QLatin1Char(' ')) {
                if (i > start && text[i - 1] != QLatin1Char(' '))
                    visibleEnd = i;
                w += textWidth(face, QStringView(&c, 1));
                ++i;
                if (i < n && text[i] != QLatin1Char(' ') && visibleEnd > start)
                    breakAt = i;
                continue;
            }
            const double cw = textWidth(face, QStringView(&c, 1));
            if (w + cw > width) {
                full = true;
                break;
            }
            w += cw;
            ++i;
        }
        if (!full) {
            lines << text.mid(start).trimmed();
            pos = n;
        } else if (breakAt > start) {
            lines << text.mid(start, visibleEnd - start);
            pos = breakAt;
        } else {
            const qsizetype end = std::max(i, start + 1);  // a word longer than the line is broken inside
            lines << text.mid(start, end - start);
            pos = end;
        }
    }
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QString BandPainter::elide(Face face, const QString& text, double width) {
    if (textWidth(face, text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    double w = textWidth(face, ellipsis);
    qsizetype k = 0;
    for (; k < text.size(); ++k) {
        const double cw = textWidth(face, QStringView(text).mid(k, 1));
        if (w + cw > width)
            break;
        w += cw;
    }
    return text.left(k) + ellipsis;
}

QString BandPainter::cellText(int row, int column) const {
    return reporttext::clean(m_content.cell(row, column));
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
    int lines = 1;
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].wrap)
            continue;
        const QString text = cellText(row, c);
        const double w = lefts[c + 1] - lefts[c] - 2 * kCellPad;
        if (text.isEmpty() || textWidth(Row, text) <= w)
            continue;
        lines = std::max(lines, int(wrap(Row, text, w, kMostLines).size()));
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
    p.setPen(QPen(Qt::black, 0.5));
    PainterCanvas canvas(p, m_fonts);
    drawPage(canvas, page, area);
}

void BandPainter::drawPage(Canvas& canvas, int page, const QSizeF& area) {
    const Layout layout = layoutFor(area);  // a copy: measuring rows below may add layouts
    if (page < 0 || page >= layout.pageFirstRow.size())
        return;
    const double width = area.width();
    const QVector<ReportColumn> columns = m_content.columns();
    const QVector<double> lefts = columnLefts(width);
    // A text in a band, aligned left or right inside [left, right].
    auto aligned = [&](Face face, double left, double right, double baseline, const QString& text, bool toRight) {
        if (text.isEmpty())
            return;
        canvas.text(face, toRight ? right - textWidth(face, text) : left, baseline, text);
    };
    double y = 0;

    // Report header (first page) or the report's name (the others).
    const QString title = QStringLiteral("Pagora  ") + m_content.reportName();
    if (page == 0) {
        canvas.text(Title, 0, centredBaseline(0, kTitleLine, kStyles[Title].size), title);
        y = kTitleLine;
        const auto fields = m_content.headerFields();
        const double fieldWidth = width / kFieldsPerLine;
        for (int i = 0; i < fields.size(); ++i) {
            const double x = (i % kFieldsPerLine) * fieldWidth;
            const double baseline =
                centredBaseline(y + (i / kFieldsPerLine) * kFieldLine, kFieldLine, kStyles[Field].size);
            aligned(Field, x, x + 95, baseline, elide(Field, reporttext::clean(fields[i].first), 95), false);
            aligned(Field, x + 95, x + fieldWidth - 5, baseline,
                    elide(Field, reporttext::clean(fields[i].second), fieldWidth - 100), false);
        }
        y += ((fields.size() + kFieldsPerLine - 1) / kFieldsPerLine) * kFieldLine + 6;
        const QString failure = reporttext::clean(m_content.failure());
        if (!failure.isEmpty()) {
            const QStringList lines = wrap(Head, failure, width, 2);
            const double pitch = std::ceil(kStyles[Head].size * reporttext::kLineSpacing);
            double baseline = centredBaseline(y + kFieldLine - lines.size() * pitch / 2, pitch, kStyles[Head].size);
            for (const QString& line : lines) {
                canvas.text(Head, 0, baseline, line);
                baseline += pitch;
            }
            y += 2 * kFieldLine;
        }
    } else {
        canvas.text(Head, 0, centredBaseline(0, kSmallTitle, kStyles[Head].size), title);
        y = kSmallTitle;
    }

    // Page header: the column titles.
    const double titleBaseline = centredBaseline(y, kColumnTitles, kStyles[Head].size);
    for (int c = 0; c < columns.size(); ++c)
        aligned(Head, lefts[c] + kCellPad, lefts[c + 1] - kCellPad, titleBaseline,
                elide(Head, columns[c].title, lefts[c + 1] - lefts[c] - 2 * kCellPad), columns[c].alignRight);
    y += kColumnTitles;
    canvas.rule(0, width, y);
    y += 2;

    // Detail lines, each line of text left to right.
    const int first = layout.pageFirstRow[page];
    const bool lastPage = page == layout.pageFirstRow.size() - 1;
    const int end = lastPage ? m_content.rowCount() : layout.pageFirstRow[page + 1];
    const double ascent = kStyles[Row].size * reporttext::kAscent;
    QVector<QStringList> cells(columns.size());
    for (int r = first; r < end; ++r) {
        const int lines = rowLines(r, width);
        const double baseline = y + kRowPad + ascent;
        for (int c = 0; c < columns.size(); ++c) {
            const QString text = cellText(r, c);
            const double w = lefts[c + 1] - lefts[c] - 2 * kCellPad;
            if (lines > 1 && columns[c].wrap)
                cells[c] = wrap(Row, text, w, lines);
            else  // one line: a text too wide for a column that does not wrap ends in an ellipsis
                cells[c] = QStringList{elide(Row, text, w)};
        }
        for (int line = 0; line < lines; ++line)
            for (int c = 0; c < columns.size(); ++c)
                if (line < cells[c].size())
                    aligned(Row, lefts[c] + kCellPad, lefts[c + 1] - kCellPad, baseline + line * m_lineHeight,
                            cells[c][line], columns[c].alignRight);
        y += lines * m_lineHeight + 2 * kRowPad;
    }

    // Report footer: the totals, a line and the end of the report.
    if (lastPage) {
        const QStringList totals = m_content.totals();
        if (!totals.isEmpty()) {
            canvas.rule(0, width, y + 1);
            y += 2;
            const double baseline = centredBaseline(y + kRowPad, m_lineHeight, kStyles[Head].size);
            for (int c = 0; c < columns.size() && c < totals.size(); ++c)
                aligned(Head, lefts[c] + kCellPad, lefts[c + 1] - kCellPad, baseline,
                        elide(Head, reporttext::clean(totals[c]), lefts[c + 1] - lefts[c] - 2 * kCellPad),
                        columns[c].alignRight);
            y += m_lineHeight + 2 * kRowPad;
        }
        canvas.rule(0, width, y + 2);
        const QString endLine = QStringLiteral("*** END OF REPORT ***");
        canvas.text(Head, (width - textWidth(Head, endLine)) / 2,
                    centredBaseline(y + 4, kEndLine - 4, kStyles[Head].size), endLine);
    }

    // Page footer.
    aligned(Foot, 0, width, area.height() - kStyles[Foot].size * reporttext::kDescent,
            QStringLiteral("Page:  ") + QString::number(page + 1), true);
}

bool BandPainter::paint(QPagedPaintDevice& device, int fromPage, int toPage, QString* error) {
    const double scale = device.logicalDpiX() / 72.0;
    // The printable area in points as the page layout gives it (not rounded to the device's
    // pixels), so every device with the same layout gets the same pages.
    const QSizeF area = device.pageLayout().paintRect(QPageLayout::Point).size();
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
    bool encodable = true;
    m_lastPdfText = writeTextPdf(path, created, error, &encodable);
    if (m_lastPdfText)
        return true;
    if (encodable)
        return false;
    return writeQtPdf(path, created, error);
}

bool BandPainter::writeTextPdf(const QString& path, const QDateTime& created, QString* error, bool* encodable) {
    const QPageLayout layout = pageLayout();
    const QRectF area = layout.paintRect(QPageLayout::Point);
    ReportPdf pdf(layout.fullRect(QPageLayout::Point).size(), area.topLeft());
    PdfCanvas canvas(pdf);
    const int pages = pageCount(area.size());
    for (int page = 0; page < pages; ++page) {
        pdf.beginPage();
        drawPage(canvas, page, area.size());
        if (!canvas.encodable) {
            *encodable = false;
            return false;
        }
        pdf.endPage();
    }
    m_pagesPainted = pages;
    const QByteArray bytes = pdf.finish(QStringLiteral("Pagora ") + m_content.reportName(), created);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool BandPainter::writeQtPdf(const QString& path, const QDateTime& created, QString* error) {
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
