#pragma once

#include "helper/HelperClient.h"
#include "platform/System.h"

#include <optional>
#include <string>
#include <string_view>

namespace hl::report {

// Exit statuses of --close and --all-owners beside 0 (done), 1 (output) and 2 (options).
enum ExitCode : int {
    kExitNotFound = 3,     // no such connection
    kExitNotPermitted = 4, // the system said no
    kExitRefused = 5,      // polkit refused, or the authentication was cancelled
    kExitNoHelper = 6,     // no usable helper, or it ended
    kExitCannotClose = 7,  // the kernel cannot close sockets
    kExitOtherFailure = 8,
};

// A connection named as LOCAL REMOTE, each ADDRESS:PORT (an IPv6 address in brackets,
// [ADDRESS]:PORT, optionally with a numeric scope: [fe80::1%2]:22); both ends of one family.
// nullopt with the reason in `error` otherwise.
std::optional<CloseRequest> ParseCloseTarget(std::string_view local, std::string_view remote,
                                             std::string& error);

// The end of an action: its exit status and, unless it is 0, the one-line reason.
struct Outcome {
    int exitCode = 0;
    std::string reason;
};

// Writes the reason of a failed outcome to standard error; the outcome's exit status.
int Finish(const Outcome& outcome);

// How the report starts the helper: found relative to the program, through pkexec, which may
// ask for the password on the terminal when no desktop agent is there.
HelperLaunch ReportLaunch();

// Closes the connection: directly when the process may (root), through the helper otherwise.
Outcome CloseConnection(const CloseRequest& tuple, bool direct, const HelperLaunch& launch);

// The view of the report: every owner through the helper when `allOwners` and not `direct`,
// the program's own walk otherwise. An empty view and the outcome when the helper failed.
SystemView OpenReportView(bool allOwners, bool direct, const HelperLaunch& launch,
                          Outcome& outcome);

} // namespace hl::report
