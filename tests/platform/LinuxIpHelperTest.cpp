#include "platform/linux/LinuxIpHelper.h"

#include "TempTree.h"
#include "platform/ErrorCodes.h"
#include "platform/UniqueFd.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/SockDiagClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hl {
namespace {

// Loopback in network order, the form the row structs keep addresses in; it is compared directly
// with localAddr and remoteAddr.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// The table order sorts as TableOrderBefore says, and rows in the same place keep the order
// they were read in: a stable sort by TableOrderBefore is the reference. Few distinct values
// make many ties; scopes, both families and UDP endpoints (ordered by their local end only)
// are among them.
TEST(SortTableTest, SortsAsTableOrderBeforeAndKeepsTiesInReadOrder) {
    // A fixed seed gives the same rows on every run, so a failing order can be reproduced.
    std::mt19937 random(20261213);
    // Uniform index in 0..count-1; count must be at least 1.
    const auto pick = [&random](uint32_t count) {
        return std::uniform_int_distribution<uint32_t>(0, count - 1)(random);
    };
    // Only five byte positions vary, each among five values, so addresses repeat often and make
    // ties. For V4 only bytes 0 and 3 fall inside the four copied bytes.
    const auto address = [&](IpFamily family) {
        std::array<uint8_t, 16> bytes{};
        const uint8_t values[] = {0, 1, 127, 128, 255};
        for (const size_t i : {0u, 3u, 7u, 8u, 15u}) {
            bytes[i] = values[pick(5)];
        }
        if (family == IpFamily::V4) {
            uint32_t v4 = 0;
            std::memcpy(&v4, bytes.data(), 4);
            return IpAddress::V4(v4);
        }
        // About one V6 address in three gets scope 1 or 2 (pick(2) + 1); the rest get scope 0.
        return IpAddress::V6(bytes, pick(3) == 0 ? pick(2) + 1 : 0);
    };
    for (const IpProtocol protocol : {IpProtocol::Tcp, IpProtocol::Udp}) {
        for (const IpFamily family : {IpFamily::V4, IpFamily::V6}) {
            std::vector<ConnectionRecord> rows(3000);
            for (size_t i = 0; i < rows.size(); ++i) {
                ConnectionRecord& r = rows[i];
                r.protocol = protocol;
                r.local = address(family);
                r.remote = address(family);
                // Edge values: 0 and 65535 at the ends, and 255 and 256 on either side of a byte
                // boundary.
                const uint16_t ports[] = {0, 1, 80, 255, 256, 65535};
                r.localPort = ports[pick(6)];
                r.remotePort = ports[pick(6)];
                r.inode = i; // the read order, to see that ties keep it
            }
            std::vector<ConnectionRecord> expected = rows;
            // The stable sort is the reference. SortTable must match it row for row, which also
            // means equal rows keep their read order.
            std::stable_sort(expected.begin(), expected.end(), TableOrderBefore);
            SortTable(rows);
            ASSERT_EQ(rows.size(), expected.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                // Comparing inodes alone is enough, because each row's inode is its unique index
                // 0..2999.
                ASSERT_EQ(rows[i].inode, expected[i].inode) << "at " << i;
            }
        }
    }
}

// ---- plain tables from a fixture proc root ----------------------------------------------

TEST(LinuxIpHelperFixtureTest, PlainTablesAreParsedAndSortedAsHostNumbers) {
    test::TempTree tree;
    // File order is not table order; 10.0.0.2 sorts after 9.0.0.1 and port 256 after port 1
    // only when compared as host numbers.
    ASSERT_TRUE(tree.File("net/tcp", "  sl  local_address rem_address   st\n"
                                     "   0: 0200000A:0001 00000000:0000 0A\n"
                                     "   1: 01000009:0100 00000000:0000 0A\n"
                                     "   2: 01000009:0001 0100007F:0100 01\n"
                                     "   3: 01000009:0001 0100007F:0001 06\n"
                                     "   4: broken line\n"));
    ASSERT_TRUE(tree.File("net/udp", "  sl  local_address\n"
                                     "   0: 0200000A:0035 00000000:0000 07\n"
                                     "   1: 01000009:0100 00000000:0000 07\n"
                                     "   2: 01000009:0001 00000000:0000 07\n"));
    // The helper reads net/tcp, net/udp and the other tables under the given root instead of
    // /proc.
    LinuxIpHelper ip(tree.Root());

    std::vector<TcpRow> tcp;
    ASSERT_EQ(ip.GetTcpTable(tcp), kErrorSuccess);
    // Rows are ordered by local address, local port, remote address, remote port as host numbers.
    // The kernel state codes become the table's own numbers: 0A becomes 2 (listening, remote 0:0),
    // 01 becomes 5, 06 becomes 11.
    const std::vector<TcpRow> wantTcp = {
        {11, inet_addr("9.0.0.1"), htons(1), inet_addr("127.0.0.1"), htons(1)},
        {5, inet_addr("9.0.0.1"), htons(1), inet_addr("127.0.0.1"), htons(256)},
        {2, inet_addr("9.0.0.1"), htons(256), 0, 0},
        {2, inet_addr("10.0.0.2"), htons(1), 0, 0},
    };
    EXPECT_EQ(tcp, wantTcp);

    std::vector<UdpRow> udp;
    // UDP rows carry only the local end; the file's remote field and state are not part of the
    // row. Port field 0035 is 53.
    ASSERT_EQ(ip.GetUdpTable(udp), kErrorSuccess);
    const std::vector<UdpRow> wantUdp = {
        {inet_addr("9.0.0.1"), htons(1)},
        {inet_addr("9.0.0.1"), htons(256)},
        {inet_addr("10.0.0.2"), htons(53)},
    };
    EXPECT_EQ(udp, wantUdp);
}

TEST(LinuxIpHelperFixtureTest, MissingTablesGiveAnErrorCodeNeverOne) {
    test::TempTree tree;
    ASSERT_TRUE(tree.File("net/tcp", "  sl  local_address rem_address   st\n"));
    // tcp starts with one default row, so the empty result after success shows the reader clears
    // its output first.
    std::vector<TcpRow> tcp{{}};
    LinuxIpHelper ip(tree.Root());
    EXPECT_EQ(ip.GetTcpTable(tcp), kErrorSuccess);
    EXPECT_TRUE(tcp.empty());
    std::vector<UdpRow> udp;
    // net/udp is missing while net/tcp exists, so the tables fail one by one and are not
    // all-or-nothing.
    EXPECT_EQ(ip.GetUdpTable(udp), kErrorFileNotFound);

    // A root that does not exist fails both tables with the same code.
    LinuxIpHelper missing(tree.Path("missing"));
    EXPECT_EQ(missing.GetTcpTable(tcp), kErrorFileNotFound);
    EXPECT_EQ(missing.GetUdpTable(udp), kErrorFileNotFound);
}

// IPv6 address from text for the expected rows; scopeId defaults to 0.
Ip6Addr Ip6(const char* text, uint32_t scope = 0) {
    Ip6Addr a;
    inet_pton(AF_INET6, text, a.bytes.data());
    a.scopeId = scope;
    return a;
}

TEST(LinuxIpHelperFixtureTest, Ipv6TablesAreSortedAs128BitNumbers) {
    test::TempTree tree;
    // ::ffff:127.0.0.1, 2001:db8::1, ::1 and :: in file order; a byte-wise order of the
    // kernel's host-order words would put them differently.
    ASSERT_TRUE(tree.File("net/tcp6",
                          "  sl  local_address                         remote_address   st\n"
                          "   0: 0000000000000000FFFF00000100007F:0100 "
                          "00000000000000000000000000000000:0000 0A\n"
                          "   1: B80D0120000000000000000001000000:0001 "
                          "00000000000000000000000000000000:0000 0A\n"
                          "   2: 00000000000000000000000001000000:0001 "
                          "00000000000000000000000001000000:0100 01\n"
                          "   3: 00000000000000000000000001000000:0001 "
                          "00000000000000000000000001000000:0001 06\n"
                          "   4: 0100007F:0001 00000000:0000 0A\n"));
    ASSERT_TRUE(tree.File("net/udp6", "  sl  local_address\n"
                                      "   0: B80D0120000000000000000001000000:0035 "
                                      "00000000000000000000000000000000:0000 07\n"
                                      "   1: 00000000000000000000000000000000:0100 "
                                      "00000000000000000000000000000000:0000 07\n"
                                      "   2: 00000000000000000000000000000000:0001 "
                                      "00000000000000000000000000000000:0000 07\n"));
    LinuxIpHelper ip(tree.Root());

    std::vector<Tcp6Row> tcp;
    ASSERT_EQ(ip.GetTcp6Table(tcp), kErrorSuccess);
    const std::vector<Tcp6Row> wantTcp = {
        {11, Ip6("::1"), htons(1), Ip6("::1"), htons(1)},
        {5, Ip6("::1"), htons(1), Ip6("::1"), htons(256)},
        {2, Ip6("::ffff:127.0.0.1"), htons(256), Ip6("::"), 0},
        {2, Ip6("2001:db8::1"), htons(1), Ip6("::"), 0},
    };
    EXPECT_EQ(tcp, wantTcp);

    std::vector<Udp6Row> udp;
    ASSERT_EQ(ip.GetUdp6Table(udp), kErrorSuccess);
    // The wildcard :: sorts first; its two ports follow in host order, 1 before 256.
    const std::vector<Udp6Row> wantUdp = {
        {Ip6("::"), htons(1)},
        {Ip6("::"), htons(256)},
        {Ip6("2001:db8::1"), htons(53)},
    };
    EXPECT_EQ(udp, wantUdp);

    // A machine without IPv6 has neither file.
    LinuxIpHelper noIpv6(tree.Path("missing"));
    EXPECT_EQ(noIpv6.GetTcp6Table(tcp), kErrorFileNotFound);
    EXPECT_EQ(noIpv6.GetUdp6Table(udp), kErrorFileNotFound);
}

// ---- real sockets on 127.0.0.1 -------------------------------------------------------------

sockaddr_in LoopbackAddr(uint16_t portNet) {
    // portNet must already be in network order, as LocalPort returns it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    a.sin_port = portNet;
    return a;
}

// The port in network order, as getsockname fills it in.
uint16_t LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a.sin_port;
}

