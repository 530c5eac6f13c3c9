#pragma once

#include "watch/ChangeFeed.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace hl {

// One socket that began to listen (TCP) or was bound (UDP): "sshd (pid 812) listens on TCP
// 0.0.0.0:22", "avahi (pid 90) is bound to UDPv6 [::]:5353".
std::string ListenerAlertText(const RowCells& cells);

// Whether a change is a new listener: a TCP socket opened in LISTEN or moved into it, or a
// UDP socket opened. `row` is the socket's row now. The baseline refresh has no changes, so
// sockets that were there when watching began never alert.
bool IsNewListener(ChangeKind kind, const WatchRow& row);

// A desktop notice: its title and text.
struct Notice {
    std::string title;
    std::string text;
    bool operator==(const Notice&) const = default;
};

// Keeps desktop notices to at most one per gap (5 s): alerts that come within the gap wait,
// and the next notice names the first of them and sums up the rest ("and 3 more").
class AlertThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit AlertThrottle(Clock::duration gap = std::chrono::seconds(5)) : m_gap(gap) {}

    // Adds alert texts at `now`; the notice to show at once, if the gap allows one.
    std::optional<Notice> Add(std::vector<std::string> alerts, Clock::time_point now);
    // When alerts wait: the moment at which Due gives their notice.
    std::optional<Clock::time_point> NextDue() const;
    // The notice of the waiting alerts once their moment has come.
    std::optional<Notice> Due(Clock::time_point now);

private:
    Notice Take(Clock::time_point now);

    Clock::duration m_gap;
    std::optional<Clock::time_point> m_lastShown;
    std::vector<std::string> m_waiting;
};

} // namespace hl
