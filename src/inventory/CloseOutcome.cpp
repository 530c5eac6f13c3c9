#include "inventory/CloseOutcome.h"

#include "inventory/Messages.h"
#include "platform/ErrorCodes.h"

namespace hl {

CloseFailure FailureOfDeletion(uint32_t error) {
    switch (error) {
    case kErrorSuccess:
        return CloseFailure::None;
    case kErrorAccessDenied:
        return CloseFailure::NotPermitted;
    case kErrorFileNotFound: // the kernel found no socket of that four-tuple
        return CloseFailure::Gone;
    case kErrorNotSupported:
        return CloseFailure::Unsupported;
    default:
        return CloseFailure::Other;
    }
}

CloseOutcome OutcomeOfElevatedClose(const HelperResult& result) {
    CloseOutcome outcome;
    switch (result.status) {
    case HelperStatus::Ok:
        break;
    case HelperStatus::Failed:
        outcome.error = ErrorFromErrno(result.err);
        outcome.failure = FailureOfDeletion(outcome.error);
        if (outcome.failure == CloseFailure::None) {
            outcome.failure = CloseFailure::Other; // a failure is never a success
        }
        break;
    case HelperStatus::Cancelled:
        outcome.failure = CloseFailure::Cancelled;
        break;
    case HelperStatus::Refused:
        outcome.failure = CloseFailure::Refused;
        outcome.detail = result.detail;
        break;
    case HelperStatus::NoHelper:
        outcome.failure = CloseFailure::NoHelper;
        outcome.detail = result.detail;
        break;
    case HelperStatus::Gone:
    case HelperStatus::Timeout:
        outcome.failure = CloseFailure::HelperEnded;
        // pkexec's or the helper's own words, when there are any beyond the plain end.
        if (result.detail != "the helper ended") {
            outcome.detail = result.detail;
        }
        break;
    }
    return outcome;
}

std::string CloseFailedText(std::string_view reason) {
    std::string text = kCloseFailedText;
    text += '\n';
    text += reason;
    return text;
}

std::string CloseOutcomeText(const CloseOutcome& outcome) {
    switch (outcome.failure) {
    case CloseFailure::None:
        return kCloseSucceededText;
    case CloseFailure::Gone:
        return CloseFailedText(kConnectionGoneText);
    case CloseFailure::NotPermitted:
        return CloseFailedText(kCloseNotPermittedText);
    case CloseFailure::Unsupported:
        return CloseFailedText(kCloseUnsupportedText);
    case CloseFailure::TableUnreadable:
        return CloseFailedText(kCloseTableUnreadableText);
    case CloseFailure::NoTarget:
        return CloseFailedText(kCloseNoTargetText);
    case CloseFailure::Cancelled:
        return CloseFailedText(kCloseCancelledText);
    case CloseFailure::Refused:
    case CloseFailure::NoHelper:
    case CloseFailure::HelperEnded: {
        std::string reason = outcome.failure == CloseFailure::Refused    ? kCloseRefusedText
                             : outcome.failure == CloseFailure::NoHelper ? kNoHelperText
                                                                         : kHelperEndedText;
        if (!outcome.detail.empty()) {
            reason += "\n" + outcome.detail;
        }
        return CloseFailedText(reason);
    }
    case CloseFailure::Other:
        break;
    }
    return CloseFailedText(kCloseOtherFailureText + std::to_string(outcome.error) + ".");
}

} // namespace hl
