#include "watch/WatchLoop.h"

#include "watch/ChangeLine.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <ctime>

namespace hl {
namespace {

constexpr double kLongestInterval = 24 * 3600;

bool WriteOut(std::FILE* out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

// Waits up to `seconds` for SIGINT or SIGTERM (both blocked); true when one came.
bool WaitForEnd(const sigset_t& ends, double seconds) {
    timespec left{};
    left.tv_sec = static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += left.tv_sec;
    until.tv_nsec += left.tv_nsec;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (::sigtimedwait(&ends, nullptr, &left) > 0) {
            return true;
        }
        if (errno != EINTR) {
            return false; // EAGAIN: the time is up
        }
        // Another signal came between: wait for the rest of the time.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const double rest = static_cast<double>(until.tv_sec - now.tv_sec) +
                            static_cast<double>(until.tv_nsec - now.tv_nsec) / 1e9;
        if (rest <= 0) {
            return false;
        }
        left.tv_sec = static_cast<time_t>(rest);
        left.tv_nsec = static_cast<long>((rest - static_cast<double>(left.tv_sec)) * 1e9);
    }
}

bool EndPending(const sigset_t& ends) {
    const timespec none{};
    return ::sigtimedwait(&ends, nullptr, &none) > 0;
}

} // namespace

std::optional<double> ParseWatchInterval(const std::string& word) {
    double seconds = 0;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    const auto [end, ec] = std::from_chars(first, last, seconds, std::chars_format::fixed);
    if (word.empty() || ec != std::errc() || end != last || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > kLongestInterval) {
        return std::nullopt;
    }
    return seconds;
}

int RunWatch(const WatchOptions& options, const WatchSource& source, std::FILE* out) {
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGINT);
    sigaddset(&ends, SIGTERM);
    sigset_t before;
    if (::pthread_sigmask(SIG_BLOCK, &ends, &before) != 0) {
        return 1;
    }
    int status = 0;
    ChangeFeed feed;
    feed.SetFilter(options.filter);
    std::vector<WatchRow> rows;
    // The header follows the first refresh, the baseline (what is there already is no
    // change): a reader knows from it that whatever opens from now on is reported.
    if (!source(rows)) {
        status = 1;
    } else if (feed.Next(std::move(rows), {});
               !WriteOut(out, std::string(kChangeLogHeader) + "\n")) {
        status = 1;
    } else {
        while (!WaitForEnd(ends, options.intervalSeconds)) {
            rows.clear();
            if (!source(rows)) {
                continue;
            }
            const std::string lines = feed.Next(std::move(rows), FormatIsoTime(std::time(nullptr)));
            if (!WriteOut(out, lines)) {
                status = 1;
                break;
            }
            if (EndPending(ends)) {
                break;
            }
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return status;
}

} // namespace hl
