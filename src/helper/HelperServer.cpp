#include "helper/HelperServer.h"

#include "helper/LineReader.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcessScan.h"
#include "platform/linux/SockDiagClient.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

constexpr const char* kProcRoot = "/proc";

std::string AnswerOwners() {
    const ProcessWalk walk = WalkProcesses(kProcRoot);
    const UniqueFd root = OpenDirAt(AT_FDCWD, kProcRoot);
    if (!walk.ok || !root) {
        return FormatErrorLine(errno != 0 ? errno : EIO);
    }
    std::string out;
    out.reserve(walk.processes.size() * 40 + walk.owners.Size() * 24 + 4);
    std::array<char, 12> pidText{};
    for (const ProcessEntry& process : walk.processes) {
        // The owner of a process's proc directory is the process's effective user.
        struct stat st {};
        if (::fstatat(root.Get(), FormatPid(process.pid, pidText), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // ended since the walk
        }
        out += FormatProcessLine(process.pid, st.st_uid, process.exeName);
    }
    for (const auto& [inode, pid] : walk.owners.All()) {
        out += FormatSocketLine(inode, pid);
    }
    out += "ok\n";
    return out;
}

std::string AnswerClose(const CloseRequest& request) {
    SockDiagClient diag;
    const int err = std::visit([&](const auto& row) { return diag.DestroyErrno(row); }, request);
    return err == 0 ? "ok\n" : FormatErrorLine(err);
}

std::string AnswerSignal(const SignalRequest& request) {
    const auto pid = static_cast<pid_t>(request.pid);
    if (pid <= 1 || pid == ::getpid()) {
        return FormatErrorLine(EPERM);
    }
    if (::kill(pid, request.signal == HelperSignal::Kill ? SIGKILL : SIGTERM) != 0) {
        return FormatErrorLine(errno);
    }
    return "ok\n";
}

} // namespace

std::string AnswerRequest(const HelperRequest& request) {
    if (std::holds_alternative<OwnersRequest>(request)) {
        return AnswerOwners();
    }
    if (const auto* close = std::get_if<CloseRequest>(&request)) {
        return AnswerClose(*close);
    }
    return AnswerSignal(std::get<SignalRequest>(request));
}

void ServeHelper(int in, int out, int idleTimeoutMs) {
    if (!WriteAll(out, std::string(kHelperGreeting) + "\n")) {
        return;
    }
    LineReader reader(in, kMaxRequestLength);
    std::string line;
    for (;;) {
        std::string answer;
        switch (reader.Next(line, idleTimeoutMs)) {
        case LineReader::Status::Line: {
            const ParsedRequest parsed = ParseRequest(line);
            answer =
                parsed.request ? AnswerRequest(*parsed.request) : FormatRefusedLine(parsed.refusal);
            break;
        }
        case LineReader::Status::TooLong:
            answer = FormatRefusedLine("line-too-long");
            break;
        case LineReader::Status::End:
        case LineReader::Status::Timeout:
        case LineReader::Status::Error:
            return;
        }
        if (!WriteAll(out, answer)) {
            return;
        }
    }
}

} // namespace hl
