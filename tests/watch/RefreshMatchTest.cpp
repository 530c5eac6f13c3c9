/*
 * Checks MatchRefreshes, which pairs each socket of the newer refresh with the same socket in the
 * older one. For each newer index it gives the older index or -1, and it lists the older indices
 * left unpaired. Protocol, family, addresses, ports and scope must agree. Inodes decide only when
 * both sides know one, and sockets with equal keys pair by inode before the rest pair in order.
 */
#include "watch/RefreshMatch.h"

#include "WatchIds.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hl {
namespace {

using test::Id;

std::vector<ConnectionId> Ids(const std::vector<std::string>& texts) {
    std::vector<ConnectionId> ids;
    for (const auto& t : texts) {
        ids.push_back(Id(t));
    }
    return ids;
}

// One table row: the id texts of both refreshes and the expected previousOf and vanished.
struct MatchCase {
    const char* name;
    std::vector<std::string> previous;
    std::vector<std::string> current;
    std::vector<int32_t> previousOf;
    std::vector<uint32_t> vanished;
};

class RefreshMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RefreshMatchTable, PairsSocketsByIdentity) {
    const MatchCase& c = GetParam();
    // Both refreshes go through Id, so a text without '#' yields an id with inode 0.
    const RefreshMatch m = MatchRefreshes(Ids(c.previous), Ids(c.current));
    EXPECT_EQ(m.previousOf, c.previousOf);
    EXPECT_EQ(m.vanished, c.vanished);
}

// In ProtocolFamilyAndScopeTellApart, each newer socket differs from every older one in protocol,
// address or scope, so all three are new and all three old ones vanish. In
// SharedPortPairsByInodeFirst, #20 takes older index 0 first, so the inode-less socket at newer
// index 0 gets older index 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshMatchTable,
    ::testing::Values(
        MatchCase{"SameSocketsInAnotherOrder",
                  {"tcp 127.0.0.1:80 0.0.0.0:0 #1", "udp 0.0.0.0:53 0.0.0.0:0 #2"},
                  {"udp 0.0.0.0:53 0.0.0.0:0 #2", "tcp 127.0.0.1:80 0.0.0.0:0 #1"},
                  {1, 0},
                  {}},
        MatchCase{"OneOpenedOneClosed",
                  {"tcp 127.0.0.1:80 0.0.0.0:0 #1", "tcp 127.0.0.1:81 0.0.0.0:0 #2"},
                  {"tcp 127.0.0.1:80 0.0.0.0:0 #1", "tcp 127.0.0.1:82 0.0.0.0:0 #3"},
                  {0, -1},
                  {1}},
        // A connection in TIME_WAIT has no inode any more: still the same connection.
        MatchCase{"InodeLostInTimeWait",
                  {"tcp 127.0.0.1:5000 127.0.0.1:80 #9"},
                  {"tcp 127.0.0.1:5000 127.0.0.1:80"},
                  {0},
                  {}},
        // Closed and opened again on the same port between two refreshes: another socket.
        MatchCase{"ListenerReopened",
                  {"tcp 0.0.0.0:8080 0.0.0.0:0 #10"},
                  {"tcp 0.0.0.0:8080 0.0.0.0:0 #11"},
                  {-1},
                  {0}},
        MatchCase{"ProtocolFamilyAndScopeTellApart",
                  {"tcp 127.0.0.1:53 0.0.0.0:0", "tcp6 [fe80::1%2]:53 [::]:0",
                   "tcp6 [::ffff:127.0.0.1]:53 [::]:0"},
                  {"udp 127.0.0.1:53 0.0.0.0:0", "tcp6 [fe80::1%3]:53 [::]:0",
                   "udp6 [::ffff:127.0.0.1]:53 [::]:0"},
                  {-1, -1, -1},
                  {0, 1, 2}},
        // Listeners sharing a port (SO_REUSEPORT): each keeps its own partner by inode, even
        // when a socket of unknown inode comes first in the newer refresh.
        MatchCase{"SharedPortPairsByInodeFirst",
                  {"tcp 0.0.0.0:443 0.0.0.0:0 #20", "tcp 0.0.0.0:443 0.0.0.0:0 #21"},
                  {"tcp 0.0.0.0:443 0.0.0.0:0", "tcp 0.0.0.0:443 0.0.0.0:0 #20"},
                  {1, 0},
                  {}},
        MatchCase{"SharedPortOneOfTwoClosed",
                  {"udp 0.0.0.0:5353 0.0.0.0:0 #30", "udp 0.0.0.0:5353 0.0.0.0:0 #31"},
                  {"udp 0.0.0.0:5353 0.0.0.0:0 #31"},
                  {1},
                  {0}},
        MatchCase{"UnknownInodesPairInOrder",
                  {"tcp 10.0.0.1:1 10.0.0.2:2", "tcp 10.0.0.1:1 10.0.0.2:2"},
                  {"tcp 10.0.0.1:1 10.0.0.2:2"},
                  {0},
                  {1}},
        MatchCase{"FirstRefresh", {}, {"tcp 127.0.0.1:80 0.0.0.0:0 #1"}, {-1}, {}},
        MatchCase{"EverythingGone", {"tcp 127.0.0.1:80 0.0.0.0:0 #1"}, {}, {}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every socket has a distinct local port (i + 1) and inode, and remote port 1. The newer refresh
// keeps only even i, so newer index k must pair with older index 2k and the 30,000 odd ones
// vanish.
TEST(RefreshMatch, LargeRefreshesPairEverySocket) {
    // 60,000 sockets, half of them shifted: every kept one is found, in linear time.
    std::vector<ConnectionId> before;
    std::vector<ConnectionId> after;
    for (uint32_t i = 0; i < 60000; ++i) {
        ConnectionId id = Id("tcp 127.0.0.1:1 127.0.0.2:1");
        id.localPort = static_cast<uint16_t>(1 + i % 60000);
        id.remotePort = static_cast<uint16_t>(i / 60000 + 1);
        id.inode = i + 1;
        before.push_back(id);
        if (i % 2 == 0) {
            after.push_back(id);
        }
    }
    const RefreshMatch m = MatchRefreshes(before, after);
    ASSERT_EQ(m.previousOf.size(), 30000u);
    for (size_t i = 0; i < m.previousOf.size(); ++i) {
        ASSERT_EQ(m.previousOf[i], static_cast<int32_t>(2 * i));
    }
    EXPECT_EQ(m.vanished.size(), 30000u);
}

} // namespace
} // namespace hl
