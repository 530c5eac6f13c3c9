/*
 * Carries out the report's two privileged actions: closing one TCP connection and reading the
 * owners of every process's sockets. Each runs in this process when it is root, or through the
 * helper started by pkexec otherwise. ParseCloseTarget rebuilds the helper's own close request
 * line and runs the protocol parser over it, so the report accepts exactly the ends the helper
 * would. Every failure becomes an Outcome of exit status and one-line reason, which Finish prints
 * and returns: CloseFailure maps errnos, and HelperFailure maps the helper's launch and
 * authorisation statuses.
 */
#include "report/PrivilegedActions.h"

#include "helper/OwnersView.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/SockDiagClient.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace hl::report {
namespace {

// "ADDRESS:PORT" or "[ADDRESS]:PORT" as the family digit, the address and the port.
bool SplitEnd(std::string_view text, char& family, std::string_view& address,
              std::string_view& port) {
    // Bracketed form: the first "]:" ends the address, so "[fe80::1%2]:22" gives address
    // "fe80::1%2" and port "22"; "[::1]" with no port has no "]:" and fails.
    if (text.starts_with('[')) {
        const size_t close = text.find("]:");
        if (close == std::string_view::npos) {
            return false;
        }
        family = '6';
        address = text.substr(1, close - 1);
        port = text.substr(close + 2);
        return true;
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || text.find(':') != colon) {
        return false; // an IPv6 address without brackets: its port cannot be told apart
    }
    family = '4';
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    return true;
}

// The reason and exit status of a failed close, by errno.
Outcome CloseFailure(int err, const std::string& what) {
    // ENOENT means no socket matched the tuple. The three "not supported" errnos are all read as a
    // kernel that cannot destroy sockets, and any other errno is named in the reason with exit
    // status 8.
    switch (err) {
    case ENOENT:
        return {kExitNotFound, "no such TCP connection: " + what};
    case EPERM:
    case EACCES:
        return {kExitNotPermitted, "not permitted to close " + what};
    case EOPNOTSUPP:
    case EPROTONOSUPPORT:
    case ENOSYS:
        return {kExitCannotClose,
                "this kernel cannot close sockets (built without CONFIG_INET_DIAG_DESTROY)"};
    default:
        return {kExitOtherFailure, "closing " + what + " failed: " + std::string(ErrnoName(err))};
    }
}

// The outcome of a helper that could not do what was asked.
Outcome HelperFailure(const HelperResult& r) {
    // Cancelled and Refused share exit status 5 and differ only in the reason; any other status
    // reaching here exits 6.
    switch (r.status) {
    case HelperStatus::Cancelled:
        return {kExitRefused, "authentication cancelled"};
    case HelperStatus::Refused:
        return {kExitRefused, "refused by polkit: " + r.detail};
    default: // missing, ended, or silent

        return {kExitNoHelper, "no helper: " + r.detail};
    }
}

// "LOCAL REMOTE" as the user writes them on the command line.
std::string Describe(const CloseRequest& tuple) {
    // The helper's request line holds the checked texts: close F LADDR LPORT RADDR RPORT.
    std::string line = FormatRequest(tuple);
    // Splits the request line at blanks and newlines: f[1] is the family digit and f[2] to f[5]
    // are the addresses and ports, so "close 6 ::1 22 ::1 5000" becomes "[::1]:22 [::1]:5000". A
    // trailing newline only adds an empty last field, which is never read.
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ' || line[i] == '\n') {
            f.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    const bool v6 = f[1] == "6";
    const auto end = [&](const std::string& a, const std::string& p) {
        return (v6 ? "[" + a + "]" : a) + ":" + p;
    };
    return end(f[2], f[3]) + " " + end(f[4], f[5]);
}

} // namespace

