#include "workers/RefreshWatch.h"

#include "watch/ChangeFeed.h"
#include "watch/ChangeLine.h"
#include "watch/ListenerAlerts.h"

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

ListRows RefreshWatch::Compare(ListRows& rows, std::time_t now) {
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
        return {};
    }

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
    m_previous = std::move(previous);
    return vanished;
}

} // namespace hl
