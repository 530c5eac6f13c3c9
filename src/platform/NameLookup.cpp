/*
 * Builds HostAddress values from IPv4 or IPv6 bytes and tests them for the wildcard, looking only
 * at the bytes the family uses.
 */
#include "platform/NameLookup.h"

#include <algorithm>
#include <cstring>

namespace hl {

HostAddress HostAddress::V4(uint32_t networkAddr) {
    HostAddress address;
    address.family = 4;
    // The network-order value is copied byte for byte, and the last 12 bytes stay zero.
    std::memcpy(address.bytes.data(), &networkAddr, sizeof networkAddr);
    return address;
}

HostAddress HostAddress::V6(const std::array<uint8_t, 16>& bytes, uint32_t scopeId) {
    HostAddress address;
    address.family = 6;
    address.bytes = bytes;
    address.scopeId = scopeId;
    return address;
}

bool HostAddress::IsAny() const {
    // Any family other than 4 counts as 16 bytes.
    const size_t size = family == 4 ? 4 : 16;
    return std::all_of(bytes.begin(), bytes.begin() + size, [](uint8_t b) { return b == 0; });
}

} // namespace hl
