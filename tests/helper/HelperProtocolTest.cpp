/*
 * Tests the line protocol spoken with the helper. ParseRequest turns a request line into a
 * HelperRequest or a refusal code, and FormatRequest writes an accepted request back as the same
 * line. ParseAnswer reads the lines the helper writes back, and FormatProcessLine and
 * FormatErrorLine produce such lines. Each parameterised suite carries a name per case that
 * becomes the test's name, so a failing line shows up by what it is meant to check.
 */
#include "helper/HelperProtocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace hl {
namespace {

// inet_addr gives the address in network byte order, which is how the expected rows below hold
// IPv4 addresses.
uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// inet_pton fills the 16 bytes and its result is not checked, so every text passed here must be a
// valid address; the scope is set apart because these texts carry no "%scope" suffix.
Ip6Addr Ip6(const char* text, uint32_t scope = 0) {
    Ip6Addr a;
    inet_pton(AF_INET6, text, a.bytes.data());
    a.scopeId = scope;
    return a;
}

// Rows keep ports in network byte order in a 32-bit field, so the expected value for port 8080 is
// htons(8080), not 8080.
uint32_t Port(uint16_t host) {
    return htons(host);
}

// One accepted request line, written without its newline, and the request it must parse to.
struct GoodLine {
    const char* name;
    std::string line;
    HelperRequest request;
};

class GoodRequestTest : public testing::TestWithParam<GoodLine> {};

// Each accepted line gives its request, and the request is written back as the same line.
TEST_P(GoodRequestTest, ParsesAndFormatsBackTheSameLine) {
    const ParsedRequest parsed = ParseRequest(GetParam().line);
    ASSERT_TRUE(parsed.request) << parsed.refusal;
    EXPECT_EQ(*parsed.request, GetParam().request);
    EXPECT_EQ(FormatRequest(*parsed.request), GetParam().line + "\n");
}

// The ports 1 and 65535 are the bounds that are still accepted, and 2147483647 is the largest pid.
// A "%2" scope is kept as scopeId 2 and written back, and an IPv4-mapped address stays a family 6
// row.
INSTANTIATE_TEST_SUITE_P(
    Lines, GoodRequestTest,
    testing::Values(
        GoodLine{"Owners", "owners", OwnersRequest{}},
        GoodLine{
            "CloseIpv4", "close 4 127.0.0.1 8080 10.1.2.3 51000",
            CloseRequest{TcpRow{12, Ip("127.0.0.1"), Port(8080), Ip("10.1.2.3"), Port(51000)}}},
        GoodLine{
            "ClosePortBounds", "close 4 0.0.0.0 1 255.255.255.255 65535",
            CloseRequest{TcpRow{12, Ip("0.0.0.0"), Port(1), Ip("255.255.255.255"), Port(65535)}}},
        GoodLine{"CloseIpv6", "close 6 ::1 443 2001:db8::7 5000",
                 CloseRequest{Tcp6Row{12, Ip6("::1"), Port(443), Ip6("2001:db8::7"), Port(5000)}}},
        GoodLine{"CloseMappedIpv4", "close 6 ::ffff:127.0.0.1 80 ::ffff:127.0.0.2 81",
                 CloseRequest{Tcp6Row{12, Ip6("::ffff:127.0.0.1"), Port(80),
                                      Ip6("::ffff:127.0.0.2"), Port(81)}}},
        GoodLine{
            "CloseLinkLocalWithScope", "close 6 fe80::1%2 22 fe80::2%2 40000",
            CloseRequest{Tcp6Row{12, Ip6("fe80::1", 2), Port(22), Ip6("fe80::2", 2), Port(40000)}}},
        GoodLine{"SignalTerm", "signal 4242 TERM", SignalRequest{4242, HelperSignal::Term}},
        GoodLine{"SignalKillLowest", "signal 2 KILL", SignalRequest{2, HelperSignal::Kill}},
        GoodLine{"SignalLargestPid", "signal 2147483647 KILL",
                 SignalRequest{2147483647, HelperSignal::Kill}}),
    [](const auto& info) { return info.param.name; });

// A line that must be refused; the reason is compared as text with the parser's refusal code.
struct BadLine {
    const char* name;
    std::string line;
    std::string_view reason;
};

class BadRequestTest : public testing::TestWithParam<BadLine> {};

// No request may come back with a refusal. The cases show the order of checks: an empty line, or
// "owners " with its extra space, is refused for its characters before the verb or the field count
// is looked at.
TEST_P(BadRequestTest, IsRefusedWithItsReason) {
    const ParsedRequest parsed = ParseRequest(GetParam().line);
    EXPECT_FALSE(parsed.request);
    EXPECT_EQ(parsed.refusal, GetParam().reason);
}

// Every pid and port has a single spelling: a plus sign, a leading zero or hex is refused. Pids 0,
// 1 and negatives are refused, as is anything past 2147483647. Ports 0 and 65536 are refused, and
// addresses must be dotted quads or IPv6 text of the stated family, without host names, brackets,
// a zero scope or a named scope.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadRequestTest,
    testing::Values(
        BadLine{"Empty", "", "bad-characters"}, BadLine{"UnknownVerb", "reboot", "unknown-verb"},
        BadLine{"VerbIsCaseSensitive", "OWNERS", "unknown-verb"},
        BadLine{"ShellCommand", "sh -c id", "unknown-verb"},
        BadLine{"OwnersWithExtraField", "owners /etc/shadow", "wrong-field-count"},
        BadLine{"TrailingSpace", "owners ", "bad-characters"},
        BadLine{"LeadingSpace", " owners", "bad-characters"},
        BadLine{"DoubledSpace", "signal  42 TERM", "bad-characters"},
        BadLine{"Tab", "signal\t42 TERM", "bad-characters"},
        BadLine{"CarriageReturn", "owners\r", "bad-characters"},
        BadLine{"NulByte", std::string("owners\0x", 8), "bad-characters"},
        BadLine{"HighByte", "signal 42 TERM\xc3\xa9", "bad-characters"},
        BadLine{"Overlong", "signal " + std::string(300, '7') + " TERM", "line-too-long"},
        BadLine{"SignalExtraField", "signal 42 TERM now", "wrong-field-count"},
        BadLine{"SignalMissingSignal", "signal 42", "wrong-field-count"},
        BadLine{"SignalInit", "signal 1 KILL", "bad-pid"},
        BadLine{"SignalZeroIsTheGroup", "signal 0 TERM", "bad-pid"},
        BadLine{"SignalNegativeIsAGroup", "signal -1 KILL", "bad-pid"},
        BadLine{"SignalPlusSign", "signal +42 TERM", "bad-pid"},
        BadLine{"SignalLeadingZero", "signal 042 TERM", "bad-pid"},
        BadLine{"SignalPidPastInt", "signal 2147483648 TERM", "bad-pid"},
        BadLine{"SignalPidPast64Bits", "signal 99999999999999999999 TERM", "bad-pid"},
        BadLine{"SignalHexPid", "signal 0x2a TERM", "bad-pid"},
        BadLine{"SignalOtherSignal", "signal 42 HUP", "bad-signal"},
        BadLine{"SignalNumber", "signal 42 9", "bad-signal"},
        BadLine{"SignalLowerCase", "signal 42 term", "bad-signal"},
        BadLine{"CloseMissingField", "close 4 127.0.0.1 80 127.0.0.1", "wrong-field-count"},
        BadLine{"CloseExtraField", "close 4 127.0.0.1 80 127.0.0.1 81 1", "wrong-field-count"},
        BadLine{"ClosePortZero", "close 4 127.0.0.1 0 127.0.0.1 81", "bad-port"},
        BadLine{"ClosePortPastRange", "close 4 127.0.0.1 80 127.0.0.1 65536", "bad-port"},
        BadLine{"ClosePortNegative", "close 4 127.0.0.1 -80 127.0.0.1 81", "bad-port"},
        BadLine{"ClosePortLeadingZero", "close 4 127.0.0.1 080 127.0.0.1 81", "bad-port"},
        BadLine{"CloseOctetLeadingZero", "close 4 127.0.0.01 80 127.0.0.1 81", "bad-address"},
        BadLine{"CloseShortIpv4", "close 4 127.1 80 127.0.0.1 81", "bad-address"},
        BadLine{"CloseOctetPastRange", "close 4 127.0.0.256 80 127.0.0.1 81", "bad-address"},
        BadLine{"CloseHostName", "close 4 localhost 80 127.0.0.1 81", "bad-address"},
        BadLine{"CloseIpv6InFamily4", "close 4 ::1 80 ::1 81", "bad-address"},
        BadLine{"CloseIpv4InFamily6", "close 6 127.0.0.1 80 ::1 81", "bad-address"},
        BadLine{"CloseScopeZero", "close 6 fe80::1%0 80 fe80::2 81", "bad-address"},
        BadLine{"CloseScopeByName", "close 6 fe80::1%eth0 80 fe80::2 81", "bad-address"},
        BadLine{"CloseBracketedIpv6", "close 6 [::1] 80 ::1 81", "bad-address"},
        BadLine{"CloseOtherFamily", "close 10 ::1 80 ::1 81", "bad-family"}),
    [](const auto& info) { return info.param.name; });

