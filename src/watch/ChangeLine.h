#pragma once

#include "inventory/ListRow.h"
#include "watch/ChangeTracker.h"

#include <ctime>
#include <string>
#include <string_view>

namespace hl {

// The first line of a change log and of the watch output.
inline constexpr std::string_view kChangeLogHeader =
    "Time,Event,Protocol,PID,Process Name,Local Address,Local Port,Remote Address,Remote "
    "Port,Connection State";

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
