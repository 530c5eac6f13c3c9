/*
 * Reads one process's details from <procRoot>/<pid>: the uid from `status`, the parent and start
 * time from `stat`, the executable and working directory from links, and the command line. Each
 * query opens the root, then the pid directory, and reads the files relative to that descriptor.
 * The constructor fixes the clock ticks per second and the boot time from <procRoot>/stat once;
 * without a boot time, every start time is nullopt. UserNameOf looks up the user database.
 */
#include "platform/linux/ProcessDetailsReader.h"

#include "platform/linux/ProcFs.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

UniqueFd OpenPidDir(const std::string& root, uint32_t pid) {
    const UniqueFd rootFd = OpenDirAt(AT_FDCWD, root.c_str());
    if (!rootFd) {
        return UniqueFd();
    }
    std::array<char, 12> name;
    return OpenDirAt(rootFd.Get(), FormatPid(pid, name));
}

std::optional<std::string> LinkAt(int dir, const char* name) {
    std::array<char, PATH_MAX + 1> link;
    const auto len = ReadLinkAt(dir, name, link);
    // The returned length bounds the text, not a terminator.
    return len ? std::optional(std::string(link.data(), *len)) : std::nullopt;
}

std::optional<std::string> CommandLineAt(int dir) {
    std::string text;
    return ReadWholeFileAt(dir, "cmdline", text) ? CommandLineFromProc(text) : std::nullopt;
}

} // namespace

ProcessDetailsReader::ProcessDetailsReader(std::string procRoot) : m_procRoot(std::move(procRoot)) {
    // If sysconf fails or gives no positive value, the member keeps its initial value.
    if (const long ticks = ::sysconf(_SC_CLK_TCK); ticks > 0) {
        m_nTicksPerSecond = ticks;
    }
    if (const UniqueFd root = OpenDirAt(AT_FDCWD, m_procRoot.c_str())) {
        std::string stat;
        if (ReadWholeFileAt(root.Get(), "stat", stat)) {
            // A missing or unparsable stat leaves m_bootTime empty.
            m_bootTime = ParseBootTime(stat);
        }
    }
}

std::optional<int64_t> ProcessDetailsReader::StartTimeOf(const std::string& stat) const {
    const auto facts = m_bootTime ? ParseStatFacts(stat) : std::nullopt;
    if (!facts) {
        return std::nullopt;
    }
    // startTicks counts clock ticks since boot. For example, 250000 ticks at 100 per second adds
    // 2500 s to the boot time; integer division drops the fraction of a second.
    return *m_bootTime + static_cast<int64_t>(facts->startTicks / m_nTicksPerSecond);
}

std::optional<int64_t> ProcessDetailsReader::StartTimeAt(int pidDir) const {
    std::string stat;
    return ReadWholeFileAt(pidDir, "stat", stat) ? StartTimeOf(stat) : std::nullopt;
}

ProcessDetails ProcessDetailsReader::ReadFacts(uint32_t pid, bool all) const {
    ProcessDetails details;
    const UniqueFd dir = OpenPidDir(m_procRoot, pid);
    // A pid whose directory cannot be opened gives details with every field left unset.
    if (!dir) {
        return details;
    }
    std::string text;
    if (ReadWholeFileAt(dir.Get(), "status", text)) {
        details.uid = ParseStatusUid(text);
    }
    // One read of stat gives both the parent and the start time.
    if (ReadWholeFileAt(dir.Get(), "stat", text)) {
        // Listed details skip the parent and the working directory; the start time is read either
        // way.
        if (const auto facts = ParseStatFacts(text); facts && all) {
            details.parentPid = facts->parentPid;
        }
        details.startTime = StartTimeOf(text);
    }
    details.exePath = LinkAt(dir.Get(), "exe");
    if (all) {
        details.workingDir = LinkAt(dir.Get(), "cwd");
    }
    // The command line is read in both forms, through CommandLineFromProc.
    details.commandLine = CommandLineAt(dir.Get());
    return details;
}

ProcessDetails ProcessDetailsReader::Read(uint32_t pid) const {
    return ReadFacts(pid, true);
}

ProcessDetails ProcessDetailsReader::ReadListed(uint32_t pid) const {
    return ReadFacts(pid, false);
}

std::optional<std::string> ProcessDetailsReader::ExePath(uint32_t pid) const {
    const UniqueFd dir = OpenPidDir(m_procRoot, pid);
    return dir ? LinkAt(dir.Get(), "exe") : std::nullopt;
}

std::optional<std::string> ProcessDetailsReader::CommandLine(uint32_t pid) const {
    const UniqueFd dir = OpenPidDir(m_procRoot, pid);
    return dir ? CommandLineAt(dir.Get()) : std::nullopt;
}

std::optional<int64_t> ProcessDetailsReader::StartTime(uint32_t pid) const {
    const UniqueFd dir = OpenPidDir(m_procRoot, pid);
    return dir ? StartTimeAt(dir.Get()) : std::nullopt;
}

std::optional<std::string> UserNameOf(uint32_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // 16384 when the system gives no size hint.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small. It is doubled until the lookup fits or the buffer
    // reaches 1 MiB, after which the last result stands.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // found stays null both when no entry exists and when the lookup fails.
    if (found == nullptr || entry.pw_name == nullptr) {
        return std::nullopt;
    }
    return std::string(entry.pw_name);
}

} // namespace hl
