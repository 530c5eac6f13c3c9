/*
 * Turns byte counts, rates and round-trip times into column texts, each written by snprintf into a
 * small stack buffer and returned as a std::string.
 */
#include "inventory/TrafficText.h"

#include <cstdio>

namespace hl {

std::string FormatSize(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = 1024 * kKiB;
    char text[48];
    if (bytes < kKiB) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < kMiB - kMiB / 20480) {
        // Below what would round to "1024.0 KiB".
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / kKiB);
    } else {
        // The MiB branch starts at kMiB - 51 (the truncated kMiB / 20480), where KiB would round
        // up to 1024.0: 1048524 bytes give "1023.9 KiB", and 1048525 bytes give "1.0 MiB".
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
    }
    return text;
}

std::string FormatRate(uint64_t bytesPerSecond) {
    return FormatSize(bytesPerSecond) + "/s";
}

std::string FormatBytes(uint64_t bytes) {
    return std::to_string(bytes);
}

std::string FormatRttMillis(uint32_t micros) {
    char text[32];
    // Whole milliseconds, then the remainder zero-padded to three digits: 12500 gives "12.500" and
    // 31 gives "0.031".
    std::snprintf(text, sizeof text, "%u.%03u", micros / 1000, micros % 1000);
    return text;
}

} // namespace hl
