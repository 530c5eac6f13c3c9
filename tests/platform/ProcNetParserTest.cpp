/*
 * Exercises the parsers that turn the text of /proc/net/tcp, udp, tcp6, udp6 and sockstat into
 * rows. Each test feeds kernel-style lines and compares the result with rows built from readable
 * address and port text. Small helpers turn that text into the network-order values the rows hold,
 * so each case states its expectation in readable form. Parameterized suites check single lines,
 * accepted or skipped, while whole-text tests check file order, skipping of bad lines, and the
 * uid, inode, peer and family fields of the generic record parser. The last test reads socket
 * counts out of sockstat text.
 */
#include "platform/linux/ProcNetParser.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>

namespace hl {
namespace {

uint32_t Ip(const char* text) {
    return inet_addr(text);
}
// Rows keep ports in network order, so the expected host port is swapped here; the text 1F90
// (8080) must compare equal to Port(8080).
uint32_t Port(uint16_t host) {
    return htons(host);
}

TEST(TcpStateFromLinuxTest, MapsEveryLinuxStateToTheTableNumbering) {
    // Pairs of kernel state number and expected result. Numbers outside 1 to 12, including 0 and
    // the largest uint32_t, must map to 0 rather than fail, and SYN_RECV and NEW_SYN_RECV both map
    // to 4.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1, 5},  // ESTABLISHED
        {2, 3},  // SYN_SENT
        {3, 4},  // SYN_RECV
        {4, 6},  // FIN_WAIT1
        {5, 7},  // FIN_WAIT2
        {6, 11}, // TIME_WAIT
        {7, 1},  // CLOSE
        {8, 8},  // CLOSE_WAIT
        {9, 10}, // LAST_ACK
        {10, 2}, // LISTEN
        {11, 9}, // CLOSING
        {12, 4}, // NEW_SYN_RECV
        {0, 0},  {13, 0}, {255, 0}, {0xFFFFFFFF, 0},
    };
    for (const auto& [linuxState, table] : cases) {
        EXPECT_EQ(TcpStateFromLinux(linuxState), table) << "linux state " << linuxState;
    }
}

// The columns a kernel line carries after the state: queues, timer, retransmits, uid 0, timeout 0,
// inode 4242 and the rest. It is appended so that a case spells out only the part under test.
constexpr const char* kTail = " 00000000:00000000 00:00000000 00000000     0        0 4242 1 "
                              "0000000000000000 100 0 0 10 0";

// One line of text and either the single row it must yield or nullopt when the parser must drop
// it.
struct TcpLineCase {
    const char* name;
    std::string line;
    std::optional<TcpRow> row; // nullopt: the line is skipped
};

// Builds the expected row from readable text through Ip and Port, so it matches the parser's
// network-order fields.
TcpRow Row(uint32_t state, const char* la, uint16_t lp, const char* ra, uint16_t rp) {
    return TcpRow{state, Ip(la), Port(lp), Ip(ra), Port(rp)};
}

class TcpLineTest : public testing::TestWithParam<TcpLineCase> {};

TEST_P(TcpLineTest, ParsesOrSkipsOneLine) {
    // Each case is one line, so an accepted line must give exactly one row and a rejected line
    // none.
    const auto rows = ParseProcNetTcp(GetParam().line);
    if (GetParam().row) {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], *GetParam().row);
    } else {
        EXPECT_TRUE(rows.empty());
    }
}

