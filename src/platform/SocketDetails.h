#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace hl {

// The ends of one socket as the details window asks for it: the family (4 or 6), TCP or UDP,
// addresses in network order (IPv4 in the first four bytes), ports in host order.
struct SocketTuple {
    uint8_t family = 4;
    bool tcp = true;
    std::array<uint8_t, 16> local{};
    std::array<uint8_t, 16> remote{};
    uint16_t localPort = 0;
    uint16_t remotePort = 0;
    bool operator==(const SocketTuple&) const = default;
};

// What the kernel tells any user about one of its sockets (sock_diag with tcp_info).
struct SocketDetails {
    SocketTuple tuple;
    uint32_t uid = 0;
    uint64_t inode = 0;
    uint32_t interfaceIndex = 0;
    // TCP only, where the kernel gives a tcp_info (not in TIME_WAIT or SYN_RECV); each counter
    // only when the kernel's tcp_info is long enough to hold it.
    bool hasTcpInfo = false;
    uint32_t rttMicros = 0;
    uint32_t rttVarMicros = 0;
    uint32_t congestionWindow = 0; // segments
    uint32_t retransmitting = 0;   // unanswered retransmissions of the current segment
    uint32_t totalRetransmits = 0;
    std::optional<uint64_t> bytesSent; // data acknowledged by the peer (the SYN not counted)
    std::optional<uint64_t> bytesReceived;
};

} // namespace hl
