#include "listview/RowSort.h"

#include "listview/ColumnSorter.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace hl {
namespace {

// Any column of the table, the optional ones included, whose texts the rows do not store.
const ColumnSpec* SpecOf(int column) {
    return column >= 0 && static_cast<size_t>(column) < kAllColumns.size()
               ? &kAllColumns[static_cast<size_t>(column)]
               : nullptr;
}

std::string TextOf(const ListRow& row, int column) {
    if (column < kColumnCount) {
        return std::string(row.cells[static_cast<size_t>(column)]);
    }
    const ColumnSpec* spec = SpecOf(column);
    return spec != nullptr && row.record ? spec->text(*row.record) : std::string();
}

double NumberOf(const ListRow& row, int column) {
    const ColumnSpec* spec = SpecOf(column);
    if (spec != nullptr && spec->number != nullptr && row.record) {
        return spec->number(*row.record);
    }
    return CColumnSorter::ReadNumber(TextOf(row, column));
}

std::string FoldedText(const ListRow& row, int column) {
    std::string text = TextOf(row, column);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

int KindOf(int column) {
    const ColumnSpec* spec = SpecOf(column);
    return spec != nullptr ? static_cast<int>(spec->sort) : 0;
}

} // namespace

void SortRows(ListRows& rows, const ListSort& sort) {
    const int kind = KindOf(sort.column);
    if (!sort.Active() || rows.size() < 2 ||
        (kind != CColumnSorter::kSortNumber && kind != CColumnSorter::kSortText)) {
        return;
    }
    const size_t count = rows.size();
    // The keys are made once per row; order[r] is the slot of the row that ends at list row r
    // (top first, as the list's own sort orders them).
    std::vector<size_t> order(count);
    for (size_t row = 0; row < count; ++row) {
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
    for (size_t row = count; row-- > 0;) {
        sorted.push_back(std::move(rows[order[row]]));
    }
    rows.swap(sorted);
}

bool RowBefore(const ListRow& a, const ListRow& b, const ListSort& sort) {
    const int kind = KindOf(sort.column);
    const ListRow& first = sort.ascending ? a : b;
    const ListRow& second = sort.ascending ? b : a;
    if (kind == CColumnSorter::kSortNumber) {
        return NumberOf(first, sort.column) < NumberOf(second, sort.column);
    }
    if (kind == CColumnSorter::kSortText) {
        return CColumnSorter::CompareText(TextOf(first, sort.column), TextOf(second, sort.column)) <
               0;
    }
    return false;
}

} // namespace hl
