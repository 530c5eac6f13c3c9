#include "platform/linux/TcpInfoParser.h"

#include <cstring>
#include <linux/inet_diag.h>
#include <linux/rtnetlink.h>
#include <linux/tcp.h>

namespace hl {
namespace {

template <typename T> T FieldAt(std::span<const std::byte> payload, size_t offset) {
    T value;
    std::memcpy(&value, payload.data() + offset, sizeof value);
    return value;
}

} // namespace

TcpTraffic ParseTcpInfoAttributes(std::span<const std::byte> attributes) {
    size_t off = 0;
    while (attributes.size() - off >= sizeof(rtattr)) {
        rtattr attr;
        std::memcpy(&attr, attributes.data() + off, sizeof attr);
        if (attr.rta_len < sizeof(rtattr) || attr.rta_len > attributes.size() - off) {
            return {};
        }
        if (attr.rta_type == INET_DIAG_INFO) {
            const auto payload =
                attributes.subspan(off + RTA_LENGTH(0), attr.rta_len - RTA_LENGTH(0));
            constexpr size_t kNeeded =
                offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received);
            if (payload.size() < kNeeded) {
                return {};
            }
            TcpTraffic traffic;
            traffic.known = true;
            // The kernel counts the acknowledged SYN as a byte: a connection that sent
            // nothing shows 1. Only the data is counted here.
            const uint64_t acked = FieldAt<uint64_t>(payload, offsetof(tcp_info, tcpi_bytes_acked));
            traffic.bytesSent = acked > 0 ? acked - 1 : 0;
            traffic.bytesReceived =
                FieldAt<uint64_t>(payload, offsetof(tcp_info, tcpi_bytes_received));
            traffic.rttMicros = FieldAt<uint32_t>(payload, offsetof(tcp_info, tcpi_rtt));
            return traffic;
        }
        const size_t step = RTA_ALIGN(attr.rta_len);
        if (step > attributes.size() - off) {
            return {};
        }
        off += step;
    }
    return {};
}

} // namespace hl