// Accepted lines include lowercase hex, state 0D (13) kept as state 0, a missing tail and a
// trailing carriage return. Rejected lines are the header, an empty line, a missing slot number,
// addresses of 7 or 32 digits, a 5-digit or empty port, a missing colon, truncation, a missing or
// 3-digit state, a non-hex digit, and bytes holding a NUL (the length 13 keeps it in the string).
// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Lines, TcpLineTest,
    testing::Values(
        TcpLineCase{"Listener", std::string("   0: 0100007F:1F90 00000000:0000 0A") + kTail,
                    Row(2, "127.0.0.1", 8080, "0.0.0.0", 0)},
        TcpLineCase{"Established", std::string("  17: 0100007F:9C40 0200007F:0050 01") + kTail,
                    Row(5, "127.0.0.1", 40000, "127.0.0.2", 80)},
        TcpLineCase{"LowercaseHex", std::string("1: 0a00a8c0:ffff 01020304:0001 06") + kTail,
                    Row(11, "192.168.0.10", 65535, "4.3.2.1", 1)},
        TcpLineCase{"NewSynRecv", std::string("2: 0100007F:0016 0100007F:D431 0C") + kTail,
                    Row(4, "127.0.0.1", 22, "127.0.0.1", 54321)},
        TcpLineCase{"UnknownStateKept", std::string("3: 00000000:0001 00000000:0000 0D"),
                    Row(0, "0.0.0.0", 1, "0.0.0.0", 0)},
        TcpLineCase{"NoTailAndCarriageReturn", "4: 0100007F:0050 00000000:0000 0A\r",
                    Row(2, "127.0.0.1", 80, "0.0.0.0", 0)},
        TcpLineCase{"Header", "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when",
                    std::nullopt},
        TcpLineCase{"Empty", "", std::nullopt},
        TcpLineCase{"NoSlotNumber", std::string("0100007F:1F90 00000000:0000 0A") + kTail,
                    std::nullopt},
        TcpLineCase{"ShortAddress", std::string("0: 100007F:1F90 00000000:0000 0A") + kTail,
                    std::nullopt},
        TcpLineCase{"Ipv6Address",
                    std::string("0: 00000000000000000000000001000000:1F90 "
                                "00000000000000000000000000000000:0000 0A") +
                        kTail,
                    std::nullopt},
        TcpLineCase{"PortTooLong", "0: 0100007F:1F900 00000000:0000 0A", std::nullopt},
        TcpLineCase{"NoPort", "0: 0100007F: 00000000:0000 0A", std::nullopt},
        TcpLineCase{"NoColon", "0: 0100007F1F90 00000000:0000 0A", std::nullopt},
        TcpLineCase{"TruncatedAfterLocal", "0: 0100007F:1F90", std::nullopt},
        TcpLineCase{"TruncatedInRemote", "0: 0100007F:1F90 000000", std::nullopt},
        TcpLineCase{"NoState", "0: 0100007F:1F90 00000000:0000 ", std::nullopt},
        TcpLineCase{"StateTooLong", "0: 0100007F:1F90 00000000:0000 00A", std::nullopt},
        TcpLineCase{"NotHex", "0: 0100007G:1F90 00000000:0000 0A", std::nullopt},
        TcpLineCase{"Binary", std::string("0: \x01\xff\0garbage", 13), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcNetParserTest, KeepsFileOrderAndSkipsOnlyBadLines) {
    // Mixes a header, a malformed row, an empty line and a final line without a newline; only the
    // three well formed rows may come out, in the order they appear.
    const std::string text =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n"
        "   0: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 1\n"
        "   1: garbage\n"
        "\n"
        "   2: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 2\n"
        "   3: 0100007F:0050 0100007F:9C40 01"; // last line without its line break
    const auto rows = ParseProcNetTcp(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], Row(2, "127.0.0.1", 80, "0.0.0.0", 0));
    EXPECT_EQ(rows[1], Row(2, "0.0.0.0", 22, "0.0.0.0", 0));
    EXPECT_EQ(rows[2], Row(5, "127.0.0.1", 80, "127.0.0.1", 40000));
}

TEST(ProcNetParserTest, UdpRowsHoldTheLocalEndpointOfEveryValidLine) {
    const std::string text =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n"
        "  120: 00000000:14E9 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 7\n"
        "  300: 0100007F:0035 0100007F:14E9 01 00000000:00000000 00:00000000 00000000 0 0 8\n"
        "  301: 0100007F:00\n"
        "  302: 0100007F:FFFF 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 9\n";
    const auto rows = ParseProcNetUdp(text);
    ASSERT_EQ(rows.size(), 3u);
    // UdpRow holds only the local address and port, so the remote column of slot 300 leaves no
    // trace.
    EXPECT_EQ(rows[0], (UdpRow{Ip("0.0.0.0"), Port(5353)}));
    EXPECT_EQ(rows[1], (UdpRow{Ip("127.0.0.1"), Port(53)}));
    EXPECT_EQ(rows[2], (UdpRow{Ip("127.0.0.1"), Port(65535)}));
}

struct RecordCase {
    const char* name;
    std::string line;
    IpFamily family;
    IpProtocol protocol;
    uint32_t state;
    uint32_t uid;
    uint64_t inode;
};

