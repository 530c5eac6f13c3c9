#pragma once

#include <cstdint>

namespace hl {

// What the kernel counts for one TCP socket, as its tcp_info gives it without root: the bytes
// the peer has acknowledged (sent), the bytes received, and the smoothed round-trip time.
// Not known for sockets without a tcp_info (TIME_WAIT, SYN_RECV, UDP, the plain tables).
struct TcpTraffic {
    bool known = false;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint32_t rttMicros = 0;
    // Bytes per second since the refresh before, where the same connection was read then.
    bool rateKnown = false;
    uint64_t sendPerSecond = 0;
    uint64_t receivePerSecond = 0;
    bool operator==(const TcpTraffic&) const = default;
};

} // namespace hl
