// Runs `harborlight-report --watch` as a child process while the test opens and closes real
// loopback sockets, and reads what it prints.

#include "CsvFields.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace hl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The report in watch mode, its standard output read line by line.
class Watcher {
public:
    explicit Watcher(std::vector<std::string> extra) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        m_out.Reset(fds[0]);
        UniqueFd write(fds[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write.Get(), STDOUT_FILENO);
        std::vector<std::string> args = {std::string(HL_BINARY_DIR) + "/tools/harborlight-report",
                                         "--watch", "0.2"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Watcher() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_pid > 0 && m_out.Valid(); }

    // The next line, or nothing once `until` has passed or the output has ended.
    std::optional<std::string> Line(Clock::time_point until) {
        for (;;) {
            if (const size_t nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd p{m_out.Get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(m_out.Get(), buf, sizeof buf);
            if (n <= 0) {
                return std::nullopt;
            }
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

    // The first line whose fields satisfy `match`, within a minute.
    std::vector<std::string>
    Await(const std::function<bool(const std::vector<std::string>&)>& match) {
        const auto until = Clock::now() + 60s;
        while (const auto line = Line(until)) {
            const auto fields = test::CsvFields(*line);
            if (match(fields)) {
                return fields;
            }
        }
        return {};
    }

    // Sends `sig` and the exit status (or -1 when it ended otherwise, or did not end within a
    // minute). The output is read meanwhile: a report blocked writing into a full pipe (other
    // tests' sockets come and go while it watches) cannot end until its lines are taken.
    int End(int sig) {
        ::kill(m_pid, sig);
        const auto until = Clock::now() + 60s;
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < until) {
            pollfd p{m_out.Get(), POLLIN, 0};
            char buf[4096];
            if (::poll(&p, 1, 50) > 0 && ::read(m_out.Get(), buf, sizeof buf) <= 0) {
                ::usleep(10000); // the pipe is closed: wait for the exit without spinning
            }
        }
        if (ended != m_pid) {
            return -1; // the destructor kills it
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    UniqueFd m_out;
    std::string m_buffer;
};

uint16_t ListenOnLoopback(int fd) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Field indexes of a change line.
enum {
    kTime,
    kEvent,
    kProtocol,
    kPid,
    kName,
    kLocalAddress,
    kLocalPort,
    kRemoteAddress,
    kRemotePort,
    kState
};

TEST(ReportWatch, ShowsAListenerAndAConnectionOpenedAndClosedThenEndsOnSignal) {
    for (const int sig : {SIGTERM, SIGINT}) {
        Watcher watcher({});
        ASSERT_TRUE(watcher.Started());
        const auto header = watcher.Line(Clock::now() + 60s);
        ASSERT_EQ(header, "Time,Event,Protocol,PID,Process Name,Local Address,Local Port,Remote "
                          "Address,Remote Port,Connection State");
        // The header comes once the first refresh is read: sockets made from now on are new.

        UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const std::string port = std::to_string(ListenOnLoopback(listener.Get()));
        const std::string pid = std::to_string(::getpid());
        const auto opened = watcher.Await([&](const auto& f) {
            return f.size() == 10 && f[kLocalPort] == port && f[kEvent] == "opened";
        });
        ASSERT_EQ(opened.size(), 10u) << "no line for the new listener";
        EXPECT_EQ(opened[kState], "LISTEN");
        EXPECT_EQ(opened[kPid], pid);
        EXPECT_EQ(opened[kLocalAddress], "127.0.0.1");
        // ISO 8601 with the offset: 2026-12-13T04:59:28+00:00
        EXPECT_EQ(opened[kTime].size(), 25u) << opened[kTime];
        EXPECT_TRUE(opened[kTime][10] == 'T' &&
                    (opened[kTime][19] == '+' || opened[kTime][19] == '-'))
            << opened[kTime];

        // A connection to it, then gone.
        UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        UniqueFd server(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        const auto connected = watcher.Await([&](const auto& f) {
            return f.size() == 10 && f[kRemotePort] == port && f[kEvent] == "opened";
        });
        ASSERT_EQ(connected.size(), 10u) << "no line for the connection";
        EXPECT_EQ(connected[kState], "ESTABLISHED");
        const std::string clientPort = connected[kLocalPort];

        server.Reset(); // the server side closes first and goes to TIME_WAIT...
        client.Reset(); // ...the client's side is closed at once
        const auto closed = watcher.Await([&](const auto& f) {
            return f.size() == 10 && f[kLocalPort] == clientPort && f[kEvent] == "closed";
        });
        ASSERT_EQ(closed.size(), 10u) << "no line for the closed connection";
        EXPECT_EQ(closed[kPid], pid) << "a closed socket shows its last row";

        listener.Reset();
        const auto gone = watcher.Await([&](const auto& f) {
            return f.size() == 10 && f[kLocalPort] == port && f[kState] == "LISTEN" &&
                   f[kEvent] == "closed";
        });
        EXPECT_EQ(gone.size(), 10u) << "no line for the listener closed";

        EXPECT_EQ(watcher.End(sig), 0) << "ends cleanly on signal " << sig;
    }
}

TEST(ReportWatch, FilterPicksTheLines) {
    UniqueFd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    UniqueFd wanted(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The filter names a port, so the listener's port must be known first: listen on it
    // only after the watch began.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(wanted.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(wanted.Get(), reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));

    Watcher watcher({"--filter", "lport:" + port});
    ASSERT_TRUE(watcher.Started());
    ASSERT_TRUE(watcher.Line(Clock::now() + 60s)); // the header, after the first refresh
    const std::string otherPort = std::to_string(ListenOnLoopback(other.Get()));
    ASSERT_EQ(::listen(wanted.Get(), 4), 0);
    const auto seen = watcher.Await([&](const auto& f) { return f.size() == 10; });
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[kLocalPort], port) << "the other listener (" << otherPort << ") is filtered out";
    EXPECT_EQ(watcher.End(SIGTERM), 0);
}

} // namespace
} // namespace hl