// Port 0 lets the kernel pick a free port, which LocalPort then reads back. On any failure the
// result is an empty UniqueFd.
UniqueFd Bound(int type) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    const sockaddr_in a = LoopbackAddr(0);
    if (!fd || ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        return UniqueFd();
    }
    return fd;
}

UniqueFd Listener() {
    UniqueFd fd = Bound(SOCK_STREAM);
    if (!fd || ::listen(fd.Get(), 8) != 0) {
        return UniqueFd();
    }
    return fd;
}

// An established loopback connection: both ends and the listener that made it.
struct Pair {
    // The listener stays open, so the tables also hold its listening row next to both connected
    // ends.
    UniqueFd listener, client, server;
    uint16_t serverPort = 0, clientPort = 0; // network order

    // Order matters: listen, connect, then accept. A loopback connect completes against the
    // listener's backlog, so the blocking connect returns before accept4 runs.
    bool Open() {
        listener = Listener();
        client = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!listener || !client) {
            return false;
        }
        serverPort = LocalPort(listener.Get());
        const sockaddr_in a = LoopbackAddr(serverPort);
        if (::connect(client.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            return false;
        }
        server = UniqueFd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        // Read after connect, once the kernel has given the client its local port.
        clientPort = LocalPort(client.Get());
        return server.Valid();
    }
    // Seen from the client, local is the client port and remote the server port; ServerTuple swaps
    // them. Ports stay in network order, as TcpRow keeps them.
    TcpRow ClientTuple(uint32_t state) const {
        return {state, kLoopback, clientPort, kLoopback, serverPort};
    }
    TcpRow ServerTuple(uint32_t state) const {
        return {state, kLoopback, serverPort, kLoopback, clientPort};
    }
};

// Copies the TcpRow part of the row and sets the owner pid.
TcpExRow WithPid(const TcpRow& row, uint32_t pid) {
    TcpExRow ex;
    static_cast<TcpRow&>(ex) = row;
    ex.pid = pid;
    return ex;
}

