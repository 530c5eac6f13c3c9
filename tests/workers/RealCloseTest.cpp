// Closing real loopback connections through the kernel. Closing needs CAP_NET_ADMIN; the
// tests that need it say so and skip without it.

#include "WorkerTestSupport.h"
#include "platform/UniqueFd.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/linux/LinuxSystem.h"
#include "workers/KillStarter.h"
#include "workers/RefreshStarter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

using namespace test;

// The texts of the boxes the close worker shows. Each test compares the whole text, so these must
// match the worker's wording character for character, spelling included.
constexpr const char* kClosed = "Connection closed succesfully";
constexpr const char* kGone = "Error closing connection\nThis connection no longer exists.";
constexpr const char* kNotPermitted =
    "Error closing connection\nNot permitted: closing a connection needs administrator rights.";
constexpr const char* kNoTarget =
    "Error closing connection\nThe row does not name one connection that could be closed.";

// Capabilities are a property of each thread; a worker thread starts with its creator's.
struct Caps {
    // Version 3 with pid 0 reads or writes the calling thread's own sets.
    // `_LINUX_CAPABILITY_U32S_3` words are enough to hold every capability number, split into
    // 32-bit halves.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

// Reads the calling thread's effective, permitted and inheritable sets. Returns nullopt when the
// kernel refuses, so callers never act on zeroed sets.
std::optional<Caps> GetCaps() {
    Caps caps;
    if (::syscall(SYS_capget, &caps.header, caps.data) != 0) {
        return std::nullopt;
    }
    return caps;
}

// True only when the kernel accepted the new sets for the calling thread.
bool SetCaps(Caps caps) {
    return ::syscall(SYS_capset, &caps.header, caps.data) == 0;
}

// CAP_NET_ADMIN is below 32, so its bit lives in `data[0]`. Only the effective set counts, since
// that is what the kernel checks on a close. A failed read also counts as lacking it.
bool HasNetAdmin() {
    auto caps = GetCaps();
    return caps && (caps->data[0].effective & (1u << CAP_NET_ADMIN)) != 0;
}

constexpr const char* kNoNetAdmin =
    "closing a connection needs CAP_NET_ADMIN, which this process lacks (run as root)";

// GTEST_SKIP returns from the function it is written in, so this must sit directly in a test body.
// The do/while makes the macro one statement after an `if`.
#define REQUIRE_NET_ADMIN()                                                                        \
    do {                                                                                           \
        if (!HasNetAdmin()) {                                                                      \
            GTEST_SKIP() << kNoNetAdmin;                                                           \
        }                                                                                          \
    } while (false)

// Takes CAP_NET_ADMIN out of the calling thread's effective set while it lives.
class WithoutNetAdmin {
public:
    // Only the effective bit is cleared; the permitted set keeps it, which is what lets the
    // destructor raise it again. If the read or the write fails, `m_dropped` stays false and
    // nothing is restored.
    WithoutNetAdmin() : m_saved(GetCaps()) {
        if (m_saved) {
            Caps dropped = *m_saved;
            dropped.data[0].effective &= ~(1u << CAP_NET_ADMIN);
            m_dropped = SetCaps(dropped);
        }
    }
    // Capabilities belong to the thread, so this must run on the thread that built the object; a
    // scope guarantees that even when an ASSERT returns early.
    ~WithoutNetAdmin() {
        if (m_dropped) {
            SetCaps(*m_saved);
        }
    }
    // Checks both that the write succeeded and that a fresh read no longer shows the bit.
    bool Dropped() const { return m_dropped && !HasNetAdmin(); }

private:
    std::optional<Caps> m_saved;
    bool m_dropped = false;
};

// Sized for IPv4 only. A failed getsockname leaves the zeroed address, so the result is port 0.
uint16_t LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

uint16_t PeerPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Bounds every later recv, so ReceiveError returns EAGAIN instead of hanging when an expected
// reset never arrives.
void BoundReceives(int fd) {
    timeval timeout{60, 0}; // generous: a loaded machine may take its time to deliver the reset
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// `sin_port` stays 0, so the kernel picks a free port; LocalPort reads it back. Returns an empty
// handle on any failure, which callers test with ASSERT_TRUE.
UniqueFd Listen() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!fd || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.Get(), 8) != 0) {
        return UniqueFd();
    }
    return fd;
}

