/*
 * Checks the tracker that compares each refresh of sockets with the one before it. The first call
 * to Next only stores a baseline. Later calls report changes against the latest refresh alone, and
 * Reset makes the next call a baseline again.
 */
#include "watch/ChangeTracker.h"

#include "WatchIds.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::Id;

// TCP state numbers passed with each id; the UDP entries pass 0.
constexpr uint32_t kListen = 2;
constexpr uint32_t kSynSent = 3;
constexpr uint32_t kEstablished = 5;
constexpr uint32_t kTimeWait = 11;

TEST(ChangeTracker, FirstRefreshIsTheBaseline) {
    ChangeTracker tracker;
    const RefreshChanges r = tracker.Next({{Id("tcp 0.0.0.0:22 0.0.0.0:0 #1"), kListen}});
    EXPECT_TRUE(r.first);
    EXPECT_TRUE(r.changes.empty());
    EXPECT_TRUE(tracker.HasPrevious());
}

TEST(ChangeTracker, ReportsClosedThenStateAndOpenedInOrder) {
    ChangeTracker tracker;
    tracker.Next({
        {Id("tcp 0.0.0.0:22 0.0.0.0:0 #1"), kListen},
        {Id("tcp 127.0.0.1:4000 127.0.0.1:22 #2"), kSynSent},
        {Id("tcp 127.0.0.1:4001 127.0.0.1:22 #3"), kEstablished},
        {Id("udp 0.0.0.0:68 0.0.0.0:0 #4"), 0},
    });
    // Expected order puts closed sockets first, by index in the older refresh. Opened and changed
    // sockets follow by index in the newer one, so Opened 0 comes before State 2 and State 3. The
    // 4001 connection stays the same socket though its inode is gone, so its move to TIME_WAIT is
    // a state change.
    const RefreshChanges r = tracker.Next({
        {Id("udp 0.0.0.0:5353 0.0.0.0:0 #5"), 0},
        {Id("tcp 0.0.0.0:22 0.0.0.0:0 #1"), kListen},
        {Id("tcp 127.0.0.1:4000 127.0.0.1:22 #2"), kEstablished},
        {Id("tcp 127.0.0.1:4001 127.0.0.1:22"), kTimeWait},
    });
    EXPECT_FALSE(r.first);
    const std::vector<Change> expected = {
        {ChangeKind::Closed, 3}, // the UDP socket, by its index in the older refresh
        {ChangeKind::Opened, 0},
        {ChangeKind::State, 2},
        {ChangeKind::State, 3}, // into TIME_WAIT, inode gone
    };
    EXPECT_EQ(r.changes, expected);
}

TEST(ChangeTracker, ComparesWithTheLatestRefreshOnlyAndResetStartsAgain) {
    ChangeTracker tracker;
    tracker.Next({});
    EXPECT_EQ(tracker.Next({{Id("tcp 0.0.0.0:80 0.0.0.0:0 #7"), kListen}}).changes,
              (std::vector<Change>{{ChangeKind::Opened, 0}}));
    // Nothing changed since: no event twice.
    EXPECT_TRUE(tracker.Next({{Id("tcp 0.0.0.0:80 0.0.0.0:0 #7"), kListen}}).changes.empty());
    tracker.Reset();
    const RefreshChanges r = tracker.Next({});
    EXPECT_TRUE(r.first);
    EXPECT_TRUE(r.changes.empty());
}

} // namespace
} // namespace hl
