#pragma once

#include "platform/SocketDetails.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace hl {

// Reads one socket's details fresh from the kernel: the sockets of its protocol and family
// with their tcp_info (no root needed), and the one with its ends. nullopt when no socket has
// them (any more), or the kernel cannot be asked. May take a few milliseconds on a machine
// with many sockets: call it off the UI thread.
std::optional<SocketDetails> QuerySocketDetails(const SocketTuple& tuple);

// Decodes one buffer of a sock_diag reply (the messages of AF_INET or AF_INET6 sockets with
// their attributes) into `out`. Messages too short for their payload are skipped; never reads
// outside `bytes`. Returns true when the buffer ended the reply (NLMSG_DONE or NLMSG_ERROR).
bool ParseSocketDetailsReply(std::span<const std::byte> bytes, bool tcp,
                             std::vector<SocketDetails>& out);

} // namespace hl
