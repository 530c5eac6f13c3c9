/*
 * Tests closing TCP connections through CTcpTable and CTcp6Table against a FakeSystem, with each
 * outcome read from the fake's recorded deleted rows and from the message boxes the table shows.
 * Every close builds a new table from the ipHelper of a fresh system view, so it reads the fake's
 * rows as they stand at that moment. In the two-field form, the remote address and local port pick
 * the first established row in table order. In the four-field form, the local address and remote
 * port must also agree. Each recorded deletion carries state 12, and each failure shows the error
 * text with its reason on a second line.
 */
#include "inventory/Tcp6Table.h"
#include "inventory/TcpTable.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace hl {
namespace {

// A failed close says why below the error text.
constexpr const char* kGone = "Error closing connection\nThis connection no longer exists.";

// inet_addr gives the address in network order, which is how the fake's rows hold it, so a row
// built from Addr compares equal to one the table writes back.
uint32_t Addr(const char* dotted) {
    return inet_addr(dotted);
}
// The port is put into network order and then widened to 32 bits, the width the row's port fields
// are compared at.
uint32_t Port(uint16_t port) {
    return htons(port);
}

// The boxes pile up across calls within a test, so a check after a close looks only at the newest
// one.
class CloseConnection : public ::testing::Test {
protected:
    FakeSystem system;
    FakeMessageBox boxes;
    CaptureTraceSink trace;

