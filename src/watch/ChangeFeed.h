#pragma once

#include "inventory/ListRow.h"
#include "platform/Connection.h"
#include "watch/ChangeTracker.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

// One socket of a refresh as the change log and the watch output see it: what makes it the
// same socket, and its row of the list (record and cells), which its lines show.
struct WatchRow {
    WatchedSocket socket;
    ListRow row;
};

// What makes a record's socket the same socket in the next refresh.
ConnectionId IdOf(const ConnectionRecord& record);
// The rows of a refresh (stored bottom row first, as the lists keep them) as watched rows,
// top row first. Rows without a record (written as texts only) name no socket and are left
// out.
std::vector<WatchRow> WatchRowsOf(ListRows rows);

// Turns successive refreshes into change log lines (ChangeLine.h). The first refresh is the
// baseline and gives no lines. A filter, when set, picks the changes to write: an opened or
// changed socket by its row now, a closed one by its last row.
class ChangeFeed {
public:
    using Filter = std::function<bool(const WatchRow&)>;

    void SetFilter(Filter filter) { m_filter = std::move(filter); }

    // The lines of the changes since the previous call, each stamped with `time`.
    std::string Next(std::vector<WatchRow> rows, std::string_view time);

private:
    ChangeTracker m_tracker;
    std::vector<WatchRow> m_previous;
    Filter m_filter;
};

} // namespace hl
