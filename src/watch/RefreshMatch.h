#pragma once

#include "watch/ConnectionId.h"

#include <cstdint>
#include <span>
#include <vector>

namespace hl {

// Which socket of one refresh is which socket of the refresh before.
struct RefreshMatch {
    // Per socket of the newer refresh: the index of the same socket in the older one, or -1
    // when it is new.
    std::vector<int32_t> previousOf;
    // The indexes of the older refresh's sockets that are gone, ascending.
    std::vector<uint32_t> vanished;
};

// Pairs the sockets of two refreshes by ConnectionId::SameSocket, each with at most one. When
// several sockets share their ends (listeners with SO_REUSEPORT), a socket first takes the one
// with its own inode, and only then one whose inode is unknown; sockets with the same ends and
// unknown inodes pair in their order. Linear in the number of sockets.
RefreshMatch MatchRefreshes(std::span<const ConnectionId> previous,
                            std::span<const ConnectionId> current);

} // namespace hl