    // The ipHelper is moved out of a new view on each call, so several closes in one test each see
    // the current rows; passing &boxes makes the table report its outcome there.
    bool Close(const char* remote, uint16_t localPort) {
        auto ip = std::move(system.OpenView().ipHelper);
        CTcpTable table(*ip, system.processes, trace, &boxes);
        return table.CloseConnection(Addr(remote), Port(localPort));
    }
    // Returns an empty string when no box has been shown yet, so a close that showed nothing
    // cannot pass a check against kGone.
    std::string LastBox() const {
        auto all = boxes.Boxes();
        return all.empty() ? "" : all.back().text;
    }
};

TEST_F(CloseConnection, TwoFieldsDeleteTheFirstEstablishedMatchInTableOrder) {
    system.ip.tcp = {
        {2, Addr("0.0.0.0"), Port(8080), Addr("0.0.0.0"), 0},            // listening
        {8, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(4000)}, // close wait
        {5, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(5001)}, // first match
        {5, Addr("10.0.0.3"), Port(8080), Addr("10.0.0.9"), Port(5002)}, // second match
    };
    EXPECT_TRUE(Close("10.0.0.9", 8080));

    ASSERT_EQ(system.ip.DeletedRows().size(), 1u);
    const TcpRow expected{12, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(5001)};
    EXPECT_EQ(system.ip.DeletedRows()[0], expected);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Connection closed succesfully");
    EXPECT_EQ(boxes.Boxes()[0].title, "Harborlight Scanner");
    EXPECT_EQ(boxes.Boxes()[0].icon, MessageIcon::Information);
}

TEST_F(CloseConnection, FourFieldsDeleteExactlyTheNamedConnection) {
    system.ip.tcp = {
        {5, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(5001)},
        {5, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(5002)},
        {5, Addr("10.0.0.3"), Port(8080), Addr("10.0.0.9"), Port(5002)},
        {8, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(5003)}, // close wait
    };
    auto close = [&](const char* local, uint16_t remotePort) {
        auto ip = std::move(system.OpenView().ipHelper);
        CTcpTable table(*ip, system.processes, trace, &boxes);
        return table.CloseConnection(Addr("10.0.0.9"), Port(8080), Addr(local), Port(remotePort));
    };
    EXPECT_TRUE(close("10.0.0.2", 5002));
    EXPECT_EQ(LastBox(), "Connection closed succesfully");
    EXPECT_TRUE(close("10.0.0.3", 5002));
    // Each pair fails for a different reason: the wrong state, no such remote port, or no such
    // local address.
    for (const auto& [local, remotePort] :
         {std::pair{"10.0.0.2", 5003}, std::pair{"10.0.0.2", 5004}, std::pair{"10.0.0.4", 5001}}) {
        EXPECT_FALSE(close(local, static_cast<uint16_t>(remotePort))) << local << " " << remotePort;
        EXPECT_EQ(LastBox(), kGone);
    }
    const std::vector<TcpRow> expected = {
        {12, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(5002)},
        {12, Addr("10.0.0.3"), Port(8080), Addr("10.0.0.9"), Port(5002)},
    };
    EXPECT_EQ(system.ip.DeletedRows(), expected);
}

// Each case differs from a matching state-5 row in exactly one fact, so every close fails with
// kGone and nothing is deleted.
TEST_F(CloseConnection, TwoFieldsMatchOnlyStateLocalPortAndRemoteAddress) {
    struct Case {
        const char* name;
        TcpRow row;
    };
    const Case cases[] = {
        {"listen", {2, Addr("1.1.1.1"), Port(80), Addr("9.9.9.9"), Port(1)}},
        {"timeWait", {11, Addr("1.1.1.1"), Port(80), Addr("9.9.9.9"), Port(1)}},
        {"closeWait", {8, Addr("1.1.1.1"), Port(80), Addr("9.9.9.9"), Port(1)}},
        {"otherPort", {5, Addr("1.1.1.1"), Port(81), Addr("9.9.9.9"), Port(1)}},
        {"otherRemote", {5, Addr("1.1.1.1"), Port(80), Addr("9.9.9.8"), Port(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.ip.tcp = {c.row};
        EXPECT_FALSE(Close("9.9.9.9", 80));
        EXPECT_EQ(LastBox(), kGone);
    }
    EXPECT_TRUE(system.ip.DeletedRows().empty());
}

// Each failure names its reason on the line below the error text.
TEST_F(CloseConnection, EveryFailureSaysItsReason) {
    // tableError is what the fake's table read returns, and deleteResult is what its delete
    // returns for a row it has found.
    const struct {
        const char* name;
        uint32_t tableError;
        uint32_t deleteResult;
        const char* reason;
    } cases[] = {
        {"refused for lack of rights", 0, 5,
         "Not permitted: closing a connection needs administrator rights."},
        {"gone before the kernel looked", 0, 2, "This connection no longer exists."},
        {"kernel without socket destroy", 0, 50,
         "This kernel cannot close sockets (it was built without CONFIG_INET_DIAG_DESTROY)."},
        {"any other refusal", 0, 31, "The system refused it: error 31."},
        {"table not readable", 8, 0, "The table of TCP connections could not be read."},
    };
    // Four cases reach a delete, and each attempt is recorded even though it fails; the unreadable
    // table stops before any row is found.
    system.ip.tcp = {{5, Addr("1.1.1.1"), Port(80), Addr("9.9.9.9"), Port(1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system.ip.tcpError = c.tableError;
        system.ip.setTcpEntryResult = c.deleteResult;
        EXPECT_FALSE(Close("9.9.9.9", 80));
        EXPECT_EQ(LastBox(), std::string("Error closing connection\n") + c.reason);
    }
    EXPECT_EQ(system.ip.DeletedRows().size(), 4u); // all but the unreadable table's
}

// This table has no boxes, so only the return value and the outputs are checked. A miss overwrites
// both outputs with 0 rather than keeping the 77s or an earlier match.
TEST_F(CloseConnection, FindConnectionZeroesItsOutputsWhenNothingMatches) {
    system.ip.tcp = {{5, Addr("1.1.1.1"), Port(80), Addr("9.9.9.9"), Port(1234)}};
    auto ip = std::move(system.OpenView().ipHelper);
    CTcpTable table(*ip, system.processes, trace);
    uint32_t local = 77, remotePort = 77;
    EXPECT_TRUE(table.FindConnection(Addr("9.9.9.9"), Port(80), local, remotePort));
    EXPECT_EQ(local, Addr("1.1.1.1"));
    EXPECT_EQ(remotePort, Port(1234));
    EXPECT_FALSE(table.FindConnection(Addr("9.9.9.9"), Port(0), local, remotePort));
    EXPECT_EQ(local, 0u);
    EXPECT_EQ(remotePort, 0u);
}

// ---- IPv6 -----------------------------------------------------------------------------------

Ip6Addr Ip6(const char* text, uint32_t scope = 0) {
    // The scope is set apart from the text, because the bytes written by inet_pton do not include
    // it.
    Ip6Addr a;
    inet_pton(AF_INET6, text, a.bytes.data());
    a.scopeId = scope;
    return a;
}

// The close asks with scope 3, but the fe80 row holds none, and it still matches. The deleted row
// then carries scope 3 on both ends. The IPv4 row with the same numbers is never touched.
TEST_F(CloseConnection, Ipv6ClosesTheEstablishedConnectionByRemoteAddressAndLocalPort) {
    system.ip.tcp6 = {
        {2, Ip6("::"), Port(8080), Ip6("::"), 0},
        {5, Ip6("::1"), Port(8080), Ip6("::ffff:10.0.0.9"), Port(5000)}, // IPv4-mapped
        {5, Ip6("2001:db8::2"), Port(8080), Ip6("2001:db8::9"), Port(5001)},
        {5, Ip6("2001:db8::2"), Port(8080), Ip6("2001:db8::9"), Port(5002)},
        {5, Ip6("fe80::2"), Port(22), Ip6("fe80::9"), Port(6000)}, // no scope in the table
    };
    // An IPv4 row of the same numbers is not an IPv6 one.
    system.ip.tcp = {{5, Addr("10.0.0.2"), Port(8080), Addr("10.0.0.9"), Port(5000)}};
    auto close = [&](const Ip6Addr& remote, uint16_t localPort) {
        auto ip = std::move(system.OpenView().ipHelper);
        CTcp6Table table(*ip, system.processes, trace, &boxes);
        return table.CloseConnection(remote, Port(localPort));
    };
    EXPECT_TRUE(close(Ip6("2001:db8::9"), 8080));
    EXPECT_EQ(LastBox(), "Connection closed succesfully");
    EXPECT_TRUE(close(Ip6("::ffff:10.0.0.9"), 8080));
    EXPECT_TRUE(close(Ip6("fe80::9", 3), 22));
    EXPECT_FALSE(close(Ip6("2001:db8::10"), 8080));
    EXPECT_EQ(LastBox(), kGone);
    EXPECT_FALSE(close(Ip6("::"), 8080)); // only the listener has this remote address

    const std::vector<Tcp6Row> expected = {
        {12, Ip6("2001:db8::2"), Port(8080), Ip6("2001:db8::9"), Port(5001)},
        {12, Ip6("::1"), Port(8080), Ip6("::ffff:10.0.0.9"), Port(5000)},
        // The scope of the row's text goes with the close of a link-local pair.
        {12, Ip6("fe80::2", 3), Port(22), Ip6("fe80::9", 3), Port(6000)},
    };
    EXPECT_EQ(system.ip.Deleted6Rows(), expected);
    EXPECT_TRUE(system.ip.DeletedRows().empty());
}

// The second close fails because remote port 5003 is absent. After setTcpEntryResult becomes 5,
// the matching 5001 row is still recorded as a deletion, yet the close reports the rights reason.
TEST_F(CloseConnection, Ipv6FourFieldsDeleteExactlyTheNamedConnectionAndRefusalIsAnError) {
    system.ip.tcp6 = {
        {5, Ip6("::1"), Port(8080), Ip6("::1"), Port(5001)},
        {5, Ip6("::1"), Port(8080), Ip6("::1"), Port(5002)},
    };
    auto close = [&](uint16_t remotePort) {
        auto ip = std::move(system.OpenView().ipHelper);
        CTcp6Table table(*ip, system.processes, trace, &boxes);
        return table.CloseConnection(Ip6("::1"), Port(8080), Ip6("::1"), Port(remotePort));
    };
    EXPECT_TRUE(close(5002));
    EXPECT_FALSE(close(5003));
    EXPECT_EQ(LastBox(), kGone);
    system.ip.setTcpEntryResult = 5;
    EXPECT_FALSE(close(5001));
    EXPECT_EQ(LastBox(), "Error closing connection\nNot permitted: closing a connection needs "
                         "administrator rights.");
    const std::vector<Tcp6Row> expected = {
        {12, Ip6("::1"), Port(8080), Ip6("::1"), Port(5002)},
        {12, Ip6("::1"), Port(8080), Ip6("::1"), Port(5001)},
    };
    EXPECT_EQ(system.ip.Deleted6Rows(), expected);
}

} // namespace
} // namespace hl
