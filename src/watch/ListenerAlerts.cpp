/*
 * Words new-listener alerts and paces them as desktop notices. IsNewListener picks the changes
 * that count, and ListenerAlertText words one row. AlertThrottle collects the texts and shows a
 * notice at once when the gap since the last one has passed. Otherwise it holds them until
 * NextDue, when Due folds them into one notice.
 */
#include "watch/ListenerAlerts.h"

#include <netinet/in.h>

namespace hl {
namespace {

bool IsTcp(std::string_view protocol) {
    return protocol.starts_with("TCP");
}

std::string Endpoint(const RowCells& cells) {
    const std::string_view address = cells[kColLocalAddress];
    const std::string_view port = cells[kColLocalPort];
    std::string text;
    // An address containing a colon is taken for IPv6 and bracketed, so "[::]:5353" keeps the port
    // apart from the address.
    if (address.find(':') != std::string_view::npos) {
        text.append("[").append(address).append("]");
    } else {
        text.append(address);
    }
    return text.append(":").append(port);
}

} // namespace

std::string ListenerAlertText(const RowCells& cells) {
    std::string text(cells[kColProcessName]);
    if (text.empty()) {
        text = "An unknown process";
    }
    const std::string_view pid = cells[kColPid];
    // A pid of "0" is left out, as is an empty one.
    if (!pid.empty() && pid != "0") {
        text.append(" (pid ").append(pid).append(")");
    }
    // Any protocol text starting with "TCP" listens; every other protocol is "bound".
    text.append(IsTcp(cells[kColProtocol]) ? " listens on " : " is bound to ");
    text.append(cells[kColProtocol]).append(" ").append(Endpoint(cells));
    return text;
}

bool IsNewListener(ChangeKind kind, const WatchRow& row) {
    constexpr uint32_t kListen = 2; // the table numbering
    switch (row.socket.id.protocol) {
    case IPPROTO_TCP:
        // A Closed change, or a State change out of LISTEN, does not count.
        return (kind == ChangeKind::Opened || kind == ChangeKind::State) &&
               row.socket.state == kListen;
    case IPPROTO_UDP:
        // Every opened UDP socket counts, since UDP rows carry state 0.
        return kind == ChangeKind::Opened;
    default:
        return false;
    }
}

std::optional<Notice> AlertThrottle::Add(std::vector<std::string> alerts, Clock::time_point now) {
    m_waiting.insert(m_waiting.end(), std::make_move_iterator(alerts.begin()),
                     std::make_move_iterator(alerts.end()));
    // Texts are added before the gap check, so alerts refused here wait for Due. With no notice
    // shown yet, any alert is shown at once.
    if (m_waiting.empty() || (m_lastShown && now - *m_lastShown < m_gap)) {
        return std::nullopt;
    }
    return Take(now);
}

std::optional<AlertThrottle::Clock::time_point> AlertThrottle::NextDue() const {
    if (m_waiting.empty()) {
        return std::nullopt;
    }
    // Without an earlier notice the clock's epoch is returned, a moment already past.
    return m_lastShown ? *m_lastShown + m_gap : Clock::time_point{};
}

std::optional<Notice> AlertThrottle::Due(Clock::time_point now) {
    const auto due = NextDue();
    if (!due || now < *due) {
        return std::nullopt;
    }
    return Take(now);
}

Notice AlertThrottle::Take(Clock::time_point now) {
    Notice notice;
    // Example: three waiting texts give "New listeners", with the first text followed by "and 2
    // more" on its own line.
    notice.title = m_waiting.size() == 1 ? "New listener" : "New listeners";
    notice.text = m_waiting.front();
    if (m_waiting.size() > 1) {
        notice.text.append("\nand ").append(std::to_string(m_waiting.size() - 1)).append(" more");
    }
    m_waiting.clear();
    // The gap is measured from this notice, not from when the alerts arrived.
    m_lastShown = now;
    return notice;
}

} // namespace hl