// One established loopback connection: the client end and the end the listener accepted.
struct Connection {
    UniqueFd client;
    UniqueFd server;
    uint16_t clientPort = 0;
};

// On loopback the handshake completes inside connect, so accept4 finds the connection queued and
// does not block. An accept failure is not checked here; callers test `server`. A failed socket or
// connect returns an all-empty Connection.
Connection Connect(int listener) {
    Connection c;
    c.client = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(LocalPort(listener));
    if (!c.client ||
        ::connect(c.client.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return {};
    }
    c.server = UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    c.clientPort = LocalPort(c.client.Get());
    BoundReceives(c.client.Get());
    BoundReceives(c.server.Get());
    return c;
}

// The errno a receive ends with, 0 when a byte arrived or the peer closed in order.
int ReceiveError(int fd) {
    // recv returns 0 on an orderly close and a negative value with errno on an abort, so
    // ECONNABORTED means this end was destroyed and ECONNRESET means its peer was.
    char byte;
    return ::recv(fd, &byte, 1, 0) < 0 ? errno : 0;
}

// One byte sent by the client must come out at the server. MSG_NOSIGNAL turns a send on a reset
// socket into an error instead of a SIGPIPE that would end the test process.
bool StillConnected(const Connection& c) {
    char byte = 'x';
    return ::send(c.client.Get(), &byte, 1, MSG_NOSIGNAL) == 1 &&
           ::recv(c.server.Get(), &byte, 1, 0) == 1;
}

// The state of a loopback connection in the plain TCP table, waiting for it to reach
// `state` (the table numbering).
bool ReachesState(uint16_t localPort, uint32_t remoteAddr, uint32_t state) {
    // Each attempt opens a fresh view, so the table is re-read until the state shows up or five
    // seconds pass.
    LinuxSystem system;
    return Eventually(
        [&] {
            std::vector<TcpRow> rows;
            if (system.OpenView().ipHelper->GetTcpTable(rows) != 0) {
                return false;
            }
            for (const TcpRow& row : rows) {
                // The table keeps the port in network byte order in a wider field, so only the low
                // 16 bits are compared with `htons(localPort)`. `remoteAddr` is also expected in
                // network order, as in `htonl(INADDR_LOOPBACK)`.
                if ((row.localPort & 0xFFFF) == htons(localPort) && row.remoteAddr == remoteAddr &&
                    row.state == state) {
                    return true;
                }
            }
            return false;
        },
        5s);
}

// One system, list and box recorder shared by every worker a test starts, so rows removed and
// boxes shown accumulate across calls.
struct Closer {
    std::shared_ptr<LinuxSystem> system = std::make_shared<LinuxSystem>();
    std::shared_ptr<MemoryList> list = std::make_shared<MemoryList>();
    std::shared_ptr<FakeMessageBox> boxes = std::make_shared<FakeMessageBox>();

    // Each worker gets a fresh trace sink; only the list and the boxes are compared.
    WorkerContext Context() { return {system, std::make_shared<CaptureTraceSink>(), list, boxes}; }
    // Runs one close worker to its end; the text of its box.
    std::string Close(const std::string& remote, const std::string& port, int item,
                      const std::string& local = "", const std::string& remotePort = "") {
        // Counting first means a later close in the same test is judged only by the box it added.
        // The two fallback texts never equal a real box, so a worker that fails to start or shows
        // no box fails the comparison.
        const size_t before = boxes->Boxes().size();
        KillStarter starter(Context());
        if (!starter.Start(Target(remote, port, local, remotePort), item) || !AllWorkersEnded()) {
            return "worker did not run";
        }
        const auto shown = boxes->Boxes();
        return shown.size() == before + 1 ? shown.back().text : "no single box";
    }
    void AddRow(const std::string& localPort, const std::string& remote,
                const std::string& local = "", const std::string& remotePort = "") {
        RowTexts cells;
        cells[kColProtocol] = "TCP";
        cells[kColLocalAddress] = local;
        cells[kColLocalPort] = localPort;
        cells[kColRemoteAddress] = remote;
        cells[kColRemotePort] = remotePort;
        // The row of a connection whose texts name one; a row written as texts otherwise.
        const std::optional<IpAddress> remoteAddr = AddressOf(remote);
        if (!remoteAddr) {
            // Rows go in at index 0, so each added row lands above the earlier ones: after two
            // calls, the second call's row is item 0 and the first's is item 1.
            list->InsertFilledItem(cells, 0);
            return;
        }
        ConnectionRecord record;
        record.local = AddressOf(local).value_or(IpAddress::V4(0));
        record.localPort = PortOf(localPort);
        record.remote = *remoteAddr;
        record.remotePort = PortOf(remotePort);
        record.state = kTcpStateEstablished;
        list->InsertConnection(record, cells, 0);
    }
    std::vector<RowTexts> Rows() const {
        std::vector<RowTexts> rows;
        for (const auto& row : list->Rows()) {
            rows.push_back(row.cells.Texts());
        }
        return rows;
    }
};

// Lists the real machine through a refresh and closes the test's own row. When several rows match,
// the last one wins.
TEST(KillReal, ClosesAnEstablishedLoopbackConnectionAndRemovesExactlyItsRow) {
    REQUIRE_NET_ADMIN();
    UniqueFd listener = Listen();
    ASSERT_TRUE(listener);
    Connection c = Connect(listener.Get());
    ASSERT_TRUE(c.server);
    const std::string clientPort = std::to_string(c.clientPort);
    const std::string serverPort = std::to_string(LocalPort(listener.Get()));

    Closer closer;
    RefreshStarter refresh(closer.Context());
    ASSERT_TRUE(refresh.Start(1, 0));
    ASSERT_TRUE(AllWorkersEnded());
    auto before = closer.Rows();
    int item = -1;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i][kColLocalPort] == clientPort && before[i][kColRemoteAddress] == "127.0.0.1" &&
            before[i][kColRemotePort] == serverPort) {
            item = static_cast<int>(i);
        }
    }
    ASSERT_GE(item, 0) << "the refresh did not list the test's connection";
    EXPECT_EQ(before[item][kColState], "ESTABLISHED");
    EXPECT_EQ(before[item][kColPid], std::to_string(::getpid()));

    // Named by local port and remote endpoint, so the client end is the one destroyed. The client
    // sees ECONNABORTED and the server, as its peer, ECONNRESET.
    EXPECT_EQ(closer.Close("127.0.0.1", clientPort, item, "127.0.0.1", serverPort), kClosed);
    // Removing the closed row from the snapshot must reproduce the list exactly, which proves no
    // other row moved or vanished.
    before.erase(before.begin() + item);
    EXPECT_EQ(closer.Rows(), before);
    EXPECT_EQ(ReceiveError(c.client.Get()), ECONNABORTED);
    EXPECT_EQ(ReceiveError(c.server.Get()), ECONNRESET);
}

