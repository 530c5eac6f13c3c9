/*
 * Builds the pieces of a change log line: an ISO 8601 time stamp with UTC offset, and the CSV body
 * of one change.
 */
#include "watch/ChangeLine.h"

#include "inventory/CsvFormat.h"

#include <cstdio>
#include <cstdlib>

namespace hl {

std::string FormatIsoTime(const std::tm& local, long utcOffsetSeconds) {
    const char sign = utcOffsetSeconds < 0 ? '-' : '+';
    // The offset is reduced to whole minutes and then split into hours and minutes. For example,
    // -19800 seconds gives sign '-', 330 minutes, "-05:30".
    const long offset = std::labs(utcOffsetSeconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

std::string FormatIsoTime(std::time_t moment) {
    std::tm local{};
    // If the local time cannot be found, the moment is written as UTC with a +00:00 offset.
    if (::localtime_r(&moment, &local) == nullptr) {
        ::gmtime_r(&moment, &local);
        return FormatIsoTime(local, 0);
    }
    return FormatIsoTime(local, local.tm_gmtoff);
}

void AppendChangeLine(std::string& out, std::string_view time, ChangeKind kind,
                      const RowCells& cells) {
    out.append(time);
    out.push_back(',');
    out.append(ChangeKindName(kind));
    // Columns 0 through kColState inclusive, so the line's fields match the header's column
    // headings.
    for (int col = 0; col <= kColState; ++col) {
        out.push_back(',');
        if (col == kColProcessName) {
            AppendCsvField(out, GuardAgainstFormula(cells[col]));
        } else {
            AppendCsvField(out, cells[col]);
        }
    }
    out.push_back('\n');
}

} // namespace hl
