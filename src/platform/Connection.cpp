#include "platform/Connection.h"

#include <cstring>
#include <tuple>

namespace hl {

IpAddress IpAddress::V4(uint32_t networkOrder) {
    IpAddress a;
    a.family = IpFamily::V4;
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

bool IpAddress::operator<(const IpAddress& other) const {
    return std::tie(family, bytes, scopeId) < std::tie(other.family, other.bytes, other.scopeId);
}

bool ConnectionRecord::operator==(const ConnectionRecord& other) const {
    const auto facts = [](const ConnectionRecord& r) {
        return std::tie(r.protocol, r.form, r.state, r.local, r.remote, r.localPort, r.remotePort,
                        r.inode, r.uid, r.interfaceIndex, r.pid, r.traffic);
    };
    if (facts(*this) != facts(other)) {
        return false;
    }
    if (!process || !other.process) {
        return !process && !other.process;
    }
    return process->pid == other.process->pid && process->name == other.process->name;
}

bool TableOrderBefore(const ConnectionRecord& a, const ConnectionRecord& b) {
    if (a.protocol == IpProtocol::Udp) {
        return std::tie(a.local, a.localPort) < std::tie(b.local, b.localPort);
    }
    return std::tie(a.local, a.localPort, a.remote, a.remotePort) <
           std::tie(b.local, b.localPort, b.remote, b.remotePort);
}

} // namespace hl
