#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hl {

// What makes one socket the same socket in two refreshes: protocol, address family, both ends
// and, where the kernel tells it, the inode. Addresses are the 16 bytes of an IPv6 address, or
// an IPv4 address in the first four bytes (network order); ports in host order. Texts never
// take part: a renamed process or a resolved name keeps the socket the same.
struct ConnectionId {
    uint8_t protocol = 0; // IPPROTO_TCP or IPPROTO_UDP
    uint8_t family = 0;   // AF_INET or AF_INET6
    uint16_t localPort = 0;
    uint16_t remotePort = 0;
    std::array<uint8_t, 16> localAddr{};
    std::array<uint8_t, 16> remoteAddr{};
    uint32_t localScope = 0;
    uint32_t remoteScope = 0;
    // 0 when unknown: a TCP socket in TIME_WAIT or SYN_RECV has none, nor has a row of the
    // plain tables.
    uint64_t inode = 0;

    // The same ends (everything but the inode).
    bool SameEnds(const ConnectionId& other) const;
    // The same socket: the same ends, and the same inode unless one of the two is unknown. A
    // connection that moves to TIME_WAIT loses its inode and stays the same connection; a
    // listener closed and opened again on the same port between two refreshes is another one.
    bool SameSocket(const ConnectionId& other) const {
        return SameEnds(other) && (inode == 0 || other.inode == 0 || inode == other.inode);
    }
    // A hash of the ends (not of the inode, so that SameSocket ids hash alike).
    size_t HashOfEnds() const;
};

} // namespace hl
