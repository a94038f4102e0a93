// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

namespace pagora {

// The cells of a statement's reply, 0-based (row, column). A reply of r rows
// and c columns is dimensioned (r + 1) by (c + 1), one spare row and column
// beyond the counts. Cells hold text only; a cell outside the grid reads "".
// The grid keeps the reply's UTF-8 bytes and where each cell lies in them; a
// cell becomes text when it is read, so a big reply costs no allocation per cell.
class SqlGrid {
  public:
    void resize(int rows, int columns);
    void clear() { resize(0, 0); }

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);

    // For the reply reader: the bytes the cells lie in, and one cell's place in them.
    void setSource(const QByteArray& bytes) { m_source = bytes; }
    void setCellSpan(int row, int column, qsizetype offset, qsizetype length);

    int rowDimension() const { return m_rows; }
    int columnDimension() const { return m_columns; }
    bool isEmpty() const { return m_spans.empty(); }

  private:
    struct Span {
        quint32 offset = 0;
        quint32 length = 0;
    };
    int m_rows = 0;
    int m_columns = 0;
    QByteArray m_source;
    std::vector<Span> m_spans;
};

}  // namespace pagora