// An established connection on ::1, or none when the machine has no IPv6 loopback address.
std::optional<Connection> ConnectIpv6(UniqueFd& listener, uint16_t& serverPort) {
    listener = UniqueFd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof addr;
    if (!listener || ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener.Get(), 4) != 0 ||
        ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return std::nullopt;
    }
    serverPort = ntohs(addr.sin6_port);
    Connection c;
    c.client = UniqueFd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!c.client || ::connect(c.client.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        return std::nullopt;
    }
    c.server = UniqueFd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    sockaddr_in6 local{};
    len = sizeof local;
    ::getsockname(c.client.Get(), reinterpret_cast<sockaddr*>(&local), &len);
    c.clientPort = ntohs(local.sin6_port);
    BoundReceives(c.client.Get());
    BoundReceives(c.server.Get());
    return c;
}

TEST(KillReal, ClosesAnEstablishedIpv6LoopbackConnectionAndRemovesExactlyItsRow) {
    REQUIRE_NET_ADMIN();
    UniqueFd listener;
    uint16_t serverPortNumber = 0;
    std::optional<Connection> c = ConnectIpv6(listener, serverPortNumber);
    if (!c) {
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    }
    const std::string clientPort = std::to_string(c->clientPort);
    const std::string serverPort = std::to_string(serverPortNumber);

    Closer closer;
    RefreshStarter refresh(closer.Context());
    ASSERT_TRUE(refresh.Start(1, 0));
    ASSERT_TRUE(AllWorkersEnded());
    auto before = closer.Rows();
    int item = -1;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i][kColLocalPort] == clientPort && before[i][kColRemotePort] == serverPort) {
            item = static_cast<int>(i);
        }
    }
    ASSERT_GE(item, 0) << "the refresh did not list the test's connection";
    EXPECT_EQ(before[item][kColProtocol], "TCPv6");
    EXPECT_EQ(before[item][kColLocalAddress], "::1");
    EXPECT_EQ(before[item][kColRemoteAddress], "::1");
    EXPECT_EQ(before[item][kColPid], std::to_string(::getpid()));

    EXPECT_EQ(closer.Close("::1", clientPort, item, "::1", serverPort), kClosed);
    before.erase(before.begin() + item);
    EXPECT_EQ(closer.Rows(), before);
    EXPECT_EQ(ReceiveError(c->client.Get()), ECONNABORTED);
    EXPECT_EQ(ReceiveError(c->server.Get()), ECONNRESET);
}

