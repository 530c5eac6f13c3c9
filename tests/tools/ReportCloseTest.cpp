// harborlight-report --close and --all-owners: how the ends are read, a real close as root,
// and the reasons when the helper cannot be had.

#include "report/PrivilegedActions.h"
#include "report/ReportOptions.h"

#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

namespace fs = std::filesystem;

// Builds an Ip6Addr with inet_pton, whose result is not checked, so only well-formed literals are
// passed here. The scope id is set separately because inet_pton does not read a "%3" zone suffix;
// it defaults to 0 for unscoped addresses.
Ip6Addr Ip6(const char* text, uint32_t scope = 0) {
    Ip6Addr a;
    inet_pton(AF_INET6, text, a.bytes.data());
    a.scopeId = scope;
    return a;
}

// One row of the parameter table. The naming lambda turns name into the test's suffix, local and
// remote are the two words after --close, and tuple is the request they must give.
struct TargetCase {
    const char* name;
    const char* local;
    const char* remote;
    std::optional<CloseRequest> tuple; // nullopt: refused
};

class CloseTargetTest : public testing::TestWithParam<TargetCase> {};

// Checks both halves of the contract. A parsed request comes with an empty error. A refusal comes
// with a non-empty error that starts with "--close: ", and that error is streamed when a check
// fails.
TEST_P(CloseTargetTest, ReadsBothEndsOrSaysWhyNot) {
    std::string error;
    const auto tuple = report::ParseCloseTarget(GetParam().local, GetParam().remote, error);
    EXPECT_EQ(tuple, GetParam().tuple);
    EXPECT_EQ(error.empty(), GetParam().tuple.has_value()) << error;
    if (!tuple) {
        EXPECT_TRUE(error.starts_with("--close: ")) << error;
    }
}

// V4 and V6 give the expected request its addresses and ports in network order, as inet_addr and
// htons produce them. Both put the same 12 in the first field, so the parsed request must carry
// that value for EXPECT_EQ to hold.
CloseRequest V4(const char* la, uint16_t lp, const char* ra, uint16_t rp) {
    return TcpRow{12, inet_addr(la), htons(lp), inet_addr(ra), htons(rp)};
}
CloseRequest V6(Ip6Addr la, uint16_t lp, Ip6Addr ra, uint16_t rp) {
    return Tcp6Row{12, la, htons(lp), ra, htons(rp)};
}

