#pragma once

#include <cstdint>
#include <string>

namespace hl {

// Texts of the traffic columns.

// A byte count for the eye: "512 B", "1.5 KiB", "20.0 MiB" (one decimal, binary units, MiB
// the largest).
std::string FormatSize(uint64_t bytes);
// A rate for the eye: FormatSize and "/s".
std::string FormatRate(uint64_t bytesPerSecond);
// A byte count in full, for the tooltip and the export: "1536".
std::string FormatBytes(uint64_t bytes);
// A round-trip time in milliseconds with microsecond precision, without a unit: "0.031",
// "12.500".
std::string FormatRttMillis(uint32_t micros);

} // namespace hl
