/*
 * Checks the traffic figures of TCP connections. It covers rates from the byte counters of two
 * refreshes and the size, rate and round-trip texts. It also covers parsing the tcp_info attribute
 * out of a sock_diag reply, and a real loopback connection dumped through SockDiagClient. The
 * attribute cases build rtattr buffers by hand so lengths can be short, exact or damaged.
 */
#include "platform/UniqueFd.h"
#include "platform/linux/SockDiagClient.h"
#include "platform/linux/TcpInfoParser.h"
#include "watch/TrafficRates.h"
#include "watch/TrafficText.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/rtnetlink.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

// ---- rates ----

TcpTraffic T(uint64_t sent, uint64_t received, uint32_t rtt) {
    // T gives known counters; the cases use TcpTraffic{} for a side without them.
    return TcpTraffic{true, sent, received, rtt};
}

struct RateCase {
    const char* name;
    TcpTraffic before;
    TcpTraffic after;
    double seconds;
    std::optional<TrafficRate> rate;
};

class RateTable : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTable, BytesPerSecondBetweenTwoRefreshes) {
    const RateCase& c = GetParam();
    EXPECT_EQ(RateBetween(c.before, c.after, c.seconds), c.rate);
}

// Rate is the counter difference over the seconds, rounded to nearest: 10 B over 3 s is 3.33,
// giving 3, and 5 B is 1.67, giving 2. There is no rate when either side is unknown, a counter
// went down, or the time is zero or less.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateTable,
    ::testing::Values(
        RateCase{"OneSecond", T(1000, 50, 0), T(3048, 50, 0), 1.0, TrafficRate{2048, 0}},
        RateCase{"HalfSecondDoubles", T(0, 0, 0), T(100, 300, 0), 0.5, TrafficRate{200, 600}},
        RateCase{"RoundsToNearest", T(0, 0, 0), T(10, 5, 0), 3.0, TrafficRate{3, 2}},
        RateCase{"BeyondFourGiB", T(0, 0, 0), T(10'000'000'000ull, 0, 0), 2.0,
                 TrafficRate{5'000'000'000ull, 0}},
        RateCase{"NewConnection", TcpTraffic{}, T(10, 10, 0), 1.0, std::nullopt},
        RateCase{"NowInTimeWait", T(10, 10, 0), TcpTraffic{}, 1.0, std::nullopt},
        RateCase{"CounterWentDown", T(500, 10, 0), T(20, 10, 0), 1.0, std::nullopt},
        RateCase{"NoTimeBetween", T(0, 0, 0), T(10, 10, 0), 0.0, std::nullopt},
        RateCase{"ClockWentBack", T(0, 0, 0), T(10, 10, 0), -1.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrafficRates, FollowTheMatchOfTheRefreshes) {
    const std::vector<TcpTraffic> before = {T(100, 0, 0), T(0, 100, 0)};
    const std::vector<TcpTraffic> now = {T(0, 300, 0), T(5, 5, 0), T(300, 0, 0)};
    // now[0] is before[1], now[1] is new, now[2] is before[0].
    const std::vector<int32_t> previousOf = {1, -1, 0};
    // RatesBetween goes by the newer index. now[0] against before[1] gains 200 received bytes in 2
    // s, so 100 B/s. now[2] against before[0] gains 200 sent, so 100 B/s. The new now[1] has no
    // rate.
    const auto rates = RatesBetween(before, now, previousOf, 2.0);
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(rates[0], (TrafficRate{0, 100}));
    EXPECT_EQ(rates[1], std::nullopt);
    EXPECT_EQ(rates[2], (TrafficRate{100, 0}));
}

// ---- texts ----

TEST(TrafficText, SizesInBinaryUnits) {
    // Below 1024 the size is in plain bytes, then in KiB with one decimal. It moves to MiB once
    // the rounded KiB figure would reach 1024.0: 1048525 / 1024 is 1023.95, which would round up.
    // MiB is the largest unit, so 5 TiB shows as 5242880.0 MiB.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048524, "1023.9 KiB"},
        {1048525, "1.0 MiB"}, // never "1024.0 KiB"
        {10 * 1048576ull + 104858, "10.1 MiB"},
        {5ull << 40, "5242880.0 MiB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(FormatSize(bytes), text) << bytes;
    }
    EXPECT_EQ(FormatRate(1536), "1.5 KiB/s");
    // FormatBytes writes the exact count, up to the largest uint64.
    EXPECT_EQ(FormatBytes(18446744073709551615ull), "18446744073709551615");
}

TEST(TrafficText, RttInMillisecondsWithMicroseconds) {
    // Microseconds become milliseconds with three decimals, and the largest uint32 still fits.
    EXPECT_EQ(FormatRttMillis(0), "0.000");
    EXPECT_EQ(FormatRttMillis(31), "0.031");
    EXPECT_EQ(FormatRttMillis(12500), "12.500");
    EXPECT_EQ(FormatRttMillis(4294967295u), "4294967.295");
}

// ---- the INET_DIAG_INFO attribute ----

using Bytes = std::vector<std::byte>;

void AppendAttr(Bytes& out, uint16_t type, const void* data, size_t size,
                std::optional<uint16_t> len = std::nullopt) {
    // rta_len defaults to header plus payload, and the buffer grows by RTA_SPACE, that length
    // rounded up to the alignment. Passing len writes a false length while the bytes keep their
    // size, for the damaged cases.
    rtattr attr{};
    attr.rta_len = len.value_or(static_cast<uint16_t>(RTA_LENGTH(size)));
    attr.rta_type = type;
    const size_t at = out.size();
    out.resize(at + RTA_SPACE(size));
    std::memcpy(out.data() + at, &attr, sizeof attr);
    std::memcpy(out.data() + at + RTA_LENGTH(0), data, size);
}

tcp_info Info(uint64_t acked, uint64_t received, uint32_t rtt) {
    tcp_info info{};
    info.tcpi_bytes_acked = acked;
    info.tcpi_bytes_received = received;
    info.tcpi_rtt = rtt;
    return info;
}

TEST(TcpInfoAttribute, ReadsCountersAfterOtherAttributes) {
    Bytes attrs;
    const uint8_t shutdown = 0;
    AppendAttr(attrs, INET_DIAG_SHUTDOWN, &shutdown, 1); // 5 bytes, padded to 8
    const tcp_info info = Info(123456789013ull, 42, 31); // the SYN counted as a byte
    AppendAttr(attrs, INET_DIAG_INFO, &info, sizeof info);
    // bytes_acked 123456789013 is read as 123456789012 sent, one taken off for the SYN.
    // INET_DIAG_INFO is found though another attribute comes first.
    EXPECT_EQ(ParseTcpInfoAttributes(attrs), (T(123456789012ull, 42, 31)));
}

TEST(TcpInfoAttribute, NothingWhereTheFactsAreMissingOrDamaged) {
    const tcp_info info = Info(2, 2, 3);
    // The payload must reach the end of tcpi_bytes_received; one byte short gives unknown
    // counters.
    const size_t needed = offsetof(tcp_info, tcpi_bytes_received) + 8;

    Bytes none;
    const uint8_t shutdown = 0;
    AppendAttr(none, INET_DIAG_SHUTDOWN, &shutdown, 1);
    EXPECT_FALSE(ParseTcpInfoAttributes(none).known) << "no INET_DIAG_INFO";

    Bytes old;
    AppendAttr(old, INET_DIAG_INFO, &info, needed - 1);
    EXPECT_FALSE(ParseTcpInfoAttributes(old).known) << "an old kernel's short tcp_info";

    Bytes exact;
    AppendAttr(exact, INET_DIAG_INFO, &info, needed);
    // acked 2 becomes 1 sent once the SYN is taken off.
    EXPECT_EQ(ParseTcpInfoAttributes(exact), (T(1, 2, 3))) << "just long enough";

    Bytes overlong;
    AppendAttr(overlong, INET_DIAG_INFO, &info, sizeof info,
               static_cast<uint16_t>(RTA_LENGTH(sizeof info) + 64));
    // rta_len claims 64 bytes more than the buffer holds.
    EXPECT_FALSE(ParseTcpInfoAttributes(overlong).known) << "length past the buffer";

    Bytes zeroLength;
    AppendAttr(zeroLength, INET_DIAG_INFO, &info, sizeof info, 0);
    // An rta_len of 0 could not advance a walk through the attributes; it gives no counters.
    EXPECT_FALSE(ParseTcpInfoAttributes(zeroLength).known) << "a length that never moves";

    EXPECT_FALSE(ParseTcpInfoAttributes({}).known);
}

// ---- the counters of a real connection ----

TEST(TcpTrafficDump, CountsTheBytesOfALoopbackConnectionOnlyWhenAsked) {
    // Builds a real loopback pair. The listener binds port 0, getsockname reads the kernel's
    // choice back into a, and the client sends 30000 bytes that the server reads in full.
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener.Get(), 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&a), &len);
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    UniqueFd server(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    const std::string data(30000, 'x');
    ASSERT_EQ(::send(client.Get(), data.data(), data.size(), 0), 30000);
    std::string got(30000, 0);
    ASSERT_EQ(::recv(server.Get(), got.data(), got.size(), MSG_WAITALL), 30000);
    sockaddr_in mine{};
    len = sizeof mine;
    ::getsockname(client.Get(), reinterpret_cast<sockaddr*>(&mine), &len);

    SockDiagClient diag;
    const auto find = [&](bool traffic) -> std::optional<ConnectionRecord> {
        std::vector<ConnectionRecord> records;
        EXPECT_EQ(diag.Dump(IpFamily::V4, IpProtocol::Tcp, records, traffic), 0u);
        for (const ConnectionRecord& r : records) {
            // Picks the client's side: the local port is the client's and the remote port the
            // listener's.
            if (r.localPort == ntohs(mine.sin_port) && r.remotePort == ntohs(a.sin_port)) {
                return r;
            }
        }
        return std::nullopt;
    };
    // counted is the first snapshot; only its known flag and its received count, 0 on the sending
    // side, are checked from it.
    const auto counted = find(true);
    ASSERT_TRUE(counted);
    EXPECT_TRUE(counted->traffic.known);
    // Acknowledged once the server has read it all (MSG_WAITALL above); allow the ACK a moment.
    for (int i = 0; i < 100 && find(true)->traffic.bytesSent < 30000; ++i) {
        ::usleep(10000);
    }
    // The loop above polls up to 100 times, 10 ms apart, until the sent counter reaches 30000.
    EXPECT_EQ(find(true)->traffic.bytesSent, 30000u);
    EXPECT_EQ(counted->traffic.bytesReceived, 0u);
    const auto plain = find(false);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->traffic.known) << "no tcp_info unless asked: it costs the kernel";
}

} // namespace
} // namespace hl
