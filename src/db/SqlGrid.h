// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

namespace pagora {

// The cells of a statement's reply, 0-based (row, column). A reply of r rows
// and c columns is dimensioned (r + 1) by (c + 1), one spare row and column
// beyond the counts. Cells hold text only; a cell outside the grid reads "".
class SqlGrid {
  public:
    void resize(int rows, int columns);
    void clear() { resize(0, 0); }

    QString cell(int row, int column) const;
    void setCell(int row, int column, QString text);

    int rowDimension() const { return m_rows; }
    int columnDimension() const { return m_columns; }
    bool isEmpty() const { return m_cells.empty(); }

  private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<QString> m_cells;
};

}  // namespace pagora
