#pragma once

#include "helper/HelperProtocol.h"
#include "helper/LineReader.h"
#include "platform/ElevatedActions.h"
#include "platform/UniqueFd.h"
#include "platform/linux/ProcessScan.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unordered_map>

namespace hl {

// pkexec's place on every Debian system; no search path is used to find it.
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";

// How the helper is started.
struct HelperLaunch {
    std::string helperPath;               // absolute; see FindHelper
    bool viaPkexec = true;                // false: run it directly (the caller is root)
    std::string pkexecPath = kPkexecPath; // checked: a root-owned set-user-id file
    // pkexec may ask for the password on the caller's terminal when no desktop agent
    // answers (the report in a terminal); the window leaves that to the desktop's agent.
    bool terminalAgent = false;
    int greetingTimeoutMs = 5 * 60 * 1000; // the user may take a while to authenticate
    int requestTimeoutMs = 60 * 1000;
};

// Every process's sockets as the helper sees them.
struct HelperOwners {
    ProcessWalk walk;                              // owners and names, as a local walk has them
    std::unordered_map<uint32_t, uint32_t> userOf; // pid -> uid
};

// The helper's absolute path relative to the program's folder: beside it (the build tree) or
// in ../libexec/harborlight/ (installed). Empty when neither is a regular executable file.
std::string FindHelper(const std::string& programDir);

// The folder of the running program (/proc/self/exe); empty when it cannot be read.
std::string ProgramDir();

// One running helper: started once, asked one request at a time from any thread, let go when
// the object ends (its input closes and it ends).
class HelperClient {
public:
    HelperClient() = default;
    ~HelperClient();
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    // Starts the helper and waits for its greeting (while the user authenticates).
    HelperResult Start(const HelperLaunch& launch);
    bool Running() const;

    HelperResult Owners(HelperOwners& out);
    HelperResult Close(const CloseRequest& tuple);
    HelperResult Signal(uint32_t pid, HelperSignal signal);

private:
    // Sends one request and reads answer lines until "ok", "error" or "refused";
    // onLine gets every other line and returns false for one it cannot use.
    template <typename OnLine> HelperResult Ask(const HelperRequest& request, OnLine&& onLine);
    // The helper's end, after it stopped talking: why it ended.
    HelperResult Ended(HelperStatus fallback);
    void Stop();

    mutable std::mutex m_mutex;
    HelperLaunch m_launch;
    UniqueFd m_toHelper;
    UniqueFd m_fromHelper;
    UniqueFd m_errors; // pkexec's standard error, read once it has ended
    std::unique_ptr<LineReader> m_reader;
    pid_t m_pid = -1;
};

} // namespace hl