// The fields an answer line is expected to give; pid, uid, inode and text keep their defaults for
// kinds that carry none of them.
struct AnswerCase {
    const char* name;
    std::string line;
    HelperAnswer::Kind kind;
    uint32_t pid = 0;
    uint32_t uid = 0;
    uint64_t inode = 0;
    std::string text;
};

// Shorthand so each case lists only the fields its kind uses, in the order pid, uid, inode, text.
AnswerCase A(const char* name, std::string line, HelperAnswer::Kind kind, uint32_t pid = 0,
             uint32_t uid = 0, uint64_t inode = 0, std::string text = {}) {
    return AnswerCase{name, std::move(line), kind, pid, uid, inode, std::move(text)};
}

class AnswerTest : public testing::TestWithParam<AnswerCase> {};

// The fields of an Invalid answer are not compared, so the parser may leave anything in them.
TEST_P(AnswerTest, ReadsOnlyWhatTheHelperWrites) {
    const HelperAnswer a = ParseAnswer(GetParam().line);
    EXPECT_EQ(a.kind, GetParam().kind);
    if (a.kind != HelperAnswer::Kind::Invalid) {
        EXPECT_EQ(a.pid, GetParam().pid);
        EXPECT_EQ(a.uid, GetParam().uid);
        EXPECT_EQ(a.inode, GetParam().inode);
        EXPECT_EQ(a.text, GetParam().text);
    }
}

