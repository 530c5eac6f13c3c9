// Runs harborlight-report against real loopback sockets that the test opens, and against
// what `ss` shows for the same machine.

#include "CsvFields.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

std::string RunCommand(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 65536> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    ::pclose(pipe);
    return out;
}

std::string ReportPath() {
    return std::string(HL_BINARY_DIR) + "/tools/harborlight-report";
}

using Row = std::vector<std::string>;

// Splits the report's output into rows of fields; a quoted field (a process name with a comma
// or a quote, such as those of the hostile-name test running beside) is read whole.
// Every line must end with LF alone, or with CRLF when `crlf`.
std::vector<Row> ParseReport(const std::string& csv, std::string* header, bool crlf = false) {
    std::vector<Row> rows;
    std::istringstream in(csv);
    std::string line;
    bool first = true;
    EXPECT_TRUE(csv.empty() || csv.back() == '\n') << "last line not ended";
    while (std::getline(in, line)) {
        const bool cr = !line.empty() && line.back() == '\r';
        EXPECT_EQ(cr, crlf) << (crlf ? "line without CRLF: " : "line with CR: ") << line;
        if (cr) {
            line.pop_back();
        }
        if (first) {
            *header = line;
            first = false;
            continue;
        }
        Row row = test::CsvFields(line);
        while (row.size() < 8) {
            row.push_back("");
        }
        rows.push_back(row);
    }
    return rows;
}

// Loopback addresses of one family: 127.0.0.1 or ::1, with the port in host order.
sockaddr_storage Loopback(int family, uint16_t port) {
    sockaddr_storage a{};
    if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        in6->sin6_port = htons(port);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&a);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in->sin_port = htons(port);
    }
    return a;
}

socklen_t AddrLen(int family) {
    return family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

UniqueFd Socket(int type, int family = AF_INET) {
    return UniqueFd(::socket(family, type | SOCK_CLOEXEC, 0));
}

uint16_t LocalPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

uint16_t BindLoopback(int fd, int family = AF_INET) {
    const sockaddr_storage addr = Loopback(family, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), AddrLen(family)), 0);
    return LocalPort(fd);
}

bool HasIpv6Loopback() {
    const UniqueFd fd = Socket(SOCK_DGRAM, AF_INET6);
    const sockaddr_storage addr = Loopback(AF_INET6, 0);
    return fd && ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), AddrLen(AF_INET6)) == 0;
}