std::optional<CloseRequest> ParseCloseTarget(std::string_view local, std::string_view remote,
                                             std::string& error) {
    char localFamily = 0, remoteFamily = 0;
    std::string_view la, lp, ra, rp;
    if (!SplitEnd(local, localFamily, la, lp) || !SplitEnd(remote, remoteFamily, ra, rp)) {
        error = "--close: each end is ADDRESS:PORT, an IPv6 address as [ADDRESS]:PORT";
        return std::nullopt;
    }
    if (localFamily != remoteFamily) {
        error = "--close: both ends must be IPv4 or both IPv6";
        return std::nullopt;
    }
    // The helper's parser checks addresses and ports as strictly for the report as for itself.
    const std::string line = "close " + std::string(1, localFamily) + " " + std::string(la) + " " +
                             std::string(lp) + " " + std::string(ra) + " " + std::string(rp);
    const ParsedRequest parsed = ParseRequest(line);
    if (!parsed.request || !std::holds_alternative<CloseRequest>(*parsed.request)) {
        // The parser's refusal code picks the message. Any other refusal, or a parsed request that
        // is not a close, reads as a malformed ADDRESS:PORT.
        const std::string_view why = parsed.refusal;
        error = "--close: " + std::string(why == "bad-port"      ? "a port is 1 to 65535"
                                          : why == "bad-address" ? "not an IPv4 or IPv6 address"
                                                                 : "not ADDRESS:PORT");
        return std::nullopt;
    }
    return std::get<CloseRequest>(*parsed.request);
}

int Finish(const Outcome& outcome) {
    if (outcome.exitCode != 0) {
        std::fprintf(stderr, "harborlight-report: %s\n", outcome.reason.c_str());
    }
    return outcome.exitCode;
}

HelperLaunch ReportLaunch() {
    HelperLaunch launch;
    launch.helperPath = FindHelper(ProgramDir());
    launch.viaPkexec = true;
    launch.terminalAgent = true;
    return launch;
}

Outcome CloseConnection(const CloseRequest& tuple, bool direct, const HelperLaunch& launch) {
    const std::string what = Describe(tuple);
    // Root destroys the socket itself; the visit hands the diag client whichever row the request
    // holds.
    if (direct) {
        SockDiagClient diag;
        const int err = std::visit([&](const auto& row) { return diag.DestroyErrno(row); }, tuple);
        return err == 0 ? Outcome{} : CloseFailure(err, what);
    }
    HelperClient helper;
    if (const HelperResult started = helper.Start(launch); !started.ok()) {
        return HelperFailure(started);
    }
    const HelperResult closed = helper.Close(tuple);
    // Failed carries an errno in err, which is mapped exactly as for a direct close. Any other
    // status that is not ok goes to HelperFailure.
    if (closed.status == HelperStatus::Failed) {
        return CloseFailure(closed.err, what);
    }
    return closed.ok() ? Outcome{} : HelperFailure(closed);
}

SystemView OpenReportView(bool allOwners, bool direct, const HelperLaunch& launch,
                          Outcome& outcome) {
    // Reset first, so a caller that reuses one Outcome across calls never sees an earlier failure.
    outcome = {};
    // Without --all-owners, or as root, the program's own process walk is used and no helper is
    // started.
    if (!allOwners || direct) {
        return LinuxSystem().OpenView();
    }
    HelperClient helper;
    HelperResult result = helper.Start(launch);
    HelperOwners owners;
    // Owners are asked only of a helper that started; otherwise the start failure stays in result
    // and is reported below.
    if (result.ok()) {
        result = helper.Owners(owners);
    }
    if (result.status == HelperStatus::Failed) {
        outcome = {kExitOtherFailure, "the helper could not read the owners: " + result.detail};
        return {};
    }
    if (!result.ok()) {
        outcome = HelperFailure(result);
        return {};
    }
    // An owner list with no processes at all counts as a failure rather than as a report with
    // every owner unknown.
    if (owners.walk.processes.empty()) {
        outcome = {kExitOtherFailure, "the helper listed no processes"};
        return {};
    }
    return ViewWithOwners(std::move(owners.walk));
}

} // namespace hl::report
