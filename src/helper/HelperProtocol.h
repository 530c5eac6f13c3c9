#pragma once

#include "platform/ElevatedActions.h"
#include "platform/IpHelper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace hl {

// The line protocol between the program and harborlight-helper, the small privileged process
// that reads every process's sockets, closes one TCP connection and signals one process.
//
// Every line is printable ASCII (0x21-0x7E) in fields separated by single spaces, ended by one
// LF, at most kMaxRequestLength bytes for a request and kMaxAnswerLength for an answer (without
// the LF). Numbers are decimal without sign or leading zeros.
//
// The helper greets with "harborlight-helper 1" once it runs, then answers each request:
//   owners                          -> "process PID UID NAME"... "socket INODE PID"... "ok"
//   close 4|6 LADDR LPORT RADDR RPORT -> "ok" | "error ENAME"
//   signal PID TERM|KILL            -> "ok" | "error ENAME"
// and any line it does not accept with "refused REASON". ENAME is the errno name of the
// failure (EPERM, ENOENT, ESRCH, ...). NAME is the process's name with every byte outside
// 0x21-0x7E and '%' written as %XX. An IPv6 address may carry a numeric scope: fe80::1%2.

inline constexpr size_t kMaxRequestLength = 200;
inline constexpr size_t kMaxAnswerLength = 1024;
inline constexpr std::string_view kHelperGreeting = "harborlight-helper 1";

struct OwnersRequest {
    bool operator==(const OwnersRequest&) const = default;
};

// One TCP connection by its four-tuple (network order, as the table rows hold it; the state
// is not part of it).
using CloseRequest = std::variant<TcpRow, Tcp6Row>;

struct SignalRequest {
    uint32_t pid = 0; // never 0 or 1
    HelperSignal signal = HelperSignal::Term;
    bool operator==(const SignalRequest&) const = default;
};

using HelperRequest = std::variant<OwnersRequest, CloseRequest, SignalRequest>;

// A request line, without its LF, as the helper reads it: the request, or why it is refused
// (a short hyphenated word such as "unknown-verb", sent back after "refused ").
struct ParsedRequest {
    std::optional<HelperRequest> request;
    std::string_view refusal;
};
ParsedRequest ParseRequest(std::string_view line);

// The line (with its LF) that asks for the request.
std::string FormatRequest(const HelperRequest& request);

// One line of the helper's answers, without its LF, as the program reads it.
struct HelperAnswer {
    enum class Kind {
        Invalid,  // not a line the helper sends
        Greeting, // the helper runs
        Process,  // pid, uid, name
        Socket,   // inode, pid
        Ok,
        Error,   // text: the errno name
        Refused, // text: the reason
    };
    Kind kind = Kind::Invalid;
    uint32_t pid = 0;
    uint32_t uid = 0;
    uint64_t inode = 0;
    std::string text; // the decoded name, the errno name or the reason
};
HelperAnswer ParseAnswer(std::string_view line);

// The answer lines the helper writes, each with its LF.
std::string FormatProcessLine(uint32_t pid, uint32_t uid, std::string_view name);
std::string FormatSocketLine(uint64_t inode, uint32_t pid);
std::string FormatErrorLine(int err);
std::string FormatRefusedLine(std::string_view reason);

// The symbolic name of an errno value ("EPERM"); "EUNKNOWN" for a value without one.
std::string_view ErrnoName(int err);
// The errno value of a symbolic name; 0 for a name this side does not know.
int ErrnoFromName(std::string_view name);

} // namespace hl
