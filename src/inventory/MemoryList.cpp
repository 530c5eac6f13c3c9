/*
 * Keeps the connection list in memory behind one mutex, which every public method takes.
 * m_selected holds one flag per entry of m_rows.Slots(), addressed through Slot(row) rather than
 * by row index. So every insert pushes a false flag, every removal erases the flag at the row's
 * slot, and a replace or take resets the flags. Rows copies the list out with its selection;
 * TakeRows empties it.
 */
#include "inventory/MemoryList.h"

namespace hl {

int MemoryList::InsertItem(const std::string& text, int image) {
    std::lock_guard lock(m_mutex);
    ListRow row;
    // Only column 0 is set; the row has no record and keeps item data 0, so FindTcp cannot match
    // it.
    row.cells.Set(kColProtocol, text);
    row.image = image;
    m_selected.push_back(false);
    return m_rows.InsertTop(std::move(row));
}

int MemoryList::InsertFilledItem(const RowTexts& cells, int image) {
    std::lock_guard lock(m_mutex);
    ListRow row;
    row.cells = cells;
    row.image = image;
    m_selected.push_back(false);
    return m_rows.InsertTop(std::move(row));
}

int MemoryList::InsertConnection(const ConnectionRecord& record, const RowTexts& cells, int image) {
    std::lock_guard lock(m_mutex);
    ListRow row;
    // Storing the record lets DeleteTcpRow find this row later.
    row.record = record;
    row.cells = cells;
    row.image = image;
    m_selected.push_back(false);
    return m_rows.InsertTop(std::move(row));
}

// Both vectors are grown, since each insert appends to both.
void MemoryList::ExpectRows(size_t count) {
    std::lock_guard lock(m_mutex);
    ListRows& rows = m_rows.Slots();
    rows.reserve(rows.size() + count);
    m_selected.reserve(m_selected.size() + count);
}

bool MemoryList::SetItemText(int row, int column, const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (!m_rows.ValidCell(row, column)) {
        return false;
    }
    m_rows.SetText(row, column, text);
    return true;
}

bool MemoryList::DeleteAllItems() {
    std::lock_guard lock(m_mutex);
    m_rows.Clear();
    m_selected.clear();
    return true;
}

// Called with the mutex held and a valid row. The flag's slot is looked up before the row is
// erased.
void MemoryList::EraseRow(int row) {
    m_selected.erase(m_selected.begin() + static_cast<std::ptrdiff_t>(m_rows.Slot(row)));
    m_rows.Erase(row);
}

bool MemoryList::DeleteItem(int row) {
    std::lock_guard lock(m_mutex);
    if (!m_rows.Valid(row)) {
        return false;
    }
    EraseRow(row);
    return true;
}

int MemoryList::GetFirstSelected() {
    std::lock_guard lock(m_mutex);
    for (int row = 0; row < m_rows.Count(); ++row) {
        if (m_selected[m_rows.Slot(row)]) {
            return row;
        }
    }
    return -1;
}

std::string MemoryList::GetItemText(int row, int column) {
    std::lock_guard lock(m_mutex);
    return m_rows.ValidCell(row, column) ? std::string(m_rows.At(row).cells[column])
                                         : std::string();
}

int MemoryList::GetItemCount() {
    std::lock_guard lock(m_mutex);
    return m_rows.Count();
}

int MemoryList::DeleteTcpRow(int row, const CloseTarget& target) {
    std::lock_guard lock(m_mutex);
    // The search and the removal share one lock, so no other call runs in between.
    const int found = m_rows.FindTcp(row, target);
    if (found >= 0) {
        EraseRow(found);
    }
    return found;
}

bool MemoryList::ReplaceAllItems(ListRows& rows) {
    std::lock_guard lock(m_mutex);
    // Rows shown only for the eye have no place in a list that nobody sees.
    std::erase_if(rows, [](const ListRow& row) { return row.change == RowChange::Vanished; });
    m_rows.Swap(rows);
    // Every row starts unselected after a replace.
    m_selected.assign(m_rows.Slots().size(), false);
    return true;
}

ListRows MemoryList::TakeRows() {
    std::lock_guard lock(m_mutex);
    ListRows rows;
    m_rows.Swap(rows);
    // The list is left empty, with its flags cleared.
    m_selected.clear();
    return rows;
}

std::vector<MemoryList::Row> MemoryList::Rows() const {
    std::lock_guard lock(m_mutex);
    std::vector<Row> rows;
    rows.reserve(m_rows.Slots().size());
    for (int row = 0; row < m_rows.Count(); ++row) {
        Row copy;
        // The copy walks top to bottom, pairing each row with the flag at its slot.
        static_cast<ListRow&>(copy) = m_rows.At(row);
        copy.selected = m_selected[m_rows.Slot(row)];
        rows.push_back(std::move(copy));
    }
    return rows;
}

bool MemoryList::Select(int row, bool selected) {
    std::lock_guard lock(m_mutex);
    if (!m_rows.Valid(row)) {
        return false;
    }
    // Invalid rows leave the selection unchanged and return false.
    m_selected[m_rows.Slot(row)] = selected;
    return true;
}

} // namespace hl
