#pragma once

#include "platform/TcpTraffic.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace hl {

// The facts of one struct tcp_info (the payload of an INET_DIAG_INFO attribute) that the
// program shows, each only when the payload is long enough to hold it: kernels before 4.1
// send a tcp_info without the byte counters. Never reads outside `info`.
struct TcpInfoFacts {
    // The payload holds the fields up to the total of retransmissions.
    bool known = false;
    uint32_t retransmitting = 0; // unanswered retransmissions of the current segment
    uint32_t rttMicros = 0;      // smoothed
    uint32_t rttVarMicros = 0;
    uint32_t congestionWindow = 0; // segments
    uint32_t totalRetransmits = 0;
    // The data bytes the peer has acknowledged. The kernel counts the acknowledged SYN as one
    // byte, so that a connection that sent nothing shows 1; it is left out here.
    std::optional<uint64_t> bytesSent;
    std::optional<uint64_t> bytesReceived;
};
TcpInfoFacts ParseTcpInfo(std::span<const std::byte> info);

// The traffic facts of the INET_DIAG_INFO attribute among the attributes that follow an
// inet_diag_msg, as ParseTcpInfo reads them. Not known when there is no such attribute
// (sockets in TIME_WAIT and SYN_RECV have none, and UDP sockets), or when it is too short to
// hold the byte counters. An attribute whose length runs past the buffer ends the walk. Never
// reads outside `attributes`.
TcpTraffic ParseTcpInfoAttributes(std::span<const std::byte> attributes);

} // namespace hl
