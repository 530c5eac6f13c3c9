/*
 * Checks three things: the text of a new-listener alert, which changes count as a new listener,
 * and the throttle that spaces notices. The throttle shows the first notice at once and folds
 * later alerts into one summary. Add returns a notice only when the gap since the last one has
 * passed; otherwise it queues the texts until Due reaches NextDue.
 */
#include "watch/ListenerAlerts.h"

#include "WatchIds.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::Id;

TEST(ListenerAlerts, TextNamesProcessPidAndEndpoint) {
    // A process id of 0 with no name gives the unknown-process wording. IPv6 addresses are put in
    // brackets, and a UDP row with no state is bound rather than listening.
    const std::pair<RowTexts, const char*> cases[] = {
        {{"TCP", "812", "sshd", "0.0.0.0", "22", "0.0.0.0", "0", "LISTEN"},
         "sshd (pid 812) listens on TCP 0.0.0.0:22"},
        {{"UDPv6", "90", "avahi-daemon", "::", "5353", "", "", ""},
         "avahi-daemon (pid 90) is bound to UDPv6 [::]:5353"},
        {{"TCPv6", "0", "", "fe80::1%lo", "8080", "::", "0", "LISTEN"},
         "An unknown process listens on TCPv6 [fe80::1%lo]:8080"},
    };
    for (const auto& [cells, text] : cases) {
        EXPECT_EQ(ListenerAlertText(RowCells(cells)), text);
    }
}

TEST(ListenerAlerts, NewListenersAreListeningTcpAndBoundUdp) {
    const auto row = [](const char* id, uint32_t state) {
        return WatchRow{{Id(id), state}, ListRow{}};
    };
    const WatchRow tcpListen = row("tcp 0.0.0.0:22 0.0.0.0:0 #1", 2);
    const WatchRow tcpEstablished = row("tcp 127.0.0.1:22 127.0.0.1:5000 #2", 5);
    const WatchRow udp = row("udp6 [::]:5353 [::]:0 #3", 0);
    // Established TCP never counts. TCP counts when it opens listening or moves into LISTEN, and
    // UDP counts only when it opens.
    EXPECT_TRUE(IsNewListener(ChangeKind::Opened, tcpListen));
    EXPECT_TRUE(IsNewListener(ChangeKind::State, tcpListen)) << "bound first, then listen()";
    EXPECT_FALSE(IsNewListener(ChangeKind::Closed, tcpListen));
    EXPECT_FALSE(IsNewListener(ChangeKind::Opened, tcpEstablished));
    EXPECT_TRUE(IsNewListener(ChangeKind::Opened, udp));
    EXPECT_FALSE(IsNewListener(ChangeKind::Closed, udp));
}

TEST(AlertThrottle, AtMostOneNoticePerGapTheRestSummedUp) {
    AlertThrottle throttle(5s);
    const AlertThrottle::Clock::time_point t0{100s};

    EXPECT_EQ(throttle.Add({"a"}, t0), (Notice{"New listener", "a"})) << "the first at once";
    EXPECT_EQ(throttle.NextDue(), std::nullopt);

    EXPECT_EQ(throttle.Add({"b", "c"}, t0 + 1s), std::nullopt) << "within the gap: waits";
    EXPECT_EQ(throttle.Add({"d"}, t0 + 2s), std::nullopt);
    EXPECT_EQ(throttle.NextDue(), t0 + 5s);
    EXPECT_EQ(throttle.Due(t0 + 4s), std::nullopt);
    // The queued b, c and d give one plural notice: the first text, then a count of the other two.
    EXPECT_EQ(throttle.Due(t0 + 5s), (Notice{"New listeners", "b\nand 2 more"}));
    EXPECT_EQ(throttle.Due(t0 + 20s), std::nullopt) << "nothing shown twice";

    // A burst after a quiet time: one notice at once for all of it.
    EXPECT_EQ(throttle.Add({"e", "f", "g", "h"}, t0 + 30s),
              (Notice{"New listeners", "e\nand 3 more"}));
    EXPECT_EQ(throttle.Add({}, t0 + 40s), std::nullopt) << "no alerts, no notice";
}

} // namespace
} // namespace hl
