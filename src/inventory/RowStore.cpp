#include "inventory/RowStore.h"

namespace hl {

int RowStore::InsertTop(ListRow row) {
    m_rows.push_back(std::move(row));
    return 0;
}

void RowStore::Erase(int row) {
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(Slot(row)));
}

int RowStore::FindTcp(int hint, const CloseTarget& target) const {
    return FindTcpRow(
        hint, target, Count(),
        [this](int r) -> const std::optional<ConnectionRecord>& { return At(r).record; });
}

} // namespace hl