// Uses Row's operator==, so every field must match, including state and pid.
template <typename Row> bool Contains(const std::vector<Row>& rows, const Row& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The test process's pid, the owner expected in the tables with owners.
const uint32_t kSelf = static_cast<uint32_t>(::getpid());

TEST(LinuxIpHelperSocketTest, ListenerAppearsInBothTcpTables) {
    const UniqueFd listener = Listener();
    ASSERT_TRUE(listener);
    // State 2 is listening, as in the fixture where 0A became 2; a listener's remote address and
    // port are 0.
    const TcpRow want{2, kLoopback, LocalPort(listener.Get()), 0, 0};
    LinuxIpHelper ip("/proc");

    std::vector<TcpRow> basic;
    ASSERT_EQ(ip.GetTcpTable(basic), kErrorSuccess);
    EXPECT_TRUE(Contains(basic, want));

    std::vector<TcpExRow> ex;
    ASSERT_EQ(ip.GetTcpExTable(ex), kErrorSuccess);
    EXPECT_TRUE(Contains(ex, WithPid(want, kSelf)));
}

// Both readers give one record per socket with its owner user and inode; the table with
// owners adds the owning process, the plain one names none.
TEST(LinuxIpHelperSocketTest, RecordsOfBothTablesCarryTheSocketsUidAndInode) {
    Pair pair;
    ASSERT_TRUE(pair.Open());
    struct stat st {};
    // fstat on a socket descriptor gives the socket's inode, which the record must carry.
    ASSERT_EQ(::fstat(pair.client.Get(), &st), 0);
    const uint16_t clientPort = ntohs(pair.clientPort);
    const uint16_t serverPort = ntohs(pair.serverPort);
    LinuxIpHelper ip("/proc");
    for (const TableForm form : {TableForm::WithOwners, TableForm::Plain}) {
        SCOPED_TRACE(form == TableForm::Plain ? "plain" : "with owners");
        std::vector<ConnectionRecord> rows;
        // ReadTable takes family, protocol and form and fills ConnectionRecords. Their ports are
        // compared with ntohs values, so records keep ports as host numbers, unlike TcpRow.
        ASSERT_EQ(ip.ReadTable({IpFamily::V4, IpProtocol::Tcp, form}, rows), kErrorSuccess);
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const ConnectionRecord& r) {
            return r.localPort == clientPort && r.remotePort == serverPort;
        });
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it->protocol, IpProtocol::Tcp);
        EXPECT_EQ(it->form, form);
        EXPECT_EQ(it->local, IpAddress::V4(kLoopback));
        EXPECT_EQ(it->remote, IpAddress::V4(kLoopback));
        EXPECT_EQ(it->state, kTcpStateEstablished);
        EXPECT_EQ(it->uid, ::getuid());
        EXPECT_EQ(it->inode, st.st_ino);
        // Only the form with owners names a pid; the plain form leaves 0.
        EXPECT_EQ(it->pid, form == TableForm::Plain ? 0u : kSelf);
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), TableOrderBefore));
    }
}

// A view counts the sockets whose owners it cannot see: with a proc root that shows no process,
// every socket that has an inode (not those in TIME_WAIT, which have none), over every table
// the view reads.
TEST(LinuxIpHelperSocketTest, AViewCountsTheSocketsWhoseOwnersItCannotSee) {
    Pair pair;
    ASSERT_TRUE(pair.Open());
    const test::TempTree noProcesses;
    // A ProcessScan over an empty tree finds no process, so no socket's owner can be matched.
    auto scan = std::make_shared<ProcessScan>(noProcesses.Root());
    // Handing the scan in lets the test read its counter after each table.
    LinuxIpHelper ip(noProcesses.Root(), scan);
    size_t withInode = 0;
    for (const IpProtocol protocol : {IpProtocol::Tcp, IpProtocol::Udp}) {
        std::vector<ConnectionRecord> rows;
        ASSERT_EQ(ip.ReadTable({IpFamily::V4, protocol, TableForm::WithOwners}, rows),
                  kErrorSuccess);
        withInode += static_cast<size_t>(std::count_if(
            rows.begin(), rows.end(), [](const ConnectionRecord& r) { return r.inode != 0; }));
        // The count adds up over the tables read through one scan: after TCP it equals the TCP
        // sockets with an inode, and after UDP the sum of both.
        EXPECT_EQ(scan->HiddenOwners(), withInode);
    }
    EXPECT_GE(withInode, 3u); // the pair's two ends and its listener at least

    // Root sees every owner and is told of none; anyone else gets the count.
    const SystemView view = LinuxSystem("/proc").OpenView();
    // hiddenOwners is set exactly when the effective user is not root.
    EXPECT_EQ(static_cast<bool>(view.hiddenOwners), ::geteuid() != 0);
}

TEST(LinuxIpHelperSocketTest, EstablishedPairShowsBothEnds) {
    Pair pair;
    ASSERT_TRUE(pair.Open());
    LinuxIpHelper ip("/proc");

    std::vector<TcpRow> basic;
    ASSERT_EQ(ip.GetTcpTable(basic), kErrorSuccess);
    EXPECT_TRUE(Contains(basic, pair.ClientTuple(kTcpStateEstablished)));
    EXPECT_TRUE(Contains(basic, pair.ServerTuple(kTcpStateEstablished)));

    std::vector<TcpExRow> ex;
    ASSERT_EQ(ip.GetTcpExTable(ex), kErrorSuccess);
    EXPECT_TRUE(Contains(ex, WithPid(pair.ClientTuple(kTcpStateEstablished), kSelf)));
    EXPECT_TRUE(Contains(ex, WithPid(pair.ServerTuple(kTcpStateEstablished), kSelf)));

    // Host-order key. On a little-endian host the raw fields of ports 1 and 256 compare the other
    // way round, because htons(1) is 0x0100 and htons(256) is 0x0001.
    const auto key = [](const TcpRow& r) {
        return std::make_tuple(ntohl(r.localAddr), ntohs(static_cast<uint16_t>(r.localPort)),
                               ntohl(r.remoteAddr), ntohs(static_cast<uint16_t>(r.remotePort)));
    };
    const auto byKey = [&](const TcpRow& a, const TcpRow& b) { return key(a) < key(b); };
    EXPECT_TRUE(std::is_sorted(basic.begin(), basic.end(), byKey));
    EXPECT_TRUE(std::is_sorted(ex.begin(), ex.end(), byKey));
}

