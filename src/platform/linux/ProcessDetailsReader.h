#pragma once

#include "platform/ProcessDetails.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hl {

// Reads the details of processes below a proc root (`/proc`, or a fixture tree in tests),
// fresh on every call. Safe to call from any thread.
class ProcessDetailsReader {
public:
    explicit ProcessDetailsReader(std::string procRoot = "/proc");

    ProcessDetails Read(uint32_t pid) const;
    // The facts the list's optional columns show (uid, exe path, command line, start time),
    // the process directory opened once.
    ProcessDetails ReadListed(uint32_t pid) const;
    // Only the facts the report's optional columns ask for, each read only when asked.
    std::optional<std::string> ExePath(uint32_t pid) const;
    std::optional<std::string> CommandLine(uint32_t pid) const;
    std::optional<int64_t> StartTime(uint32_t pid) const;

private:
    // Every fact, or (`all` false) only those ReadListed gives.
    ProcessDetails ReadFacts(uint32_t pid, bool all) const;
    std::optional<int64_t> StartTimeOf(const std::string& stat) const;
    std::optional<int64_t> StartTimeAt(int pidDir) const;

    std::string m_procRoot;
    std::optional<int64_t> m_bootTime;
    long m_nTicksPerSecond = 100;
};

// A user's login name from the system's user database; nullopt for a uid without one.
std::optional<std::string> UserNameOf(uint32_t uid);

} // namespace hl
