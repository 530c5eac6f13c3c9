/*
 * Starts the privileged helper, either directly or through pkexec after checking that only root
 * can change the files involved, and talks to it over three pipes. Requests go to its standard
 * input, answer lines come back through a LineReader on its standard output, and its standard
 * error is kept for the reason it ended. Start must succeed first and waits for the greeting;
 * Owners, Close and Signal then each write one request and read lines until a final answer, all
 * under the one mutex. A failed write, a timeout, an overlong or unexpected line, or the end of
 * the output leads to Stop or Ended, which close the pipes, reap the child and set m_pid back to
 * -1, so Running turns false.
 */
#include "helper/HelperClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// pkexec's exit codes: the user dismissed the authentication; not authorised (or no agent).
constexpr int kPkexecDismissed = 126;
// These codes are read only when the helper ran through pkexec and pkexec exited normally: Ended
// maps 126 to Cancelled, and 127 to Refused, or to NoHelper when pkexec's error line shows that
// polkit gave no authority.
constexpr int kPkexecNotAuthorized = 127;

// How long an ending helper gets before it is left to end on its own.
constexpr auto kEndWait = std::chrono::seconds(3);

// Both ends are close-on-exec, so only the ends that the spawn actions dup2 onto descriptors 0, 1
// and 2 reach the child; an end closes when its UniqueFd is Reset or goes out of scope.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
    bool Open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read.Reset(fds[0]);
        write.Reset(fds[1]);
        return true;
    }
};

// Checks only for a regular file, after stat follows any links, that has the owner's execute bit;
// the ownership rules are left to CheckRootProgram.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

// Why a file may not be run as root on the user's word: "" when it may. Neither the file nor
// any folder above it may be changed by anyone but root, or someone could put another program
// in its place between this check and its start; a folder that others may write to but whose
// sticky bit keeps them from renaming root's files (/tmp) is safe.
std::string CheckRootProgram(const std::string& path, bool needSetuid) {
    struct stat st {};
    // A relative path counts as missing, so the walk up the folders below always starts from an
    // absolute path and ends at /.
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) {
        return path + " is missing";
    }
    const std::string notUsed = path + " is not used: ";
    if (!S_ISREG(st.st_mode)) {
        return notUsed + "it is not a regular file";
    }
    if (st.st_uid != 0) {
        return notUsed + "it is owned by user " + std::to_string(st.st_uid) +
               ", and a program that runs as root must be one that only root may change";
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return notUsed + "users other than root may change it";
    }
    // Only pkexec is checked with needSetuid, since it must carry the set-user-id bit to run
    // anything as root.
    if (needSetuid && (st.st_mode & S_ISUID) == 0) {
        return path + " is not set-user-id";
    }
    // Walks from the file's folder up to /; for /usr/bin/pkexec it checks /usr/bin, then /usr,
    // then /, and each must be a root-owned folder that group and others cannot write, unless its
    // sticky bit is set.
    for (fs::path dir = fs::path(path).parent_path();; dir = dir.parent_path()) {
        struct stat ds {};
        if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
            return notUsed + "its folder " + dir.string() + " cannot be checked";
        }
        if (ds.st_uid != 0) {
            return notUsed + "its folder " + dir.string() + " is owned by user " +
                   std::to_string(ds.st_uid) + ", who could put another program in its place";
        }
        if ((ds.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (ds.st_mode & S_ISVTX) == 0) {
            return notUsed + "users other than root may change its folder " + dir.string();
        }
        // For an absolute path the root path is /, and the parent of / is / itself, so this is the
        // loop's only way out other than a failed check.
        if (dir == dir.root_path()) {
            return {};
        }
    }
}

