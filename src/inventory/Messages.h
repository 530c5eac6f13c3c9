#pragma once

#include <cstdint>
#include <string>

namespace hl {

// The texts the program tells its user, each written here once. Some keep the wording (and
// the spelling) they have always had: scripts and users know them as they are.
inline constexpr const char* kCloseSucceededText = "Connection closed succesfully";
inline constexpr const char* kCloseFailedText = "Error closing connection";
inline constexpr const char* kNoRowSelectedText =
    "Please highlight the connection that you would like to close first!";
// Close Connection on the row of a connection that has gone since the refresh before.
inline constexpr const char* kConnectionGoneText = "This connection no longer exists.";
// Why a close failed, said on the line below kCloseFailedText.
inline constexpr const char* kCloseNotPermittedText =
    "Not permitted: closing a connection needs administrator rights.";
inline constexpr const char* kCloseUnsupportedText =
    "This kernel cannot close sockets (it was built without CONFIG_INET_DIAG_DESTROY).";
inline constexpr const char* kCloseTableUnreadableText =
    "The table of TCP connections could not be read.";
inline constexpr const char* kCloseNoTargetText =
    "The row does not name one connection that could be closed.";
// Followed by the system's error code.
inline constexpr const char* kCloseOtherFailureText = "The system refused it: error ";
// Asked after a close that was not permitted, where the privileged helper can do it.
inline constexpr const char* kCloseNeedsAdminQuestion =
    "Closing this connection needs administrator rights. Authenticate?";
inline constexpr const char* kCloseCancelledText =
    "The authentication was cancelled: nothing was closed.";
inline constexpr const char* kCloseRefusedText = "Not authorised to close connections.";
inline constexpr const char* kHelperEndedText =
    "The helper that acts with administrator rights has ended.";
inline constexpr const char* kNoHelperText =
    "The helper that acts with administrator rights cannot be started.";
// Action > Terminate Process...: the confirmation, the offer to kill a process that outlived
// the request to end, and what the user is told when it could not be done.
inline std::string TerminateQuestionText(uint32_t pid, const std::string& name,
                                         const std::string& user) {
    return "Terminate process " + std::to_string(pid) + " (" + name + ") of user " + user +
           "?\n\nIt is asked to end (SIGTERM) and may save its work first.";
}
inline std::string KillQuestionText(uint32_t pid, const std::string& name, int seconds) {
    return "Process " + std::to_string(pid) + " (" + name + ") is still running " +
           std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
           " after it was asked to end.\n\nKill it (SIGKILL)? It ends at once and cannot save "
           "anything.";
}
inline std::string ProcessEndedText(uint32_t pid) {
    return "Process " + std::to_string(pid) + " has ended already.";
}
inline constexpr const char* kTerminateInitText =
    "Process 1 cannot be terminated: the whole system would end with it.";
// The first line of a failed signal; the reason follows on the next.
inline std::string SignalFailedText(uint32_t pid) {
    return "Process " + std::to_string(pid) + " could not be signalled.";
}
inline constexpr const char* kSignalNotPermittedText =
    "Not permitted: the process belongs to another user.";
inline constexpr const char* kSignalCancelledText =
    "The authentication was cancelled: no signal was sent.";
inline constexpr const char* kSignalRefusedText =
    "Not authorised to signal other users' processes.";
inline std::string StillRunningText(uint32_t pid) {
    return "Process " + std::to_string(pid) +
           " is still running after SIGKILL: it may be waiting for the kernel (a device or a "
           "network file system).";
}

inline constexpr const char* kNotTcpText = "You may only close TCP connections with this tool";
inline constexpr const char* kExportFailedText = "Could not export harborlight list file";
// The notification area icon's tooltip.
inline constexpr const char* kTrayTipText = "Tidewatch";

} // namespace hl