TEST(LinuxIpHelperSocketTest, BoundUdpSocketAppearsInBothUdpTables) {
    const UniqueFd udp = Bound(SOCK_DGRAM);
    ASSERT_TRUE(udp);
    // Local address and port in network order, as UdpRow keeps them.
    const UdpRow want{kLoopback, LocalPort(udp.Get())};
    LinuxIpHelper ip("/proc");

    std::vector<UdpRow> basic;
    ASSERT_EQ(ip.GetUdpTable(basic), kErrorSuccess);
    EXPECT_TRUE(Contains(basic, want));

    std::vector<UdpExRow> ex;
    ASSERT_EQ(ip.GetUdpExTable(ex), kErrorSuccess);
    UdpExRow wantEx;
    static_cast<UdpRow&>(wantEx) = want;
    wantEx.pid = kSelf;
    EXPECT_TRUE(Contains(ex, wantEx));
}

// The costlier socket facts come only when a read asks for them: the traffic counters of a
// TCP connection, and the name of the interface a socket is bound to.
TEST(LinuxIpHelperSocketTest, TrafficAndInterfaceNamesAreReadWhenAsked) {
    Pair pair;
    ASSERT_TRUE(pair.Open());
    const UniqueFd udp = Bound(SOCK_DGRAM);
    ASSERT_TRUE(udp);
    const char lo[] = "lo";
    // The name includes its terminating zero (sizeof lo is 3).
    const bool bound = ::setsockopt(udp.Get(), SOL_SOCKET, SO_BINDTODEVICE, lo, sizeof lo) == 0;
    if (!bound) {
        ASSERT_EQ(errno, EPERM); // binding to a device needs CAP_NET_RAW
    }
    const uint16_t udpPort = ntohs(LocalPort(udp.Get()));
    const uint16_t clientPort = ntohs(pair.clientPort);
    LinuxIpHelper ip("/proc");
    // Two passes: no extra facts, then both facts requested together.
    for (const RecordFacts facts :
         {RecordFacts::None, RecordFacts::Traffic | RecordFacts::Interface}) {
        const bool asked = facts != RecordFacts::None;
        SCOPED_TRACE(asked ? "asked" : "not asked");
        std::vector<ConnectionRecord> tcp;
        ASSERT_EQ(ip.ReadTable({IpFamily::V4, IpProtocol::Tcp, TableForm::WithOwners, facts}, tcp),
                  kErrorSuccess);
        const auto client = std::find_if(tcp.begin(), tcp.end(), [&](const ConnectionRecord& r) {
            return r.localPort == clientPort;
        });
        ASSERT_NE(client, tcp.end());
        // Traffic counters are known only in the pass that asks for them.
        EXPECT_EQ(client->traffic.known, asked);

        std::vector<ConnectionRecord> udpRows;
        ASSERT_EQ(
            ip.ReadTable({IpFamily::V4, IpProtocol::Udp, TableForm::WithOwners, facts}, udpRows),
            kErrorSuccess);
        const auto it =
            std::find_if(udpRows.begin(), udpRows.end(),
                         [&](const ConnectionRecord& r) { return r.localPort == udpPort; });
        ASSERT_NE(it, udpRows.end());
        // interfaceIndex is filled whenever the socket is bound, asked or not; only the name waits
        // for RecordFacts::Interface.
        EXPECT_EQ(it->interfaceIndex != 0, bound);
        // The name stays empty unless it was asked for and the bind to lo succeeded.
        EXPECT_STREQ(it->interfaceName.data(), asked && bound ? "lo" : "");
    }
}

// Short of file descriptors, the walk misses the owners of sockets it could have read; the
// view says so instead of showing them as unknown without a word.
TEST(LinuxIpHelperSocketTest, AViewShortOfDescriptorsSaysSo) {
    const UniqueFd listener = Listener();
    ASSERT_TRUE(listener);
    const TcpRow row{2, kLoopback, LocalPort(listener.Get()), 0, 0};

    LinuxSystem system;
    {
        const SystemView view = system.OpenView();
        std::vector<TcpExRow> tcp;
        ASSERT_EQ(view.ipHelper->GetTcpExTable(tcp), kErrorSuccess);
        EXPECT_TRUE(Contains(tcp, WithPid(row, kSelf)));
        // With the normal descriptor limit there is no shortage.
        EXPECT_EQ(view.DescriptorShortage(), 0);
    }

    // In a child, whose limit leaves room for the netlink socket and the proc root only.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // dup returns the lowest free descriptor number and close frees it again. If descriptor 0
        // is closed, dup fails, lowest is -1 and the child exits with 10.
        const int lowest = ::dup(0);
        ::close(lowest);
        // New descriptors must be numbered below the limit, so lowest + 2 allows exactly two more.
        // For example, with 0..5 in use, lowest is 6 and the limit 8 allows 6 and 7.
        const rlimit limit{static_cast<rlim_t>(lowest + 2), static_cast<rlim_t>(lowest + 2)};
        if (lowest < 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(10);
        }
        const SystemView view = system.OpenView();
        std::vector<TcpExRow> tcp;
        if (view.ipHelper->GetTcpExTable(tcp) != kErrorSuccess) {
            ::_exit(11);
        }
        // Each failed check sets its own bit, so an exit status of 0 means all three held.
        int result = 0;
        result |= Contains(tcp, WithPid(row, 0)) ? 0 : 1; // listed, owner unknown
        result |= view.DescriptorShortage() == EMFILE ? 0 : 2;
        result |=
            DescriptorShortageText(EMFILE).find("Too many open files") != std::string::npos ? 0 : 4;
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: owner not unknown, 2: shortage not said, 4: text";
}

