#pragma once

#include "platform/Connection.h"
#include "platform/ElevatedActions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hl {

// Why a close failed, as the user is told it.
enum class CloseFailure : uint8_t {
    None,            // closed
    Gone,            // no such established connection (any more)
    NotPermitted,    // the system refused it for lack of rights
    Unsupported,     // the kernel cannot close sockets
    TableUnreadable, // the table to find the connection in could not be read
    Other,           // any other refusal: see error
    NoTarget,        // the row names no connection that could be closed
    // Through the privileged helper:
    Cancelled,   // the user dismissed the authentication
    Refused,     // polkit did not allow it
    NoHelper,    // no helper could be started: see detail
    HelperEnded, // the helper ended before it answered
};

// What came of one close: the failure, the system error code behind it, and the connection
// that was asked to end (its four fields as the system names it), when one was found.
struct CloseOutcome {
    CloseFailure failure = CloseFailure::None;
    uint32_t error = 0;
    std::optional<ConnectionRecord> connection;
    std::string detail; // the helper's or pkexec's own words, where they add to the reason

    bool Closed() const { return failure == CloseFailure::None; }
};

// The failure a deletion's system error code means (0: none).
CloseFailure FailureOfDeletion(uint32_t error);
// What came of a close through the privileged helper.
CloseOutcome OutcomeOfElevatedClose(const HelperResult& result);

// What the user is told: the success text, or the failure text with the reason on the line
// below it.
std::string CloseOutcomeText(const CloseOutcome& outcome);
// The failure text with `reason` on the line below it.
std::string CloseFailedText(std::string_view reason);

} // namespace hl
