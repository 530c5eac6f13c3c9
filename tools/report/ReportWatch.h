#pragma once

#include "inventory/ConnectionFilter.h"
#include "report/ReportOptions.h"

namespace hl::report {

// `--watch`: the change lines of the machine's sockets on standard output, every
// options.watchSeconds, until SIGINT or SIGTERM; the filter picks the lines. The exit status.
int RunWatch(const Options& options, const ConnectionFilter& filter);

} // namespace hl::report
