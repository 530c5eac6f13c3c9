#pragma once

#include "watch/ConnectionId.h"
#include "watch/RefreshMatch.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace hl {

// What happened to a socket between two refreshes.
enum class ChangeKind : uint8_t {
    Opened, // new since the refresh before
    Closed, // gone since the refresh before
    State,  // still there, in another TCP state
};

// The word that names a change in the change log and the watch output.
std::string_view ChangeKindName(ChangeKind kind);

// One change: for Opened and State the index of the socket in the newer refresh, for Closed
// its index in the older one.
struct Change {
    ChangeKind kind = ChangeKind::Opened;
    uint32_t index = 0;
    bool operator==(const Change&) const = default;
};

// The socket facts a comparison looks at.
struct WatchedSocket {
    ConnectionId id;
    uint32_t state = 0; // the table numbering; 0 for UDP
};

// How one refresh differs from the one before.
struct RefreshChanges {
    RefreshMatch match;
    // Closed ones first (in the older refresh's order), then the State and Opened ones in the
    // newer refresh's order.
    std::vector<Change> changes;
    // True for the first refresh, which has nothing to be compared with: it has no changes.
    bool first = false;
};

// Compares each refresh with the one before it. Not thread-safe: one refresh at a time (the
// refresh lock serialises them).
class ChangeTracker {
public:
    // The changes from the previous call's sockets to `current`, which is then kept.
    RefreshChanges Next(std::vector<WatchedSocket> current);
    // Forgets the previous refresh: the next one is a first one again.
    void Reset();
    bool HasPrevious() const { return m_hasPrevious; }

private:
    std::vector<WatchedSocket> m_previous;
    bool m_hasPrevious = false;
};

} // namespace hl
