#include "watch/WatchLoop.h"

#include "platform/UniqueFd.h"
#include "watch/ChangeLine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace hl {
namespace {

constexpr double kLongestInterval = 24 * 3600;

enum class Written { All, Failed, Ended };

// Writes `text` whole, unless SIGINT or SIGTERM (blocked, and readable from `signals`) comes
// while the output takes nothing: a reader that stops reading must not keep the watch from ending
// when told to. Pieces of at most one pipe buffer are written only when the output can take them,
// so no write blocks. Without a signal descriptor, or on an output without a descriptor, a plain
// write.
Written WriteOut(std::FILE* out, int signals, const std::string& text) {
    const int fd = ::fileno(out);
    if (signals < 0 || fd < 0) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0
                   ? Written::All
                   : Written::Failed;
    }
    if (std::fflush(out) != 0) {
        return Written::Failed;
    }
    size_t done = 0;
    while (done < text.size()) {
        pollfd waits[2] = {{fd, POLLOUT, 0}, {signals, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Written::Failed;
        }
        // Lines the output can take are written, even with a signal waiting: the refresh in
        // hand is written whole unless its reader has stopped taking it.
        if ((waits[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0) {
            signalfd_siginfo info{};
            if ((waits[1].revents & POLLIN) != 0 &&
                ::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                return Written::Ended;
            }
            continue;
        }
        const size_t piece = std::min<size_t>(text.size() - done, PIPE_BUF);
        const ssize_t n = ::write(fd, text.data() + done, piece);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return Written::Failed;
        }
        done += static_cast<size_t>(n);
    }
    return Written::All;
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
    // The ending signals as a descriptor, so that a write can wait for the output and for them
    // at once.
    const UniqueFd signals(::signalfd(-1, &ends, SFD_CLOEXEC));
    const int signalsFd = signals.Valid() ? signals.Get() : -1;
    int status = 0;
    ChangeFeed feed;
    feed.SetFilter(options.filter);
    std::vector<WatchRow> rows;
    // The header follows the first refresh, the baseline (what is there already is no
    // change): a reader knows from it that whatever opens from now on is reported.
    if (!source(rows)) {
        status = 1;
    } else {
        feed.Next(std::move(rows), {});
        // Ended while the header waited for its reader is a clean end, not a failure.
        const Written header = WriteOut(out, signalsFd, std::string(kChangeLogHeader) + "\n");
        status = header == Written::Failed ? 1 : 0;
        while (header == Written::All && !WaitForEnd(ends, options.intervalSeconds)) {
            rows.clear();
            if (!source(rows)) {
                continue;
            }
            const std::string lines = feed.Next(std::move(rows), FormatIsoTime(std::time(nullptr)));
            const Written written = WriteOut(out, signalsFd, lines);
            if (written == Written::Failed) {
                status = 1;
                break;
            }
            if (written == Written::Ended || EndPending(ends)) {
                break;
            }
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return status;
}

} // namespace hl
