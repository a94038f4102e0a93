// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QVector>

namespace pagora {

// A PDF of text pages written directly: the standard Helvetica and Helvetica-Bold with
// WinAnsiEncoding (their widths written with them), one text object per line of text, each
// page one compressed content stream. Positions are in points from the top left corner of
// the page's printable area. The file carries the creation date it is given and an identifier
// made from its content, so the same pages give the same bytes.
class ReportPdf {
  public:
    ReportPdf(const QSizeF& pagePoints, const QPointF& areaCorner);

    void beginPage();
    // False (and nothing written) when a character has no WinAnsi byte.
    bool text(bool bold, double size, double x, double baseline, QStringView text);
    // A horizontal line of 0.5 pt.
    void rule(double x1, double x2, double y);
    void endPage();
    int pages() const { return int(m_pageObjects.size()); }

    // The whole file.
    QByteArray finish(const QString& title, const QDateTime& created);

  private:
    void closeText();
    void number(double v);
    int beginObject();

    QSizeF m_page;
    QPointF m_corner;
    QByteArray m_file;
    QVector<qint64> m_offsets;  // of each object, by number - 1
    QVector<int> m_pageObjects;
    QByteArray m_content;  // the current page's operators
    bool m_inText = false;
    double m_lineY = 0, m_lineX = 0;
    int m_font = 0;
    double m_size = 0;
};

}  // namespace pagora
