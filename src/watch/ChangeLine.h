#pragma once

#include "inventory/ListRow.h"
#include "watch/ChangeTracker.h"

#include <array>
#include <ctime>
#include <string>
#include <string_view>

namespace hl {

namespace detail {

inline constexpr std::string_view kChangeLogLead = "Time,Event,";

// Made at compile time from the column table's headings, so that no heading is written twice.
inline constexpr auto kChangeLogHeaderChars = [] {
    std::array<char, kChangeLogLead.size() + kCsvHeaderText.size()> line{};
    size_t at = 0;
    for (const char c : kChangeLogLead) {
        line[at++] = c;
    }
    for (const char c : kCsvHeaderText) {
        line[at++] = c;
    }
    return line;
}();

} // namespace detail

// The first line of a change log and of the watch output: the time and the event, then the
// headings of the columns shown by default.
inline constexpr std::string_view kChangeLogHeader(detail::kChangeLogHeaderChars.data(),
                                                   detail::kChangeLogHeaderChars.size());

// A moment as ISO 8601 local time with its offset from UTC: "2026-12-13T05:20:31+01:00".
// `local` is the broken-down local time, `utcOffsetSeconds` east of UTC.
std::string FormatIsoTime(const std::tm& local, long utcOffsetSeconds);
// The same for a moment of the system clock, in the local time zone.
std::string FormatIsoTime(std::time_t moment);

// One line of the change log: the time text, the change's word and the socket's first eight
// cells (Protocol to Connection State) as the export writes them (the process name guarded against
// formulas), ended by LF.
void AppendChangeLine(std::string& out, std::string_view time, ChangeKind kind,
                      const RowCells& cells);

} // namespace hl
