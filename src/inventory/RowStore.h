#pragma once

#include "inventory/ListOps.h"

#include <cstddef>
#include <vector>

namespace hl {

// The rows of a list by list row (0 is the top), kept bottom first.
//
// A row marked RowChange::Vanished (the row of a connection gone since the refresh before)
// may stand among the others, in its place: it is kept in the slots, for the views, but is no
// list row: Count, At, Erase and every other operation by list row pass over it.
class RowStore {
public:
    int Count() const {
        return m_nVanished == 0 ? static_cast<int>(m_rows.size())
                                : static_cast<int>(m_liveSlots.size());
    }
    bool Valid(int row) const { return row >= 0 && row < Count(); }
    bool ValidCell(int row, int column) const {
        return Valid(row) && column >= 0 && column < kColumnCount;
    }
    // Index into Slots() of a valid list row.
    size_t Slot(int row) const {
        const size_t fromBottom = static_cast<size_t>(Count() - 1 - row);
        return m_nVanished == 0 ? fromBottom : m_liveSlots[fromBottom];
    }
    // The list row of a slot; -1 for a vanished row's slot.
    int RowOfSlot(size_t slot) const;
    ListRow& At(int row) { return m_rows[Slot(row)]; }
    const ListRow& At(int row) const { return m_rows[Slot(row)]; }

    // Inserts `row` at the top; returns its list row, 0.
    int InsertTop(ListRow row);
    // Writes the text of a valid cell. The row's record, if it had one, goes: a row written
    // by hand is no longer what its record says.
    void SetText(int row, int column, std::string_view text) {
        ListRow& stored = At(row);
        stored.cells.Set(static_cast<size_t>(column), text);
        stored.record.reset();
    }
    // Removes a valid list row; the rows below move up by one.
    void Erase(int row);
    void Clear() {
        m_rows.clear();
        Reindex();
    }
    // The row DeleteTcpRow removes (see FindTcpRow).
    int FindTcp(int hint, const CloseTarget& target) const;

    // Every row, bottom first, the vanished ones included. Whoever reorders or changes the
    // marks of the slots calls Reindex() afterwards.
    ListRows& Slots() { return m_rows; }
    const ListRows& Slots() const { return m_rows; }
    int SlotCount() const { return static_cast<int>(m_rows.size()); }
    int VanishedCount() const { return static_cast<int>(m_nVanished); }
    // Exchanges every row with `rows` (bottom first).
    void Swap(ListRows& rows) {
        m_rows.swap(rows);
        Reindex();
    }
    // Finds the vanished rows among the slots again.
    void Reindex();

private:
    ListRows m_rows;
    size_t m_nVanished = 0;
    // While there are vanished rows: the slots of the list rows, bottom first.
    std::vector<size_t> m_liveSlots;
};

} // namespace hl