TEST(LinuxIpHelperSocketTest, OneViewWalksTheProcessesOnceForOwnersAndNamesANewViewAfresh) {
    LinuxSystem system;
    // The view's first read with owners walks the processes; later reads through the same view
    // reuse that walk.
    const SystemView view = system.OpenView();
    ASSERT_TRUE(view);
    std::vector<UdpExRow> udp;
    // This UDP read is what makes the view learn owners, before the listener below exists.
    ASSERT_EQ(view.ipHelper->GetUdpExTable(udp), kErrorSuccess);

    // Opened after the view learned the owners: the same view does not see its owner yet.
    const UniqueFd listener = Listener();
    ASSERT_TRUE(listener);
    const TcpRow row{2, kLoopback, LocalPort(listener.Get()), 0, 0};
    std::vector<TcpExRow> tcp;
    ASSERT_EQ(view.ipHelper->GetTcpExTable(tcp), kErrorSuccess);
    // The new listener is listed, but with pid 0 in the old view.
    EXPECT_TRUE(Contains(tcp, WithPid(row, 0)));

    // Nor a process started since: the names come from that same walk.
    int release[2];
    // The child blocks in read on this pipe until released, so it lives while both views take
    // their snapshots.
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    // Whether a snapshot of the given process info includes the child's pid.
    const auto lists = [child](IProcessInfo& processes) {
        std::vector<ProcessEntry> all;
        EXPECT_TRUE(processes.Snapshot(all));
        return std::any_of(all.begin(), all.end(), [child](const ProcessEntry& e) {
            return e.pid == static_cast<uint32_t>(child);
        });
    };
    // The old view's process list comes from its earlier walk, which predates the fork.
    const bool oldViewLists = lists(*view.processes);
    const SystemView fresh = system.OpenView();
    const bool newViewLists = lists(*fresh.processes);
    // A new view walks again, so the listener now has this process as owner.
    ASSERT_EQ(fresh.ipHelper->GetTcpExTable(tcp), kErrorSuccess);
    (void)!::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    ::close(release[0]);
    ::close(release[1]);

    EXPECT_FALSE(oldViewLists);
    EXPECT_TRUE(newViewLists);
    EXPECT_TRUE(Contains(tcp, WithPid(row, kSelf)));
}

// ---- real sockets on ::1 -----------------------------------------------------------------

sockaddr_in6 Loopback6Addr(uint16_t portNet) {
    // IPv6 twin of LoopbackAddr; portNet is in network order.
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = portNet;
    return a;
}

// The IPv6 port in network order.
uint16_t LocalPort6(int fd) {
    sockaddr_in6 a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a.sin6_port;
}

// Binds to ::1 with a kernel-chosen port; on any failure the result is an empty UniqueFd.
UniqueFd Bound6(int type) {
    UniqueFd fd(::socket(AF_INET6, type | SOCK_CLOEXEC, 0));
    const sockaddr_in6 a = Loopback6Addr(0);
    if (!fd || ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        return UniqueFd();
    }
    return fd;
}

UniqueFd Listener6() {
    UniqueFd fd = Bound6(SOCK_STREAM);
    if (!fd || ::listen(fd.Get(), 8) != 0) {
        return UniqueFd();
    }
    return fd;
}

// ::1 with scope 0, the address every IPv6 loopback row should carry.
const Ip6Addr kLoopback6 = Ip6("::1");

struct Pair6 {
    UniqueFd listener, client, server;
    // Both ports in network order, as Tcp6Row keeps them.
    uint16_t serverPort = 0, clientPort = 0;

    bool Open() {
        listener = Listener6();
        client = UniqueFd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!listener || !client) {
            return false;
        }
        serverPort = LocalPort6(listener.Get());
        const sockaddr_in6 a = Loopback6Addr(serverPort);
        if (::connect(client.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            return false;
        }
        server = UniqueFd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        clientPort = LocalPort6(client.Get());
        return server.Valid();
    }
    Tcp6Row ClientTuple(uint32_t state) const {
        return {state, kLoopback6, clientPort, kLoopback6, serverPort};
    }
    Tcp6Row ServerTuple(uint32_t state) const {
        return {state, kLoopback6, serverPort, kLoopback6, clientPort};
    }
};

Tcp6ExRow WithPid(const Tcp6Row& row, uint32_t pid) {
    Tcp6ExRow ex;
    static_cast<Tcp6Row&>(ex) = row;
    ex.pid = pid;
    return ex;
}

// Binding to ::1 succeeds only where that address exists; the probe socket closes when the
// temporary UniqueFd is destroyed.
bool HasIpv6Loopback() {
    return Bound6(SOCK_DGRAM).Valid();
}

