#pragma once

#include "helper/HelperProtocol.h"

#include <string>

namespace hl {

// How long the helper waits for its next request before it ends on its own.
inline constexpr int kHelperIdleTimeoutMs = 5 * 60 * 1000;

// The answer lines (each with its LF) to one request, carried out on the running system:
// the processes and sockets below /proc, SOCK_DESTROY of one connection, kill() of one pid.
std::string AnswerRequest(const HelperRequest& request);

// The helper's conversation: greets on `out`, then reads request lines from `in` and answers
// each, until the input closes, no request came for idleTimeoutMs, or `out` is gone. A line
// that is not a request gets "refused REASON" and the next line is read.
void ServeHelper(int in, int out, int idleTimeoutMs);

} // namespace hl
