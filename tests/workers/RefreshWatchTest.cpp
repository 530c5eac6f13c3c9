// Where the comparison of two refreshes puts the rows of connections that are gone.

#include "workers/RefreshWatch.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>

namespace hl {
namespace {

// An established loopback connection from a local port.
ListRow Row(uint16_t port) {
    ListRow row;
    ConnectionRecord record;
    record.state = 5;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    for (IpAddress* address : {&record.local, &record.remote}) {
        address->family = IpFamily::V4;
        std::memcpy(address->bytes.data(), &loopback, 4);
    }
    record.localPort = port;
    record.remotePort = 40000;
    row.record = record;
    RowTexts texts;
    texts[kColProtocol] = "TCP";
    texts[kColLocalPort] = std::to_string(port);
    row.cells = texts;
    return row;
}

// Rows from their ports, top row first (the lists keep them bottom first).
ListRows Rows(std::initializer_list<uint16_t> topFirst) {
    ListRows rows;
    for (const uint16_t port : topFirst) {
        rows.insert(rows.begin(), Row(port));
    }
    return rows;
}

// The rows top first as "port" with "+" for opened, "~" for a state change, "x" for vanished.
std::string Shown(const ListRows& rows) {
    std::ostringstream out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        out << (it == rows.rbegin() ? "" : " ") << it->cells[kColLocalPort];
        switch (it->change) {
        case RowChange::Opened:
            out << "+";
            break;
        case RowChange::State:
            out << "~";
            break;
        case RowChange::Vanished:
            out << "x";
            break;
        case RowChange::None:
            break;
        }
    }
    return out.str();
}

TEST(RefreshWatch, AVanishedRowStaysBelowTheRowThatWasAboveIt) {
    const struct {
        const char* name;
        ListRows before;
        ListRows after;
        const char* shown;
    } cases[] = {
        {"in the middle", Rows({6500, 6000, 5000, 80}), Rows({7000, 6500, 5000, 80}),
         "7000+ 6500 6000x 5000 80"},
        {"at the top", Rows({6000, 5000}), Rows({5000}), "6000x 5000"},
        {"at the bottom", Rows({5000, 80}), Rows({5000}), "5000 80x"},
        {"several in one place keep their order", Rows({9, 8, 7, 6}), Rows({9, 6}), "9 8x 7x 6"},
        {"every row gone", Rows({2, 1}), Rows({}), "2x 1x"},
        {"below a row that moved", Rows({1, 2, 3}), Rows({3, 1}), "3 1 2x"},
        {"each below its own row", Rows({1, 2, 3, 4}), Rows({3, 1}), "3 4x 1 2x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshWatch watch;
        watch.SetHighlight(true);
        ListRows before = c.before;
        watch.Compare(before, 0);
        ListRows after = c.after;
        watch.Compare(after, 0);
        EXPECT_EQ(Shown(after), c.shown);

        // One refresh later the gone rows are gone for good.
        ListRows again = c.after;
        watch.Compare(again, 0);
        EXPECT_EQ(Shown(again), Shown(c.after));
    }
}

TEST(RefreshWatch, NoVanishedRowsWithoutHighlighting) {
    RefreshWatch watch([](std::vector<std::string>) {});
    watch.SetAlerts(true); // watching, but not highlighting
    ListRows before = Rows({2, 1});
    watch.Compare(before, 0);
    ListRows after = Rows({1});
    watch.Compare(after, 0);
    EXPECT_EQ(Shown(after), "1");
}

// A row whose traffic counters were read.
ListRow Counted(uint16_t port, uint64_t sent, uint64_t received) {
    ListRow row = Row(port);
    row.record->traffic.known = true;
    row.record->traffic.bytesSent = sent;
    row.record->traffic.bytesReceived = received;
    return row;
}

// The rates of the rows by port ("-" where there is none), top first.
std::string Rates(const ListRows& rows) {
    std::ostringstream out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const TcpTraffic& t = it->record->traffic;
        out << (it == rows.rbegin() ? "" : " ") << it->record->localPort << ":";
        if (t.rateKnown) {
            out << t.sendPerSecond << "/" << t.receivePerSecond;
        } else {
            out << "-";
        }
    }
    return out.str();
}

// Rates come from the same connection's counters in the refresh before, over the time between
// the two reads, whether or not anything else is watched.
TEST(RefreshWatch, TrafficRatesBetweenTwoRefreshes) {
    using namespace std::chrono_literals;
    const auto t0 = std::chrono::steady_clock::time_point() + 1h;
    RefreshWatch watch; // nothing watched: the rates are still measured
    ListRows first = {Counted(3, 50, 50), Counted(2, 500, 0), Counted(1, 1000, 0)};
    watch.Compare(first, 0, t0);
    EXPECT_EQ(Rates(first), "1:- 2:- 3:-") << "no refresh before";

    // 1 sent 4000 and received 100 in 2 s; 2's counters went down (not the same socket's
    // counters); 3 is gone; 4 is new.
    ListRows second = {Counted(4, 10, 10), Counted(2, 100, 0), Counted(1, 5000, 100)};
    watch.Compare(second, 0, t0 + 2s);
    EXPECT_EQ(Rates(second), "1:2000/50 2:- 4:-");

    // A refresh that read no counters ends the series.
    ListRows plain = {Row(1)};
    watch.Compare(plain, 0, t0 + 3s);
    ListRows after = {Counted(1, 9000, 100)};
    watch.Compare(after, 0, t0 + 4s);
    EXPECT_EQ(Rates(after), "1:-");
    ListRows next = {Counted(1, 9500, 300)};
    watch.Compare(next, 0, t0 + 4500ms);
    EXPECT_EQ(Rates(next), "1:1000/400");
}

} // namespace
} // namespace hl
