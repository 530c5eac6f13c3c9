/*
 * Drives the UDP and TCP table readers against a fake system and checks what they leave behind:
 * the rows in an in-memory list and the text in a captured trace. The Refresh fixture owns the
 * fake, the list and the trace. Its Run reads UDP before TCP, and each reader inserts its rows at
 * the top, so later reads sit above earlier ones. Each test sets up the fake's tables, error codes
 * and process names, calls Run once, then compares rows, return codes and trace text. The last
 * test reads through a scripted table that records which facts each read asked for.
 */
#include "inventory/ConnectionReader.h"
#include "inventory/MemoryList.h"
#include "inventory/TcpTable.h"
#include "inventory/UdpTable.h"
#include "platform/fake/FakeSystem.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace hl {
namespace {

using ::testing::ElementsAre;

// inet_addr returns the address in network byte order; the expected cells show it read back in
// dotted form.
uint32_t Addr(const char* dotted) {
    return inet_addr(dotted);
}
// Ports also go into the rows in network byte order; the reader turns them back, so Port(65535)
// shows as "65535".
uint32_t Port(uint16_t port) {
    return htons(port);
}

// One extended TCP row: state, both endpoints and the owning pid. By the state table below, state
// 2 reads back as LISTEN and state 5 as ESTABLISHED.
TcpExRow TcpEx(uint32_t state, const char* local, uint16_t lport, const char* remote,
               uint16_t rport, uint32_t pid) {
    TcpExRow row;
    row.state = state;
    row.localAddr = Addr(local);
    row.localPort = Port(lport);
    row.remoteAddr = Addr(remote);
    row.remotePort = Port(rport);
    row.pid = pid;
    return row;
}

// An extended UDP row has only a local endpoint and a pid, which is why UDP rows leave the remote
// and state cells empty.
UdpExRow UdpEx(const char* local, uint16_t lport, uint32_t pid) {
    UdpExRow row;
    row.localAddr = Addr(local);
    row.localPort = Port(lport);
    row.pid = pid;
    return row;
}

// Runs the readers the way a refresh does: UDP first, then TCP, each falling back to its
// plain table when the extended read does not report 1.
struct Refresh {
    FakeSystem system;
    MemoryList list;
    CaptureTraceSink trace;
    // The return code of each fill. A basic code stays 0 when its extended read returned 1,
    // because the basic read was then skipped.
    int udpEx = 0, udpBasic = 0, tcpEx = 0, tcpBasic = 0;

    void Run() {
        auto ip = std::move(system.OpenView().ipHelper);
        CUdpTable udp(*ip, system.processes, trace);
        udp.m_pList = &list;
        udpEx = udp.FillFromExTable();
        // Only 1 counts as success; any other code sends the reader on to its plain table.
        if (udpEx != 1) {
            udpBasic = udp.FillFromTable();
        }
        CTcpTable tcp(*ip, system.processes, trace);
        tcp.m_pList = &list;
        tcpEx = tcp.FillFromExTable();
        if (tcpEx != 1) {
            tcpBasic = tcp.FillFromTable();
        }
    }