// A connect()ed UDP socket has a peer, which both readers give in both families; an
// unconnected one has the wildcard address and port 0.
TEST(LinuxIpHelperSocket6Test, ConnectedUdpSocketsCarryTheirPeerInBothTablesAndFamilies) {
    // One loop body serves both families; V6 is added only when ::1 can be bound.
    struct Family {
        IpFamily family;
        UniqueFd (*bound)(int);
        uint16_t (*port)(int);
        IpAddress loopback;
    };
    const bool v6 = HasIpv6Loopback();
    std::vector<Family> families = {{IpFamily::V4, Bound, LocalPort, IpAddress::V4(kLoopback)}};
    if (v6) {
        families.push_back({IpFamily::V6, Bound6, LocalPort6, IpAddress::V6(kLoopback6.bytes)});
    }
    LinuxIpHelper ip("/proc");
    for (const Family& f : families) {
        SCOPED_TRACE(f.family == IpFamily::V4 ? "IPv4" : "IPv6");
        const UniqueFd peer = f.bound(SOCK_DGRAM);
        const UniqueFd connected = f.bound(SOCK_DGRAM);
        const UniqueFd unconnected = f.bound(SOCK_DGRAM);
        ASSERT_TRUE(peer && connected && unconnected);
        // sockaddr_storage holds either family's address. getsockname gives exactly the address
        // and length to connect to.
        sockaddr_storage to{};
        socklen_t toLength = sizeof to;
        ASSERT_EQ(::getsockname(peer.Get(), reinterpret_cast<sockaddr*>(&to), &toLength), 0);
        ASSERT_EQ(::connect(connected.Get(), reinterpret_cast<const sockaddr*>(&to), toLength), 0);
        // Host order, as ConnectionRecord ports are.
        const uint16_t peerPort = ntohs(f.port(peer.Get()));
        for (const TableForm form : {TableForm::WithOwners, TableForm::Plain}) {
            SCOPED_TRACE(form == TableForm::Plain ? "plain" : "with owners");
            std::vector<ConnectionRecord> rows;
            ASSERT_EQ(ip.ReadTable({f.family, IpProtocol::Udp, form}, rows), kErrorSuccess);
            const auto find = [&](int fd) {
                const uint16_t port = ntohs(f.port(fd));
                return std::find_if(rows.begin(), rows.end(),
                                    [&](const ConnectionRecord& r) { return r.localPort == port; });
            };
            const auto c = find(connected.Get());
            ASSERT_NE(c, rows.end());
            EXPECT_EQ(c->remote, f.loopback);
            EXPECT_EQ(c->remotePort, peerPort);
            const auto u = find(unconnected.Get());
            ASSERT_NE(u, rows.end());
            // IpAddress{family} is that family's wildcard, the remote end of an unconnected
            // socket.
            EXPECT_EQ(u->remote, IpAddress{f.family});
            EXPECT_EQ(u->remotePort, 0);
        }
    }
    // The skip comes last, so the IPv4 checks still run before the test is marked skipped.
    if (!v6) {
        GTEST_SKIP() << "no IPv6 loopback address on this machine: IPv4 only";
    }
}

TEST(LinuxIpHelperSocket6Test, ListenerPairAndUdpSocketOnLoopbackAppearInTheIpv6Tables) {
    if (!HasIpv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    }
    const UniqueFd listener = Listener6();
    Pair6 pair;
    ASSERT_TRUE(pair.Open());
    const UniqueFd udp = Bound6(SOCK_DGRAM);
    ASSERT_TRUE(listener && udp);
    // A listening row: state 2, remote :: and port 0.
    const Tcp6Row listening{2, kLoopback6, LocalPort6(listener.Get()), Ip6("::"), 0};
    LinuxIpHelper ip("/proc");

    std::vector<Tcp6Row> basic;
    ASSERT_EQ(ip.GetTcp6Table(basic), kErrorSuccess);
    EXPECT_TRUE(Contains(basic, listening));
    EXPECT_TRUE(Contains(basic, pair.ClientTuple(kTcpStateEstablished)));
    EXPECT_TRUE(Contains(basic, pair.ServerTuple(kTcpStateEstablished)));

    std::vector<Tcp6ExRow> ex;
    ASSERT_EQ(ip.GetTcp6ExTable(ex), kErrorSuccess);
    EXPECT_TRUE(Contains(ex, WithPid(listening, kSelf)));
    EXPECT_TRUE(Contains(ex, WithPid(pair.ClientTuple(kTcpStateEstablished), kSelf)));
    EXPECT_TRUE(Contains(ex, WithPid(pair.ServerTuple(kTcpStateEstablished), kSelf)));
    // None of them is in the IPv4 table.
    std::vector<TcpExRow> ex4;
    ASSERT_EQ(ip.GetTcpExTable(ex4), kErrorSuccess);
    // The IPv6 listener's port must not appear as a listener in the IPv4 table.
    EXPECT_FALSE(std::any_of(ex4.begin(), ex4.end(), [&](const TcpExRow& r) {
        return r.localPort == listening.localPort && r.state == 2;
    }));

    const Udp6Row wantUdp{kLoopback6, LocalPort6(udp.Get())};
    std::vector<Udp6Row> udpBasic;
    ASSERT_EQ(ip.GetUdp6Table(udpBasic), kErrorSuccess);
    EXPECT_TRUE(Contains(udpBasic, wantUdp));
    std::vector<Udp6ExRow> udpEx;
    ASSERT_EQ(ip.GetUdp6ExTable(udpEx), kErrorSuccess);
    Udp6ExRow wantUdpEx;
    static_cast<Udp6Row&>(wantUdpEx) = wantUdp;
    wantUdpEx.pid = kSelf;
    EXPECT_TRUE(Contains(udpEx, wantUdpEx));
}

// A socket that is only bound (no listen, no connect) is no connection: `ss -tan`, lsof and
// netstat leave it out. Kernels from 6.9 on report it in state 13 when the dump asks for every
// state bit; on older kernels the check holds either way.
TEST(LinuxIpHelperSocketTest, BoundOnlyTcpSocketsAreNotListed) {
    for (const uint8_t family : {uint8_t{AF_INET}, uint8_t{AF_INET6}}) {
        for (const uint8_t protocol : {uint8_t{IPPROTO_TCP}, uint8_t{IPPROTO_UDP}}) {
            // SockDiagDumpRequest builds a netlink header followed by an inet_diag_req_v2.
            const std::vector<std::byte> bytes = SockDiagDumpRequest(family, protocol);
            ASSERT_EQ(bytes.size(), sizeof(nlmsghdr) + sizeof(inet_diag_req_v2));
            inet_diag_req_v2 request{};
            // memcpy reads the request out of the byte vector without an unaligned cast.
            std::memcpy(&request, bytes.data() + sizeof(nlmsghdr), sizeof request);
            EXPECT_EQ(request.sdiag_family, family);
            EXPECT_EQ(request.sdiag_protocol, protocol);
            for (unsigned state = 0; state < 32; ++state) {
                SCOPED_TRACE(state);
                const bool realState = state >= 1 && state <= 12; // ESTABLISHED .. NEW_SYN_RECV
                // Bit n stands for state n. The mask must be bits 1..12 only, (1 << 13) - 2 =
                // 0x1FFE, with bit 0 and bits 13..31 clear.
                EXPECT_EQ((request.idiag_states >> state & 1u) != 0, realState);
            }
        }
    }

    LinuxIpHelper ip("/proc");
    const UniqueFd bound = Bound(SOCK_STREAM);
    ASSERT_TRUE(bound);
    // Network order, as TcpExRow's localPort holds it.
    const uint32_t port = LocalPort(bound.Get());
    std::vector<TcpExRow> ex;
    ASSERT_EQ(ip.GetTcpExTable(ex), kErrorSuccess);
    EXPECT_FALSE(std::any_of(ex.begin(), ex.end(), [&](const TcpExRow& r) {
        return r.localAddr == kLoopback && r.localPort == port;
    }));

    if (!HasIpv6Loopback()) {
        return;
    }
    const UniqueFd bound6 = Bound6(SOCK_STREAM);
    ASSERT_TRUE(bound6);
    const uint32_t port6 = LocalPort6(bound6.Get());
    std::vector<Tcp6ExRow> ex6;
    ASSERT_EQ(ip.GetTcp6ExTable(ex6), kErrorSuccess);
    EXPECT_FALSE(std::any_of(ex6.begin(), ex6.end(), [&](const Tcp6ExRow& r) {
        return r.localAddr == kLoopback6 && r.localPort == port6;
    }));
}

