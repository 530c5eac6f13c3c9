/*
 * Answers process questions from a proc root. Executable names come from `exe` links, command
 * names from `stat`, and the kernel major version from uname. A snapshot is copied from a shared
 * ProcessScan when one is given and walked anew otherwise. Details go through a
 * ProcessDetailsReader that is made once, on first use. ExeNameAt pairs ReadLinkAt with ExeGoneAt
 * to decide whether a trailing " (deleted)" is the kernel's mark or part of the file's name.
 */
#include "platform/linux/LinuxProcessInfo.h"

#include "platform/UserNameCache.h"
#include "platform/linux/ProcFs.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace hl {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// Whether the executable behind the `exe` link of an open process directory is gone: the
// link leads nowhere, or to a file that no directory names any more.
bool ExeGoneAt(int pidDir) {
    struct stat st {};
    // fstatat follows the link. A failure means the target cannot be reached, and st_nlink 0 means
    // the file lives on only through the process.
    return ::fstatat(pidDir, "exe", &st, 0) != 0 || st.st_nlink == 0;
}

} // namespace

std::optional<std::string> ExeNameAt(int pidDir) {
    std::array<char, PATH_MAX + 1> link;
    const auto len = ReadLinkAt(pidDir, "exe", link);
    if (!len) {
        return std::nullopt;
    }
    const std::string_view text(link.data(), *len);
    // The suffix is stripped only when it is there and the target is gone. A file that really is
    // named "x (deleted)" and still exists keeps its full name.
    return ExeBaseNameFromLink(text, text.ends_with(kDeletedSuffix) && ExeGoneAt(pidDir));
}

std::optional<std::string> ExeBaseNameFromLink(std::string_view link, bool targetGone) {
    if (targetGone && link.ends_with(kDeletedSuffix)) {
        link.remove_suffix(kDeletedSuffix.size());
    }
    // Example: "/usr/bin/sleep (deleted)" with targetGone gives "sleep". A link ending in '/'
    // leaves nothing, which gives nullopt.
    const size_t slash = link.rfind('/');
    if (slash != std::string_view::npos) {
        link.remove_prefix(slash + 1);
    }
    if (link.empty()) {
        return std::nullopt;
    }
    return std::string(link);
}

std::optional<std::string> CommandNameFromStat(std::string_view stat) {
    const size_t open = stat.find('(');
    // rfind because the name may hold its own ')'. For example, "12 (a) b) S ..." gives "a) b".
    const size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
        return std::nullopt;
    }
    return std::string(stat.substr(open + 1, close - open - 1));
}

std::optional<int> KernelMajorFromRelease(std::string_view release) {
    int major = 0;
    size_t digits = 0;
    for (const char c : release) {
        if (c < '0' || c > '9') {
            break;
        }
        // More than six leading digits gives nullopt, which keeps the int far from overflow.
        // "6.1.0-18" stops at '.' and gives 6; a release that starts with a non-digit gives
        // nullopt.
        if (++digits > 6) {
            return std::nullopt;
        }
        major = major * 10 + (c - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return major;
}

LinuxProcessInfo::LinuxProcessInfo(std::string procRoot, std::shared_ptr<ProcessScan> scan)
    : m_procRoot(std::move(procRoot)), m_scan(std::move(scan)) {}

std::optional<std::string> LinuxProcessInfo::SystemDir() {
    // This only checks that the root opens. The descriptor closes at once and the path itself is
    // returned.
    if (!OpenDirAt(AT_FDCWD, m_procRoot.c_str())) {
        return std::nullopt;
    }
    return m_procRoot;
}

std::optional<int> LinuxProcessInfo::OsMajorVersion() {
    utsname names{};
    if (::uname(&names) != 0) {
        return std::nullopt;
    }
    return KernelMajorFromRelease(names.release);
}

bool LinuxProcessInfo::Snapshot(std::vector<ProcessEntry>& processes) {
    if (m_scan) {
        const ProcessWalk& walk = m_scan->Get();
        // The walk is copied out of the scan, which keeps it for the socket tables of the same
        // refresh.
        processes = walk.processes;
        return walk.ok;
    }
    // Without a scan, only names are gathered; sockets are not needed here.
    ProcessWalk walk =
        WalkProcesses(m_procRoot.c_str(), WalkParts{.names = true, .sockets = false});
    processes = std::move(walk.processes);
    return walk.ok;
}

std::optional<std::string> LinuxProcessInfo::ExeBaseName(uint32_t pid) {
    const UniqueFd root = OpenDirAt(AT_FDCWD, m_procRoot.c_str());
    if (!root) {
        return std::nullopt;
    }
    std::array<char, 12> pidText{};
    const UniqueFd pidDir = OpenDirAt(root.Get(), FormatPid(pid, pidText));
    if (!pidDir) {
        return std::nullopt;
    }
    return ExeNameAt(pidDir.Get());
}

ProcessDetails LinuxProcessInfo::ListedDetails(uint32_t pid) {
    // call_once builds the reader exactly once, even when several threads ask for details at the
    // same time.
    std::call_once(m_detailsOnce, [this] { m_details.emplace(m_procRoot); });
    return m_details->ReadListed(pid);
}

std::optional<std::string> LinuxProcessInfo::UserName(uint32_t uid) {
    // The function-local static is shared by every instance and built thread-safely on first use.
    static UserNameCache names(UserNameOf);
    return names.Name(uid);
}

} // namespace hl