    // Collects one column's text from each row, top to bottom.
    std::vector<std::string> Column(int col) const {
        std::vector<std::string> out;
        for (const auto& row : list.Rows()) {
            out.emplace_back(row.cells[col]);
        }
        return out;
    }
};

// UDP rows go in first and each insert lands on top. The order is therefore the second TCP row,
// the first TCP row, then the UDP rows in reverse, with port 5353 above 53.
TEST(TableReader, ExtendedRowsGoOnTopInReverseOrderTcpAboveUdp) {
    Refresh r;
    r.system.processes.processes = {{100, "sshd"}, {200, "named"}};
    r.system.ip.tcpEx = {TcpEx(2, "0.0.0.0", 22, "0.0.0.0", 0, 100),
                         TcpEx(5, "10.1.2.3", 65535, "192.168.0.10", 50123, 100)};
    r.system.ip.udpEx = {UdpEx("0.0.0.0", 53, 200), UdpEx("127.0.0.1", 5353, 200)};
    r.Run();

    EXPECT_EQ(r.udpEx, 1);
    EXPECT_EQ(r.tcpEx, 1);
    const auto rows = r.list.Rows();
    ASSERT_EQ(rows.size(), 4u);
    using Cells = RowTexts;
    EXPECT_EQ(rows[0].cells, (Cells{"TCP", "100", "sshd", "10.1.2.3", "65535", "192.168.0.10",
                                    "50123", "ESTABLISHED"}));
    EXPECT_EQ(rows[1].cells,
              (Cells{"TCP", "100", "sshd", "0.0.0.0", "22", "0.0.0.0", "0", "LISTEN"}));
    EXPECT_EQ(rows[2].cells, (Cells{"UDP", "200", "named", "127.0.0.1", "5353", "", "", ""}));
    EXPECT_EQ(rows[3].cells, (Cells{"UDP", "200", "named", "0.0.0.0", "53", "", "", ""}));
    // Image 0 marks the TCP rows and image 1 the UDP rows.
    EXPECT_EQ(rows[0].image, 0);
    EXPECT_EQ(rows[2].image, 1);

    // The extended UDP path traces every endpoint; the extended TCP path writes nothing.
    EXPECT_EQ(r.trace.Text(), "\n UDP \t200 \tnamed  \t0.0.0.0 \t53"
                              "\n UDP \t200 \tnamed  \t127.0.0.1 \t5353");
    EXPECT_EQ(r.trace.Lines(), 2);
}

// Both extended reads fail with 50. The plain TCP table then yields rows with only protocol and
// local address filled, and the plain UDP table adds no row but still traces its endpoint.
TEST(TableReader, WithoutExtendedTablesTcpRowsAreReducedAndUdpOnlyTraced) {
    Refresh r;
    r.system.ip.tcpExError = 50;
    r.system.ip.udpExError = 50;
    TcpRow a{5, Addr("127.0.0.1"), Port(8080), Addr("10.0.0.1"), Port(443)};
    TcpRow b{2, Addr("0.0.0.0"), Port(22), Addr("0.0.0.0"), Port(0)};
    r.system.ip.tcp = {a, b};
    r.system.ip.udp = {UdpRow{Addr("0.0.0.0"), Port(68)}};
    r.Run();

    EXPECT_EQ(r.udpEx, 50);
    EXPECT_EQ(r.udpBasic, 1);
    EXPECT_EQ(r.tcpEx, 50);
    EXPECT_EQ(r.tcpBasic, 1);
    const auto rows = r.list.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (RowTexts{"TCP", "", "", "0.0.0.0", "", "", "", ""}));
    EXPECT_EQ(rows[1].cells, (RowTexts{"TCP", "", "", "127.0.0.1", "", "", "", ""}));
    EXPECT_EQ(rows[0].image, kNoImage);

    // "127.0.0.1" has 9 characters: 8 fill blanks; "10.0.0.1" has 8: 9 blanks; "0.0.0.0": 10.
    const std::string expected = std::string("\n UDP \t0.0.0.0 \t68") + "\n TCP\t127.0.0.1 " +
                                 std::string(8, ' ') + "\t 8080 \t\t" + "10.0.0.1" +
                                 std::string(9, ' ') + "\t 443\t\tESTABLISHED" +
                                 "\n TCP\t0.0.0.0 " + std::string(10, ' ') + "\t 22 \t\t" +
                                 "0.0.0.0" + std::string(10, ' ') + "\t 0\t\tLISTEN";
    // Address plus fill comes to 17 characters in each case (9+8, 8+9, 7+10); the local address
    // also has one space before its fill.
    EXPECT_EQ(r.trace.Text(), expected);
    // Each line is ended once it is whole, so a line-buffered sink never splits one.
    EXPECT_EQ(r.trace.Lines(), 3);
}

