// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/SqlGrid.h"

namespace pagora {

void SqlGrid::resize(int rows, int columns) {
    m_rows = qMax(0, rows);
    m_columns = qMax(0, columns);
    m_cells.assign(size_t(m_rows) * size_t(m_columns), QString());
}

QString SqlGrid::cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return {};
    return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
}

void SqlGrid::setCell(int row, int column, QString text) {
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return;
    m_cells[size_t(row) * size_t(m_columns) + size_t(column)] = std::move(text);
}

}  // namespace pagora