// The ten refused cases include these: "::1:80" has no brackets to set the port apart, "[::1]80"
// has no colon after the bracket, and port 0 and 70000 are out of range. A mapped IPv4 address
// stays an IPv6 row, and two ends of different families give no request.
INSTANTIATE_TEST_SUITE_P(
    Ends, CloseTargetTest,
    testing::Values(TargetCase{"Ipv4", "127.0.0.1:80", "10.0.0.1:5000",
                               V4("127.0.0.1", 80, "10.0.0.1", 5000)},
                    TargetCase{"Ipv6", "[::1]:443", "[2001:db8::1]:40000",
                               V6(Ip6("::1"), 443, Ip6("2001:db8::1"), 40000)},
                    TargetCase{"Ipv6WithScope", "[fe80::1%3]:22", "[fe80::2%3]:5555",
                               V6(Ip6("fe80::1", 3), 22, Ip6("fe80::2", 3), 5555)},
                    TargetCase{"MappedIpv4", "[::ffff:127.0.0.1]:80", "[::ffff:127.0.0.1]:81",
                               V6(Ip6("::ffff:127.0.0.1"), 80, Ip6("::ffff:127.0.0.1"), 81)},
                    TargetCase{"MixedFamilies", "127.0.0.1:80", "[::1]:81", std::nullopt},
                    TargetCase{"Ipv6WithoutBrackets", "::1:80", "::1:81", std::nullopt},
                    TargetCase{"BracketWithoutPort", "[::1]80", "[::1]:81", std::nullopt},
                    TargetCase{"NoPort", "127.0.0.1", "127.0.0.1:81", std::nullopt},
                    TargetCase{"EmptyPort", "127.0.0.1:", "127.0.0.1:81", std::nullopt},
                    TargetCase{"PortZero", "127.0.0.1:0", "127.0.0.1:81", std::nullopt},
                    TargetCase{"PortTooLarge", "127.0.0.1:70000", "127.0.0.1:81", std::nullopt},
                    TargetCase{"HostName", "localhost:80", "127.0.0.1:81", std::nullopt},
                    TargetCase{"BracketedIpv4", "[127.0.0.1]:80", "[127.0.0.1]:81", std::nullopt},
                    TargetCase{"BlankInside", "127.0.0.1: 80", "127.0.0.1:81", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// --close takes exactly the two words that follow it, so a later --all-owners is still read as an
// option. In the refused sets, a single end, the --close= form and a value given to --all-owners
// each fail with a non-empty error.
TEST(CloseOptionTest, TakesTwoValuesAndLeavesTheRest) {
    const char* args[] = {"--close", "127.0.0.1:1", "127.0.0.1:2", "--all-owners"};
    const auto parsed = report::ParseOptions(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->close, V4("127.0.0.1", 1, "127.0.0.1", 2));
    EXPECT_TRUE(parsed.options->allOwners);

    for (const std::vector<const char*>& bad :
         {std::vector<const char*>{"--close", "127.0.0.1:1"},
          std::vector<const char*>{"--close=127.0.0.1:1", "127.0.0.1:2"},
          std::vector<const char*>{"--all-owners=yes"}}) {
        const auto refused = report::ParseOptions(bad);
        EXPECT_FALSE(refused.options) << bad[0];
        EXPECT_FALSE(refused.error.empty());
    }
}

// The output, the standard error and the exit status of the report run with args, as
// "nobody" when the test runs as root.
struct ReportRun {
    std::string out;
    std::string err;
    int exitCode = -1;
};

// Forks a child whose standard output and standard error go to two mkstemp files. When asNobody is
// set, the child drops to gid and uid 65534, then execs program; exit 99 marks a failed drop and
// 98 a failed execv. The parent waits for the child and then reads both files back.
ReportRun RunReport(const std::string& program, const std::vector<std::string>& args, bool asNobody) {
    char outName[] = "/tmp/hl-report-out-XXXXXX";
    char errName[] = "/tmp/hl-report-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // The group is changed before the user, because after setuid drops root the process can no
        // longer call setgid.
        if (asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(99);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ReportRun run;
    // A child that ends by a signal has no exit status, so exitCode keeps -1 for it.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto slurp = [](int fd) {
        std::string text;
        char buf[4096];
        ssize_t n;
        ::lseek(fd, 0, SEEK_SET);
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            text.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return text;
    };
    run.out = slurp(outFd);
    run.err = slurp(errFd);
    ::unlink(outName);
    ::unlink(errName);
    return run;
}

std::string Report() {
    return std::string(HL_BINARY_DIR) + "/tools/harborlight-report";
}

// Port 0 lets the kernel choose a port, and getsockname writes it back into addr, which connect
// then reuses. l is the client's end and r the listener's, so --close names the connection from
// the client's side.
TEST(ReportCloseTest, ClosesAConnectionAsRootAndNamesAMissingOne) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "closing directly needs root (CAP_NET_ADMIN)";
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), len), 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    sockaddr_in local{};
    socklen_t localLen = sizeof local;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &localLen);
    const std::string l = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
    const std::string r = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    const ReportRun closed = RunReport(Report(), {"--close", l, r}, false);
    EXPECT_EQ(closed.exitCode, 0) << closed.err;
    EXPECT_EQ(closed.out + closed.err, "");
    // After the close, a read on the server side fails with ECONNRESET. The 10-second timeout
    // keeps the test from hanging if no reset arrives; recv would then fail with EAGAIN and the
    // errno check would fail instead.
    timeval tv{10, 0};
    ::setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte;
    EXPECT_EQ(::recv(server, &byte, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);

    // The same two ends no longer name a connection, so the second run exits 3 and its message
    // repeats both ends exactly as given.
    const ReportRun again = RunReport(Report(), {"--close", l, r}, false);
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(again.err, "harborlight-report: no such TCP connection: " + l + " " + r + "\n");
    ::close(server);
    ::close(client);
    ::close(listener);
}

// Without a helper beside it (nor under ../libexec), a normal user's report says so.
TEST(ReportCloseTest, WithoutAHelperANormalUserIsToldSo) {
    // The report is copied into a fresh directory with nothing beside it. mkdtemp creates the
    // directory as 0700, so the chmod to 0755 lets the "nobody" user reach the copy.
    char pattern[] = "/tmp/hl-report-alone-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ::chmod(dir.c_str(), 0755);
    const std::string copy = dir + "/harborlight-report";
    fs::copy_file(Report(), copy);
    const bool root = ::geteuid() == 0;
    for (const auto& args : {std::vector<std::string>{"--close", "127.0.0.1:1", "127.0.0.1:2"},
                             std::vector<std::string>{"--all-owners"}}) {
        // As root, the copy runs as "nobody", so it cannot act directly and must look for a
        // helper. Both --close and --all-owners must exit 6 with the same message and write
        // nothing to standard output.
        const ReportRun run = RunReport(copy, args, root);
        EXPECT_EQ(run.exitCode, 6) << args[0] << ": " << run.err;
        EXPECT_EQ(run.err, "harborlight-report: no helper: harborlight-helper is not installed\n");
        EXPECT_EQ(run.out, "");
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace hl