using K = HelperAnswer::Kind;
// A socket line gives the inode first and then the pid: "socket 18446744073709551615 4242" yields
// inode UINT64_MAX and pid 4242, while pid 0 is invalid. Names are percent-escaped with upper-case
// hex, so "%20%0A%25%FF" reads as space, newline, "%" and byte 0xFF. A lower-case, cut or non-hex
// escape, a raw space or a uid past 32 bits makes the line Invalid.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerTest,
    testing::Values(A("Greeting", "harborlight-helper 1", K::Greeting),
                    A("OtherVersion", "harborlight-helper 2", K::Invalid), A("Ok", "ok", K::Ok),
                    A("OkWithMore", "ok then", K::Invalid),
                    A("Error", "error EPERM", K::Error, 0, 0, 0, "EPERM"),
                    A("ErrorWithoutName", "error", K::Invalid),
                    A("Refused", "refused bad-pid", K::Refused, 0, 0, 0, "bad-pid"),
                    A("Socket", "socket 18446744073709551615 4242", K::Socket, 4242, 0, UINT64_MAX),
                    A("SocketOfPidZero", "socket 5 0", K::Invalid),
                    A("SocketMissingPid", "socket 5", K::Invalid),
                    A("Process", "process 7 1000 sshd", K::Process, 7, 1000, 0, "sshd"),
                    A("ProcessEncodedName", "process 7 0 a%20b%0A%25%FF", K::Process, 7, 0, 0,
                      "a b\n%\xff"),
                    A("ProcessUidPast32Bits", "process 7 4294967296 x", K::Invalid),
                    A("ProcessCutEscape", "process 7 0 a%4", K::Invalid),
                    A("ProcessBadEscape", "process 7 0 a%zz", K::Invalid),
                    A("ProcessLowerCaseEscape", "process 7 0 a%0a", K::Invalid),
                    A("ProcessNameWithSpace", "process 7 0 a b", K::Invalid),
                    A("Overlong", "error E" + std::string(2000, 'X'), K::Invalid)),
    [](const auto& info) { return info.param.name; });

// A process name of any bytes survives the trip through the helper's line.
TEST(ProcessLineTest, AnyNameComesBackWhole) {
    // Every byte value from 1 to 255 goes into the name; byte 0 is left out.
    std::string name;
    for (int c = 1; c < 256; ++c) {
        name += static_cast<char>(c);
    }
    // Even with every byte of the name escaped, the line without its newline must fit in
    // kMaxAnswerLength. ParseAnswer is given the line without the newline, as it would be after
    // the line is read.
    const std::string line = FormatProcessLine(99, 1000, name);
    ASSERT_EQ(line.back(), '\n');
    ASSERT_LE(line.size() - 1, kMaxAnswerLength);
    const HelperAnswer a = ParseAnswer(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_EQ(a.kind, K::Process);
    EXPECT_EQ(a.text, name);
    EXPECT_EQ(a.pid, 99u);
    EXPECT_EQ(a.uid, 1000u);
}

// Zero and negative values both become "EUNKNOWN", and that name maps back to 0 rather than to any
// real errno, so an unknown error is never mistaken for a known one.
TEST(ErrnoNameTest, NamesRoundTripAndUnknownValuesStayApart) {
    for (const int err : {EPERM, ENOENT, ESRCH, EOPNOTSUPP, EACCES}) {
        EXPECT_EQ(ErrnoFromName(ErrnoName(err)), err) << ErrnoName(err);
    }
    EXPECT_EQ(ErrnoName(0), "EUNKNOWN");
    EXPECT_EQ(ErrnoName(-3), "EUNKNOWN");
    EXPECT_EQ(ErrnoFromName("EUNKNOWN"), 0);
    EXPECT_EQ(FormatErrorLine(ENOENT), "error ENOENT\n");
}

} // namespace
} // namespace hl
