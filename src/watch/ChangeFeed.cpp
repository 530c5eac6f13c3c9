/*
 * Turns each refresh's list rows into sockets with an identity and state, hands them to a
 * ChangeTracker, and writes one CSV line per change it reports. WatchRowsOf gives the rows in
 * top-first order, leaving out rows without a record. Next keeps the rows of the previous call,
 * because a closed socket no longer appears in the new rows.
 */
#include "watch/ChangeFeed.h"

#include "watch/ChangeLine.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace hl {

ConnectionId IdOf(const ConnectionRecord& record) {
    ConnectionId id;
    id.protocol = record.protocol == IpProtocol::Tcp ? IPPROTO_TCP : IPPROTO_UDP;
    id.family = record.Family() == IpFamily::V4 ? AF_INET : AF_INET6;
    id.localPort = record.localPort;
    id.remotePort = record.remotePort;
    id.localAddr = record.local.bytes;
    id.remoteAddr = record.remote.bytes;
    id.localScope = record.local.scopeId;
    id.remoteScope = record.remote.scopeId;
    id.inode = record.inode;
    return id;
}

std::vector<WatchRow> WatchRowsOf(ListRows rows) {
    std::vector<WatchRow> watched;
    watched.reserve(rows.size());
    // Walking from the back turns the lists' bottom-first storage into top-first order. Each row
    // is moved out, so the input rows are left hollow.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->record) {
            const WatchedSocket socket{IdOf(*it->record), it->record->state};
            watched.push_back({socket, std::move(*it)});
        }
    }
    return watched;
}

std::string ChangeFeed::Next(std::vector<WatchRow> rows, std::string_view time) {
    std::vector<WatchedSocket> sockets;
    sockets.reserve(rows.size());
    for (const WatchRow& row : rows) {
        sockets.push_back(row.socket);
    }
    const RefreshChanges changes = m_tracker.Next(std::move(sockets));
    std::string lines;
    for (const Change& change : changes.changes) {
        // A closed socket's index points into the previous refresh's rows; every other kind
        // indexes the current ones.
        const WatchRow& row =
            change.kind == ChangeKind::Closed ? m_previous[change.index] : rows[change.index];
        if (!m_filter || m_filter(row)) {
            AppendChangeLine(lines, time, change.kind, row.row.cells);
        }
    }
    // Kept so the next call can write a closed socket's line from its last row.
    m_previous = std::move(rows);
    return lines;
}

} // namespace hl
