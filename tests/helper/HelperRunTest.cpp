// Runs the built harborlight-helper the way the program does (as a child talking over pipes)
// against real processes and real loopback connections. Closing and the other users'
// processes need root; the rest runs for anyone.

#include "helper/HelperClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hl {
namespace {

namespace fs = std::filesystem;

std::string HelperPath() {
    return std::string(HL_BINARY_DIR) + "/tools/harborlight-helper";
}

HelperLaunch Direct(const std::string& path = HelperPath()) {
    HelperLaunch launch;
    launch.helperPath = path;
    launch.viaPkexec = false;
    launch.greetingTimeoutMs = 20000;
    launch.requestTimeoutMs = 60000;
    return launch;
}

uint64_t SocketInode(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// One established loopback connection of either family: the client's socket, the server's
// accepted socket, and the client's four-tuple as the helper takes it.
struct Connection {
    UniqueFd client;
    UniqueFd server;
    CloseRequest tuple;
};

// A listener on the loopback address of the family with `count` connections to it.
std::vector<Connection> Connect(int family, int count) {
    UniqueFd listener(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage addr{};
    socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    addr.ss_family = static_cast<sa_family_t>(family);
    if (family == AF_INET) {
        reinterpret_cast<sockaddr_in&>(addr).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
        reinterpret_cast<sockaddr_in6&>(addr).sin6_addr = in6addr_loopback;
    }
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    if (::bind(listener.Get(), sa, len) != 0 || ::listen(listener.Get(), count) != 0 ||
        ::getsockname(listener.Get(), sa, &len) != 0) {
        return {};
    }
    std::vector<Connection> out;
    for (int i = 0; i < count; ++i) {
        Connection c;
        c.client.Reset(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(c.client.Get(), sa, len) != 0) {
            return {};
        }
        c.server.Reset(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        sockaddr_storage local{}, remote{};
        socklen_t l1 = sizeof local, l2 = sizeof remote;
        ::getsockname(c.client.Get(), reinterpret_cast<sockaddr*>(&local), &l1);
        ::getpeername(c.client.Get(), reinterpret_cast<sockaddr*>(&remote), &l2);
        if (family == AF_INET) {
            const auto& a = reinterpret_cast<sockaddr_in&>(local);
            const auto& b = reinterpret_cast<sockaddr_in&>(remote);
            c.tuple = TcpRow{12, a.sin_addr.s_addr, a.sin_port, b.sin_addr.s_addr, b.sin_port};
        } else {
            const auto& a = reinterpret_cast<sockaddr_in6&>(local);
            const auto& b = reinterpret_cast<sockaddr_in6&>(remote);
            Tcp6Row row;
            row.state = 12;
            std::memcpy(row.localAddr.bytes.data(), &a.sin6_addr, 16);
            std::memcpy(row.remoteAddr.bytes.data(), &b.sin6_addr, 16);
            row.localPort = a.sin6_port;
            row.remotePort = b.sin6_port;
            c.tuple = row;
        }
        out.push_back(std::move(c));
    }
    return out;
}

// What a read on the socket finds within a bounded wait: the errno of a failed read, 0 for a
// byte or the end of the stream, EAGAIN when nothing came.
int ReadOutcome(int fd) {
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    return got >= 0 ? 0 : errno;
}

// A byte each way still passes.
bool StillTalks(const Connection& c) {
    char byte = 'x';
    return ::send(c.client.Get(), &byte, 1, MSG_NOSIGNAL) == 1 &&
           ReadOutcome(c.server.Get()) == 0 &&
           ::send(c.server.Get(), &byte, 1, MSG_NOSIGNAL) == 1 && ReadOutcome(c.client.Get()) == 0;
}

TEST(HelperRunTest, OwnersMatchTheProcessTable) {
    const auto conns = Connect(AF_INET, 1);
    ASSERT_EQ(conns.size(), 1u);
    // Root also sees a process of another user, a child holding a listener as "nobody".
    pid_t other = -1;
    uint64_t otherInode = 0;
    UniqueFd shared;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    if (::geteuid() == 0) {
        shared.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        otherInode = SocketInode(shared.Get());
        other = ::fork();
        if (other == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(1);
            }
            ::close(ready[0]);
            ::write(ready[1], "r", 1);
            ::pause();
            ::_exit(0);
        }
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    }
    ::close(ready[0]);
    ::close(ready[1]);

    HelperClient client;
    ASSERT_TRUE(client.Start(Direct()).ok());
    std::set<uint32_t> before;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos) {
            before.insert(static_cast<uint32_t>(std::stoul(name)));
        }
    }
    HelperOwners owners;
    const HelperResult r = client.Owners(owners);
    ASSERT_TRUE(r.ok()) << r.detail;

    // Every process there before and after the scan is listed with its user.
    size_t listed = 0;
    for (const uint32_t pid : before) {
        struct stat st {};
        if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) {
            continue; // ended meanwhile
        }
        ASSERT_TRUE(owners.userOf.count(pid)) << "pid " << pid << " missing";
        EXPECT_EQ(owners.userOf.at(pid), st.st_uid) << "pid " << pid;
        ++listed;
    }
    EXPECT_GT(listed, 0u);
    EXPECT_EQ(owners.userOf.at(static_cast<uint32_t>(::getpid())), ::geteuid());
    const auto self = std::find_if(
        owners.walk.processes.begin(), owners.walk.processes.end(),
        [](const ProcessEntry& p) { return p.pid == static_cast<uint32_t>(::getpid()); });
    ASSERT_NE(self, owners.walk.processes.end());
    EXPECT_EQ(self->exeName, fs::read_symlink("/proc/self/exe").filename().string());
    EXPECT_TRUE(std::is_sorted(owners.walk.processes.begin(), owners.walk.processes.end(),
                               [](const auto& a, const auto& b) { return a.pid < b.pid; }));

