/*
 * Identifies processes from <procRoot>/<pid> and signals them with kill(2). Identify reads the pid
 * directory's owner and its `stat` to give the pid, effective uid, user name and start ticks.
 * Running identifies the pid again and compares start ticks, so a pid reused by a newer process
 * does not count as the old one. Signal maps HelperSignal to SIGKILL or SIGTERM.
 */
#include "platform/linux/LinuxProcessControl.h"

#include "platform/ProcessDetails.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcessDetailsReader.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {

LinuxProcessControl::LinuxProcessControl(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

std::optional<ProcessIdentity> LinuxProcessControl::Identify(uint32_t pid) {
    // Pid 0 has no proc directory of its own, so it gets no identity.
    if (pid == 0) {
        return std::nullopt;
    }
    const UniqueFd root = OpenDirAt(AT_FDCWD, m_procRoot.c_str());
    if (!root) {
        return std::nullopt;
    }
    std::array<char, 12> name{};
    const UniqueFd dir = OpenDirAt(root.Get(), FormatPid(pid, name));
    struct stat st {};
    std::string stat;
    if (!dir || ::fstat(dir.Get(), &st) != 0 || !ReadWholeFileAt(dir.Get(), "stat", stat)) {
        return std::nullopt;
    }
    const std::optional<StatFacts> facts = ParseStatFacts(stat);
    // A zombie or dead process counts as gone, so Running turns false once it reaches that state.
    if (!facts || facts->state == 'Z' || facts->state == 'X' || facts->state == 'x') {
        return std::nullopt;
    }
    ProcessIdentity process;
    process.pid = pid;
    // The owner of a process's proc directory is its effective user.
    process.uid = st.st_uid;
    process.startTicks = facts->startTicks;
    // When the user database has no name for the uid, the number itself as text takes its place.
    process.user = UserNameOf(st.st_uid).value_or(std::to_string(st.st_uid));
    return process;
}

bool LinuxProcessControl::Running(const ProcessIdentity& process) {
    const std::optional<ProcessIdentity> now = Identify(process.pid);
    return now && now->startTicks == process.startTicks;
}

int LinuxProcessControl::Signal(uint32_t pid, HelperSignal signal) {
    // Pids 0 and 1 are refused with EPERM before kill: pid 0 would signal the caller's whole
    // process group, and pid 1 is init.
    if (pid <= 1) {
        return EPERM;
    }
    // 0 on success, otherwise the errno that kill left.
    return ::kill(static_cast<pid_t>(pid), signal == HelperSignal::Kill ? SIGKILL : SIGTERM) == 0
               ? 0
               : errno;
}

uint32_t LinuxProcessControl::OwnUid() const {
    return ::geteuid();
}

} // namespace hl
