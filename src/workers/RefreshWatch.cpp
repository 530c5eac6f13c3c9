#include "workers/RefreshWatch.h"

#include "watch/ChangeFeed.h"
#include "watch/ChangeLine.h"
#include "watch/ListenerAlerts.h"
#include "watch/RefreshMatch.h"
#include "watch/TrafficRates.h"

#include <algorithm>
#include <utility>

namespace hl {

void RefreshWatch::SetHighlight(bool on) {
    std::lock_guard lock(m_mutex);
    m_bHighlight = on;
}

void RefreshWatch::SetLog(std::shared_ptr<ChangeLogWriter> log) {
    std::lock_guard lock(m_mutex);
    m_log = std::move(log);
}

void RefreshWatch::SetAlerts(bool on) {
    std::lock_guard lock(m_mutex);
    m_bAlerts = on;
}

void RefreshWatch::Compare(ListRows& rows, std::time_t now,
                           std::chrono::steady_clock::time_point read) {
    MeasureRates(rows, read);
    bool highlight;
    bool alerts;
    std::shared_ptr<ChangeLogWriter> log;
    {
        std::lock_guard lock(m_mutex);
        highlight = m_bHighlight;
        alerts = m_bAlerts && m_alerts;
        log = m_log;
    }
    for (ListRow& row : rows) {
        row.change = RowChange::None;
    }
    if (!highlight && !alerts && !log) {
        // Nothing watches: forget the last refresh, so that the next one watched is a new
        // baseline rather than a comparison across the time nothing looked.
        m_tracker.Reset();
        m_previous = ListRows();
        return;
    }

    // A list's rows handed back may still hold the vanished rows of a refresh before.
    std::erase_if(rows, [](const ListRow& row) { return row.change == RowChange::Vanished; });
    // The rows that name a connection, top row first, as their slots in `rows`.
    std::vector<size_t> slots;
    std::vector<WatchedSocket> sockets;
    slots.reserve(rows.size());
    sockets.reserve(rows.size());
    for (size_t slot = rows.size(); slot-- > 0;) {
        if (const auto& record = rows[slot].record) {
            slots.push_back(slot);
            sockets.push_back({IdOf(*record), record->state});
        }
    }
    const RefreshChanges changes = m_tracker.Next(std::move(sockets));

    ListRows vanished;
    std::string lines;
    std::vector<std::string> listeners;
    const std::string time = log ? FormatIsoTime(now) : std::string();
    for (const Change& change : changes.changes) {
        const bool closed = change.kind == ChangeKind::Closed;
        ListRow& row = closed ? m_previous[change.index] : rows[slots[change.index]];
        if (log) {
            AppendChangeLine(lines, time, change.kind, row.cells);
        }
        if (alerts && !closed && row.record) {
            const WatchedSocket socket{IdOf(*row.record), row.record->state};
            if (IsNewListener(change.kind, WatchRow{socket, ListRow{}})) {
                listeners.push_back(ListenerAlertText(row.cells));
            }
        }
        if (!highlight) {
            continue;
        }
        switch (change.kind) {
        case ChangeKind::Opened:
            row.change = RowChange::Opened;
            break;
        case ChangeKind::State:
            row.change = RowChange::State;
            break;
        case ChangeKind::Closed:
            vanished.push_back(row);
            vanished.back().change = RowChange::Vanished;
            break;
        }
    }
    if (log && !lines.empty()) {
        log->Post(std::move(lines));
    }
    if (!listeners.empty()) {
        m_alerts(std::move(listeners));
    }

    // Kept for the next comparison: the rows as read, without their marks.
    ListRows previous;
    previous.reserve(slots.size());
    for (const size_t slot : slots) {
        previous.push_back(rows[slot]);
        previous.back().change = RowChange::None;
    }
    if (!vanished.empty()) {
        PlaceVanished(rows, slots, changes, std::move(vanished));
    }
    m_previous = std::move(previous);
}

void RefreshWatch::MeasureRates(ListRows& rows, std::chrono::steady_clock::time_point read) {
    std::vector<ConnectionRecord*> counted;
    std::vector<ConnectionId> ids;
    std::vector<TcpTraffic> traffic;
    for (ListRow& row : rows) {
        if (row.record && row.record->traffic.known && row.change != RowChange::Vanished) {
            counted.push_back(&*row.record);
            ids.push_back(IdOf(*row.record));
            traffic.push_back(row.record->traffic);
        }
    }
    if (!counted.empty() && !m_counted.empty()) {
        const double seconds = std::chrono::duration<double>(read - m_countedAt).count();
        const RefreshMatch match = MatchRefreshes(m_countedIds, ids);
        const std::vector<std::optional<TrafficRate>> rates =
            RatesBetween(m_counted, traffic, match.previousOf, seconds);
        for (size_t i = 0; i < counted.size(); ++i) {
            if (rates[i]) {
                TcpTraffic& t = counted[i]->traffic;
                t.rateKnown = true;
                t.sendPerSecond = rates[i]->sendPerSecond;
                t.receivePerSecond = rates[i]->receivePerSecond;
            }
        }
    }
    // A refresh that read no counters (no traffic column on show) ends the series: rates
    // over the time nobody looked would only be averages.
    m_countedIds = std::move(ids);
    m_counted = std::move(traffic);
    m_countedAt = read;
}

// Each vanished row goes right below the nearest row above it in the refresh before that is
// still listed; rows that had none above go to the top. Vanished rows in one place keep their
// order.
void RefreshWatch::PlaceVanished(ListRows& rows, const std::vector<size_t>& slots,
                                 const RefreshChanges& changes, ListRows vanished) const {
    const std::vector<int32_t>& previousOf = changes.match.previousOf;
    // The slot in `rows` of each older row still listed; none for the gone ones.
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> slotOfPrevious(m_previous.size(), kNone);
    for (size_t i = 0; i < previousOf.size() && i < slots.size(); ++i) {
        if (previousOf[i] >= 0 && static_cast<size_t>(previousOf[i]) < m_previous.size()) {
            slotOfPrevious[static_cast<size_t>(previousOf[i])] = slots[i];
        }
    }
    // The vanished rows (in the older order) and the slot each goes below (kNone: the top).
    std::vector<std::pair<size_t, size_t>> below; // (anchor slot, vanished index)
    below.reserve(vanished.size());
    size_t next = 0;
    size_t anchor = kNone;
    for (size_t j = 0; j < m_previous.size() && next < vanished.size(); ++j) {
        if (slotOfPrevious[j] != kNone) {
            anchor = slotOfPrevious[j];
        } else if (changes.match.vanished.size() > next && changes.match.vanished[next] == j) {
            below.emplace_back(anchor, next++);
        }
    }
    for (; next < vanished.size(); ++next) {
        below.emplace_back(anchor, next);
    }
    // In the order they are met from the top: the top first, then by slot downwards.
    const auto rank = [&rows](size_t slot) { return slot == kNone ? 0 : rows.size() - slot; };
    std::stable_sort(below.begin(), below.end(), [&rank](const auto& a, const auto& b) {
        return rank(a.first) < rank(b.first);
    });
    // Top row first, then turned round into the list's bottom-first order.
    ListRows placed;
    placed.reserve(rows.size() + vanished.size());
    size_t at = 0;
    const auto emitBelow = [&](size_t slot) {
        for (; at < below.size() && below[at].first == slot; ++at) {
            placed.push_back(std::move(vanished[below[at].second]));
        }
    };
    emitBelow(kNone);
    for (size_t slot = rows.size(); slot-- > 0;) {
        placed.push_back(std::move(rows[slot]));
        emitBelow(slot);
    }
    std::reverse(placed.begin(), placed.end());
    rows = std::move(placed);
}

} // namespace hl
