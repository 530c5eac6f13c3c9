#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hl {

// What a process tells about itself beyond its name; each fact is nullopt when it cannot be
// read (the process ended, or belongs to another user who hides it).
struct ProcessDetails {
    std::optional<uint32_t> uid; // real user id
    std::optional<uint32_t> parentPid;
    std::optional<std::string> exePath;     // the executable's full path
    std::optional<std::string> workingDir;  // the current directory
    std::optional<std::string> commandLine; // arguments joined by blanks
    std::optional<int64_t> startTime;       // seconds since 1970
};

// Pure decoders of proc files (no I/O), so that odd contents are tested on their own.

// The parent pid and the start time in clock ticks after boot from the text of `stat`, read
// after the last ')' since the command name may hold blanks and ')'.
struct StatFacts {
    uint32_t parentPid = 0;
    uint64_t startTicks = 0;
    char state = '?'; // R, S, D, Z (ended, not yet reaped), X (dead), ...
};
std::optional<StatFacts> ParseStatFacts(std::string_view stat);
// The real uid from the text of `status` ("Uid:" line, first number).
std::optional<uint32_t> ParseStatusUid(std::string_view status);
// The arguments of `cmdline` (each ended by a zero byte) joined by one blank; nullopt for an
// empty file (a kernel thread, or a process that ended).
std::optional<std::string> CommandLineFromProc(std::string_view cmdline);
// The boot time in seconds since 1970 from the text of <proc>/stat ("btime" line).
std::optional<int64_t> ParseBootTime(std::string_view procStat);

// A time as local "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(int64_t secondsSince1970);

} // namespace hl
