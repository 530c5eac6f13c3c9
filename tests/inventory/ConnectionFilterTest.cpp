/*
 * Checks ConnectionFilter::Parse and Matches against six fixture rows, each pairing the eight list
 * cells with the FilterRow facts taken from them. Each table case parses one expression and
 * compares the ids of the rows kept, joined by blanks in fixture order. Further tests check the
 * exact error text for malformed terms, whether a filter reports that it reads users, and the
 * substring search ContainsIgnoringCase.
 */
#include "inventory/ConnectionFilter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hl {
namespace {

// A few rows as the list shows them, each with the facts the filter reads.
struct FixtureRow {
    std::string id;
    // Views of the string literals passed to add, so they outlive every copy and move of the row.
    std::vector<std::string_view> cells;
    // Its text fields are views copied from cells, so they share the same literal text.
    FilterRow facts;
};

std::vector<FixtureRow> Rows() {
    std::vector<FixtureRow> rows;
    // Each call fills the facts from fixed cell positions: 0 protocol, 2 process name, 3 local
    // address, 5 remote address, 7 state; pid, ports, user, uid and host come as separate
    // arguments.
    const auto add = [&rows](std::string id, std::vector<std::string_view> cells, int64_t pid,
                             int32_t lport, int32_t rport, std::string_view user, int64_t uid,
                             std::string_view remoteHost = {}) {
        FixtureRow row{std::move(id), std::move(cells), {}};
        row.facts.protocol = row.cells[0];
        row.facts.pid = pid;
        row.facts.processName = row.cells[2];
        row.facts.localAddress = row.cells[3];
        row.facts.localPort = lport;
        row.facts.remoteAddress = row.cells[5];
        row.facts.remotePort = rport;
        row.facts.state = row.cells[7];
        row.facts.user = user;
        row.facts.uid = uid;
        row.facts.remoteHost = remoteHost;
        rows.push_back(std::move(row));
    };
    add("sshd", {"TCP", "812", "sshd", "0.0.0.0", "22", "0.0.0.0", "0", "LISTEN"}, 812, 22, 0,
        "root", 0);
    add("ssh-out", {"TCP", "4100", "ssh", "192.168.1.20", "51000", "10.0.0.7", "22", "ESTABLISHED"},
        4100, 51000, 22, "alice", 1000, "build.example.org");
    add("web6", {"TCPv6", "977", "Web Content", "::1", "8080", "::1", "43210", "TIME_WAIT"}, 977,
        8080, 43210, "alice", 1000);
    // UDP rows have empty remote and state cells; remote port -1 marks no remote, which is why
    // "rport:0-65535" drops dns but keeps quic with 443.
    add("dns", {"UDP", "520", "systemd-resolve", "127.0.0.53", "53", "", "", ""}, 520, 53, -1,
        "systemd-resolve", 990);
    // No user name and uid -1, so neither "user:" form can match this row.
    add("quic", {"UDPv6", "3300", "python3.11", "fe80::1%eth0", "443", "2001:db8::5", "443", ""},
        3300, 443, 443, "", -1);
    add("unknown", {"TCP", "0", "Unknown", "10.0.0.71", "8000", "10.0.0.9", "5000", "TIME_WAIT"}, 0,
        8000, 5000, "", -1);
    // Words without a key search these shown cells.
    for (FixtureRow& row : rows) {
        row.facts.shown = row.cells;
    }
    return rows;
}

// Rebuilds the fixture for each filter, so every case sees the same six rows.
std::string Kept(const ConnectionFilter& filter) {
    std::string kept;
    for (const FixtureRow& row : Rows()) {
        if (filter.Matches(row.facts)) {
            kept += (kept.empty() ? "" : " ") + row.id;
        }
    }
    return kept;
}

struct MatchCase {
    const char* name;
    const char* expr;
    const char* kept; // ids of the rows kept, in fixture order
};

const MatchCase kMatchCases[] = {
    {"empty keeps all", "  ", "sshd ssh-out web6 dns quic unknown"},
    {"word in any cell, any case", "SSH", "sshd ssh-out"},
    {"word inside a cell", "resolve", "dns"},
    {"every word must match", "ssh established", "ssh-out"},
    {"word not in any cell", "nginx", ""},
    {"word matches address text", "10.0.0.7", "ssh-out unknown"},
    {"excluded word", "-ssh", "web6 dns quic unknown"},
    {"excluded and kept word", "tcp -listen", "ssh-out web6 unknown"},
    {"lone dash is ignored", "ssh -", "sshd ssh-out"},
    {"port matches local or remote", "port:22", "sshd ssh-out"},
    {"port range", "port:8000-8999", "web6 unknown"},
    {"port is whole number not text", "port:2", ""},
    {"lport", "lport:22", "sshd"},
    {"rport", "rport:22", "ssh-out"},
    {"rport excludes rows without remote", "rport:0-65535", "sshd ssh-out web6 quic unknown"},
    {"pid", "pid:977", "web6"},
    {"pid zero", "pid:0", "unknown"},
    {"name contains any case", "name:web", "web6"},
    {"quoted name with blank", "name:\"web content\"", "web6"},
    {"quoted word with blank", "\"Web Content\"", "web6"},
    {"state", "state:time_wait", "web6 unknown"},
    {"state part", "state:listen", "sshd"},
    {"udp has no state", "state:t", "sshd ssh-out web6 unknown"},
    {"proto exact", "proto:tcp", "sshd ssh-out unknown"},
    {"proto v6", "proto:UDPV6", "quic"},
    {"key any case", "PROTO:udp", "dns"},
    {"addr whole address equal", "addr:10.0.0.7", "ssh-out"},
    {"addr prefix", "addr:10.0.0.", "ssh-out unknown"},
    {"addr ipv6 long form", "addr:0:0:0:0:0:0:0:1", "web6"},
    {"addr scoped address without scope", "addr:FE80::1", "quic"},
    {"addr host name", "addr:example", "ssh-out"},
    {"user name", "user:ali", "ssh-out web6"},
    {"user uid", "user:0", "sshd"},
    {"excluded field", "-proto:tcp -proto:tcpv6", "dns quic"},
    {"ipv6 word with colons is a word", "fe80::1", "quic"},
    {"unknown key is a word", "foo:bar", ""},
    {"word with colons is plain text", "::1", "web6 quic"},
};

TEST(ConnectionFilterTest, KeepsTheRowsEveryTermMatches) {
    for (const MatchCase& c : kMatchCases) {
        std::string error;
        const auto filter = ConnectionFilter::Parse(c.expr, error);
        // ASSERT stops at the first expression that fails to parse, naming the case and the
        // parser's message.
        ASSERT_TRUE(filter) << c.name << ": " << error;
        EXPECT_EQ(Kept(*filter), c.kept) << c.name << " (" << c.expr << ")";
    }
}

TEST(ConnectionFilterTest, RejectsMalformedTermsNamingThem) {
    // Messages name the key without its leading dash and quote the rejected value verbatim;
    // 4294967296 is one past the largest 32-bit unsigned value, and a reversed range such as 90-80
    // is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"port:", "port: needs a value"},
        {"ssh -pid:", "pid: needs a value"},
        {"port:http", "port: needs a port from 0 to 65535 or a range N-M, not \"http\""},
        {"lport:65536", "lport: needs a port from 0 to 65535 or a range N-M, not \"65536\""},
        {"port:90-80", "port: needs a port from 0 to 65535 or a range N-M, not \"90-80\""},
        {"rport:-1", "rport: needs a port from 0 to 65535 or a range N-M, not \"-1\""},
        {"pid:12x", "pid: needs a process id, not \"12x\""},
        {"pid:4294967296", "pid: needs a process id, not \"4294967296\""},
        {"proto:icmp", "proto: is tcp, udp, tcpv6 or udpv6, not \"icmp\""},
        {"name:\"web", "a double quote is not closed"},
    };
    for (const auto& [expr, message] : cases) {
        std::string error;
        EXPECT_FALSE(ConnectionFilter::Parse(expr, error)) << expr;
        EXPECT_EQ(error, message) << expr;
    }
}

TEST(ConnectionFilterTest, SaysWhetherItLooksAtUsers) {
    std::string error;
    // "user" here is the value of a name: term, not a key, so it doesn't count; an excluded user:
    // term does.
    EXPECT_FALSE(ConnectionFilter::Parse("ssh port:22 -name:user", error)->UsesUser());
    EXPECT_TRUE(ConnectionFilter::Parse("-user:root", error)->UsesUser());
}

TEST(ContainsIgnoringCaseTest, FindsTheNeedleAnywhereInAnyCase) {
    EXPECT_TRUE(ContainsIgnoringCase("ESTABLISHED", "blish"));
    EXPECT_TRUE(ContainsIgnoringCase("aab", "ab")); // a false start before the match
    // An empty needle counts as found.
    EXPECT_TRUE(ContainsIgnoringCase("x", ""));
    EXPECT_FALSE(ContainsIgnoringCase("ab", "abc")); // needle longer than the text
    EXPECT_FALSE(ContainsIgnoringCase("", "a"));
    EXPECT_TRUE(ContainsIgnoringCase("Prozeß-1", "ß-1")); // other bytes compare as they are
}

} // namespace
} // namespace hl
