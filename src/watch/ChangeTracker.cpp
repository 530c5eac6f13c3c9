/*
 * Turns two consecutive refreshes into a list of changes. Next takes the ids of the kept sockets
 * and the new ones and pairs them with MatchRefreshes. From that pairing it derives Closed, Opened
 * and State changes, then keeps the new sockets for the next call.
 */
#include "watch/ChangeTracker.h"

namespace hl {

std::string_view ChangeKindName(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Opened:
        return "opened";
    case ChangeKind::Closed:
        return "closed";
    case ChangeKind::State:
        return "state";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

RefreshChanges ChangeTracker::Next(std::vector<WatchedSocket> current) {
    RefreshChanges result;
    result.first = !m_hasPrevious;
    std::vector<ConnectionId> before;
    std::vector<ConnectionId> now;
    before.reserve(m_previous.size());
    now.reserve(current.size());
    for (const WatchedSocket& s : m_previous) {
        before.push_back(s.id);
    }
    for (const WatchedSocket& s : current) {
        now.push_back(s.id);
    }
    result.match = MatchRefreshes(before, now);
    // On a first call nothing is paired, so skipping this keeps the baseline from reporting every
    // socket as Opened.
    if (!result.first) {
        for (const uint32_t j : result.match.vanished) {
            result.changes.push_back({ChangeKind::Closed, j});
        }
        for (size_t i = 0; i < current.size(); ++i) {
            // Example: previousOf {1, -1}, m_previous[1].state 1 and current states {6, 1} give
            // State for socket 0 and Opened for socket 1.
            const int32_t j = result.match.previousOf[i];
            if (j < 0) {
                result.changes.push_back({ChangeKind::Opened, static_cast<uint32_t>(i)});
            } else if (m_previous[static_cast<size_t>(j)].state != current[i].state) {
                result.changes.push_back({ChangeKind::State, static_cast<uint32_t>(i)});
            }
        }
    }
    m_previous = std::move(current);
    m_hasPrevious = true;
    return result;
}

void ChangeTracker::Reset() {
    m_previous.clear();
    m_hasPrevious = false;
}

} // namespace hl
