#pragma once

#include "inventory/ListRow.h"

namespace hl {

// The order of a list sorted by a click on a column's heading: the column (-1: not sorted)
// and the direction.
struct ListSort {
    int column = -1;
    bool ascending = true;
    bool Active() const { return column >= 0; }
    bool operator==(const ListSort&) const = default;
};

// Sorts rows (bottom row first, as the lists keep them) into the order a CColumnSorter gives
// the rows of a list by the same column and direction: by the column's text with A..Z folded,
// or by its number (the record's, else the leading number of the text); rows with equal keys
// keep their order. Vanished rows are sorted with the others. Needs no list and no UI thread,
// so that a refresh worker sorts its rows before it hands them over. An inactive sort or an
// unknown column leaves the rows as they are.
void SortRows(ListRows& rows, const ListSort& sort);

// Whether row `a` goes above row `b` in that order (false for equal keys).
bool RowBefore(const ListRow& a, const ListRow& b, const ListSort& sort);

} // namespace hl
