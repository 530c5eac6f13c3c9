#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace hl {

// An IPv4 or IPv6 address to look a host name up for: the bytes in network order (the first
// four for IPv4) and, for a link-local IPv6 address, its interface index.
struct HostAddress {
    uint8_t family = 4; // 4 or 6
    std::array<uint8_t, 16> bytes{};
    uint32_t scopeId = 0;

    static HostAddress V4(uint32_t networkAddr);
    static HostAddress V6(const std::array<uint8_t, 16>& bytes, uint32_t scopeId = 0);
    // The wildcard (0.0.0.0, ::), which names no host.
    bool IsAny() const;
    auto operator<=>(const HostAddress&) const = default;
};

// Reverse lookup of a host name. Implementations are safe to call from any thread and may
// block for as long as the system's resolver takes.
class INameLookup {
public:
    virtual ~INameLookup() = default;
    // The address's host name; nullopt when it has none (or none could be found).
    virtual std::optional<std::string> NameOf(const HostAddress& address) = 0;
};

} // namespace hl