TEST(KillReal, OfTwoConnectionsSharingRemoteAddressAndLocalPortExactlyTheNamedOneIsClosed) {
    REQUIRE_NET_ADMIN();
    UniqueFd listener = Listen();
    ASSERT_TRUE(listener);
    Connection a = Connect(listener.Get());
    Connection b = Connect(listener.Get());
    ASSERT_TRUE(a.server && b.server);
    // Both accepted ends have the listener's port and 127.0.0.1 as their remote address; the
    // table orders them by remote port, so the second one is what a two-field match misses.
    Connection& first = PeerPort(a.server.Get()) < PeerPort(b.server.Get()) ? a : b;
    // Comparing addresses picks whichever of the two was not chosen as `first`.
    Connection& second = &first == &a ? b : a;

    Closer closer;
    const std::string port = std::to_string(LocalPort(listener.Get()));
    const std::string firstPort = std::to_string(PeerPort(first.server.Get()));
    const std::string secondPort = std::to_string(PeerPort(second.server.Get()));
    // After both inserts, the `firstPort` row is item 0 and the `secondPort` row is item 1, so
    // closing item 1 names the second connection.
    closer.AddRow(port, "127.0.0.1", "127.0.0.1", secondPort);
    closer.AddRow(port, "127.0.0.1", "127.0.0.1", firstPort);
    EXPECT_EQ(closer.Close("127.0.0.1", port, 1, "127.0.0.1", secondPort), kClosed);
    ASSERT_EQ(closer.list->GetItemCount(), 1);
    EXPECT_EQ(closer.list->GetItemText(0, kColRemotePort), firstPort);
    // The named end is the accepted side of `second`, so that is where ECONNABORTED appears, while
    // `first` keeps carrying data.
    EXPECT_EQ(ReceiveError(second.server.Get()), ECONNABORTED);
    EXPECT_TRUE(StillConnected(first));
}

// A caller that names only the remote address and the local port: the first such connection
// is closed. The listener sits on a random address of 127/8, so that on a busy machine no other
// program's connection shares the client end's two fields.
TEST(KillReal, ARemoteAddressAndLocalPortAloneCloseTheirConnection) {
    REQUIRE_NET_ADMIN();
    std::random_device random;
    // 127.0.0.2 - 127.255.255.254: never the client end's own address 127.0.0.1.
    const uint32_t address = (127u << 24) | (2u + random() % 0xFFFFFDu);
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    socklen_t len = sizeof addr;
    ASSERT_TRUE(listener);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(listener.Get(), 4), 0);
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    Connection c;
    c.client = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(c.client);
    ASSERT_EQ(::connect(c.client.Get(), reinterpret_cast<sockaddr*>(&addr), len), 0);
    c.server = UniqueFd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(c.server);
    BoundReceives(c.client.Get());
    BoundReceives(c.server.Get());
    char text[INET_ADDRSTRLEN] = {};
    ASSERT_NE(::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text), nullptr);
    const std::string remote = text;
    const std::string port = std::to_string(LocalPort(c.client.Get()));

    Closer closer;
    // A decoy with only a local port and a remote address. It ends up as item 1, below the real
    // row at item 0, and must be the row that survives.
    closer.AddRow("1", "127.0.0.1");
    closer.AddRow(port, remote);
    EXPECT_EQ(closer.Close(remote, port, 0), kClosed) << remote << ":" << port;
    ASSERT_EQ(closer.list->GetItemCount(), 1);
    EXPECT_EQ(closer.list->GetItemText(0, kColLocalPort), "1");
    EXPECT_EQ(ReceiveError(c.client.Get()), ECONNABORTED);
    EXPECT_EQ(ReceiveError(c.server.Get()), ECONNRESET);
}