    // The sockets of the connection belong to this process.
    EXPECT_EQ(owners.walk.owners.Find(SocketInode(conns[0].client.Get())),
              static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(owners.walk.owners.Find(SocketInode(conns[0].server.Get())),
              static_cast<uint32_t>(::getpid()));
    if (other > 0) {
        // The socket is shared with the child; the lowest pid owns it, and the child's user
        // is the one it switched to.
        EXPECT_EQ(owners.walk.owners.Find(otherInode),
                  std::min<uint32_t>(::getpid(), static_cast<uint32_t>(other)));
        EXPECT_EQ(owners.userOf.at(static_cast<uint32_t>(other)), 65534u);
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
}

class HelperCloseTest : public testing::TestWithParam<int> {};

TEST_P(HelperCloseTest, ResetsExactlyTheNamedConnection) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "closing a connection needs root (CAP_NET_ADMIN)";
    }
    auto conns = Connect(GetParam(), 2);
    ASSERT_EQ(conns.size(), 2u);
    HelperClient client;
    ASSERT_TRUE(client.Start(Direct()).ok());

    const HelperResult closed = client.Close(conns[0].tuple);
    ASSERT_TRUE(closed.ok()) << closed.detail;
    EXPECT_EQ(ReadOutcome(conns[0].server.Get()), ECONNRESET); // the peer was reset
    EXPECT_TRUE(StillTalks(conns[1]));                         // its neighbour was not

    // Gone now: the helper answers with the errno name.
    const HelperResult again = client.Close(conns[0].tuple);
    EXPECT_EQ(again.status, HelperStatus::Failed);
    EXPECT_EQ(again.err, ENOENT);
    EXPECT_EQ(again.detail, "ENOENT");
    EXPECT_TRUE(client.Running());
}

INSTANTIATE_TEST_SUITE_P(Families, HelperCloseTest, testing::Values(AF_INET, AF_INET6),
                         [](const auto& info) { return info.param == AF_INET ? "Ipv4" : "Ipv6"; });

TEST(HelperRunTest, SignalEndsAChildAndKillEndsOneThatIgnoresTerm) {
    HelperClient client;
    ASSERT_TRUE(client.Start(Direct()).ok());

    const pid_t plain = ::fork();
    if (plain == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_TRUE(client.Signal(static_cast<uint32_t>(plain), HelperSignal::Term).ok());
    int status = 0;
    ASSERT_EQ(::waitpid(plain, &status, 0), plain);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    // The pid is gone now: ESRCH, not a signal to whoever comes next.
    const HelperResult gone = client.Signal(static_cast<uint32_t>(plain), HelperSignal::Term);
    EXPECT_EQ(gone.status, HelperStatus::Failed);
    EXPECT_EQ(gone.err, ESRCH);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t stubborn = ::fork();
    if (stubborn == 0) {
        std::signal(SIGTERM, SIG_IGN);
        ::write(ready[1], "r", 1);
        for (;;) {
            ::pause();
        }
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(client.Signal(static_cast<uint32_t>(stubborn), HelperSignal::Term).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(::waitpid(stubborn, &status, WNOHANG), 0) << "ended by an ignored SIGTERM";
    ASSERT_TRUE(client.Signal(static_cast<uint32_t>(stubborn), HelperSignal::Kill).ok());
    ASSERT_EQ(::waitpid(stubborn, &status, 0), stubborn);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Lines written straight to the helper's input, as a hostile caller would.
struct Conversation {
    std::string input;
    std::string expected; // the whole output after the greeting
};

std::string RunHelperWith(const std::string& input, int& exitStatus) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        const std::string path = HelperPath();
        ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::thread writer([&] {
        WriteAll(in[1], input);
        ::close(in[1]);
    });
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = ::read(out[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(got));
    }
    writer.join();
    ::close(out[0]);
    ::waitpid(pid, &exitStatus, 0);
    return text;
}

TEST(HelperRunTest, RefusesBadLinesAndGoesOnUntilItsInputCloses) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string input = std::string(100000, 'A') + "\n" + "signal 1 KILL\n" +
                              "signal -1 KILL\n" + "signal 0 KILL\n" + "exec /bin/sh\n" +
                              std::string("owners\0\n", 8) + "close 4 127.0.0.1 1 127.0.0.1 1\n";
    int status = 0;
    const std::string out = RunHelperWith(input, status);
    const std::string expected = "harborlight-helper 1\n"
                                 "refused line-too-long\n"
                                 "refused bad-pid\n"
                                 "refused bad-pid\n"
                                 "refused bad-pid\n"
                                 "refused unknown-verb\n"
                                 "refused bad-characters\n";
    ASSERT_EQ(out.substr(0, expected.size()), expected);
    // Closing a connection that does not exist: ENOENT as root, EPERM otherwise.
    const std::string last = out.substr(expected.size());
    EXPECT_TRUE(last == "error ENOENT\n" || last == "error EPERM\n") << last;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(HelperRunTest, TakesNoArguments) {
    const std::string cmd = HelperPath() + " owners </dev/null >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

} // namespace
} // namespace hl