// The owner fields are read only when the line gives them all, well formed.
TEST(ProcNetParserTest, RecordsCarryTheUidAndInodeWhereTheLineGivesThem) {
    // An IPv4-mapped address as the tcp6 file writes it, used both for the IPv6 case and for the
    // family-mismatch checks below.
    const std::string v6 = "0000000000000000FFFF00000100007F:0050 "
                           "00000000000000000000000000000000:0000 0A";
    // The uid and inode come only from a complete owner part. A line cut after the state, a
    // non-numeric uid, a uid of 4294967295 or a missing inode leave the uid at kUnknownUid and the
    // inode at 0, even when a later field would parse. The inode takes the full uint64_t range.
    // UDP records get state 0 whatever the state column says. In the IPv6 case the "-1" between
    // uid and inode need not be a number.
    const RecordCase cases[] = {
        {"KernelLine",
         "  0: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000"
         "        0 4242 1 0000000000000000 100 0 0 10 0",
         IpFamily::V4, IpProtocol::Tcp, 2, 1000, 4242},
        {"CutAfterTheState", "  0: 0100007F:0050 00000000:0000 0A", IpFamily::V4, IpProtocol::Tcp,
         2, kUnknownUid, 0},
        {"UidNotANumber",
         "  0: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000 x 0 7",
         IpFamily::V4, IpProtocol::Tcp, 2, kUnknownUid, 0},
        {"UidOutOfRange",
         "  0: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000 "
         "4294967295 0 7",
         IpFamily::V4, IpProtocol::Tcp, 2, kUnknownUid, 0},
        {"InodeCutShort",
         "  0: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000 5 0",
         IpFamily::V4, IpProtocol::Tcp, 2, kUnknownUid, 0},
        {"HugeInode",
         "  0: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000 5 0 "
         "18446744073709551615",
         IpFamily::V4, IpProtocol::Tcp, 2, 5, 18446744073709551615ull},
        {"UdpHasNoState",
         "  7: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 9",
         IpFamily::V4, IpProtocol::Udp, 0, 0, 9},
        {"Ipv6", "  1: " + v6 + " 00000000:00000000 00:00000000 00000000 33 -1 77", IpFamily::V6,
         IpProtocol::Tcp, 2, 33, 77},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The family and protocol come from the caller rather than from the line, and the protocol
        // is copied onto each record.
        const auto rows = ParseProcNet(c.line, c.family, c.protocol);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].protocol, c.protocol);
        EXPECT_EQ(rows[0].form, TableForm::Plain);
        EXPECT_EQ(rows[0].Family(), c.family);
        EXPECT_EQ(rows[0].state, c.state);
        EXPECT_EQ(rows[0].uid, c.uid);
        EXPECT_EQ(rows[0].inode, c.inode);
        // The parser leaves the pid at 0 and the form at Plain for every record.
        EXPECT_EQ(rows[0].pid, 0u);
    }
    // The family is the file's: an IPv4 line is no IPv6 record, and the other way round.
    EXPECT_TRUE(ParseProcNet("0: " + v6, IpFamily::V4, IpProtocol::Tcp).empty());
    // Each family accepts only its own address width: the 32-digit address under V4 and the
    // 8-digit one under V6 both yield nothing.
    EXPECT_TRUE(
        ParseProcNet("0: 0100007F:0050 00000000:0000 0A", IpFamily::V6, IpProtocol::Tcp).empty());
}

// ---- /proc/net/tcp6 and udp6 ----------------------------------------------------------------

Ip6Addr Ip6(const char* text) {
    Ip6Addr a;
    // inet_pton writes the 16 address bytes in network order, the order Tcp6Row and IpAddress::V6
    // are compared in.
    inet_pton(AF_INET6, text, a.bytes.data());
    return a;
}

// Same as Row, but builds a tcp6 row from colon-form text through Ip6.
Tcp6Row Row6(uint32_t state, const char* la, uint16_t lp, const char* ra, uint16_t rp) {
    return Tcp6Row{state, Ip6(la), Port(lp), Ip6(ra), Port(rp)};
}

// Addresses as the kernel prints them: each 32-bit word of the network-order address as a
// host number (this machine's byte order is little-endian).
constexpr const char* kAny6 = "00000000000000000000000000000000";
constexpr const char* kLoop6 = "00000000000000000000000001000000";
constexpr const char* kMapped6 = "0000000000000000FFFF00000100007F";    // ::ffff:127.0.0.1
constexpr const char* kLinkLocal6 = "000080FE00000000FF0200000E0000FE"; // fe80::2ff:fe00:e
constexpr const char* kDoc6 = "B80D0120000000000000000001000000";       // 2001:db8::1

