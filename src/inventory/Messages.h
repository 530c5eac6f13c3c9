#pragma once

namespace hl {

// The texts the program tells its user, each written here once. Some keep the wording (and
// the spelling) they have always had: scripts and users know them as they are.
inline constexpr const char* kCloseSucceededText = "Connection closed succesfully";
inline constexpr const char* kCloseFailedText = "Error closing connection";
inline constexpr const char* kNoRowSelectedText =
    "Please highlight the connection that you would like to close first!";
// Close Connection on the row of a connection that has gone since the refresh before.
inline constexpr const char* kConnectionGoneText = "This connection no longer exists.";
inline constexpr const char* kNotTcpText = "You may only close TCP connections with this tool";
inline constexpr const char* kExportFailedText = "Could not export harborlight list file";
// The notification area icon's tooltip.
inline constexpr const char* kTrayTipText = "Tidewatch";

} // namespace hl
