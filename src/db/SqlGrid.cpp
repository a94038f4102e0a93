// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/SqlGrid.h"

namespace pagora {

// Every span is reset to zero length and the source is emptied, so all cells read "" until spans
// or cells are set. clear() is resize(0, 0).
void SqlGrid::resize(int rows, int columns) {
    m_rows = qMax(0, rows);
    m_columns = qMax(0, columns);
    m_source.clear();
    m_spans.assign(size_t(m_rows) * size_t(m_columns), Span());
}

QString SqlGrid::cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return {};
    const Span& s = m_spans[size_t(row) * size_t(m_columns) + size_t(column)];
    return s.length == 0 ? QString() : QString::fromUtf8(m_source.constData() + s.offset, qsizetype(s.length));
}

// Spans outside the grid or outside the source bytes are ignored, so setSource must come before
// the spans that point into it.
void SqlGrid::setCellSpan(int row, int column, qsizetype offset, qsizetype length) {
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns || offset < 0 || length < 0 ||
        offset + length > m_source.size())
        return;
    m_spans[size_t(row) * size_t(m_columns) + size_t(column)] = {quint32(offset), quint32(length)};
}

void SqlGrid::setCell(int row, int column, const QString& text) {
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return;
    const QByteArray bytes = text.toUtf8();
    const qsizetype offset = m_source.size();
    // Each write appends, so a cell written twice keeps its old bytes in the source; only its span
    // moves.
    m_source += bytes;
    setCellSpan(row, column, offset, bytes.size());
}

}  // namespace pagora
