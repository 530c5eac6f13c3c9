#pragma once

#include "platform/ElevatedActions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hl {

// One running process as it was when it was looked at: a later process that is given the same
// pid is not it.
struct ProcessIdentity {
    uint32_t pid = 0;
    uint32_t uid = 0;        // its effective user
    uint64_t startTicks = 0; // its start, in clock ticks after boot
    std::string user;        // the user's login name, or the uid as a number
};

// Looking at one process and signalling it, with the caller's own rights. Thread-safe.
class IProcessControl {
public:
    virtual ~IProcessControl() = default;
    // The process that runs as `pid` now; nullopt when none does (an ended process that its
    // parent has not yet reaped runs no more).
    virtual std::optional<ProcessIdentity> Identify(uint32_t pid) = 0;
    // Whether that same process still runs.
    virtual bool Running(const ProcessIdentity& process) = 0;
    // Sends the signal: 0, or the errno of the refusal.
    virtual int Signal(uint32_t pid, HelperSignal signal) = 0;
    // The user the program runs as.
    virtual uint32_t OwnUid() const = 0;
};

} // namespace hl
