/*
 * Orders list rows by one column, either by a number (the column's number function on the row's
 * record, else the leading number of the cell text) or by the cell text with only ASCII A..Z
 * lowercased. SortRows makes each row's key once, stable-sorts an array of slot indices, then
 * rebuilds the vector from it, bottom row first. RowBefore compares two rows directly each time,
 * using CColumnSorter::CompareText for text columns.
 */
#include "listview/RowSort.h"

#include "inventory/RowColumns.h"
#include "listview/ColumnSorter.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace hl {
namespace {

double NumberOf(const ListRow& row, int column) {
    const ColumnSpec* columnSpec = ListColumn(column);
    if (columnSpec != nullptr && columnSpec->number != nullptr && row.record) {
        return columnSpec->number(*row.record);
    }
    // Taken when the column has no spec or no number function, or the row has no record.
    return CColumnSorter::ReadNumber(RowText(row, column));
}

std::string FoldedText(const ListRow& row, int column) {
    std::string text = RowText(row, column);
    for (char& c : text) {
        // Bytes outside A..Z, including UTF-8 sequences, stay as they are and compare bytewise.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

void SortRows(ListRows& rows, const ListSort& sort) {
    const int kind = CColumnSorter::SortKindOf(sort.column);
    // Returns with the rows unchanged on an inactive sort, on fewer than two rows, or on a column
    // whose kind is neither number nor text.
    if (!sort.Active() || rows.size() < 2 ||
        (kind != CColumnSorter::kSortNumber && kind != CColumnSorter::kSortText)) {
        return;
    }
    const size_t count = rows.size();
    // The keys are made once per row; order[r] is the slot of the row that ends at list row r
    // (top first, as the list's own sort orders them).
    std::vector<size_t> order(count);
    for (size_t row = 0; row < count; ++row) {
        // Starts reversed so the stable sort keeps rows with equal keys in top-down screen order.
        // For example, slots 0,1,2, with slot 0 at the bottom, give order {2,1,0}.
        order[row] = count - 1 - row;
    }
    if (kind == CColumnSorter::kSortNumber) {
        std::vector<double> keys(count);
        for (size_t slot = 0; slot < count; ++slot) {
            keys[slot] = NumberOf(rows[slot], sort.column);
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return sort.ascending ? keys[a] < keys[b] : keys[b] < keys[a];
        });
    } else {
        std::vector<std::string> keys(count);
        for (size_t slot = 0; slot < count; ++slot) {
            keys[slot] = FoldedText(rows[slot], sort.column);
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return sort.ascending ? keys[a] < keys[b] : keys[b] < keys[a];
        });
    }
    ListRows sorted;
    sorted.reserve(count);
    // Walking order backwards puts the bottom row back at slot 0. For example, ascending keys
    // {5,1,5} give order {1,2,0} after the sort, and sorted becomes slots 0,2,1. From the top,
    // that reads 1, then slot 2's 5 above slot 0's 5, as before.
    for (size_t row = count; row-- > 0;) {
        sorted.push_back(std::move(rows[order[row]]));
    }
    rows.swap(sorted);
}

bool RowBefore(const ListRow& a, const ListRow& b, const ListSort& sort) {
    const int kind = CColumnSorter::SortKindOf(sort.column);
    // Descending swaps the operands, so one less-than serves both directions and equal keys give
    // false.
    const ListRow& first = sort.ascending ? a : b;
    const ListRow& second = sort.ascending ? b : a;
    if (kind == CColumnSorter::kSortNumber) {
        return NumberOf(first, sort.column) < NumberOf(second, sort.column);
    }
    if (kind == CColumnSorter::kSortText) {
        return CColumnSorter::CompareText(RowText(first, sort.column),
                                          RowText(second, sort.column)) < 0;
    }
    return false;
}

} // namespace hl