// The first non-empty line of what pkexec wrote to its standard error.
std::string FirstErrorLine(int fd) {
    if (fd < 0) {
        return {};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text(4096, '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    // The read is non-blocking, so a pipe holding nothing returns at once instead of holding up
    // Ended; a negative result counts as no text.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Blank lines are skipped; in the first line that has text, control bytes become spaces,
        // so it fits into a one-line message.
        if (end > start) {
            std::string line = text.substr(start, end - start);
            std::replace_if(
                line.begin(), line.end(),
                [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
            return line;
        }
        start = end + 1;
    }
    return {};
}

// Waits up to kEndWait for pid to end; its wait status, or nullopt.
std::optional<int> Reap(pid_t pid) {
    const auto deadline = Clock::now() + kEndWait;
    for (;;) {
        int status = 0;
        // Polls every 10 ms instead of blocking in waitpid, so a helper that does not end keeps
        // the caller waiting only about kEndWait; EINTR just tries again.
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            return status;
        }
        if (got < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Writes a request to the helper. A helper that has ended must not end the program with
// SIGPIPE: the signal is held back on this thread for the write, and one that the write
// raised is taken before it is let through again.
bool WriteToHelper(int fd, std::string_view text) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before the write did not come from this write, so it is left
    // pending and the thread gets it once the mask is restored.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const bool written = WriteAll(fd, text);
    // Only an EPIPE from this write leaves a new SIGPIPE pending; the zero timeout takes it
    // without waiting, so restoring the old mask does not deliver it.
    if (!written && errno == EPIPE && !alreadyPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return written;
}

} // namespace

std::string ProgramDir() {
    std::error_code error;
    // /proc/self/exe links to the running executable's absolute path, so the folder returned is
    // absolute, which FindHelper requires.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

std::string FindHelper(const std::string& programDir) {
    // A relative folder would make the helper's path depend on the current directory, so it finds
    // nothing instead.
    if (programDir.empty() || programDir[0] != '/') {
        return {};
    }
    const fs::path dir(programDir);
    for (const fs::path& candidate :
         {dir / "harborlight-helper",
          dir / ".." / "libexec" / "harborlight" / "harborlight-helper"}) {
        // lexically_normal folds the "..", so a program in /opt/x/bin gives
        // /opt/x/libexec/harborlight/harborlight-helper; the copy beside the program is tried
        // first.
        const std::string path = candidate.lexically_normal().string();
        if (IsExecutableFile(path)) {
            return path;
        }
    }
    return {};
}

HelperClient::~HelperClient() {
    // Stop closes the helper's input and reaps it; this waits up to kEndWait, or up to twice that
    // when the helper has to be killed.
    Stop();
}

bool HelperClient::Running() const {
    const std::lock_guard lock(m_mutex);
    return m_reader != nullptr;
}

HelperResult HelperClient::Start(const HelperLaunch& launch) {
    // The lock is held for the whole start, greeting wait included, so Running and every request
    // on this object wait meanwhile; a helper that is already running is stopped first.
    const std::lock_guard lock(m_mutex);
    Stop();
    // Kept for Ask's request timeout and for Ended, which reads viaPkexec to decide whether an
    // exit code is pkexec's.
    m_launch = launch;
    if (launch.helperPath.empty() || !IsExecutableFile(launch.helperPath)) {
        return {HelperStatus::NoHelper, 0, "harborlight-helper is not installed"};
    }
    if (launch.viaPkexec) {
        // pkexec runs the file as root: one that the user could change is not offered.
        std::string why = CheckRootProgram(launch.pkexecPath, true);
        if (why.empty()) {
            why = CheckRootProgram(launch.helperPath, false);
        }
        if (!why.empty()) {
            return {HelperStatus::NoHelper, 0, why};
        }
    }

    Pipe in, out, err;
    if (!in.Open() || !out.Open() || !err.Open()) {
        // errno comes from whichever pipe2 failed; the pipes that did open close through their
        // UniqueFds.
        return {HelperStatus::NoHelper, errno, "no pipes to start the helper"};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write.Get(), STDERR_FILENO);
    // No other descriptor of the program reaches the privileged side.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // The child starts with no blocked signals and with SIGPIPE at its default action, whatever
    // this thread blocks or ignores, so a helper that writes to a closed pipe ends.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args;
    // With pkexec, argv is pkexec, then --disable-internal-agent unless terminalAgent is set, then
    // the helper; without pkexec, the helper alone is argv[0].
    if (launch.viaPkexec) {
        args.push_back(launch.pkexecPath);
        if (!launch.terminalAgent) {
            args.push_back("--disable-internal-agent");
        }
    }
    args.push_back(launch.helperPath);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The child gets an empty environment, so none of the user's variables reach the root side.
    char* noEnvironment[] = {nullptr};
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a full path; it returns an error number
    // instead of setting errno.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        return {HelperStatus::NoHelper, spawned, "the helper could not be started"};
    }
    // Only the child holds its ends now, so its end shows as the end of its output.
    in.read.Reset();
    out.write.Reset();
    err.write.Reset();
    m_pid = pid;
    m_toHelper = std::move(in.write);
    m_fromHelper = std::move(out.read);
    m_errors = std::move(err.read);
    // m_reader is what Running and Ask test; it is set only here, and Stop and Ended reset it.
    m_reader = std::make_unique<LineReader>(m_fromHelper.Get(), kMaxAnswerLength);

    std::string line;
    // The wait covers the time the user takes, because pkexec starts the helper only after
    // authentication succeeds.
    switch (m_reader->Next(line, launch.greetingTimeoutMs)) {
    case LineReader::Status::Line:
        if (ParseAnswer(line).kind == HelperAnswer::Kind::Greeting) {
            return {};
        }
        Stop();
        return {HelperStatus::Gone, 0, "the helper did not greet"};
    case LineReader::Status::Timeout:
        Stop();
        return {HelperStatus::Timeout, 0, "no answer from the authentication"};
    // The output ended or could not be read, so the child has ended; Ended reads pkexec's exit
    // status and error line to tell a cancel or a refusal from a crash.
    default:
        return Ended(HelperStatus::Gone);
    }
}

HelperResult HelperClient::Ended(HelperStatus fallback) {
    // The error line is read before m_errors closes, and the child is reaped only after its pipes
    // are closed; with no status within kEndWait, the result keeps the fallback.
    const pid_t pid = m_pid;
    const std::string detail = FirstErrorLine(m_errors.Get());
    m_toHelper.Reset();
    m_fromHelper.Reset();
    m_reader.reset();
    m_pid = -1;
    std::optional<int> status;
    if (pid > 0) {
        status = Reap(pid);
    }
    m_errors.Reset();
    HelperResult result{fallback, 0, detail.empty() ? "the helper ended" : detail};
    // When pkexec exits 126 the result becomes Cancelled; a child killed by a signal fails
    // WIFEXITED and keeps the fallback status.
    if (m_launch.viaPkexec && status && WIFEXITED(*status)) {
        if (WEXITSTATUS(*status) == kPkexecDismissed) {
            result.status = HelperStatus::Cancelled;
        } else if (WEXITSTATUS(*status) == kPkexecNotAuthorized) {
            // Without polkit there is nobody to ask: no helper rather than a refusal.
            result.status = detail.starts_with("Error getting authority") ? HelperStatus::NoHelper
                                                                          : HelperStatus::Refused;
        }
    }
    return result;
}

void HelperClient::Stop() {
    // Returns at once when no child runs; otherwise it waits for the child, which can block for up
    // to kEndWait, or twice that when a kill is needed.
    if (m_pid <= 0) {
        return;
    }
    // Its input closes: the helper ends at its next read, or at its next write.
    m_toHelper.Reset();
    m_fromHelper.Reset();
    m_errors.Reset();
    m_reader.reset();
    if (!Reap(m_pid)) {
        ::kill(m_pid, SIGKILL); // only works on a helper started without pkexec
        Reap(m_pid);
    }
    m_pid = -1;
}

template <typename OnLine>
HelperResult HelperClient::Ask(const HelperRequest& request, OnLine&& onLine) {
    // Runs with m_mutex held by Owners, Close or Signal; one deadline covers the whole answer, so
    // a long owners listing must arrive in full within requestTimeoutMs.
    if (!m_reader) {
        return {HelperStatus::Gone, 0, "the helper is not running"};
    }
    if (!WriteToHelper(m_toHelper.Get(), FormatRequest(request))) {
        return Ended(HelperStatus::Gone);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_launch.requestTimeoutMs);
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A deadline that has passed gives 0, so Next checks once without waiting, and a missing
        // line ends as a timeout.
        switch (m_reader->Next(line, static_cast<int>(std::max<int64_t>(left.count(), 0)))) {
        case LineReader::Status::Line:
            break;
        case LineReader::Status::Timeout:
            Stop();
            return {HelperStatus::Timeout, 0, "the helper did not answer in time"};
        case LineReader::Status::TooLong:
            Stop();
            return {HelperStatus::Gone, 0, "the helper sent an overlong line"};
        default:
            return Ended(HelperStatus::Gone);
        }
        // ParseAnswer returns the default kind for any line it cannot read, which stops the helper
        // in the default case below.
        HelperAnswer answer = ParseAnswer(line);
        switch (answer.kind) {
        case HelperAnswer::Kind::Ok:
            return {};
        case HelperAnswer::Kind::Error:
            return {HelperStatus::Failed, ErrnoFromName(answer.text), answer.text};
        case HelperAnswer::Kind::Refused:
            // Refused means the helper could not parse the request; EINVAL stands for that, and
            // the reason word follows "refused".
            return {HelperStatus::Failed, EINVAL, "refused " + answer.text};
        case HelperAnswer::Kind::Process:
        case HelperAnswer::Kind::Socket:
            // Close and Signal pass an onLine that rejects every line, so a process or socket line
            // sent in answer to them stops the helper as unexpected.
            if (onLine(answer)) {
                continue;
            }
            [[fallthrough]];
        default:
            // After an unexpected line, the lines that follow can no longer be matched to a
            // request, so the helper is stopped.
            Stop();
            return {HelperStatus::Gone, 0, "the helper sent what it never sends"};
        }
    }
}

HelperResult HelperClient::Owners(HelperOwners& out) {
    const std::lock_guard lock(m_mutex);
    // Results are collected in locals and moved into out only on success, so a failed listing
    // leaves out unchanged.
    HelperOwners owners;
    InodePidMap::Entries sockets;
    const HelperResult result = Ask(OwnersRequest{}, [&](HelperAnswer& a) {
        // A process line gives its pid a uid and a decoded name; a socket line pairs a socket
        // inode with a pid that holds it.
        if (a.kind == HelperAnswer::Kind::Process) {
            owners.userOf[a.pid] = a.uid;
            owners.walk.processes.push_back(ProcessEntry{a.pid, std::move(a.text)});
        } else {
            sockets.emplace_back(a.inode, a.pid);
        }
        return true;
    });
    if (!result.ok()) {
        return result;
    }
    // Processes are sorted by pid here, so nothing depends on the order in which the lines
    // arrived.
    std::sort(owners.walk.processes.begin(), owners.walk.processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    owners.walk.owners.Assign(std::move(sockets));
    owners.walk.ok = true;
    out = std::move(owners);
    return result;
}

HelperResult HelperClient::Close(const CloseRequest& tuple) {
    const std::lock_guard lock(m_mutex);
    // A close or a signal is answered by a single ok, error or refused line.
    return Ask(tuple, [](const HelperAnswer&) { return false; });
}

HelperResult HelperClient::Signal(uint32_t pid, HelperSignal signal) {
    const std::lock_guard lock(m_mutex);
    return Ask(SignalRequest{pid, signal}, [](const HelperAnswer&) { return false; });
}

} // namespace hl