// With error 2 on the extended reads, the plain reads run and succeed on empty tables, just as the
// extended reads do.
TEST(TableReader, EmptyTablesAddNothingAndSucceedOnEitherPath) {
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "extended" : "basic");
        Refresh r;
        if (!extended) {
            r.system.ip.tcpExError = 2;
            r.system.ip.udpExError = 2;
        }
        r.Run();
        EXPECT_EQ(extended ? r.udpEx : r.udpBasic, 1);
        EXPECT_EQ(extended ? r.tcpEx : r.tcpBasic, 1);
        EXPECT_EQ(r.list.GetItemCount(), 0);
        EXPECT_EQ(r.trace.Text(), "");
    }
}

// When the plain tables fail as well, their own codes come back (8 for UDP, 5 for TCP). The TCP
// row set up in the fake is then neither listed nor traced.
TEST(TableReader, FailingPlainTablesAddNothingAndReturnTheirCode) {
    Refresh r;
    r.system.ip.tcpExError = 50;
    r.system.ip.udpExError = 50;
    r.system.ip.tcpError = 5;
    r.system.ip.udpError = 8;
    r.system.ip.tcp = {TcpRow{5, Addr("1.2.3.4"), Port(1), Addr("5.6.7.8"), Port(2)}};
    r.Run();
    EXPECT_EQ(r.udpBasic, 8);
    EXPECT_EQ(r.tcpBasic, 5);
    EXPECT_EQ(r.list.GetItemCount(), 0);
    EXPECT_EQ(r.trace.Text(), "");
}

// The fake's extended TCP read reports error 1. The reader must not return 1 for it, or Run would
// skip the plain table and the list would stay empty.
TEST(TableReader, ErrorCodeOneIsNeverTakenForSuccess) {
    Refresh r;
    r.system.ip.tcpExError = 1;
    r.system.ip.tcp = {TcpRow{2, Addr("0.0.0.0"), Port(22), 0, 0}};
    r.Run();
    EXPECT_NE(r.tcpEx, 1);
    EXPECT_EQ(r.tcpBasic, 1);
    EXPECT_THAT(r.Column(kColLocalAddress), ElementsAre("0.0.0.0"));
}

// Without a system directory, neither extended table is read at all. The fake counts two table
// reads, both plain, and plain rows carry no pid.
TEST(TableReader, UnreadableSystemDirectorySendsBothReadersToTheirPlainTables) {
    Refresh r;
    r.system.processes.systemDir = std::nullopt;
    r.system.ip.tcpEx = {TcpEx(5, "1.1.1.1", 1, "2.2.2.2", 2, 7)};
    r.system.ip.udpEx = {UdpEx("3.3.3.3", 3, 7)};
    r.system.ip.tcp = {TcpRow{5, Addr("1.1.1.1"), Port(1), Addr("2.2.2.2"), Port(2)}};
    r.Run();
    EXPECT_NE(r.udpEx, 1);
    EXPECT_NE(r.tcpEx, 1);
    EXPECT_EQ(r.system.ip.TableReads(), 2); // only the two plain tables were read
    EXPECT_THAT(r.Column(kColPid), ElementsAre(""));
}

// One state value, the name the reader gives it, and the name of the generated test case.
struct StateCase {
    const char* name;
    uint32_t state;
    const char* text;
};

class StateNames : public ::testing::TestWithParam<StateCase> {};

// Checks the name three ways: the static lookup, the State cell of an extended row, and the end of
// a basic read's trace line.
TEST_P(StateNames, CellAndTraceShowTheName) {
    const StateCase& c = GetParam();
    EXPECT_EQ(CTcpTable::GetStateName(c.state), c.text);

    Refresh ext;
    ext.system.ip.tcpEx = {TcpEx(c.state, "1.2.3.4", 1, "5.6.7.8", 2, 0)};
    ext.Run();
    EXPECT_THAT(ext.Column(kColState), ElementsAre(c.text));

    Refresh basic;
    basic.system.ip.tcpExError = 50;
    basic.system.ip.tcp = {TcpRow{c.state, Addr("1.2.3.4"), Port(1), Addr("5.6.7.8"), Port(2)}};
    basic.Run();
    EXPECT_TRUE(basic.trace.Text().ends_with(std::string("\t\t") + c.text));
}

