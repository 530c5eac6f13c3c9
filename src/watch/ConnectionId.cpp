/*
 * Compares and hashes the ends of a connection id, leaving the inode out so that ids SameSocket
 * calls equal get the same hash.
 */
#include "watch/ConnectionId.h"

namespace hl {

bool ConnectionId::SameEnds(const ConnectionId& other) const {
    return protocol == other.protocol && family == other.family && localPort == other.localPort &&
           remotePort == other.remotePort && localAddr == other.localAddr &&
           remoteAddr == other.remoteAddr && localScope == other.localScope &&
           remoteScope == other.remoteScope;
}

// The hash reads exactly the fields SameEnds compares, byte by byte, so equal ends give equal
// hashes. Hashing a field that SameEnds ignores would split equal ids across MatchRefreshes
// chains.
size_t ConnectionId::HashOfEnds() const {
    // FNV-1a over the fields that SameEnds compares.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            h = (h ^ p[i]) * 1099511628211ull;
        }
    };
    mix(&protocol, sizeof protocol);
    mix(&family, sizeof family);
    mix(&localPort, sizeof localPort);
    mix(&remotePort, sizeof remotePort);
    mix(localAddr.data(), localAddr.size());
    mix(remoteAddr.data(), remoteAddr.size());
    mix(&localScope, sizeof localScope);
    mix(&remoteScope, sizeof remoteScope);
    return static_cast<size_t>(h);
}

} // namespace hl
