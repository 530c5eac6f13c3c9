#pragma once

#include "platform/System.h"
#include "platform/linux/ProcessScan.h"

#include <string>

namespace hl {

// The socket tables and processes of the running system, with the owners and process names
// of a walk made elsewhere (the privileged helper's) instead of the caller's own walk, which
// cannot see into other users' processes.
SystemView ViewWithOwners(ProcessWalk walk, const std::string& procRoot = "/proc");

} // namespace hl