TEST(KillReal, ConnectionsThatAreNotEstablishedOrNotNamedGiveTheErrorBoxAndRemoveNothing) {
    REQUIRE_NET_ADMIN();
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    UniqueFd listener = Listen();
    UniqueFd otherListener = Listen();
    ASSERT_TRUE(listener && otherListener);
    const uint16_t listenPort = LocalPort(listener.Get());
    const uint16_t otherPort = LocalPort(otherListener.Get());

    Connection live = Connect(listener.Get());
    Connection timeWait = Connect(listener.Get());
    Connection closeWait = Connect(otherListener.Get());
    ASSERT_TRUE(live.server && timeWait.server && closeWait.server);
    // Resetting the client first makes it the side that closes first.
    timeWait.client.Reset(); // the side that closes first ends in TIME_WAIT
    timeWait.server.Reset();
    closeWait.client.Reset(); // the side left open waits in CLOSE_WAIT
    // Both ends move through the kernel's states on their own; waiting here keeps the close from
    // racing a connection that is still established.
    ASSERT_TRUE(ReachesState(timeWait.clientPort, loopback, 11));
    ASSERT_TRUE(ReachesState(otherPort, loopback, 8));

    // All four fields, as the command gives them: on a busy machine another program's
    // connection may share a remote address and local port with one of these.
    struct Case {
        const char* name;
        std::string remote;
        std::string port;
        std::string remotePort;
        const char* box;
    };
    const std::string lp = std::to_string(listenPort);
    // Every case names a connection that is either not established or not there at all. Only the
    // unparsable address gives kNoTarget, since its row carries no connection; the others reach
    // the kernel's table and are reported as gone.
    const Case cases[] = {
        {"listening", "0.0.0.0", lp, "0", kGone},
        {"TIME_WAIT", "127.0.0.1", std::to_string(timeWait.clientPort), lp, kGone},
        {"CLOSE_WAIT", "127.0.0.1", std::to_string(otherPort), std::to_string(closeWait.clientPort),
         kGone},
        {"invalid address", "not.an.address", std::to_string(live.clientPort), lp, kNoTarget},
        {"empty local port", "127.0.0.1", "", lp, kGone},
    };
    Closer closer;
    for (const Case& c : cases) {
        closer.AddRow(c.port, c.remote, "127.0.0.1", c.remotePort);
    }
    const auto rows = closer.Rows();
    // Each row was inserted at 0, so case i sits at item 4 − i. For example, case 0 ("listening")
    // is item 4. Because no row is removed, these indices stay valid across the loop.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(closer.Close(c.remote, c.port, static_cast<int>(std::size(cases)) - 1 - i,
                               "127.0.0.1", c.remotePort),
                  c.box)
            << c.name;
    }
    // An error box must leave every row in place.
    EXPECT_EQ(closer.Rows(), rows);
    EXPECT_TRUE(StillConnected(live));
    // The CLOSE_WAIT end still being listed shows that the failed close did not touch it either.
    EXPECT_TRUE(ReachesState(otherPort, loopback, 8)) << "the CLOSE_WAIT end was closed";
}

// Runs with or without the capability: the worker starts without it either way.
TEST(KillReal, KernelRefusalWithoutNetAdminGivesTheErrorBoxAndKeepsTheRow) {
    UniqueFd listener = Listen();
    ASSERT_TRUE(listener);
    Connection c = Connect(listener.Get());
    ASSERT_TRUE(c.server);
    Closer closer;
    const std::string port = std::to_string(c.clientPort);
    closer.AddRow(port, "127.0.0.1");

    std::string box;
    {
        // The drop is scoped so that later tests in this process get CAP_NET_ADMIN back, even when
        // the ASSERT below returns early.
        WithoutNetAdmin dropped;
        ASSERT_TRUE(dropped.Dropped()) << "could not drop CAP_NET_ADMIN";
        // The worker thread is created while this thread lacks the capability, so it starts
        // without it and the kernel refuses the close.
        box = closer.Close("127.0.0.1", port, 0);
    }
    EXPECT_EQ(box, kNotPermitted);
    // A refused close keeps the row, and the connection still carries data.
    EXPECT_EQ(closer.list->GetItemCount(), 1);
    EXPECT_TRUE(StillConnected(c));
}

} // namespace
} // namespace hl
