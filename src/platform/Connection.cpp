/*
 * Builds IPv4 and IPv6 addresses and orders them: family first (V4 before V6, by enum order), then
 * all 16 bytes, then scope. It also defines record equality over every read fact and the table
 * order of records.
 */
#include "platform/Connection.h"

#include <cstring>
#include <tuple>

namespace hl {

IpAddress IpAddress::V4(uint32_t networkOrder) {
    IpAddress a;
    a.family = IpFamily::V4;
    // The value's bytes are copied as they lie in memory, so a network-order value fills bytes
    // 0..3 in network order, and bytes 4..15 stay zero.
    std::memcpy(a.bytes.data(), &networkOrder, sizeof networkOrder);
    return a;
}

IpAddress IpAddress::V6(const std::array<uint8_t, 16>& bytes, uint32_t scopeId) {
    IpAddress a;
    a.family = IpFamily::V6;
    a.bytes = bytes;
    a.scopeId = scopeId;
    return a;
}

uint32_t IpAddress::V4NetworkOrder() const {
    uint32_t value = 0;
    if (family == IpFamily::V4) {
        std::memcpy(&value, bytes.data(), sizeof value);
    }
    return value;
}

namespace {

// <0, 0 or >0: by family, then the big-endian bytes (memcmp orders them as the numbers they
// spell, and fast, which a sort of tens of thousands of rows notices), then the scope.
int Compare(const IpAddress& a, const IpAddress& b) {
    if (a.family != b.family) {
        return a.family < b.family ? -1 : 1;
    }
    // All 16 bytes are compared. For two IPv4 addresses the zero tail is equal, so only the first
    // four bytes decide.
    if (const int order = std::memcmp(a.bytes.data(), b.bytes.data(), a.bytes.size()); order != 0) {
        return order;
    }
    return a.scopeId == b.scopeId ? 0 : (a.scopeId < b.scopeId ? -1 : 1);
}

} // namespace

bool IpAddress::operator<(const IpAddress& other) const {
    return Compare(*this, other) < 0;
}

bool ConnectionRecord::operator==(const ConnectionRecord& other) const {
    const auto facts = [](const ConnectionRecord& r) {
        return std::tie(r.protocol, r.form, r.state, r.local, r.remote, r.localPort, r.remotePort,
                        r.inode, r.uid, r.interfaceIndex, r.interfaceName, r.pid, r.traffic);
    };
    if (facts(*this) != facts(other)) {
        return false;
    }
    // Two empty process pointers are equal, and one empty pointer is unequal. Otherwise the
    // pointed-to facts are compared.
    if (!process || !other.process) {
        return !process && !other.process;
    }
    return *process == *other.process;
}

bool TableOrderBefore(const ConnectionRecord& a, const ConnectionRecord& b) {
    if (const int order = Compare(a.local, b.local); order != 0) {
        return order < 0;
    }
    // For UDP with equal local ports this returns false, treating the two as equal without looking
    // at the remote side. For TCP, equal ports fall through to the remote address and port.
    if (a.localPort != b.localPort || a.protocol == IpProtocol::Udp) {
        return a.localPort < b.localPort;
    }
    if (const int order = Compare(a.remote, b.remote); order != 0) {
        return order < 0;
    }
    return a.remotePort < b.remotePort;
}

} // namespace hl
