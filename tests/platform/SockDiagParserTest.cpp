/*
 * Tests the netlink sock_diag reply parser against replies built byte by byte and against recorded
 * dumps. Helpers build netlink messages with a header and a payload padded to 4 bytes, join them
 * and cut them short. Parameterized cases feed one buffer to ParseSockDiagReply and compare the
 * status, the error code and the decoded rows. Recorded fixtures are read as length-prefixed
 * datagrams and replayed in order until one returns a status other than NeedMore, while other
 * tests compare uid handling with the /proc/net text parser and check ParseNetlinkAck.
 */
#include "platform/linux/SockDiagParser.h"

#include "platform/linux/ProcNetParser.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace hl {
namespace {

using Bytes = std::vector<std::byte>;

// Appends the raw bytes of any object; the vector grows before the memcpy so the destination
// exists.
void Append(Bytes& out, const void* data, size_t size) {
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

// One netlink message; `len` overrides the length field, the payload is padded to 4 bytes.
Bytes Message(uint16_t type, const Bytes& payload, std::optional<uint32_t> len = std::nullopt) {
    nlmsghdr hdr{};
    // Without an override the length is header plus unpadded payload, so padding added below is
    // not counted: a 2-byte payload gives nlmsg_len 18 in a 20-byte buffer. Overrides such as 8
    // (below the header) or 4096 (past the buffer) build the malformed messages the stop cases
    // need.
    hdr.nlmsg_len = len.value_or(static_cast<uint32_t>(NLMSG_HDRLEN + payload.size()));
    hdr.nlmsg_type = type;
    Bytes out;
    Append(out, &hdr, sizeof hdr);
    out.insert(out.end(), payload.begin(), payload.end());
    out.resize(NLMSG_ALIGN(out.size()));
    return out;
}

// Builds a bare inet_diag_msg with no netlink header; ports go in network order and an IPv4
// address fills only the first word of each address array. The family parameter lets a case build
// an AF_INET6 message that an IPv4 parse must skip.
Bytes DiagPayload(uint8_t linuxState, const char* src, uint16_t sport, const char* dst,
                  uint16_t dport, uint32_t inode, uint8_t family = AF_INET) {
    inet_diag_msg msg{};
    msg.idiag_family = family;
    msg.idiag_state = linuxState;
    msg.id.idiag_sport = htons(sport);
    msg.id.idiag_dport = htons(dport);
    msg.id.idiag_src[0] = inet_addr(src);
    msg.id.idiag_dst[0] = inet_addr(dst);
    msg.idiag_inode = inode;
    Bytes out;
    Append(out, &msg, sizeof msg);
    return out;
}

Bytes Diag(uint8_t linuxState, const char* src, uint16_t sport, const char* dst, uint16_t dport,
           uint32_t inode) {
    return Message(SOCK_DIAG_BY_FAMILY, DiagPayload(linuxState, src, sport, dst, dport, inode));
}

// The error field takes a negative errno as the kernel writes it; the copied request header inside
// nlmsgerr stays zero.
Bytes ErrorPayload(int negErrno) {
    nlmsgerr err{};
    err.error = negErrno;
    Bytes out;
    Append(out, &err, sizeof err);
    return out;
}

// An end-of-dump message carrying a zeroed 4-byte payload.
Bytes Done() {
    return Message(NLMSG_DONE, Bytes(4));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The first n bytes, copied, so a sanitizer build sees any read beyond them.
Bytes Prefix(const Bytes& bytes, size_t n) {
    // The signed cast is for iterator arithmetic; n must not exceed bytes.size().
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
}

// The expected parser row keeps addresses and ports in network order. Its state uses the parser's
// numbering, not the kernel's: kernel 10 becomes 2, 1 becomes 5 and 6 becomes 11 in the cases
// below.
DiagSocket Sock(uint32_t state, const char* src, uint16_t sport, const char* dst, uint16_t dport,
                uint32_t inode) {
    return DiagSocket{state, inet_addr(src), htons(sport), inet_addr(dst), htons(dport), inode};
}

// A record takes every fact of its message: the owner uid, the bound interface, the inode,
// ports in host order, and the interface as the scope of a link-local IPv6 address only.
TEST(SockDiagParserTest, RecordsCarryTheUidInterfaceAndInode) {
    const auto message = [](uint8_t family, const char* src, const char* dst) {
        inet_diag_msg msg{};
        msg.idiag_family = family;
        msg.idiag_state = 1; // ESTABLISHED
        msg.id.idiag_sport = htons(8080);
        msg.id.idiag_dport = htons(40000);
        inet_pton(family, src, msg.id.idiag_src);
        inet_pton(family, dst, msg.id.idiag_dst);
        msg.id.idiag_if = 3;
        msg.idiag_uid = 1000;
        // An inode near the top of the 32-bit range shows that the value passes through unchanged.
        msg.idiag_inode = 0xFFFFFFF0u;
        Bytes payload;
        Append(payload, &msg, sizeof msg);
        return Message(SOCK_DIAG_BY_FAMILY, payload);
    };
    // One IPv4 and one IPv6 message in the same reply; each family's parse keeps only its own, so
    // each loop pass expects exactly one row.
    const Bytes reply = Cat({message(AF_INET, "10.0.0.1", "10.0.0.2"),
                             message(AF_INET6, "fe80::1", "2001:db8::2"), Done()});
    for (const IpFamily family : {IpFamily::V4, IpFamily::V6}) {
        std::vector<ConnectionRecord> rows;
        // This overload takes the family and protocol and fills ConnectionRecord rows rather than
        // DiagSocket ones.
        const DiagParseResult r = ParseSockDiagReply(reply, family, IpProtocol::Udp, rows);
        EXPECT_EQ(r.status, DiagStatus::Done);
        ASSERT_EQ(rows.size(), 1u);
        const ConnectionRecord& row = rows[0];
        EXPECT_EQ(row.Family(), family);
        EXPECT_EQ(row.protocol, IpProtocol::Udp);
        EXPECT_EQ(row.form, TableForm::WithOwners);
        EXPECT_EQ(row.state, 0u); // a UDP socket has no TCP state
        EXPECT_EQ(row.localPort, 8080);
        EXPECT_EQ(row.remotePort, 40000);
        EXPECT_EQ(row.uid, 1000u);
        EXPECT_EQ(row.interfaceIndex, 3u);
        EXPECT_EQ(row.inode, 0xFFFFFFF0u);
        // The parser leaves pid at zero.
        EXPECT_EQ(row.pid, 0u);
        if (family == IpFamily::V4) {
            EXPECT_EQ(row.local, IpAddress::V4(inet_addr("10.0.0.1")));
        } else {
            // fe80::1 is link-local, so it takes interface 3 as its scope; 2001:db8::2 is not, so
            // its scope stays 0.
            EXPECT_EQ(row.local.scopeId, 3u);
            EXPECT_EQ(row.remote.scopeId, 0u);
        }
    }
}

// The kernel writes uid 0 for a TCP socket without a socket file (TIME_WAIT, a half-open one
// waiting for its accept): such a record's owner is unknown, not root. Both readers agree; a
// real root socket, an orphaned one and a UDP socket keep the uid they are given.
TEST(SockDiagParserTest, AUidOfASocketWithoutAFileIsUnknownNotRoot) {
    // linuxState is the kernel's state number; expected is the uid that both parsers must report.
    struct Case {
        const char* name;
        IpProtocol protocol;
        uint8_t linuxState;
        uint32_t inode;
        uint32_t uid;
        uint32_t expected;
    };
    // Only TCP rows with inode 0 and uid 0 in the three listed states become unknown; a nonzero
    // inode keeps uid 0, a nonzero uid is kept, and UDP keeps 0 even with no inode.
    const Case cases[] = {
        {"time-wait", IpProtocol::Tcp, 6, 0, 0, kUnknownUid},
        {"half-open request", IpProtocol::Tcp, 3, 0, 0, kUnknownUid},
        {"new-syn-recv", IpProtocol::Tcp, 12, 0, 0, kUnknownUid},
        {"root's connection", IpProtocol::Tcp, 1, 4242, 0, 0},
        {"orphaned fin-wait", IpProtocol::Tcp, 4, 0, 1000, 1000},
        {"root's listener", IpProtocol::Tcp, 10, 77, 0, 0},
        {"udp without inode", IpProtocol::Udp, 7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        inet_diag_msg msg{};
        msg.idiag_family = AF_INET;
        msg.idiag_state = c.linuxState;
        msg.idiag_inode = c.inode;
        msg.idiag_uid = c.uid;
        Bytes payload;
        Append(payload, &msg, sizeof msg);
        const Bytes reply = Cat({Message(SOCK_DIAG_BY_FAMILY, payload), Done()});
        std::vector<ConnectionRecord> rows;
        ParseSockDiagReply(reply, IpFamily::V4, c.protocol, rows);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].uid, c.expected) << c.name << " (netlink)";

        // The same state, uid and inode are written into a /proc/net line whose other columns are
        // fixed, so the text parser sees the same facts.
        char line[200];
        std::snprintf(line, sizeof line,
                      "0: 0100007F:0050 0200007F:9C40 %02X 00000000:00000000 00:00000000 "
                      "00000000 %5u 0 %u 1 0000000000000000 100 0 0 10 0",
                      c.linuxState, c.uid, c.inode);
        // The text reader must reach the same uid as the netlink reader for every case.
        const auto plain = ParseProcNet(line, IpFamily::V4, c.protocol);
        ASSERT_EQ(plain.size(), 1u) << c.name;
        EXPECT_EQ(plain[0].uid, c.expected) << c.name << " (/proc/net)";
    }
}

// error is expected to be 0 unless the status is Error; rows are the parser's rows in order.
struct ReplyCase {
    const char* name;
    Bytes bytes;
    DiagStatus status;
    int error;
    std::vector<DiagSocket> rows;
};

class SockDiagReplyTest : public testing::TestWithParam<ReplyCase> {};

// Each case parses its buffer into a fresh vector, so rows hold only what that one buffer yields.
TEST_P(SockDiagReplyTest, DecodesOneBuffer) {
    const ReplyCase& c = GetParam();
    std::vector<DiagSocket> rows;
    const DiagParseResult r = ParseSockDiagReply(c.bytes, rows);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(rows, c.rows);
}

// A kernel listener (state 10) and the row the parser must make of it (state 2).
const Bytes kListener = Diag(10, "127.0.0.1", 8080, "0.0.0.0", 0, 777);
const DiagSocket kListenerRow = Sock(2, "127.0.0.1", 8080, "0.0.0.0", 0, 777);

// An empty buffer or half a header gives NeedMore. Anything after DONE is ignored. A negative
// error is returned as its positive errno. An error payload too short for its int, the lowest int
// (which has no positive form) and a zero acknowledgement all give EPROTO. Short payloads, other
// families and other types are skipped. A length below the header or past the buffer stops the
// parse with NeedMore and keeps the earlier rows.
INSTANTIATE_TEST_SUITE_P(
    Replies, SockDiagReplyTest,
    testing::Values(
        ReplyCase{"Empty", {}, DiagStatus::NeedMore, 0, {}},
        ReplyCase{"DoneOnly", Done(), DiagStatus::Done, 0, {}},
        ReplyCase{"RowsThenDone",
                  Cat({kListener, Diag(1, "127.0.0.1", 40000, "127.0.0.2", 443, 778),
                       Diag(6, "10.0.0.1", 65535, "10.0.0.2", 1, 0), Done()}),
                  DiagStatus::Done,
                  0,
                  {kListenerRow, Sock(5, "127.0.0.1", 40000, "127.0.0.2", 443, 778),
                   Sock(11, "10.0.0.1", 65535, "10.0.0.2", 1, 0)}},
        ReplyCase{"RowsWithoutDoneNeedMore", kListener, DiagStatus::NeedMore, 0, {kListenerRow}},
        ReplyCase{"NothingReadAfterDone", Cat({Done(), kListener}), DiagStatus::Done, 0, {}},
        ReplyCase{"ErrorPermission",
                  Message(NLMSG_ERROR, ErrorPayload(-EPERM)),
                  DiagStatus::Error,
                  EPERM,
                  {}},
        ReplyCase{"ErrorAfterRows",
                  Cat({kListener, Message(NLMSG_ERROR, ErrorPayload(-ENOENT))}),
                  DiagStatus::Error,
                  ENOENT,
                  {kListenerRow}},
        ReplyCase{"ErrorTooShortForItsCode",
                  Message(NLMSG_ERROR, Bytes(2)),
                  DiagStatus::Error,
                  EPROTO,
                  {}},
        ReplyCase{"ErrorCodeWithoutPositiveCounterpart",
                  Message(NLMSG_ERROR, ErrorPayload(std::numeric_limits<int>::min())),
                  DiagStatus::Error,
                  EPROTO,
                  {}},
        ReplyCase{"AcknowledgementIsNoDumpAnswer",
                  Message(NLMSG_ERROR, ErrorPayload(0)),
                  DiagStatus::Error,
                  EPROTO,
                  {}},
        ReplyCase{"PayloadTooShortSkipped",
                  Cat({Message(SOCK_DIAG_BY_FAMILY, Bytes(sizeof(inet_diag_msg) - 1)), kListener,
                       Done()}),
                  DiagStatus::Done,
                  0,
                  {kListenerRow}},
        ReplyCase{"OtherFamilySkipped",
                  Cat({Message(SOCK_DIAG_BY_FAMILY,
                               DiagPayload(1, "1.2.3.4", 1, "5.6.7.8", 2, 9, AF_INET6)),
                       kListener, Done()}),
                  DiagStatus::Done,
                  0,
                  {kListenerRow}},
        ReplyCase{"OtherTypeSkipped",
                  Cat({Message(NLMSG_NOOP, Bytes(8)), kListener, Done()}),
                  DiagStatus::Done,
                  0,
                  {kListenerRow}},
        ReplyCase{"TrailingAttributesIgnored",
                  Cat({Message(SOCK_DIAG_BY_FAMILY,
                               Cat({DiagPayload(10, "127.0.0.1", 8080, "0.0.0.0", 0, 777),
                                    Bytes(40, std::byte{0x5A})})),
                       Done()}),
                  DiagStatus::Done,
                  0,
                  {kListenerRow}},
        ReplyCase{"LengthBelowHeaderStops",
                  Cat({kListener, Message(SOCK_DIAG_BY_FAMILY, Bytes(8), 8), kListener, Done()}),
                  DiagStatus::NeedMore,
                  0,
                  {kListenerRow}},
        ReplyCase{"LengthPastBufferStops",
                  Cat({kListener, Message(SOCK_DIAG_BY_FAMILY, Bytes(8), 4096)}),
                  DiagStatus::NeedMore,
                  0,
                  {kListenerRow}},
        ReplyCase{"HalfAHeader", Bytes(10), DiagStatus::NeedMore, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every prefix is shorter than the full buffer, so the DONE is always cut and the status is
// NeedMore. Rows count only complete messages: a length of 2*msgSize+5 gives two rows.
TEST(SockDiagParserTest, NeverReadsPastATruncatedBuffer) {
    // Every prefix of a well-formed reply: complete messages give rows, the cut one none.
    const Bytes full = Cat({kListener, kListener, kListener, Done()});
    const size_t msgSize = kListener.size();
    for (size_t len = 0; len < full.size(); ++len) {
        const Bytes cut = Prefix(full, len);
        std::vector<DiagSocket> rows;
        const DiagParseResult r = ParseSockDiagReply(cut, rows);
        EXPECT_EQ(r.status, DiagStatus::NeedMore) << "length " << len;
        EXPECT_EQ(rows.size(), std::min<size_t>(len / msgSize, 3)) << "length " << len;
    }
}

// A recorded reply: each datagram as a 4-byte native length followed by its bytes.
std::vector<Bytes> LoadDump(const std::string& name) {
    // HL_FIXTURES_DIR comes from the build; a file that cannot be opened reads as empty and yields
    // no datagrams.
    std::ifstream in(std::string(HL_FIXTURES_DIR) + "/netlink/" + name, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> datagrams;
    // Each record is a 4-byte length and then that many bytes.
    for (size_t off = 0; off + 4 <= all.size();) {
        uint32_t len = 0;
        // memcpy reads the length in native order without an unaligned load.
        std::memcpy(&len, all.data() + off, 4);
        off += 4;
        // A record claiming more bytes than remain ends the read and drops the partial tail; off
        // never exceeds all.size(), so the subtraction cannot wrap.
        if (len > all.size() - off) {
            break;
        }
        const auto* p = reinterpret_cast<const std::byte*>(all.data() + off);
        datagrams.emplace_back(p, p + len);
        off += len;
    }
    return datagrams;
}

// Replays datagrams as the client reads them: until one of them ends the dump.
DiagParseResult Replay(const std::vector<Bytes>& datagrams, std::vector<DiagSocket>& rows,
                       size_t& used) {
    // Rows build up across calls because the same vector is passed each time. used ends as the
    // count of datagrams consumed, including the one that ended the dump. With no datagrams, r
    // stays default-constructed.
    DiagParseResult r;
    for (used = 0; used < datagrams.size();) {
        r = ParseSockDiagReply(datagrams[used++], rows);
        if (r.status != DiagStatus::NeedMore) {
            break;
        }
    }
    return r;
}

// With anyInode the row's inode may be any value but must be nonzero; without it, the inode must
// match exactly, as for TIME_WAIT rows with inode 0.
bool Has(const std::vector<DiagSocket>& rows, const DiagSocket& want, bool anyInode) {
    return std::any_of(rows.begin(), rows.end(), [&](const DiagSocket& s) {
        DiagSocket probe = s;
        if (anyInode) {
            // Copying the wanted inode into the probe makes the equality ignore it.
            probe.inode = want.inode;
        }
        return probe == want && (!anyInode || s.inode != 0);
    });
}

// The recorder (RecordSockDiag.cpp) ran in a network namespace of its own, so these dumps
// hold exactly the sockets it describes.
TEST(SockDiagRecordedTest, TcpDumpOverSeveralDatagrams) {
    const auto datagrams = LoadDump("tcp.dump");
    ASSERT_GT(datagrams.size(), 2u);
    std::vector<DiagSocket> rows;
    size_t used = 0;
    const DiagParseResult r = Replay(datagrams, rows, used);
    EXPECT_EQ(r.status, DiagStatus::Done);
    // DONE arrives in the last datagram, with none left unread.
    EXPECT_EQ(used, datagrams.size());
    ASSERT_EQ(rows.size(), 405u);

    EXPECT_TRUE(Has(rows, Sock(2, "127.0.0.1", 5000, "0.0.0.0", 0, 0), true));
    // The client of the dual-stack listener; its server side is in the IPv6 dump.
    EXPECT_TRUE(Has(rows, Sock(5, "127.0.0.1", 40002, "127.0.0.1", 5001, 0), true));
    EXPECT_TRUE(Has(rows, Sock(5, "127.0.0.1", 40000, "127.0.0.1", 5000, 0), true));
    EXPECT_TRUE(Has(rows, Sock(5, "127.0.0.1", 5000, "127.0.0.1", 40000, 0), true));
    // TIME_WAIT sockets have no inode.
    EXPECT_TRUE(Has(rows, Sock(11, "127.0.0.1", 40001, "127.0.0.1", 5000, 0), false));
    // Ports are stored in network order, so ntohs is needed before the range check over 6000 to
    // 6399.
    const auto listeners = std::count_if(rows.begin(), rows.end(), [](const DiagSocket& s) {
        const uint16_t port = ntohs(static_cast<uint16_t>(s.localPort));
        return s.state == 2 && s.localAddr == inet_addr("127.0.0.2") && port >= 6000 &&
               port < 6400 && s.inode != 0;
    });
    EXPECT_EQ(listeners, 400);
}

TEST(SockDiagRecordedTest, UdpDump) {
    const auto datagrams = LoadDump("udp.dump");
    std::vector<DiagSocket> rows;
    size_t used = 0;
    EXPECT_EQ(Replay(datagrams, rows, used).status, DiagStatus::Done);
    ASSERT_EQ(rows.size(), 2u);
    // Kernel UDP state 7 appears as parser state 1 and a connected socket as 5.
    EXPECT_TRUE(Has(rows, Sock(1, "127.0.0.1", 5353, "0.0.0.0", 0, 0), true));
    EXPECT_TRUE(Has(rows, Sock(5, "127.0.0.1", 5354, "127.0.0.1", 5353, 0), true));
}

TEST(SockDiagRecordedTest, TruncatedRecordedDatagramKeepsItsCompleteMessages) {
    const auto datagrams = LoadDump("tcp.dump");
    ASSERT_FALSE(datagrams.empty());
    std::vector<DiagSocket> whole;
    ParseSockDiagReply(datagrams[0], whole);
    ASSERT_GT(whole.size(), 10u);
    // Cut the datagram in the middle of its sixth message.
    size_t sixth = 0;
    // Five headers are walked, each adding its aligned length, to find where the sixth message
    // starts.
    for (int i = 0; i < 5; ++i) {
        nlmsghdr hdr;
        std::memcpy(&hdr, datagrams[0].data() + sixth, sizeof hdr);
        sixth += NLMSG_ALIGN(hdr.nlmsg_len);
    }
    // Thirty bytes into the sixth message is past its header but short of its inet_diag_msg, so it
    // must give no row.
    const Bytes cut = Prefix(datagrams[0], sixth + 30);
    std::vector<DiagSocket> rows;
    EXPECT_EQ(ParseSockDiagReply(cut, rows).status, DiagStatus::NeedMore);
    ASSERT_EQ(rows.size(), 5u);
    // The five rows must match the first five of the uncut parse, in order.
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.begin()));
}

// ---- IPv6 ----------------------------------------------------------------------------------

Ip6Addr Ip6(const char* text, uint32_t scope = 0) {
    // inet_pton fills all 16 bytes; the scope is set apart from the text.
    Ip6Addr a;
    inet_pton(AF_INET6, text, a.bytes.data());
    a.scopeId = scope;
    return a;
}

// Unlike DiagPayload, this builds the whole netlink message and sets the interface index.
Bytes Diag6(uint8_t linuxState, const char* src, uint16_t sport, const char* dst, uint16_t dport,
            uint32_t inode, uint32_t ifIndex = 0) {
    inet_diag_msg msg{};
    msg.idiag_family = AF_INET6;
    msg.idiag_state = linuxState;
    msg.id.idiag_sport = htons(sport);
    msg.id.idiag_dport = htons(dport);
    inet_pton(AF_INET6, src, msg.id.idiag_src);
    inet_pton(AF_INET6, dst, msg.id.idiag_dst);
    msg.id.idiag_if = ifIndex;
    msg.idiag_inode = inode;
    Bytes payload;
    Append(payload, &msg, sizeof msg);
    return Message(SOCK_DIAG_BY_FAMILY, payload);
}

DiagSocket6 Sock6(uint32_t state, Ip6Addr src, uint16_t sport, Ip6Addr dst, uint16_t dport,
                  uint32_t inode) {
    return DiagSocket6{state, src, htons(sport), dst, htons(dport), inode};
}

TEST(SockDiagParser6Test, DecodesIpv6SocketsAndSkipsIpv4Ones) {
    // The IPv4 kListener sits among the IPv6 messages, so the IPv6 overload must skip it.
    const Bytes reply =
        Cat({Diag6(10, "::1", 8080, "::", 0, 7), kListener,
             Diag6(1, "::ffff:127.0.0.1", 5001, "::ffff:127.0.0.1", 40002, 8),
             // The interface index is the scope of a link-local address only.
             Diag6(1, "fe80::1", 22, "fe80::2", 50000, 9, 3), Diag6(10, "::", 53, "::", 0, 10, 3),
             Diag6(7, "2001:db8::1", 1, "ff02::fb", 5353, 0, 2), Done()});
    std::vector<DiagSocket6> rows;
    const DiagParseResult r = ParseSockDiagReply(reply, rows);
    EXPECT_EQ(r.status, DiagStatus::Done);
    // The index becomes a scope only for link-local addresses: fe80:: takes 3 and ff02::fb takes
    // 2, but :: with interface 3 and 2001:db8::1 take none.
    const std::vector<DiagSocket6> want = {
        Sock6(2, Ip6("::1"), 8080, Ip6("::"), 0, 7),
        Sock6(5, Ip6("::ffff:127.0.0.1"), 5001, Ip6("::ffff:127.0.0.1"), 40002, 8),
        Sock6(5, Ip6("fe80::1", 3), 22, Ip6("fe80::2", 3), 50000, 9),
        Sock6(2, Ip6("::"), 53, Ip6("::"), 0, 10),
        Sock6(1, Ip6("2001:db8::1"), 1, Ip6("ff02::fb", 2), 5353, 0),
    };
    EXPECT_EQ(rows, want);

    // And the IPv4 parse of the same reply keeps its one IPv4 socket.
    std::vector<DiagSocket> rows4;
    // The IPv4 overload reads the same buffer and must find only kListener.
    ParseSockDiagReply(reply, rows4);
    EXPECT_EQ(rows4, std::vector<DiagSocket>{kListenerRow});
}

// Unlike Has, the inode is always ignored and must be nonzero.
bool Has6(const std::vector<DiagSocket6>& rows, const DiagSocket6& want) {
    return std::any_of(rows.begin(), rows.end(), [&](const DiagSocket6& s) {
        DiagSocket6 probe = s;
        probe.inode = want.inode;
        return probe == want && s.inode != 0;
    });
}

// The status starts at NeedMore, so an empty datagram list reports an unfinished dump.
std::vector<DiagSocket6> ReplayAll6(const std::vector<Bytes>& datagrams, DiagStatus& status) {
    std::vector<DiagSocket6> rows;
    status = DiagStatus::NeedMore;
    for (const Bytes& d : datagrams) {
        status = ParseSockDiagReply(d, rows).status;
        if (status != DiagStatus::NeedMore) {
            break;
        }
    }
    return rows;
}

TEST(SockDiagRecordedTest, Tcp6DumpOverSeveralDatagrams) {
    const auto datagrams = LoadDump("tcp6.dump");
    ASSERT_GT(datagrams.size(), 2u);
    DiagStatus status;
    const auto rows = ReplayAll6(datagrams, status);
    EXPECT_EQ(status, DiagStatus::Done);
    // The listener and both ends of the pair, the TIME_WAIT socket, 400 listeners, the
    // dual-stack listener and its accepted socket, the link-local listener.
    ASSERT_EQ(rows.size(), 407u);
    const Ip6Addr loop = Ip6("::1"), any = Ip6("::");
    EXPECT_TRUE(Has6(rows, Sock6(2, loop, 5000, any, 0, 0)));
    EXPECT_TRUE(Has6(rows, Sock6(5, loop, 40000, loop, 5000, 0)));
    EXPECT_TRUE(Has6(rows, Sock6(5, loop, 5000, loop, 40000, 0)));
    EXPECT_TRUE(Has6(rows, Sock6(2, any, 5001, any, 0, 0)));
    const Ip6Addr mapped = Ip6("::ffff:127.0.0.1");
    EXPECT_TRUE(Has6(rows, Sock6(5, mapped, 5001, mapped, 40002, 0)));
    const uint32_t lo = if_nametoindex("lo"); // 1 in every network namespace
    EXPECT_TRUE(Has6(rows, Sock6(2, Ip6("fe80::1", lo), 5002, any, 0, 0)));
    // The TIME_WAIT socket has inode 0, which Has6 rejects, so it is counted directly and must
    // appear exactly once.
    const auto timeWait = std::count_if(rows.begin(), rows.end(), [&](const DiagSocket6& s) {
        return s.state == 11 && s.localAddr == loop && s.localPort == htons(40001) && s.inode == 0;
    });
    EXPECT_EQ(timeWait, 1);
    const auto listeners = std::count_if(rows.begin(), rows.end(), [&](const DiagSocket6& s) {
        // The port is converted to host order before the range check, as in the IPv4 test.
        const uint16_t port = ntohs(static_cast<uint16_t>(s.localPort));
        return s.state == 2 && s.localAddr == loop && port >= 6000 && port < 6400;
    });
    EXPECT_EQ(listeners, 400);
}

TEST(SockDiagRecordedTest, Udp6Dump) {
    DiagStatus status;
    const auto rows = ReplayAll6(LoadDump("udp6.dump"), status);
    EXPECT_EQ(status, DiagStatus::Done);
    const Ip6Addr loop = Ip6("::1"), any = Ip6("::");
    const std::vector<DiagSocket6> want = {
        Sock6(1, loop, 5353, any, 0, 0),
        Sock6(5, loop, 5354, loop, 5353, 0),
        Sock6(1, Ip6("fe80::1", if_nametoindex("lo")), 5355, any, 0, 0),
    };
    // Checking the size and each wanted row together rules out extra rows.
    ASSERT_EQ(rows.size(), want.size());
    for (const DiagSocket6& w : want) {
        EXPECT_TRUE(Has6(rows, w)) << ntohs(static_cast<uint16_t>(w.localPort));
    }
}

// Only "no Error" is asserted, not NeedMore. The rows of each prefix must be a leading run of the
// uncut rows.
TEST(SockDiagRecordedTest, Ipv6DatagramsCutAtEveryLengthKeepTheirCompleteMessages) {
    for (const char* name : {"tcp6.dump", "udp6.dump"}) {
        const auto datagrams = LoadDump(name);
        ASSERT_FALSE(datagrams.empty()) << name;
        const Bytes& first = datagrams[0];
        std::vector<DiagSocket6> whole;
        ParseSockDiagReply(first, whole);
        for (size_t len = 0; len < first.size(); ++len) {
            std::vector<DiagSocket6> rows;
            const DiagParseResult r = ParseSockDiagReply(Prefix(first, len), rows);
            ASSERT_NE(r.status, DiagStatus::Error) << name << " length " << len;
            ASSERT_LE(rows.size(), whole.size()) << name << " length " << len;
            ASSERT_TRUE(std::equal(rows.begin(), rows.end(), whole.begin()))
                << name << " length " << len;
        }
    }
}

// result is the errno ParseNetlinkAck must return, or -1 when it finds no error message.
struct AckCase {
    const char* name;
    Bytes bytes;
    int result;
};

class NetlinkAckTest : public testing::TestWithParam<AckCase> {};

// Netlink messages before the first error message are skipped.
TEST_P(NetlinkAckTest, FindsTheFirstErrorMessage) {
    EXPECT_EQ(ParseNetlinkAck(GetParam().bytes), GetParam().result);
}

// A 3-byte error payload whose length is fully present gives EPROTO. An acknowledgement cut to 18
// bytes (16 of header, 2 of its int) gives -1, because its declared length runs past the buffer.
// NOOP messages before an error are passed over.
INSTANTIATE_TEST_SUITE_P(
    Acks, NetlinkAckTest,
    testing::Values(
        AckCase{"Acknowledged", Message(NLMSG_ERROR, ErrorPayload(0)), 0},
        AckCase{"NoSuchSocket", Message(NLMSG_ERROR, ErrorPayload(-ENOENT)), ENOENT},
        AckCase{"NotPermitted",
                Cat({Message(NLMSG_NOOP, {}), Message(NLMSG_ERROR, ErrorPayload(-EPERM))}), EPERM},
        AckCase{"ShortErrorPayload", Message(NLMSG_ERROR, Bytes(3)), EPROTO},
        AckCase{"LowestCode", Message(NLMSG_ERROR, ErrorPayload(std::numeric_limits<int>::min())),
                EPROTO},
        AckCase{"NoErrorMessage", Done(), -1}, AckCase{"Empty", {}, -1},
        AckCase{"TruncatedError", Prefix(Message(NLMSG_ERROR, ErrorPayload(0)), 18), -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace hl