std::string OwnName() {
    std::array<char, 4096> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    const std::string exe(path.data(), n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(exe.rfind('/') + 1);
}

struct LoopbackSockets {
    int family;
    UniqueFd listener = Socket(SOCK_STREAM, family);
    UniqueFd client = Socket(SOCK_STREAM, family);
    UniqueFd server;
    UniqueFd udp = Socket(SOCK_DGRAM, family);
    uint16_t listenPort = 0, clientPort = 0, udpPort = 0;

    explicit LoopbackSockets(int family_ = AF_INET) : family(family_) {
        listenPort = BindLoopback(listener.Get(), family);
        EXPECT_EQ(::listen(listener.Get(), 4), 0);
        const sockaddr_storage to = Loopback(family, listenPort);
        EXPECT_EQ(::connect(client.Get(), reinterpret_cast<const sockaddr*>(&to), AddrLen(family)),
                  0);
        server.Reset(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        clientPort = LocalPort(client.Get());
        udpPort = BindLoopback(udp.Get(), family);
    }
};

TEST(Report, ListsTheTestsOwnSocketsWithPidAndName) {
    const bool ipv6 = HasIpv6Loopback();
    LoopbackSockets s;
    std::unique_ptr<LoopbackSockets> s6;
    if (ipv6) {
        s6 = std::make_unique<LoopbackSockets>(AF_INET6);
    }
    std::string header;
    const auto rows = ParseReport(RunCommand(ReportPath() + " 2>/dev/null"), &header);
    EXPECT_EQ(header, "Protocol,PID,Process Name,Local Address,Local Port,Remote Address,"
                      "Remote Port,Connection State");

    const std::string pid = std::to_string(::getpid());
    const std::string name = OwnName();
    const std::set<Row> found(rows.begin(), rows.end());
    std::vector<Row> expected;
    const auto expect = [&](const LoopbackSockets& l, const std::string& v, const char* addr,
                            const char* any) {
        const std::string lp = std::to_string(l.listenPort), cp = std::to_string(l.clientPort);
        expected.push_back({"TCP" + v, pid, name, addr, lp, any, "0", "LISTEN"});
        expected.push_back({"TCP" + v, pid, name, addr, cp, addr, lp, "ESTABLISHED"});
        expected.push_back({"TCP" + v, pid, name, addr, lp, addr, cp, "ESTABLISHED"});
        expected.push_back({"UDP" + v, pid, name, addr, std::to_string(l.udpPort), "", "", ""});
    };
    expect(s, "", "127.0.0.1", "0.0.0.0");
    if (s6) {
        expect(*s6, "v6", "::1", "::");
    }
    for (const Row& row : expected) {
        EXPECT_EQ(found.count(row), 1u)
            << "missing: " << row[0] << " " << row[3] << ":" << row[4] << " " << row[7];
    }
    // From the top: every TCP row, then TCPv6, UDP and UDPv6.
    const std::vector<std::string> order = {"TCP", "TCPv6", "UDP", "UDPv6"};
    size_t at = 0;
    for (const Row& row : rows) {
        const auto kind = std::find(order.begin(), order.end(), row[0]);
        ASSERT_NE(kind, order.end()) << row[0];
        const auto index = static_cast<size_t>(kind - order.begin());
        EXPECT_GE(index, at) << row[0] << " below a " << order[at] << " row";
        at = std::max(at, index);
    }
    if (!ipv6) {
        GTEST_SKIP() << "IPv4 checked; no IPv6 loopback address on this machine";
    }
}

// "tcp 127.0.0.1:80 127.0.0.1:5000" for each IPv4 socket `ss -tuan` lists, and
// "tcp6 ::1:80 ::1:5000" for each IPv6 one: addresses without brackets and zones, "*" as the
// family's wildcard address or port 0.
std::set<std::string> SsSockets() {
    std::set<std::string> out;
    for (const bool v6 : {false, true}) {
        std::istringstream in(
            RunCommand(v6 ? "ss -tuan -6 2>/dev/null" : "ss -tuan -4 2>/dev/null"));
        std::string line;
        std::getline(in, line); // header
        auto clean = [v6](std::string endpoint) {
            const size_t colon = endpoint.rfind(':');
            std::string addr = endpoint.substr(0, colon);
            std::string port = endpoint.substr(colon + 1);
            if (auto pct = addr.find('%'); pct != std::string::npos) {
                addr.erase(pct);
            }
            if (addr.size() >= 2 && addr.front() == '[' && addr.back() == ']') {
                addr = addr.substr(1, addr.size() - 2);
            }
            if (addr == "*") {
                addr = v6 ? "::" : "0.0.0.0";
            }
            return addr + ":" + (port == "*" ? "0" : port);
        };
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string netid, state, recvq, sendq, local, peer;
            if (!(f >> netid >> state >> recvq >> sendq >> local >> peer)) {
                continue;
            }
            const std::string family = v6 ? "6 " : " ";
            out.insert(netid == "udp" ? "udp" + family + clean(local)
                                      : "tcp" + family + clean(local) + " " + clean(peer));
        }
    }
    return out;
}

std::set<std::string> ReportSockets() {
    std::string header;
    std::set<std::string> out;
    for (const Row& row : ParseReport(RunCommand(ReportPath() + " 2>/dev/null"), &header)) {
        const bool v6 = row[0].ends_with("v6");
        const std::string family = v6 ? "6 " : " ";
        auto clean = [](std::string addr) {
            if (auto pct = addr.find('%'); pct != std::string::npos) {
                addr.erase(pct);
            }
            return addr;
        };
        out.insert(row[0].starts_with("UDP") ? "udp" + family + clean(row[3]) + ":" + row[4]
                                             : "tcp" + family + clean(row[3]) + ":" + row[4] + " " +
                                                   clean(row[5]) + ":" + row[6]);
    }
    return out;
}

// A copy of the socket-holding helper running under a chosen file name, listening on a
// loopback port; it ends when the object goes.
class NamedListener {
public:
    NamedListener(const std::filesystem::path& exe) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        m_stdin.Reset(in[1]);
        UniqueFd childIn(in[0]), childOut(out[1]), readOut(out[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string path = exe.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (::posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ) != 0) {
            m_pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        childOut.Reset();
        std::string line;
        char c;
        while (m_pid != 0 && ::read(readOut.Get(), &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        m_port = line;
    }
    ~NamedListener() {
        m_stdin.Reset();
        if (m_pid != 0) {
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    NamedListener(const NamedListener&) = delete;
    NamedListener& operator=(const NamedListener&) = delete;

    pid_t Pid() const { return m_pid; }
    const std::string& Port() const { return m_port; }

private:
    pid_t m_pid = 0;
    UniqueFd m_stdin;
    std::string m_port;
};

TEST(Report, ListsTheSameSocketsAsSs) {
    if (RunCommand("command -v ss").empty()) {
        GTEST_SKIP() << "ss is not installed";
    }
    LoopbackSockets s;
    std::unique_ptr<LoopbackSockets> s6;
    if (HasIpv6Loopback()) {
        s6 = std::make_unique<LoopbackSockets>(AF_INET6);
    }
    // A listener whose name the CSV quotes: its fields are read whole, not split at its comma.
    char dirTemplate[] = HL_BINARY_DIR "/quoted-name.XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir(dirTemplate);
    const std::filesystem::path exe = dir / "say \"hi\", twice";
    ASSERT_TRUE(std::filesystem::copy_file(HL_SOCKET_HOLDER, exe));
    auto quoted = std::make_unique<NamedListener>(exe);
    ASSERT_FALSE(quoted->Port().empty());
    // Other programs open and close sockets meanwhile: what ss shows both before and after
    // must be in the report, and what the report shows must be in one of the two. A socket
    // that another test opens and closes within the three reads breaks the second rule without
    // a fault of the report, so a read that breaks a rule is repeated a few times: a report
    // that misses or invents sockets breaks it every time.
    std::set<std::string> report;
    std::vector<std::string> missing, invented;
    size_t stable = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto before = SsSockets();
        report = ReportSockets();
        const auto after = SsSockets();
        missing.clear();
        invented.clear();
        stable = 0;
        for (const auto& sock : before) {
            if (after.count(sock) != 0) {
                ++stable;
                if (report.count(sock) == 0) {
                    missing.push_back(sock);
                }
            }
        }
        for (const auto& sock : report) {
            if (before.count(sock) == 0 && after.count(sock) == 0) {
                invented.push_back(sock);
            }
        }
        if (missing.empty() && invented.empty()) {
            break;
        }
    }
    EXPECT_GE(stable, s6 ? 8u : 4u);
    for (const auto& sock : missing) {
        ADD_FAILURE() << "ss shows, report does not: " << sock;
    }
    for (const auto& sock : invented) {
        ADD_FAILURE() << "report shows, ss does not: " << sock;
    }
    EXPECT_EQ(report.count("tcp 127.0.0.1:" + quoted->Port() + " 0.0.0.0:0"), 1u);
    quoted.reset();
    std::filesystem::remove_all(dir);
}

// Names are bytes: whatever a process is called, its CSV line shows no control character, no
// reordering mark and no invalid UTF-8, and a name that a spreadsheet would take for a
// formula is written as text.
TEST(Report, HostileProcessNamesReachTheCsvDefused) {
    struct Case {
        const char* name;
        std::string exe;
        std::string field; // the Process Name field as the CSV holds it
    };
    const Case cases[] = {
        {"rawC1Csi",
         "c1\x9b"
         "31mX\x85",
         "c1?31mX?"},
        {"encodedCsi",
         "csi\xC2\x9B"
         "2J",
         "csi?2J"},
        {"rightToLeftOverride",
         "rtl\xE2\x80\xAE"
         "fdp.exe",
         "rtl?fdp.exe"},
        {"invalidUtf8", "bad\xFF\xFEutf8\xC3", "bad??utf8?"},
        {"lineBreakAndEscape", "two\nlines\x1b]0;t\x07", "two?lines?]0;t?"},
        {"formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"minus", "-1", "'-1"},
        {"ordinary", "holder_1.2", "holder_1.2"},
        {"utf8", "na\xC3\xAFve-\xE6\x9D\xB1", "na\xC3\xAFve-\xE6\x9D\xB1"},
        {"commaQuoted", "a,b", "\"a,b\""},
    };
    char dirTemplate[] = HL_BINARY_DIR "/hostile-names.XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir(dirTemplate);
    std::vector<std::unique_ptr<NamedListener>> listeners;
    for (const Case& c : cases) {
        const std::filesystem::path exe = dir / c.exe;
        ASSERT_TRUE(std::filesystem::copy_file(HL_SOCKET_HOLDER, exe)) << c.name;
        listeners.push_back(std::make_unique<NamedListener>(exe));
        ASSERT_NE(listeners.back()->Pid(), 0) << c.name;
        ASSERT_FALSE(listeners.back()->Port().empty()) << c.name;
    }

    const std::filesystem::path csvPath = dir / "report.csv";
    // --crlf: the bytes of the window's export.
    RunCommand(ReportPath() + " --crlf >" + csvPath.string() + " 2>/dev/null");
    std::ifstream in(csvPath, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string line = "TCP," + std::to_string(listeners[i]->Pid()) + "," +
                                 cases[i].field + ",127.0.0.1," + listeners[i]->Port() +
                                 ",0.0.0.0,0,LISTEN\r\n";
        EXPECT_NE(csv.find(line), std::string::npos) << "no line " << line;
    }
    if (!RunCommand("command -v iconv").empty()) {
        EXPECT_EQ(
            RunCommand("iconv -f UTF-8 -t UTF-8 " + csvPath.string() + " >/dev/null; echo $?"),
            "0\n");
    }
    listeners.clear();
    std::filesystem::remove_all(dir);
}

TEST(Report, RejectsUnknownOptionsNamingThem) {
    const std::string help = RunCommand(ReportPath() + " --help");
    for (const char* word : {"Usage: harborlight-report", "--filter", "--columns", "--format",
                             "--no-header", "--crlf", "--trace", "user,path,cmdline"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(RunCommand(ReportPath() + " --bogus 2>&1 >/dev/null; echo rc=$?"),
              "harborlight-report: unknown option '--bogus'\n"
              "Try 'harborlight-report --help'.\nrc=2\n");
    EXPECT_EQ(RunCommand(ReportPath() + " --filter proto:icmp 2>&1 >/dev/null; echo rc=$?"),
              "harborlight-report: --filter: proto: is tcp, udp, tcpv6 or udpv6, not \"icmp\"\n"
              "rc=2\n");
}

// Standard error: nothing without --trace, the readers' trace lines with it; the lines on
// standard output end with LF unless --crlf asks for the export's CRLF.
TEST(Report, QuietByDefaultTracesOnRequest) {
    LoopbackSockets s; // at least one UDP endpoint, which the extended UDP path traces
    const std::string quiet = RunCommand(ReportPath() + " 2>&1 >/dev/null");
    EXPECT_EQ(quiet, "");
    const std::string trace = RunCommand(ReportPath() + " --trace 2>&1 >/dev/null");
    EXPECT_NE(trace.find("\n UDP \t" + std::to_string(::getpid()) + " \t"), std::string::npos)
        << trace.substr(0, 400);

    std::string header;
    ParseReport(RunCommand(ReportPath() + " 2>/dev/null"), &header, false);
    ParseReport(RunCommand(ReportPath() + " --crlf 2>/dev/null"), &header, true);
    EXPECT_EQ(header, "Protocol,PID,Process Name,Local Address,Local Port,Remote Address,"
                      "Remote Port,Connection State");
}

// A filter on this process's own sockets, the optional process columns and each format.
TEST(Report, FiltersAndWritesChosenColumnsInEachFormat) {
    LoopbackSockets s;
    const std::string pid = std::to_string(::getpid());
    const std::string lport = std::to_string(s.listenPort);
    const std::string terms = "pid:" + pid + " proto:tcp lport:" + lport + " -state:established";
    const std::string user = RunCommand("id -un");
    const std::string base = ReportPath() + " --filter '" + terms + "'";

    EXPECT_EQ(RunCommand(base + " --no-header --columns laddr,lport,state,pid 2>&1"),
              "127.0.0.1," + lport + ",LISTEN," + pid + "\n");
    EXPECT_EQ(RunCommand(base + " --format tsv --columns state,lport,user 2>&1"),
              "Connection State\tLocal Port\tUser\nLISTEN\t" + lport + "\t" + user);

    const std::string json =
        RunCommand(base + " --format=json --columns pid,rport,cmdline,path,started 2>&1");
    EXPECT_TRUE(json.starts_with("[\n{\"pid\":" + pid + ",\"rport\":0,\"cmdline\":\"")) << json;
    EXPECT_NE(json.find("test_tools"), std::string::npos) << json; // command line and path
    EXPECT_NE(json.find("\"started\":\"20"), std::string::npos) << json;
    EXPECT_TRUE(json.ends_with("}\n]\n")) << json;

    // Words match the written columns only: the name is not among them here.
    const std::string withName = ReportPath() + " --filter '" + terms + " " + OwnName() + "'";
    EXPECT_EQ(RunCommand(withName + " --no-header --columns lport 2>&1"), "");
    EXPECT_EQ(RunCommand(withName + " --no-header --columns lport,name 2>&1"),
              lport + "," + OwnName() + "\n");
}

// The socket's own facts come from its record: the inode as a JSON number, the interface a
// socket is bound to by its name, empty for one bound to none.
TEST(Report, WritesTheInodeAndInterfaceOfASocket) {
    LoopbackSockets s;
    struct stat st {};
    ASSERT_EQ(::fstat(s.listener.Get(), &st), 0);
    const std::string pid = std::to_string(::getpid());
    const std::string lport = std::to_string(s.listenPort);
    EXPECT_EQ(RunCommand(ReportPath() +
                         " --format json --columns lport,inode,iface --filter "
                         "'pid:" +
                         pid + " proto:tcp state:listen lport:" + lport + "' 2>&1"),
              "[\n{\"lport\":" + lport + ",\"inode\":" + std::to_string(st.st_ino) +
                  ",\"iface\":\"\"}\n]\n");

    // Binding to a device takes CAP_NET_RAW (root here, in CI).
    const char lo[] = "lo";
    if (::setsockopt(s.udp.Get(), SOL_SOCKET, SO_BINDTODEVICE, lo, sizeof lo) != 0) {
        GTEST_SKIP() << "cannot bind a socket to a device: " << std::strerror(errno);
    }
    EXPECT_EQ(RunCommand(ReportPath() + " --no-header --columns iface,lport --filter 'pid:" + pid +
                         " proto:udp lport:" + std::to_string(s.udpPort) + "' 2>&1"),
              "lo," + std::to_string(s.udpPort) + "\n");
}

// A connect()ed UDP socket shows its peer, in both families; an unconnected one keeps the
// remote cells empty.
TEST(Report, ConnectedUdpSocketsShowTheirPeer) {
    const std::string pid = std::to_string(::getpid());
    for (const int family : {AF_INET, AF_INET6}) {
        if (family == AF_INET6 && !HasIpv6Loopback()) {
            GTEST_SKIP() << "no IPv6 loopback address on this machine: IPv4 only";
        }
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
        LoopbackSockets s(family);
        const UniqueFd connected = Socket(SOCK_DGRAM, family);
        const uint16_t port = BindLoopback(connected.Get(), family);
        const sockaddr_storage to = Loopback(family, s.udpPort);
        ASSERT_EQ(
            ::connect(connected.Get(), reinterpret_cast<const sockaddr*>(&to), AddrLen(family)), 0);
        const std::string loopback = family == AF_INET ? "127.0.0.1" : "::1";
        const std::string columns =
            " --no-header --columns lport,raddr,rport,state --filter 'pid:" + pid +
            (family == AF_INET ? " proto:udp" : " proto:udpv6");
        EXPECT_EQ(RunCommand(ReportPath() + columns + " lport:" + std::to_string(port) + "' 2>&1"),
                  std::to_string(port) + "," + loopback + "," + std::to_string(s.udpPort) + ",\n");
        EXPECT_EQ(
            RunCommand(ReportPath() + columns + " lport:" + std::to_string(s.udpPort) + "' 2>&1"),
            std::to_string(s.udpPort) + ",,,\n");
    }
}

// Runs `shell` (which starts the report) and gives its exit status and the last line of its
// standard error: "rc=<status>\n<line>".
std::string StatusAndLastError(const std::string& shell) {
    const std::string errors = ::testing::TempDir() + "report-errors-" + std::to_string(::getpid());
    std::string out =
        RunCommand("(" + shell + ") 2>" + errors + "; echo rc=$?; tail -n 1 " + errors);
    std::filesystem::remove(errors);
    return out;
}

// What the report does when it cannot do its work whole: it says why on standard error and
// exits 1, never 0 and never with a signal.
TEST(Report, SaysWhyItFailsAndExitsOne) {
    struct Case {
        const char* name;
        std::string shell; // runs the report; its standard error goes to the captured text
        const char* says;
    };
    const std::string report = ReportPath();
    std::vector<Case> cases = {
        {"standard output full", report + " >/dev/full", "No space left on device"},
    };
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer's runtime needs descriptors of its own to report anything.
    cases.push_back({"owners unknown for want of descriptors",
                     "exec >/dev/null; ulimit -n 5; exec " + report,
                     "Some owners are unknown: Too many open files"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = StatusAndLastError(c.shell);
        EXPECT_TRUE(out.starts_with("rc=1\n")) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

TEST(Report, RunningOutOfMemoryIsAMessageNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a small address space limit";
#else
    // Address space limits in small steps, from too little for the loader to enough: the
    // narrow band between, where the report itself runs short, lies in it wherever the
    // libraries end. Each run succeeds or says why it failed; none ends by a signal, and the
    // loader's own failure at the lowest limits is not the report's.
    bool saidOutOfMemory = false;
    for (int kib = 4000; kib <= 16000; kib += 50) {
        SCOPED_TRACE(kib);
        const std::string out = StatusAndLastError("exec >/dev/null; ulimit -v " +
                                                   std::to_string(kib) + "; exec " + ReportPath());
        // The loader ends with 127 when it cannot map the libraries or set up the first
        // thread's TLS; where that band lies moves with the program's size.
        if (out.find("error while loading shared libraries") != std::string::npos ||
            out.find("cannot allocate TLS data structures") != std::string::npos) {
            continue;
        }
        saidOutOfMemory = saidOutOfMemory || out == "rc=1\nharborlight-report: out of memory\n";
        EXPECT_TRUE(
            out.starts_with("rc=0\n") ||
            (out.starts_with("rc=1\n") && out.find("harborlight-report: ") != std::string::npos))
            << out;
    }
    EXPECT_TRUE(saidOutOfMemory);
#endif
}

} // namespace
} // namespace hl
