#pragma once

#include "platform/Connection.h"

#include <cstdint>
#include <optional>

namespace hl {

// The TCP connection a close is for: its remote address and local port, and its local
// address and remote port where the caller names both (all four, from a row of the list,
// close exactly that connection; otherwise the first established connection with the first
// two is closed). The addresses' family is the connection's.
struct CloseTarget {
    IpAddress remote;
    uint16_t localPort = 0; // host order
    std::optional<IpAddress> local;
    std::optional<uint16_t> remotePort;

    // All four of a record's.
    static CloseTarget Of(const ConnectionRecord& record);
    // The target of a list row: its record's, when the row shows a connection's four fields
    // (a TCP row of the table with owners); nullopt for any other row, which names no
    // connection that could be closed.
    static std::optional<CloseTarget> OfRow(const std::optional<ConnectionRecord>& record);

    bool FourFields() const { return local && remotePort; }
    IpFamily Family() const { return remote.family; }
    // Whether a table row is this connection. `lenientScope`: an address without a scope
    // matches one with any scope, as a table that gives no scopes needs.
    bool Matches(const ConnectionRecord& row, bool lenientScope = false) const;
};

} // namespace hl