// Values 0, 13 and 255 lie outside the named states and all read as UNKNOWN.
INSTANTIATE_TEST_SUITE_P(
    Table, StateNames,
    ::testing::Values(StateCase{"zero", 0, "UNKNOWN"}, StateCase{"closed", 1, "CLOSED"},
                      StateCase{"listen", 2, "LISTEN"}, StateCase{"synSent", 3, "SYN_SENT"},
                      StateCase{"synRcvd", 4, "SYN_RCVD"},
                      StateCase{"established", 5, "ESTABLISHED"},
                      StateCase{"finWait1", 6, "FIN_WAIT1"}, StateCase{"finWait2", 7, "FIN_WAIT2"},
                      StateCase{"closeWait", 8, "CLOSE_WAIT"}, StateCase{"closing", 9, "CLOSING"},
                      StateCase{"lastAck", 10, "LAST_ACK"}, StateCase{"timeWait", 11, "TIME_WAIT"},
                      StateCase{"deleteTcb", 12, "DELETE_TCB"},
                      StateCase{"thirteen", 13, "UNKNOWN"}, StateCase{"max8bit", 255, "UNKNOWN"}),
    [](const auto& info) { return std::string(info.param.name); });

// The 50 TCP rows alternate pid 0 and 1. The top row is i=49 (pid 1, "init") and the next is i=48
// (pid 0, "Unknown"). The UDP row on port 9 went in first, so it is the bottom row, 51, and
// 4000000000 prints signed as 4000000000 - 4294967296 = -294967296.
TEST(TableReader, OwnerNamesComeFromOneSnapshotPerRead) {
    Refresh r;
    r.system.processes.processes = {{1, "init"}, {4000000000u, "big"}};
    for (int i = 0; i < 50; ++i) {
        r.system.ip.tcpEx.push_back(TcpEx(5, "1.1.1.1", 1000 + i, "2.2.2.2", 80, i % 2));
    }
    r.system.ip.udpEx = {UdpEx("0.0.0.0", 9, 4000000000u), UdpEx("0.0.0.0", 10, 0)};
    r.Run();
    EXPECT_EQ(r.system.processes.SnapshotCount(), 2); // one for UDP, one for TCP
    const auto rows = r.list.Rows();
    ASSERT_EQ(rows.size(), 52u);
    // pid 0 (no visible owner) is not in the snapshot; a pid above 2^31 prints as "%d" does.
    EXPECT_EQ(rows[0].cells[kColProcessName], "init");
    EXPECT_EQ(rows[1].cells[kColProcessName], "Unknown");
    EXPECT_EQ(rows[1].cells[kColPid], "0");
    EXPECT_EQ(rows[51].cells[kColPid], "-294967296");
    EXPECT_EQ(rows[51].cells[kColProcessName], "big");
}

// A table of records as a test writes them, which remembers the facts each read asked for.
class ScriptedRecords : public IIpHelper {
public:
    // Handed back whole by every read, whatever query came in.
    std::vector<ConnectionRecord> records;
    // The facts of each query, in call order.
    std::vector<RecordFacts> asked;
    // Always reports 0, while the reader's fill reports 1 on success, so the two codes are not the
    // same value.
    uint32_t ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) override {
        asked.push_back(query.facts);
        rows = records;
        return 0;
    }
    uint32_t DeleteConnection(const ConnectionRecord&) override { return 0; }
};

// A listening loopback socket with its owning pid and the kernel's uid of the socket.
ConnectionRecord Socket(uint16_t port, uint32_t pid, uint32_t uid) {
    ConnectionRecord r;
    r.local = IpAddress::V4(Addr("127.0.0.1"));
    r.localPort = port;
    r.state = 2;
    r.pid = pid;
    r.uid = uid;
    return r;
}

