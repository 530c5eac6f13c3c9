/*
 * Default list operations built on InsertItem and SetItemText, and the row search that
 * DeleteTcpRow implementations use.
 */
#include "inventory/ListOps.h"

namespace hl {

int FindTcpRow(int hint, const CloseTarget& target, int count,
               const std::function<const std::optional<ConnectionRecord>&(int row)>& recordOf) {
    const auto isTarget = [&](int row) {
        const std::optional<ConnectionRecord>& record = recordOf(row);
        return record && target.Matches(*record);
    };
    // The hint costs one check when the rows have not moved; otherwise the rows are scanned from
    // the top.
    if (hint >= 0 && hint < count && isTarget(hint)) {
        return hint;
    }
    for (int row = 0; row < count; ++row) {
        if (isTarget(row)) {
            return row;
        }
    }
    return -1;
}

int IListOps::InsertFilledItem(const RowTexts& cells, int image) {
    const int row = InsertItem(cells[kColProtocol], image);
    // A failed insert returns its negative result and writes no cells.
    if (row < 0) {
        return row;
    }
    for (int col = 1; col < kColumnCount; ++col) {
        if (!cells[col].empty()) {
            SetItemText(row, col, cells[col]);
        }
    }
    return row;
}

// The record is dropped; only its cells are inserted.
int IListOps::InsertConnection(const ConnectionRecord&, const RowTexts& cells, int image) {
    return InsertFilledItem(cells, image);
}

} // namespace hl
