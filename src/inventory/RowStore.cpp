/*
 * Maps list rows (0 at the top) to slots of a bottom-first vector. Vanished rows are skipped by
 * way of a sorted index of live slots. That index exists only while at least one row is vanished.
 */
#include "inventory/RowStore.h"

#include <algorithm>

namespace hl {

int RowStore::RowOfSlot(size_t slot) const {
    if (slot >= m_rows.size() || m_rows[slot].change == RowChange::Vanished) {
        return -1;
    }
    // With no vanished rows, slots and rows mirror each other: of 5 slots, slot 0 is row 4.
    if (m_nVanished == 0) {
        return static_cast<int>(m_rows.size() - 1 - slot);
    }
    // m_liveSlots is ascending. The position of `slot` in it counts the live rows below it, so the
    // row is Count() - 1 minus that position.
    const auto at = std::lower_bound(m_liveSlots.begin(), m_liveSlots.end(), slot);
    return Count() - 1 - static_cast<int>(at - m_liveSlots.begin());
}

int RowStore::InsertTop(ListRow row) {
    const bool vanished = row.change == RowChange::Vanished;
    m_rows.push_back(std::move(row));
    if (vanished) {
        // A vanished row at the top may be the first one, so the index is rebuilt from scratch.
        // Otherwise, while the index is in use, the new top slot is appended, which keeps it
        // ascending.
        Reindex();
    } else if (m_nVanished != 0) {
        m_liveSlots.push_back(m_rows.size() - 1);
    }
    return 0;
}

void RowStore::Erase(int row) {
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(Slot(row)));
    // Erasing moves every higher slot down by one, so a live index in use is stale and must be
    // rebuilt.
    if (m_nVanished != 0) {
        Reindex();
    }
}

void RowStore::Reindex() {
    m_nVanished =
        static_cast<size_t>(std::count_if(m_rows.begin(), m_rows.end(), [](const ListRow& row) {
            return row.change == RowChange::Vanished;
        }));
    m_liveSlots.clear();
    if (m_nVanished == 0) {
        m_liveSlots.shrink_to_fit();
        return;
    }
    m_liveSlots.reserve(m_rows.size() - m_nVanished);
    for (size_t slot = 0; slot < m_rows.size(); ++slot) {
        if (m_rows[slot].change != RowChange::Vanished) {
            m_liveSlots.push_back(slot);
        }
    }
}

int RowStore::FindTcp(int hint, const CloseTarget& target) const {
    return FindTcpRow(
        hint, target, Count(),
        [this](int r) -> const std::optional<ConnectionRecord>& { return At(r).record; });
}

} // namespace hl