TEST(LinuxIpHelperSocket6Test, DualStackListenerListsItsIpv4ClientAsAMappedAddress) {
    if (!HasIpv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    }
    UniqueFd listener(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // V6ONLY is switched off so IPv4 clients can reach this IPv6 listener.
    const int off = 0;
    ::setsockopt(listener.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // A zeroed sockaddr_in6 is :: with port 0, so the kernel picks the port.
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(listener.Get(), 4), 0);
    const uint16_t port = LocalPort6(listener.Get());
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The listener's network-order port is reused as is in the IPv4 address.
    const sockaddr_in to = LoopbackAddr(port);
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const UniqueFd server(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(server);
    const uint16_t clientPort = LocalPort(client.Get());
    const Ip6Addr mapped = Ip6("::ffff:127.0.0.1");
    LinuxIpHelper ip("/proc");

    std::vector<Tcp6ExRow> ex6;
    ASSERT_EQ(ip.GetTcp6ExTable(ex6), kErrorSuccess);
    // The listener on :: in state 2 with a wildcard remote end.
    EXPECT_TRUE(Contains(ex6, WithPid(Tcp6Row{2, Ip6("::"), port, Ip6("::"), 0}, kSelf)));
    EXPECT_TRUE(Contains(ex6, WithPid(Tcp6Row{5, mapped, port, mapped, clientPort}, kSelf)));
    std::vector<TcpExRow> ex4;
    ASSERT_EQ(ip.GetTcpExTable(ex4), kErrorSuccess);
    // The client's own socket is AF_INET, so its end is in the IPv4 table.
    EXPECT_TRUE(Contains(ex4, WithPid(TcpRow{5, kLoopback, clientPort, kLoopback, port}, kSelf)));
}

// ---- sock_diag unavailable --------------------------------------------------------------

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
// The filter compares the caller's architecture with this constant; 0 makes the test skip.
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;
#endif

// From now on socket(AF_NETLINK, ...) fails with EPROTONOSUPPORT in this process.
bool RefuseNetlinkSockets() {
    // Any other architecture is allowed. For this one, a socket call whose first argument is
    // AF_NETLINK returns EPROTONOSUPPORT and everything else is allowed. The jump offsets count
    // instructions to skip: false on SYS_socket skips 3, landing on the final allow.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPROTONOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The program length is the number of filter instructions.
    sock_fprog prog{static_cast<unsigned short>(std::size(filter)), filter};
    // PR_SET_NO_NEW_PRIVS must be set before an unprivileged process may install a seccomp filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

TEST(LinuxIpHelperUnavailableTest, ExtendedReadsFailWithTheCodeWhilePlainOnesWork) {
    if (kAuditArch == 0) {
        GTEST_SKIP() << "no seccomp architecture constant for this machine";
    }
    // The child reports one digit per call: 0 success, 1 the expected failure, 9 otherwise.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Starts as all 9s, so a filter that failed to install reports failure in every position.
        char report[9] = "99999999";
        if (RefuseNetlinkSockets()) {
            LinuxIpHelper ip("/proc");
            // Starts with one row, which the failing call must leave out of its success codes.
            std::vector<TcpExRow> tcpEx{{}};
            std::vector<UdpExRow> udpEx;
            std::vector<TcpRow> tcp;
            std::vector<UdpRow> udp;
            report[0] = ip.GetTcpExTable(tcpEx) == kErrorNotSupported ? '1' : '9';
            report[1] = ip.GetUdpExTable(udpEx) == kErrorNotSupported ? '1' : '9';
            report[2] = ip.GetTcpTable(tcp) == kErrorSuccess ? '0' : '9';
            report[3] = ip.GetUdpTable(udp) == kErrorSuccess ? '0' : '9';
            std::vector<Tcp6ExRow> tcp6Ex{{}};
            std::vector<Udp6ExRow> udp6Ex;
            std::vector<Tcp6Row> tcp6;
            std::vector<Udp6Row> udp6;
            report[4] = ip.GetTcp6ExTable(tcp6Ex) == kErrorNotSupported ? '1' : '9';
            report[5] = ip.GetUdp6ExTable(udp6Ex) == kErrorNotSupported ? '1' : '9';
            report[6] = ip.GetTcp6Table(tcp6) == kErrorSuccess ? '0' : '9';
            report[7] = ip.GetUdp6Table(udp6) == kErrorSuccess ? '0' : '9';
        }
        (void)!::write(out[1], report, 8);
        ::_exit(0);
    }
    ::close(out[1]);
    char report[9] = {};
    // Exactly eight report bytes; fewer means the child died before writing.
    const ssize_t got = ::read(out[0], report, 8);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(got, 8);
    // The IPv6 plain tables exist wherever the kernel has IPv6.
    const bool ipv6 = ::access("/proc/net/tcp6", R_OK) == 0;
    // Without IPv6 the plain IPv6 tables also fail, giving 9 in the last two places.
    EXPECT_STREQ(report, ipv6 ? "11001100" : "11001199");
}

// ---- deleting a connection ---------------------------------------------------------------

bool HasNetAdmin() {
    // Version 3 uses two data structs; CAP_NET_ADMIN is below 32, so its bit lives in data[0].
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[0].effective & (1u << CAP_NET_ADMIN)) != 0;
}

bool DropNetAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Only the effective set loses the bit; capset then applies the change to the calling process,
    // here a forked child.
    data[0].effective &= ~(1u << CAP_NET_ADMIN);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The error a socket reports once its connection is gone, waiting up to two seconds.
int ErrorWhenReading(int fd) {
    // Waits up to 2000 ms and returns 0 on a timeout.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) {
        return 0;
    }
    char c;
    // recv reports a pending socket error through errno; data or end of stream gives 0.
    return ::recv(fd, &c, 1, MSG_DONTWAIT) < 0 ? errno : 0;
}