// Builds a whole tcp6 or udp6 line from hex fields, with slot 0 and kTail after the state, so that
// cases vary only addresses, ports and state.
std::string Line6(const char* la, const char* lp, const char* ra, const char* rp, const char* st) {
    return std::string("   0: ") + la + ":" + lp + " " + ra + ":" + rp + " " + st + kTail;
}

struct Tcp6LineCase {
    const char* name;
    std::string line;
    std::optional<Tcp6Row> row;
};

class Tcp6LineTest : public testing::TestWithParam<Tcp6LineCase> {};

TEST_P(Tcp6LineTest, ParsesOrSkipsOneLine) {
    // An accepted line must give exactly one row, a rejected line none.
    const auto rows = ParseProcNetTcp6(GetParam().line);
    if (GetParam().row) {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], *GetParam().row);
    } else {
        EXPECT_TRUE(rows.empty());
    }
}

// Accepted lines cover loopback, an IPv4-mapped address that stays a V6 row, a link-local address,
// and lowercase hex with no tail. Rejected lines cover an IPv4-width address, 31 or 33 digits, a G
// in the third 8-digit word, truncation, a missing state and the header.
INSTANTIATE_TEST_SUITE_P(
    Lines, Tcp6LineTest,
    testing::Values(
        Tcp6LineCase{"LoopbackListener", Line6(kLoop6, "1F90", kAny6, "0000", "0A"),
                     Row6(2, "::1", 8080, "::", 0)},
        Tcp6LineCase{"Established", Line6(kLoop6, "9C40", kLoop6, "0050", "01"),
                     Row6(5, "::1", 40000, "::1", 80)},
        Tcp6LineCase{"MappedIpv4StaysIpv6", Line6(kMapped6, "1F90", kMapped6, "D431", "01"),
                     Row6(5, "::ffff:127.0.0.1", 8080, "::ffff:127.0.0.1", 54321)},
        // The file has no scope column: a link-local address comes without one.
        Tcp6LineCase{"LinkLocalWithoutScope", Line6(kLinkLocal6, "0016", kDoc6, "FFFF", "06"),
                     Row6(11, "fe80::2ff:fe00:e", 22, "2001:db8::1", 65535)},
        Tcp6LineCase{"LowercaseHexAndNoTail",
                     "1: 0000000000000000ffff00000100007f:0050 " + std::string(kAny6) + ":0000 0a",
                     Row6(2, "::ffff:127.0.0.1", 80, "::", 0)},
        Tcp6LineCase{"Ipv4AddressIsNotOurs", "0: 0100007F:1F90 00000000:0000 0A", std::nullopt},
        Tcp6LineCase{"AddressOneDigitShort",
                     Line6("0000000000000000000000000100000", "1F90", kAny6, "0000", "0A"),
                     std::nullopt},
        Tcp6LineCase{"AddressOneDigitLong",
                     Line6("000000000000000000000000010000000", "1F90", kAny6, "0000", "0A"),
                     std::nullopt},
        Tcp6LineCase{"NotHexInTheThirdWord",
                     Line6("0000000000000000G000000001000000", "1F90", kAny6, "0000", "0A"),
                     std::nullopt},
        Tcp6LineCase{"TruncatedInRemote", "0: " + std::string(kLoop6) + ":1F90 0000000000000000",
                     std::nullopt},
        Tcp6LineCase{"NoState", "0: " + std::string(kLoop6) + ":1F90 " + kAny6 + ":0000",
                     std::nullopt},
        Tcp6LineCase{"Header",
                     "  sl  local_address                         remote_address          st",
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcNetParserTest, Udp6RowsKeepFileOrderAndSkipBadLines) {
    // Valid udp6 lines are interleaved with the header, a line cut inside its port and an IPv4
    // line. Only the four udp6 rows may survive, in order, and port 0222 reads as 546.
    const std::string text =
        "  sl  local_address                         remote_address                        st\n" +
        Line6(kAny6, "14E9", kAny6, "0000", "07") + "\n" +
        Line6(kLoop6, "0035", kLoop6, "14E9", "01") + "\n" + "  5: " + kLoop6 + ":00\n" +
        Line6(kLinkLocal6, "0222", kAny6, "0000", "07") + "\n" +
        "  7: 0100007F:0035 00000000:0000 07\n" + Line6(kMapped6, "FFFF", kAny6, "0000", "07");
    const auto rows = ParseProcNetUdp6(text);
    const std::vector<Udp6Row> want = {
        {Ip6("::"), Port(5353)},
        {Ip6("::1"), Port(53)},
        {Ip6("fe80::2ff:fe00:e"), Port(546)},
        {Ip6("::ffff:127.0.0.1"), Port(65535)},
    };
    EXPECT_EQ(rows, want);
}

// A connected UDP socket's line names its peer (state 01); an unconnected one the wildcard.
TEST(ProcNetParserTest, UdpRecordsCarryTheirPeerWhereConnected) {
    const auto v4 = ParseProcNet(
        "  300: 0100007F:0035 0100007F:14E9 01 00000000:00000000 00:00000000 00000000 0 0 8\n"
        "  120: 00000000:14E9 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 7\n",
        IpFamily::V4, IpProtocol::Udp);
    ASSERT_EQ(v4.size(), 2u);
    EXPECT_EQ(v4[0].remote, IpAddress::V4(Ip("127.0.0.1")));
    EXPECT_EQ(v4[0].remotePort, 5353);
    // An unconnected socket's remote is the all-zero IPv4 address with port 0, not an absent
    // value.
    EXPECT_EQ(v4[1].remote, IpAddress::V4(0));
    EXPECT_EQ(v4[1].remotePort, 0);

    // The same check for udp6, where the second line has no trailing newline.
    const auto v6 = ParseProcNet(Line6(kLoop6, "0035", kLoop6, "14E9", "01") + "\n" +
                                     Line6(kAny6, "14E9", kAny6, "0000", "07"),
                                 IpFamily::V6, IpProtocol::Udp);
    ASSERT_EQ(v6.size(), 2u);
    EXPECT_EQ(v6[0].remote, IpAddress::V6(Ip6("::1").bytes));
    EXPECT_EQ(v6[0].remotePort, 5353);
    // The wildcard is sixteen zero bytes.
    EXPECT_EQ(v6[1].remote, IpAddress::V6({}));
    EXPECT_EQ(v6[1].remotePort, 0);
}

// The socket counts of sockstat and sockstat6, as the kernel writes them; a text without the
// protocol's line, or with a line cut short, says nothing.
TEST(ProcNetParserTest, SockstatGivesTheSocketCountOfEachTable) {
    // The TCP count adds inuse and tw: 60021 + 78 = 60099. The cases also check that a UDPLITE
    // line is not taken for UDP and a TCP6 line not for TCP.
    const std::string v4 = "sockets: used 63033\n"
                           "TCP: inuse 60021 orphan 0 tw 78 alloc 60021 mem 96\n"
                           "UDP: inuse 3000 mem 0\n"
                           "UDPLITE: inuse 5\n";
    const std::string v6 = "TCP6: inuse 12\nUDP6: inuse 3\nUDPLITE6: inuse 0\n";
    // Each case gives the text, family and protocol, with the expected count, or nullopt when the
    // text has no usable line for that table.
    const struct {
        const char* name;
        std::string text;
        IpFamily family;
        IpProtocol protocol;
        std::optional<size_t> count;
    } cases[] = {
        {"TcpCountsTimeWait", v4, IpFamily::V4, IpProtocol::Tcp, 60099},
        {"Udp", v4, IpFamily::V4, IpProtocol::Udp, 3000},
        {"Tcp6", v6, IpFamily::V6, IpProtocol::Tcp, 12},
        {"Udp6NotUdpLite6", v6, IpFamily::V6, IpProtocol::Udp, 3},
        {"Ipv6LinesAreNotIpv4", v6, IpFamily::V4, IpProtocol::Tcp, std::nullopt},
        {"CutShort", "TCP: inuse", IpFamily::V4, IpProtocol::Tcp, std::nullopt},
        {"NotANumber", "UDP: inuse many\n", IpFamily::V4, IpProtocol::Udp, std::nullopt},
        {"Empty", "", IpFamily::V4, IpProtocol::Udp, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SocketCountFromSockstat(c.text, c.family, c.protocol), c.count) << c.name;
    }
}

} // namespace
} // namespace hl
