/*
 * Looks up column specs by index and gives a row's text in a column: stored cell text for the
 * first kColumnCount indexes, otherwise text built from the row's record.
 */
#include "inventory/RowColumns.h"

namespace hl {

const ColumnSpec* ListColumn(int column) {
    if (column < 0 || static_cast<size_t>(column) >= kAllColumns.size()) {
        return nullptr;
    }
    return &kAllColumns[static_cast<size_t>(column)];
}

std::string RowText(const ListRow& row, int column) {
    if (column >= 0 && column < kColumnCount) {
        return std::string(row.cells[static_cast<size_t>(column)]);
    }
    const ColumnSpec* columnSpec = ListColumn(column);
    // A negative or too-large index yields a null spec. A row without a record also gets an empty
    // text here.
    return columnSpec != nullptr && row.record ? columnSpec->text(*row.record) : std::string();
}

} // namespace hl