TEST(LinuxIpHelperDeleteTest, RowMustAskForDeletion) {
    Pair pair;
    ASSERT_TRUE(pair.Open());
    LinuxIpHelper ip("/proc");
    // SetTcpEntry acts only on kTcpStateDeleteTcb; any other state, including 0, is rejected.
    EXPECT_EQ(ip.SetTcpEntry(pair.ClientTuple(kTcpStateEstablished)), kErrorInvalidParameter);
    EXPECT_EQ(ip.SetTcpEntry(pair.ClientTuple(0)), kErrorInvalidParameter);
    // A successful send shows the rejected calls left the connection open.
    EXPECT_EQ(::send(pair.client.Get(), "x", 1, MSG_NOSIGNAL), 1); // still connected
}

TEST(LinuxIpHelperDeleteTest, DestroysARealConnection) {
    if (!HasNetAdmin()) {
        GTEST_SKIP() << "needs CAP_NET_ADMIN";
    }
    Pair pair;
    ASSERT_TRUE(pair.Open());
    LinuxIpHelper ip("/proc");
    const uint32_t result = ip.SetTcpEntry(pair.ClientTuple(kTcpStateDeleteTcb));
    if (result == kErrorNotSupported) {
        GTEST_SKIP() << "kernel without SOCK_DESTROY";
    }
    ASSERT_EQ(result, kErrorSuccess);
    const int peerError = ErrorWhenReading(pair.server.Get());
    EXPECT_TRUE(peerError == ECONNRESET || peerError == ECONNABORTED) << peerError;
    // The end named in the delete reads ECONNABORTED.
    EXPECT_EQ(ErrorWhenReading(pair.client.Get()), ECONNABORTED);

    std::vector<TcpRow> rows;
    ASSERT_EQ(ip.GetTcpTable(rows), kErrorSuccess);
    // The destroyed connection is gone from the table.
    EXPECT_FALSE(Contains(rows, pair.ClientTuple(kTcpStateEstablished)));
    // Gone now: deleting it again names no socket.
    EXPECT_EQ(ip.SetTcpEntry(pair.ClientTuple(kTcpStateDeleteTcb)), kErrorFileNotFound);
}

TEST(LinuxIpHelperDeleteTest, MissingTupleIsAnErrorCode) {
    const UniqueFd unused = Bound(SOCK_STREAM); // a port that no connection uses
    ASSERT_TRUE(unused);
    LinuxIpHelper ip("/proc");
    const uint32_t result = ip.SetTcpEntry(
        {kTcpStateDeleteTcb, kLoopback, LocalPort(unused.Get()), kLoopback, htons(9)});
    EXPECT_NE(result, kErrorSuccess);
    EXPECT_NE(result, 1u);
    // The exact code is checked only with CAP_NET_ADMIN, since without it the call may fail
    // differently.
    if (HasNetAdmin()) {
        EXPECT_EQ(result, kErrorFileNotFound);
    }
}

TEST(LinuxIpHelperDeleteTest, WithoutNetAdminAccessIsDenied) {
    Pair pair;
    ASSERT_TRUE(pair.Open());
    // The attempt runs in a child without the capability; its exit status is the result.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit 255 means the capability could not be dropped; otherwise the exit status is
        // SetTcpEntry's result.
        if (!DropNetAdmin()) {
            ::_exit(255);
        }
        LinuxIpHelper ip("/proc");
        ::_exit(static_cast<int>(ip.SetTcpEntry(pair.ClientTuple(kTcpStateDeleteTcb))));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255) << "could not drop CAP_NET_ADMIN";
    // A kernel without SOCK_DESTROY makes this test skip rather than fail.
    if (WEXITSTATUS(status) == static_cast<int>(kErrorNotSupported)) {
        GTEST_SKIP() << "kernel without SOCK_DESTROY";
    }
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(kErrorAccessDenied));
    // The connection survived.
    ASSERT_EQ(::send(pair.client.Get(), "x", 1, MSG_NOSIGNAL), 1);
    char c = 0;
    EXPECT_EQ(::recv(pair.server.Get(), &c, 1, 0), 1);
}

TEST(LinuxIpHelperDeleteTest, DestroysARealIpv6Connection) {
    if (!HasNetAdmin()) {
        GTEST_SKIP() << "needs CAP_NET_ADMIN";
    }
    if (!HasIpv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    }
    Pair6 pair;
    ASSERT_TRUE(pair.Open());
    LinuxIpHelper ip("/proc");
    // The IPv6 entry rejects a non-delete state just as the IPv4 one does.
    EXPECT_EQ(ip.SetTcp6Entry(pair.ClientTuple(kTcpStateEstablished)), kErrorInvalidParameter);
    const uint32_t result = ip.SetTcp6Entry(pair.ClientTuple(kTcpStateDeleteTcb));
    if (result == kErrorNotSupported) {
        GTEST_SKIP() << "kernel without SOCK_DESTROY";
    }
    ASSERT_EQ(result, kErrorSuccess);
    const int peerError = ErrorWhenReading(pair.server.Get());
    EXPECT_TRUE(peerError == ECONNRESET || peerError == ECONNABORTED) << peerError;
    EXPECT_EQ(ErrorWhenReading(pair.client.Get()), ECONNABORTED);
    // A second delete finds no socket.
    EXPECT_EQ(ip.SetTcp6Entry(pair.ClientTuple(kTcpStateDeleteTcb)), kErrorFileNotFound);
}

} // namespace
} // namespace hl
