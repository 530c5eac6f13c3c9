/*
 * Reads the facts the program shows out of a struct tcp_info payload and out of the attribute list
 * after an inet_diag_msg. ParseTcpInfo checks the payload length against the end of each field, by
 * the kernel header's offsets, before reading it. A shorter tcp_info therefore yields fewer facts.
 * ParseTcpInfoAttributes walks the rtattrs to the first INET_DIAG_INFO and turns its facts into a
 * TcpTraffic.
 */
#include "platform/linux/TcpInfoParser.h"

#include <cstring>
#include <linux/inet_diag.h>
#include <linux/rtnetlink.h>
#include <linux/tcp.h>

namespace hl {
namespace {

// memcpy fills all of value; each caller checks that the field lies inside payload.
template <typename T> T FieldAt(std::span<const std::byte> payload, size_t offset) {
    T value;
    std::memcpy(&value, payload.data() + offset, sizeof value);
    return value;
}

// The payload's length that holds a field of tcp_info whole.
#define HL_TCPI_END(field) (offsetof(tcp_info, field) + sizeof(tcp_info::field))

} // namespace

TcpInfoFacts ParseTcpInfo(std::span<const std::byte> info) {
    TcpInfoFacts facts;
    // Shorter than the end of tcpi_total_retrans: nothing is read and known stays false.
    if (info.size() < HL_TCPI_END(tcpi_total_retrans)) {
        return facts;
    }
    facts.known = true;
    facts.retransmitting = FieldAt<uint8_t>(info, offsetof(tcp_info, tcpi_retransmits));
    facts.rttMicros = FieldAt<uint32_t>(info, offsetof(tcp_info, tcpi_rtt));
    facts.rttVarMicros = FieldAt<uint32_t>(info, offsetof(tcp_info, tcpi_rttvar));
    facts.congestionWindow = FieldAt<uint32_t>(info, offsetof(tcp_info, tcpi_snd_cwnd));
    facts.totalRetransmits = FieldAt<uint32_t>(info, offsetof(tcp_info, tcpi_total_retrans));
    // Each counter gets its own length check, since a payload may end between them.
    if (info.size() >= HL_TCPI_END(tcpi_bytes_acked)) {
        const uint64_t acked = FieldAt<uint64_t>(info, offsetof(tcp_info, tcpi_bytes_acked));
        // The SYN's byte is taken off: 1501 acked gives 1500 sent, 1 gives 0, and 0 stays 0.
        facts.bytesSent = acked > 0 ? acked - 1 : 0;
    }
    if (info.size() >= HL_TCPI_END(tcpi_bytes_received)) {
        facts.bytesReceived = FieldAt<uint64_t>(info, offsetof(tcp_info, tcpi_bytes_received));
    }
    return facts;
}

#undef HL_TCPI_END

TcpTraffic ParseTcpInfoAttributes(std::span<const std::byte> attributes) {
    size_t off = 0;
    while (attributes.size() - off >= sizeof(rtattr)) {
        rtattr attr;
        std::memcpy(&attr, attributes.data() + off, sizeof attr);
        // A bad length gives unknown traffic at once rather than just ending the walk.
        if (attr.rta_len < sizeof(rtattr) || attr.rta_len > attributes.size() - off) {
            return {};
        }
        if (attr.rta_type == INET_DIAG_INFO) {
            const TcpInfoFacts facts =
                ParseTcpInfo(attributes.subspan(off + RTA_LENGTH(0), attr.rta_len - RTA_LENGTH(0)));
            // Traffic is known only when both counters were present.
            if (!facts.bytesSent || !facts.bytesReceived) {
                return {};
            }
            TcpTraffic traffic;
            traffic.known = true;
            traffic.bytesSent = *facts.bytesSent;
            traffic.bytesReceived = *facts.bytesReceived;
            traffic.rttMicros = facts.rttMicros;
            return traffic;
        }
        // An aligned step past the end gives unknown traffic.
        const size_t step = RTA_ALIGN(attr.rta_len);
        if (step > attributes.size() - off) {
            return {};
        }
        off += step;
    }
    return {};
}

} // namespace hl
