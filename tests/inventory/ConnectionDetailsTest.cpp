/*
 * Checks DescribeConnection, which turns a DetailRequest (the list's cells, an optional socket
 * tuple and a pid) into labelled lines using the socket and process facts a FakeDetailsSource
 * supplies. The first test checks three things: the request's cells lead unchanged, the source is
 * asked once with the request's tuple, and each counter and process fact has its own wording. The
 * second test checks the wording when the socket or process can't be read, and DetailsText is
 * checked to join lines as "label: value" with a newline after each.
 */
#include "inventory/ConnectionDetails.h"

#include "platform/fake/FakeDetailsSource.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

std::string Value(const std::vector<DetailLine>& lines, const std::string& label) {
    for (const DetailLine& line : lines) {
        if (line.label == label) {
            return line.value;
        }
    }
    return "<none>";
}

TEST(ConnectionDetailsTest, DescribesSocketProcessAndTcpCountersReadFresh) {
    FakeDetailsSource source;
    SocketDetails socket;
    socket.uid = 1000;
    socket.inode = 4242;
    socket.interfaceIndex = 1;
    socket.hasTcpInfo = true;
    socket.rttMicros = 1500;
    socket.rttVarMicros = 250;
    socket.congestionWindow = 10;
    socket.totalRetransmits = 2;
    socket.bytesSent = 1000;
    source.socket = socket;
    ProcessDetails process;
    process.uid = 1001; // a user without a name
    process.parentPid = 1;
    process.exePath = "/usr/bin/web";
    // The escape and bell bytes each come back as a single "?" in the expected text.
    process.commandLine = "web --title \x1b]0;owned\x07";
    process.workingDir = "/srv";
    // Only the presence of a "Process started" line is checked below, not its text.
    process.startTime = 0;
    source.processes[812] = process;

    DetailRequest request;
    request.cells = {{"Protocol", "TCP"}, {"User", "alice"}};
    request.socket = SocketTuple{};
    request.socket->localPort = 8080;
    request.pid = 812;
    const auto lines = DescribeConnection(request, source);

    // One query whose tuple carries the request's local port shows the tuple is passed through to
    // the source.
    ASSERT_EQ(source.Asked().size(), 1u);
    EXPECT_EQ(source.Asked()[0].localPort, 8080);
    EXPECT_EQ(lines[0], (DetailLine{"Protocol", "TCP"}));
    EXPECT_EQ(lines[1], (DetailLine{"User", "alice"}));
    // Socket uid 1000 is named from the request's User cell "alice", while process uid 1001 stays
    // a bare number; 1500 and 250 microseconds read as 1.500 and 0.250 ms; the unset received and
    // current-retransmit counters show as "not counted" and "0 now".
    const std::pair<const char*, const char*> expected[] = {
        {"Inode", "4242"},
        {"Socket owner", "1000 (alice)"},
        {"Interface", "lo"},
        {"Round-trip time", "1.500 ms (variation 0.250 ms)"},
        {"Congestion window", "10 segments"},
        {"Bytes sent", "1000"},
        {"Bytes received", "not counted by this kernel"},
        {"Retransmissions", "2 in all, 0 now"},
        {"Process user", "1001"},
        {"Executable", "/usr/bin/web"},
        {"Command line", "web --title ?]0;owned?"}, // control characters defused
        {"Working folder", "/srv"},
        {"Parent PID", "1"},
    };
    for (const auto& [label, value] : expected) {
        EXPECT_EQ(Value(lines, label), value) << label;
    }
    EXPECT_NE(Value(lines, "Process started"), "<none>");
    EXPECT_EQ(DetailsText({{"A", "1"}, {"B", ""}}), "A: 1\nB: \n");
}

TEST(ConnectionDetailsTest, SaysWhatCannotBeRead) {
    FakeDetailsSource source;
    DetailRequest request;
    request.socket = SocketTuple{};
    request.pid = 99; // a process whose files cannot be read
    auto lines = DescribeConnection(request, source);
    // With no socket facts scripted there is no Inode line, and pid 99 has no scripted process.
    EXPECT_EQ(Value(lines, "Socket"), "no longer open");
    EXPECT_EQ(Value(lines, "Inode"), "<none>");
    EXPECT_NE(Value(lines, "Executable").find("run as root"), std::string::npos);
    EXPECT_NE(Value(lines, "Parent PID").find("not readable"), std::string::npos);

    // A UDP socket has no TCP counters; an unknown owner has no process lines.
    source.socket = SocketDetails{};
    // Pid 0 replaces all process lines with "Process: unknown"; a default SocketDetails has
    // hasTcpInfo false, so no TCP counter lines appear.
    request.pid = 0;
    lines = DescribeConnection(request, source);
    EXPECT_EQ(Value(lines, "Inode"), "none (not owned by a process)");
    EXPECT_EQ(Value(lines, "Interface"), "any");
    EXPECT_EQ(Value(lines, "Round-trip time"), "<none>");
    EXPECT_EQ(Value(lines, "Process"), "unknown");
    EXPECT_EQ(Value(lines, "Executable"), "<none>");
}

} // namespace
} // namespace hl