// The process details cost a read of four files per process: a read gathers them only when
// asked, once per process however many sockets it has, and passes the socket facts it was
// asked for on to the table. A socket's user is the kernel's uid of the socket (named even
// where its process is hidden), else the process's own uid; a uid without a name shows as its
// number; a command line cannot carry a terminal escape into the list.
TEST(TableReader, ProcessDetailsAreReadOnlyWhenAskedOncePerProcess) {
    ScriptedRecords ip;
    // Ports 80 and 443 share pid 100, and pid 0 has no visible process. Pid 200's socket has no
    // uid, so its user falls back to the process's uid, 0.
    ip.records = {Socket(80, 100, 1000), Socket(443, 100, 1000), Socket(22, 0, 1001),
                  Socket(25, 200, kUnknownUid)};
    FakeProcessInfo processes;
    processes.processes = {{100, "web"}, {200, "mail"}};
    ProcessDetails web;
    web.uid = 1000;
    web.exePath = "/usr/bin/web";
    web.commandLine = "web \x1b[2J--port 80";
    web.startTime = 1700000000;
    ProcessDetails mail;
    mail.uid = 0;
    processes.details = {{100, web}, {200, mail}};
    processes.users = {{1000, "alice"}, {0, "root"}};
    CaptureTraceSink trace;

    MemoryList plainList;
    ASSERT_EQ(ConnectionReader(ip, processes, trace, IpFamily::V4, IpProtocol::Tcp)
                  .FillFromExTable(plainList),
              1);
    // A reader built without facts reads no process details and leaves the user text empty.
    EXPECT_EQ(processes.DetailsCount(), 0);
    for (const ListRow& row : plainList.Rows()) {
        EXPECT_FALSE(row.record->process->detailsRead);
        EXPECT_EQ(UserText(*row.record), "");
    }

    MemoryList list;
    ASSERT_EQ(ConnectionReader(ip, processes, trace, IpFamily::V4, IpProtocol::Tcp,
                               RecordFacts::Process | RecordFacts::Traffic)
                  .FillFromExTable(list),
              1);
    // The first read asked for no facts; the second passed the requested pair through unchanged.
    EXPECT_THAT(ip.asked,
                ElementsAre(RecordFacts::None, RecordFacts::Process | RecordFacts::Traffic));
    EXPECT_EQ(processes.DetailsCount(), 2); // web and mail; the hidden owner has none to read
    const auto rows = list.Rows();
    ASSERT_EQ(rows.size(), 4u);
    const auto port = [&](uint16_t localPort) -> const ListRow& {
        for (const ListRow& row : rows) {
            if (row.record->localPort == localPort) {
                return row;
            }
        }
        throw std::runtime_error("no row");
    };
    // Both sockets of pid 100 point at one shared process object, which is how details end up read
    // once per process.
    EXPECT_EQ(port(80).record->process, port(443).record->process);
    const auto texts = [&](uint16_t localPort) {
        const ConnectionRecord& r = *port(localPort).record;
        return std::vector<std::string>{ProcessNameText(r), UserText(r), ProcessPathText(r),
                                        CommandLineText(r)};
    };
    // The escape byte in the command line shows as "?".
    EXPECT_THAT(texts(80), ElementsAre("web", "alice", "/usr/bin/web", "web ?[2J--port 80"));
    EXPECT_EQ(ProcessStartedText(*port(443).record), FormatLocalTime(1700000000));
    // Pid 0 has no process name and no details, and uid 1001 has no name, so the user shows as the
    // number.
    EXPECT_THAT(texts(22), ElementsAre("Unknown", "1001", "", ""));
    EXPECT_THAT(texts(25), ElementsAre("mail", "root", "", ""));
    // The stored cells stay the eight columns' texts.
    EXPECT_EQ(port(80).cells[kColProcessName], "web");
}

} // namespace
} // namespace hl
