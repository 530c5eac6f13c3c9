#pragma once

#include "watch/ChangeFeed.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hl {

// `harborlight-report --watch [SECONDS]`: the change log's header line once the first refresh
// (the baseline) is read, then a line per change as the refreshes find them, until SIGINT or
// SIGTERM.

struct WatchOptions {
    double intervalSeconds = 1.0;
    ChangeFeed::Filter filter; // empty: every change
};

// The interval of "--watch [SECONDS]" from the word after --watch: a positive number of seconds
// of at most one day, with decimals ("0.5"). Nothing when the word is not one (then it is not
// the interval but the next option).
std::optional<double> ParseWatchInterval(const std::string& word);

// Reads one refresh into `rows`; false when the tables cannot be read (the error said on
// standard error by the reader).
using WatchSource = std::function<bool(std::vector<WatchRow>& rows)>;

// Runs the watch: SIGINT and SIGTERM are blocked and waited for between refreshes, so either
// ends the loop cleanly after the refresh in hand. Returns the exit status: 0 when ended by a
// signal, 1 when the output cannot be written (a closed pipe) or the first refresh fails.
// A later refresh that fails is skipped.
int RunWatch(const WatchOptions& options, const WatchSource& source, std::FILE* out);

} // namespace hl
