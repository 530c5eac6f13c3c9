#pragma once

#include "inventory/ListRow.h"
#include "watch/ChangeLogWriter.h"
#include "watch/ChangeTracker.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hl {

// What the refreshes of one window watch for, between the reading of the rows and their
// handing over: the changes to highlight, the lines of the change log, and the sockets that
// began to listen. It runs on the refresh worker (under the refresh lock, one refresh at a
// time); the window switches its parts on and off from the UI thread.
class RefreshWatch {
public:
    // Hears the alert texts of new listeners, on the worker's thread.
    using AlertSink = std::function<void(std::vector<std::string> alerts)>;

    explicit RefreshWatch(AlertSink alerts = {}) : m_alerts(std::move(alerts)) {}

    void SetHighlight(bool on);
    // The change log to write to; empty: no log.
    void SetLog(std::shared_ptr<ChangeLogWriter> log);
    void SetAlerts(bool on);

    // Compares the new rows (bottom row first) with those of the refresh before: marks each
    // row opened or changed when highlighting, posts the change lines to the log, and tells
    // the alerts. When highlighting, the rows gone since are put among `rows`, marked
    // vanished, each right below the row that stood nearest above it before and is still
    // there (at the top when none is). The first refresh after everything was off is the
    // baseline: it marks and tells nothing. `now` stamps the log lines.
    // Whatever is watched, the TCP connections whose traffic counters were read get their
    // rates: bytes per second since the refresh before, read at `read`, where the same
    // connection was read then.
    void Compare(ListRows& rows, std::time_t now,
                 std::chrono::steady_clock::time_point read = std::chrono::steady_clock::now());

private:
    void MeasureRates(ListRows& rows, std::chrono::steady_clock::time_point read);
    void PlaceVanished(ListRows& rows, const std::vector<size_t>& slots,
                       const RefreshChanges& changes, ListRows vanished) const;

    AlertSink m_alerts;
    std::mutex m_mutex; // guards the three choices
    bool m_bHighlight = false;
    bool m_bAlerts = false;
    std::shared_ptr<ChangeLogWriter> m_log;

    ChangeTracker m_tracker;
    ListRows m_previous; // the last refresh's rows with a record, top row first
    // The traffic counters of the last refresh that read them, and when.
    std::vector<ConnectionId> m_countedIds;
    std::vector<TcpTraffic> m_counted;
    std::chrono::steady_clock::time_point m_countedAt;
};

} // namespace hl
