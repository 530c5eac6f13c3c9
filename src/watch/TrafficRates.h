#pragma once

#include "platform/TcpTraffic.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hl {

// Bytes per second sent and received by one connection between two refreshes.
struct TrafficRate {
    uint64_t sendPerSecond = 0;
    uint64_t receivePerSecond = 0;
    bool operator==(const TrafficRate&) const = default;
};

// The rate of one connection from its counters `seconds` apart, rounded to the nearest byte
// per second. Nothing without both counters, without time between them, or when a counter
// went down (not the same connection's counters after all).
std::optional<TrafficRate> RateBetween(const TcpTraffic& before, const TcpTraffic& after,
                                       double seconds);

// The rates of every socket of a refresh: `previousOf` pairs each socket of `now` with its
// index in `before` (-1 for a new one, see RefreshMatch). A new socket has no rate yet.
std::vector<std::optional<TrafficRate>> RatesBetween(std::span<const TcpTraffic> before,
                                                     std::span<const TcpTraffic> now,
                                                     std::span<const int32_t> previousOf,
                                                     double seconds);

} // namespace hl
