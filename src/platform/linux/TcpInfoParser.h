#pragma once

#include "platform/TcpTraffic.h"

#include <cstddef>
#include <span>

namespace hl {

// The traffic facts of the INET_DIAG_INFO attribute (a struct tcp_info) among the attributes
// that follow an inet_diag_msg. Not known when there is no such attribute (sockets in TIME_WAIT
// and SYN_RECV have none, and UDP sockets), or when it is too short to hold the byte counters
// (kernels before 4.1). An attribute whose length runs past the buffer ends the walk. Never
// reads outside `attributes`. Sent bytes are the acknowledged ones less the SYN, which the
// kernel counts as one.
TcpTraffic ParseTcpInfoAttributes(std::span<const std::byte> attributes);

} // namespace hl
