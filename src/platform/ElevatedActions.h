#pragma once

#include "platform/Connection.h"

#include <cstdint>
#include <string>

namespace hl {

// What the program may do with administrator rights while it runs as a normal user: close one
// TCP connection, signal one process. The privileged helper does it; a first action starts the
// helper, which asks the user to authenticate, and one authentication serves the rest of the
// session.

// What came of a start of the helper or of one request.
enum class HelperStatus {
    Ok,
    Failed,    // the helper carried the request out and it failed: see err
    NoHelper,  // no usable helper or pkexec
    Cancelled, // the user dismissed the authentication
    Refused,   // polkit did not allow it (or no authentication agent was there to ask)
    Gone,      // the helper ended, or sent what it never sends
    Timeout,   // no answer in time; the helper is let go
};

struct HelperResult {
    HelperStatus status = HelperStatus::Ok;
    int err = 0;        // the errno value when Failed
    std::string detail; // for the user: pkexec's own words, the helper's refusal, ...
    bool ok() const { return status == HelperStatus::Ok; }
};

enum class HelperSignal { Term, Kill };

// Thread-safe; every call may wait minutes for the user's authentication: call it off the UI
// thread.
class IElevatedActions {
public:
    virtual ~IElevatedActions() = default;
    // Closes exactly the TCP connection of the record's family, addresses (with their scopes)
    // and ports.
    virtual HelperResult CloseConnection(const ConnectionRecord& connection) = 0;
    // Sends the signal to the process; pid 0 and 1 are refused.
    virtual HelperResult SignalProcess(uint32_t pid, HelperSignal signal) = 0;
};

} // namespace hl
