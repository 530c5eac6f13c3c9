#pragma once

#include "inventory/Columns.h"
#include "inventory/ListRow.h"

#include <string>

namespace hl {

// The columns of the connection list by their index in kAllColumns: the eight every row
// stores texts for, then the optional ones, whose texts are made from a row's record when
// they are shown.

// The column at an index of kAllColumns; nullptr for an index that names none.
const ColumnSpec* ListColumn(int column);
// The text a row shows in a column: its stored text for one of the eight, the text made from
// its record for an optional column (empty for a row without a record), empty for an index
// that names no column.
std::string RowText(const ListRow& row, int column);

} // namespace hl
