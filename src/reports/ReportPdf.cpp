// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportPdf.h"

#include <zlib.h>
#include <QCryptographicHash>
#include <cmath>

#include "reports/ReportText.h"

namespace pagora {

namespace {

// Objects with fixed numbers; the pages and their contents follow.
constexpr int kCatalog = 1, kPages = 2, kRegular = 3, kBold = 4, kResources = 5, kInfo = 6, kFirstPage = 7;

void appendInt(QByteArray& out, qint64 v) {
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    // Digits are built from the last one backwards; the do-while writes "0" for zero.
    quint64 u = negative ? quint64(-v) : quint64(v);
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        out += '-';
    while (n)
        out += digits[--n];
}

// Text as a PDF string of WinAnsi bytes; false when a character has none.
bool appendLiteral(QByteArray& out, QStringView text) {
    out += '(';
    for (const QChar c : text) {
        const int b = reporttext::winAnsi(c.unicode());
        if (b < 0)
            return false;
        if (b == '(' || b == ')' || b == '\\')
            out += '\\';
        out += char(b);
    }
    out += ')';
    return true;
}

QByteArray fontObject(bool bold) {
    QByteArray f = "<< /Type /Font /Subtype /Type1 /BaseFont /";
    f += bold ? "Helvetica-Bold" : "Helvetica";
    f += " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths [";
    for (int b = 32; b < 256; ++b) {
        // Codes 32 to 255 each get a width; a negative advance is written as 0. A line break
        // follows every 16 widths.
        const int w = reporttext::advance((unsigned char)b, bold);
        appendInt(f, w < 0 ? 0 : w);
        f += b % 16 == 15 ? '\n' : ' ';
    }
    f += "] >>";
    return f;
}

QByteArray pdfDate(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    QByteArray d = "D:" + local.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // The offset is in minutes and is written as hours'minutes', for example +90 gives "+01'30'"
    // and -330 gives "-05'30'"; UTC gives "Z".
    const int offset = local.offsetFromUtc() / 60;
    if (offset == 0)
        return d + "Z";
    d += offset < 0 ? '-' : '+';
    d += QByteArray::number(std::abs(offset) / 60).rightJustified(2, '0') + '\'' +
         QByteArray::number(std::abs(offset) % 60).rightJustified(2, '0') + '\'';
    return d;
}

}  // namespace

ReportPdf::ReportPdf(const QSizeF& pagePoints, const QPointF& areaCorner) : m_page(pagePoints), m_corner(areaCorner) {
    m_file.reserve(1 << 20);
    m_file += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Six empty slots hold the offsets of the fixed objects 1 to 6, which finish writes last;
    // beginObject therefore numbers the first page content 7.
    m_offsets.resize(kFirstPage - 1);
}

int ReportPdf::beginObject() {
    m_offsets.append(m_file.size());
    // The object number is the count of offsets after the append, so each object's number matches
    // its xref slot.
    const int n = int(m_offsets.size());
    appendInt(m_file, n);
    m_file += " 0 obj\n";
    return n;
}

void ReportPdf::number(double v) {
    // Rounded to hundredths, with trailing zeros dropped: 12.345 gives "12.35", 3.10 gives "3.1",
    // 3.05 gives "3.05", 2.0 gives "2"; -0.004 rounds to 0 and gets no minus sign.
    qint64 hundredths = std::llround(v * 100);
    if (hundredths < 0) {
        m_content += '-';
        hundredths = -hundredths;
    }
    appendInt(m_content, hundredths / 100);
    const int frac = int(hundredths % 100);
    if (frac) {
        m_content += '.';
        m_content += char('0' + frac / 10);
        if (frac % 10)
            m_content += char('0' + frac % 10);
    }
}

void ReportPdf::beginPage() {
    m_content.clear();
    m_inText = false;
    // Font 0 matches neither F1 nor F2, so the first text of a page always selects its font.
    m_font = 0;
    m_content += "0 g 0.5 w\n";
}

void ReportPdf::closeText() {
    if (m_inText)
        m_content += "ET\n";
    m_inText = false;
}

bool ReportPdf::text(bool bold, double size, double x, double baseline, QStringView text) {
    const qsizetype mark = m_content.size();
    const bool wasInText = m_inText;
    const int wasFont = m_font;
    const double wasSize = m_size, wasX = m_lineX;
    const double px = m_corner.x() + x;
    // PDF measures up from the page's bottom edge, so the baseline, taken down from the area's top
    // corner, is flipped against the page height.
    const double py = m_page.height() - (m_corner.y() + baseline);
    const int font = bold ? 2 : 1;
    // One text object per line: the texts of one baseline follow each other in it.
    if (m_inText && std::abs(py - m_lineY) > 0.001)
        closeText();
    if (!m_inText) {
        m_content += "BT\n";
        m_inText = true;
        m_font = 0;
        m_lineX = m_lineY = 0;
    }
    if (font != m_font || size != m_size) {
        m_content += bold ? "/F2 " : "/F1 ";
        number(size);
        m_content += " Tf\n";
        m_font = font;
        m_size = size;
    }
    // Td moves relative to the previous text position in the same text object, which starts at 0,0
    // after BT; m_lineX and m_lineY track that position.
    number(px - m_lineX);
    m_content += ' ';
    number(py - m_lineY);
    m_content += " Td ";
    m_lineX = px;
    m_lineY = py;
    if (!appendLiteral(m_content, text)) {
        // The bytes written for this text are cut off and the in-text flag, font, size and x are
        // put back, so a refused text leaves no half operator in the content.
        m_content.truncate(mark);
        m_inText = wasInText;
        m_font = wasFont;
        m_size = wasSize;
        m_lineX = wasX;
        return false;
    }
    m_content += " Tj\n";
    return true;
}

void ReportPdf::rule(double x1, double x2, double y) {
    // Path operators may not stand inside a text object, so any open BT is ended first.
    closeText();
    const double py = m_page.height() - (m_corner.y() + y);
    number(m_corner.x() + x1);
    m_content += ' ';
    number(py);
    m_content += " m ";
    number(m_corner.x() + x2);
    m_content += ' ';
    number(py);
    m_content += " l S\n";
}

void ReportPdf::endPage() {
    closeText();
    // The content, compressed.
    uLongf packedSize = compressBound(uLong(m_content.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    const bool deflated =
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(m_content.constData()), uLong(m_content.size()), Z_BEST_SPEED) == Z_OK;
    if (!deflated) {
        packed = m_content;
        packedSize = uLongf(m_content.size());
    }
    const int contents = beginObject();
    m_file += "<< /Length ";
    appendInt(m_file, qint64(packedSize));
    m_file += deflated ? " /Filter /FlateDecode >>\nstream\n" : " >>\nstream\n";
    m_file.append(packed.constData(), qsizetype(packedSize));
    m_file += "\nendstream\nendobj\n";

    const int page = beginObject();
    // Each page points at the fixed Pages (2) and Resources (5) objects, written later by finish.
    m_file += "<< /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents ";
    appendInt(m_file, contents);
    m_file += " 0 R >>\nendobj\n";
    m_pageObjects << page;
}

QByteArray ReportPdf::finish(const QString& title, const QDateTime& created) {
    // Fills a reserved slot instead of appending, since objects 1 to 6 are written after all
    // pages.
    auto fixed = [this](int n) {
        m_offsets[n - 1] = m_file.size();
        appendInt(m_file, n);
        m_file += " 0 obj\n";
    };
    fixed(kCatalog);
    m_file += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    fixed(kPages);
    m_file += "<< /Type /Pages /MediaBox [0 0 ";
    m_file += QByteArray::number(m_page.width(), 'f', 2) + ' ' + QByteArray::number(m_page.height(), 'f', 2);
    m_file += "] /Count ";
    appendInt(m_file, m_pageObjects.size());
    m_file += " /Kids [";
    for (int i = 0; i < m_pageObjects.size(); ++i) {
        appendInt(m_file, m_pageObjects[i]);
        m_file += i % 10 == 9 ? " 0 R\n" : " 0 R ";
    }
    m_file += "] >>\nendobj\n";
    fixed(kRegular);
    m_file += fontObject(false) + "\nendobj\n";
    fixed(kBold);
    m_file += fontObject(true) + "\nendobj\n";
    fixed(kResources);
    m_file += "<< /Font << /F1 3 0 R /F2 4 0 R >> /ProcSet [/PDF /Text] >>\nendobj\n";
    fixed(kInfo);
    m_file += "<< /Title ";
    QByteArray titleLiteral;
    if (!appendLiteral(titleLiteral, title))
        titleLiteral = "(Pagora)";
    m_file +=
        titleLiteral + " /Creator (Pagora) /Producer (Pagora) /CreationDate (" + pdfDate(created) + ") >>\nendobj\n";

    // The ID is a hash of the file's body, so the same pages with the same creation date give the
    // same ID and the same bytes.
    const QByteArray id = QCryptographicHash::hash(m_file, QCryptographicHash::Md5).toHex();
    const qint64 xref = m_file.size();
    m_file += "xref\n0 ";
    // One entry more than the objects for the free object 0; each entry is a 10-digit offset, a
    // 5-digit generation and a type, 20 bytes with its line end.
    appendInt(m_file, m_offsets.size() + 1);
    m_file += "\n0000000000 65535 f \n";
    for (qint64 offset : m_offsets) {
        m_file += QByteArray::number(offset).rightJustified(10, '0');
        m_file += " 00000 n \n";
    }
    m_file += "trailer\n<< /Size ";
    appendInt(m_file, m_offsets.size() + 1);
    m_file += " /Root 1 0 R /Info 6 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n";
    appendInt(m_file, xref);
    m_file += "\n%%EOF\n";
    // m_file is moved out, so finish is meant to be called once, after the last endPage.
    return std::move(m_file);
}

}  // namespace pagora
