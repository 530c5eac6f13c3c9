#include "watch/ChangeFeed.h"

#include "watch/ChangeLine.h"

namespace hl {

std::string ChangeFeed::Next(std::vector<WatchRow> rows, std::string_view time) {
    std::vector<WatchedSocket> sockets;
    sockets.reserve(rows.size());
    for (const WatchRow& row : rows) {
        sockets.push_back(row.socket);
    }
    const RefreshChanges changes = m_tracker.Next(std::move(sockets));
    std::string lines;
    for (const Change& change : changes.changes) {
        const WatchRow& row =
            change.kind == ChangeKind::Closed ? m_previous[change.index] : rows[change.index];
        if (!m_filter || m_filter(row)) {
            AppendChangeLine(lines, time, change.kind, row.cells);
        }
    }
    m_previous = std::move(rows);
    return lines;
}

} // namespace hl
