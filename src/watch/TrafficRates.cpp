/*
 * Turns two samples of a TCP connection's byte counters into rounded per-second rates. It works on
 * one connection at a time, or on a whole refresh through the pairing from MatchRefreshes.
 */
#include "watch/TrafficRates.h"

#include <cmath>

namespace hl {
namespace {

uint64_t PerSecond(uint64_t bytes, double seconds) {
    // Example: 1500 bytes over 2 s gives 750; 5 bytes over 2 s is 2.5, which llround rounds to 3.
    return static_cast<uint64_t>(std::llround(static_cast<double>(bytes) / seconds));
}

} // namespace

std::optional<TrafficRate> RateBetween(const TcpTraffic& before, const TcpTraffic& after,
                                       double seconds) {
    // Differences are taken only when neither counter went down, so the unsigned subtraction
    // cannot wrap. The test !(seconds > 0) also turns away NaN.
    if (!before.known || !after.known || !(seconds > 0) || !std::isfinite(seconds) ||
        after.bytesSent < before.bytesSent || after.bytesReceived < before.bytesReceived) {
        return std::nullopt;
    }
    return TrafficRate{PerSecond(after.bytesSent - before.bytesSent, seconds),
                       PerSecond(after.bytesReceived - before.bytesReceived, seconds)};
}

std::vector<std::optional<TrafficRate>> RatesBetween(std::span<const TcpTraffic> before,
                                                     std::span<const TcpTraffic> now,
                                                     std::span<const int32_t> previousOf,
                                                     double seconds) {
    std::vector<std::optional<TrafficRate>> rates(now.size());
    // Stops at the shorter of now and previousOf. Indexes past either, and pairs pointing outside
    // before, stay without a rate.
    for (size_t i = 0; i < now.size() && i < previousOf.size(); ++i) {
        const int32_t j = previousOf[i];
        if (j >= 0 && static_cast<size_t>(j) < before.size()) {
            rates[i] = RateBetween(before[static_cast<size_t>(j)], now[i], seconds);
        }
    }
    return rates;
}

} // namespace hl
