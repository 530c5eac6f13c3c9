/*
 * Checks the worker that closes one TCP connection named by a list row. KillStarter starts it with
 * a fake system whose IPv4 and IPv6 tables are scripted, a list of rows and a message box. The
 * worker finds the connection, asks the platform to delete it, shows one result box, and removes
 * the matching row only after that box. The tests check the box text, the row handed to the
 * platform and which row left the list. They also check box order between workers, a refresh
 * meanwhile, a window closed during a box, and a refill just before removal.
 */
#include "workers/KillThread.h"

#include "WorkerTestSupport.h"
#include "platform/fake/FakeMessageBox.h"
#include "workers/DetachableMessageBox.h"
#include "workers/KillStarter.h"
#include "workers/RefreshStarter.h"

#include <arpa/inet.h>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <net/if.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hl {
namespace {

using namespace test;

constexpr const char* kClosed = "Connection closed succesfully";
// A failed close says why below the error text.
constexpr const char* kGone = "Error closing connection\nThis connection no longer exists.";
constexpr const char* kNotPermitted =
    "Error closing connection\nNot permitted: closing a connection needs administrator rights.";
constexpr const char* kNoTarget =
    "Error closing connection\nThe row does not name one connection that could be closed.";
constexpr const char* kUnreadable =
    "Error closing connection\nThe table of TCP connections could not be read.";

// Both helpers give network byte order, the form the scripted table rows and the expected deleted
// rows hold.
uint32_t Addr(const char* text) {
    return ::inet_addr(text);
}
uint32_t Port(uint16_t port) {
    return htons(port);
}

// Rows of the list, top to bottom, as the close tests start them.
MemoryList::Row Row(const char* protocol, const char* localPort, const char* remoteAddress,
                    const char* remotePort) {
    MemoryList::Row row;
    row.cells.Set(kColProtocol, protocol);
    row.cells.Set(kColLocalAddress, "10.0.0.5");
    row.cells.Set(kColLocalPort, localPort);
    row.cells.Set(kColRemoteAddress, remoteAddress);
    row.cells.Set(kColRemotePort, remotePort);
    return row;
}

const std::vector<MemoryList::Row> kListRows = {
    Row("TCP", "22", "10.0.0.9", "5000"), // 0
    Row("UDP", "80", "10.0.0.7", ""),     // 1: same texts, but not a TCP row
    Row("TCP", "80", "10.0.0.7", "6000"), // 2
    Row("TCP", "80", "10.0.0.8", "6002"), // 3: the second of two from 10.0.0.8 to port 80
};

// The rows of a list of connections: each row's record holds what its texts say.
void Fill(MemoryList& list, const std::vector<MemoryList::Row>& rows) {
    // Rows are inserted from last to first, so the list ends in the vector's top-to-bottom order.
    // Every record is marked established, the UDP row too.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const RowTexts cells = it->cells.Texts();
        ConnectionRecord record;
        record.protocol =
            cells[kColProtocol].rfind("TCP", 0) == 0 ? IpProtocol::Tcp : IpProtocol::Udp;
        record.local = AddressOf(cells[kColLocalAddress]).value();
        record.localPort = PortOf(cells[kColLocalPort]);
        record.remote = AddressOf(cells[kColRemoteAddress]).value();
        record.remotePort = PortOf(cells[kColRemotePort]);
        record.state = kTcpStateEstablished;
        list.InsertConnection(record, cells, kNoImage);
    }
}

// A row's key in the checks is protocol, local port and remote address, enough to tell the four
// rows apart.
std::vector<std::string> Texts(MemoryList& list) {
    std::vector<std::string> out;
    for (const auto& row : list.Rows()) {
        out.push_back(std::string(row.cells[kColProtocol]) + " " +
                      std::string(row.cells[kColLocalPort]) + " " +
                      std::string(row.cells[kColRemoteAddress]));
    }
    return out;
}

// Gives the same keys for kListRows with the row at removed left out; nullopt equals no index, so
// it keeps all four.
std::vector<std::string> TextsWithout(std::optional<size_t> removed) {
    std::vector<std::string> out;
    for (size_t i = 0; i < kListRows.size(); ++i) {
        if (removed != i) {
            const auto& c = kListRows[i].cells;
            out.push_back(std::string(c[kColProtocol]) + " " + std::string(c[kColLocalPort]) + " " +
                          std::string(c[kColRemoteAddress]));
        }
    }
    return out;
}

void ScriptTcpTable(FakeIpHelper& ip) {
    // Table order matters: 6001 comes before 6002, so a two-field target closes 6001. Besides the
    // listed connections there are a listener on port 80, one in CLOSE_WAIT, and one on 443 with
    // no row.
    ip.tcp = {
        {2, Addr("0.0.0.0"), Port(80), Addr("0.0.0.0"), Port(0)},
        {5, Addr("10.0.0.5"), Port(22), Addr("10.0.0.9"), Port(5000)},
        {8, Addr("10.0.0.5"), Port(80), Addr("10.0.0.6"), Port(5900)}, // CLOSE_WAIT
        {5, Addr("10.0.0.5"), Port(80), Addr("10.0.0.7"), Port(6000)},
        {5, Addr("10.0.0.5"), Port(80), Addr("10.0.0.8"), Port(6001)},
        {5, Addr("10.0.0.5"), Port(80), Addr("10.0.0.8"), Port(6002)},
        {5, Addr("10.0.0.5"), Port(443), Addr("10.0.0.4"), Port(7000)}, // not in the list
    };
}

// One close: the four target texts, the index passed as a hint, the scripted table error and
// deletion result, and the expected box, deleted row and removed row.
struct CloseCase {
    const char* name;
    const char* remoteAddress;
    const char* localPort;
    const char* localAddress; // with remotePort: "" for a request that names only two fields
    const char* remotePort;
    int32_t item;
    uint32_t tcpError;
    uint32_t setTcpEntryResult;
    const char* box;
    std::optional<TcpRow> deleted; // the row handed to the platform
    std::optional<size_t> removed; // index in kListRows of the row that leaves the list
};

// Names the case in test listings in place of its bytes.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class KillClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(KillClose, ClosesTheNamedConnectionAndRemovesOnlyItsRow) {
    const CloseCase& c = GetParam();
    // Each case gets a fresh fake system, list and box, so deletions and boxes never carry over.
    auto system = std::make_shared<FakeSystem>();
    ScriptTcpTable(system->ip);
    system->ip.tcpError = c.tcpError;
    system->ip.setTcpEntryResult = c.setTcpEntryResult;
    auto list = std::make_shared<MemoryList>();
    Fill(*list, kListRows);
    auto boxes = std::make_shared<FakeMessageBox>();

    KillStarter starter({system, std::make_shared<CaptureTraceSink>(), list, boxes});
    ASSERT_TRUE(
        starter.Start(Target(c.remoteAddress, c.localPort, c.localAddress, c.remotePort), c.item));
    ASSERT_TRUE(AllWorkersEnded());

    const auto shown = boxes->Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.box);
    EXPECT_EQ(shown[0].title, "Harborlight Scanner");
    // Success and error boxes alike use the information icon and the same title.
    EXPECT_EQ(shown[0].icon, MessageIcon::Information);
    const auto deleted = system->ip.DeletedRows();
    if (c.deleted) {
        ASSERT_EQ(deleted.size(), 1u);
        EXPECT_EQ(deleted[0], *c.deleted);
    } else {
        EXPECT_TRUE(deleted.empty());
    }
    EXPECT_EQ(Texts(*list), TextsWithout(c.removed));
}

// Expected deleted rows: each is a scripted table connection whose first field is set to one value
// for every deletion.
const TcpRow kRow2 = {12, Addr("10.0.0.5"), Port(80), Addr("10.0.0.7"), Port(6000)};
const TcpRow kRow3First = {12, Addr("10.0.0.5"), Port(80), Addr("10.0.0.8"), Port(6001)};
const TcpRow kRow3Second = {12, Addr("10.0.0.5"), Port(80), Addr("10.0.0.8"), Port(6002)};
const TcpRow kUnlisted = {12, Addr("10.0.0.5"), Port(443), Addr("10.0.0.4"), Port(7000)};

INSTANTIATE_TEST_SUITE_P(
    Kill, KillClose,
    ::testing::Values(CloseCase{"IndexStillNamesTheRow", "10.0.0.7", "80", "10.0.0.5", "6000", 2, 0,
                                0, kClosed, kRow2, 2},
                      CloseCase{"StaleIndexNamesAnotherTcpRow", "10.0.0.7", "80", "10.0.0.5",
                                "6000", 0, 0, 0, kClosed, kRow2, 2},
                      CloseCase{"StaleIndexNamesAUdpRowWithTheSameTexts", "10.0.0.7", "80",
                                "10.0.0.5", "6000", 1, 0, 0, kClosed, kRow2, 2},
                      CloseCase{"StaleIndexBeyondTheList", "10.0.0.7", "80", "10.0.0.5", "6000", 17,
                                0, 0, kClosed, kRow2, 2},
                      CloseCase{"NegativeIndex", "10.0.0.7", "80", "10.0.0.5", "6000", -1, 0, 0,
                                kClosed, kRow2, 2},
                      CloseCase{"SecondOfTwoSharingRemoteAddressAndLocalPort", "10.0.0.8", "80",
                                "10.0.0.5", "6002", 3, 0, 0, kClosed, kRow3Second, 3},
                      CloseCase{"RowWithAnotherRemotePortStays", "10.0.0.8", "80", "10.0.0.5",
                                "6001", 3, 0, 0, kClosed, kRow3First, std::nullopt},
                      CloseCase{"NoConnectionWithThatRemotePort", "10.0.0.8", "80", "10.0.0.5",
                                "6003", 3, 0, 0, kGone, std::nullopt, std::nullopt},
                      CloseCase{"NoConnectionWithThatLocalAddress", "10.0.0.8", "80", "10.0.0.6",
                                "6002", 3, 0, 0, kGone, std::nullopt, std::nullopt},
                      CloseCase{"TwoFieldsCloseTheFirstInTableOrder", "10.0.0.8", "80", "", "", 3,
                                0, 0, kClosed, kRow3First, 3},
                      CloseCase{"TwoFieldsWhenOnlyTheLocalAddressIsGiven", "10.0.0.8", "80",
                                "10.0.0.5", "", 3, 0, 0, kClosed, kRow3First, 3},
                      CloseCase{"RowAlreadyGoneRemovesNothing", "10.0.0.4", "443", "10.0.0.5",
                                "7000", 0, 0, 0, kClosed, kUnlisted, std::nullopt},
                      CloseCase{"RefusedDeletionRemovesNothing", "10.0.0.7", "80", "10.0.0.5",
                                "6000", 2, 0, 5, kNotPermitted, kRow2, std::nullopt},
                      CloseCase{"OnlyCloseWaitMatches", "10.0.0.6", "80", "10.0.0.5", "5900", 2, 0,
                                0, kGone, std::nullopt, std::nullopt},
                      CloseCase{"ListeningSocket", "0.0.0.0", "80", "0.0.0.0", "0", 2, 0, 0, kGone,
                                std::nullopt, std::nullopt},
                      CloseCase{"InvalidAddressText", "not.an.address", "80", "10.0.0.5", "6000", 2,
                                0, 0, kNoTarget, std::nullopt, std::nullopt},
                      CloseCase{"InvalidLocalAddressText", "10.0.0.7", "80", "not.an.address",
                                "6000", 2, 0, 0, kNoTarget, std::nullopt, std::nullopt},
                      CloseCase{"EmptyLocalPort", "10.0.0.7", "", "10.0.0.5", "6000", 2, 0, 0,
                                kGone, std::nullopt, std::nullopt},
                      CloseCase{"TableUnreadable", "10.0.0.7", "80", "10.0.0.5", "6000", 2, 31, 0,
                                kUnreadable, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- IPv6 rows ------------------------------------------------------------------------------

Ip6Addr Ip6(const char* text, uint32_t scope = 0) {
    // Fills the 16 address bytes from text, with the scope kept apart: 0 unless given.
    Ip6Addr a;
    inet_pton(AF_INET6, text, a.bytes.data());
    a.scopeId = scope;
    return a;
}

MemoryList::Row Row6(const char* localAddress, const char* localPort, const char* remoteAddress,
                     const char* remotePort) {
    // Reuses Row and then replaces its fixed IPv4 local address.
    MemoryList::Row row = Row("TCPv6", localPort, remoteAddress, remotePort);
    row.cells.Set(kColLocalAddress, localAddress);
    return row;
}

TEST(Kill, Ipv6RowsCloseThroughTheIpv6TableAndBadAddressTextsGiveTheErrorBox) {
    // %lo in a row's text resolves to the loopback interface's index. The deleted fe80 row must
    // carry that index although the scripted table entry has scope 0.
    const uint32_t lo = if_nametoindex("lo");
    const std::vector<MemoryList::Row> rows = {
        Row6("::1", "8080", "::1", "5001"),            // 0
        Row6("::1", "8080", "::1", "5002"),            // 1
        Row("TCP", "8080", "127.0.0.1", "5002"),       // 2
        Row6("fe80::2%lo", "22", "fe80::9%lo", "600"), // 3
    };
    // Two fields close the first IPv6 table entry, port 5001, and row 0 leaves though the index is
    // 1. Malformed addresses and an unknown interface name give the no-target box.
    const struct {
        const char* remote;
        const char* localPort;
        const char* local;
        const char* remotePort;
        int32_t item;
        const char* box;
        std::optional<Tcp6Row> deleted;
        std::optional<size_t> removed;
    } cases[] = {
        {"::1", "8080", "::1", "5002", 1, kClosed,
         Tcp6Row{12, Ip6("::1"), Port(8080), Ip6("::1"), Port(5002)}, 1},
        {"::1", "8080", "", "", 1, kClosed,
         Tcp6Row{12, Ip6("::1"), Port(8080), Ip6("::1"), Port(5001)}, 0},
        {"fe80::9%lo", "22", "fe80::2%lo", "600", 3, kClosed,
         Tcp6Row{12, Ip6("fe80::2", lo), Port(22), Ip6("fe80::9", lo), Port(600)}, 3},
        {"::1", "8080", "::1", "5003", 1, kGone, std::nullopt, std::nullopt},
        {"::1::", "8080", "::1", "5002", 1, kNoTarget, std::nullopt, std::nullopt},
        {"::1", "8080", "not:an:address", "5002", 1, kNoTarget, std::nullopt, std::nullopt},
        {"fe80::9%no-such-interface", "22", "", "", 3, kNoTarget, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh system and list, filled from the same four rows.
        SCOPED_TRACE(std::string(c.remote) + " " + c.local);
        auto system = std::make_shared<FakeSystem>();
        system->ip.tcp6 = {
            {5, Ip6("::1"), Port(8080), Ip6("::1"), Port(5001)},
            {5, Ip6("::1"), Port(8080), Ip6("::1"), Port(5002)},
            {5, Ip6("fe80::2"), Port(22), Ip6("fe80::9"), Port(600)},
        };
        // This IPv4 connection has the same ports as row 1; DeletedRows must stay empty, so IPv6
        // closes never reach the IPv4 table.
        system->ip.tcp = {{5, Addr("127.0.0.1"), Port(8080), Addr("127.0.0.1"), Port(5002)}};
        auto list = std::make_shared<MemoryList>();
        Fill(*list, rows);
        auto boxes = std::make_shared<FakeMessageBox>();
        KillStarter starter({system, std::make_shared<CaptureTraceSink>(), list, boxes});
        ASSERT_TRUE(starter.Start(Target(c.remote, c.localPort, c.local, c.remotePort), c.item));
        ASSERT_TRUE(AllWorkersEnded());

        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].text, c.box);
        EXPECT_TRUE(system->ip.DeletedRows().empty());
        const auto deleted = system->ip.Deleted6Rows();
        EXPECT_EQ(deleted.size(), c.deleted ? 1u : 0u);
        if (c.deleted && !deleted.empty()) {
            EXPECT_EQ(deleted[0], *c.deleted);
        }
        std::vector<std::string> want;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (c.removed != i) {
                want.push_back(std::string(rows[i].cells[kColProtocol]) + " " +
                               std::string(rows[i].cells[kColLocalPort]) + " " +
                               std::string(rows[i].cells[kColRemoteAddress]));
            }
        }
        EXPECT_EQ(Texts(*list), want);
    }
}

struct CloseFixture {
    // BlockingMessageBox keeps each box open until DismissOne, so the test can act while a worker
    // waits on its box.
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    std::shared_ptr<MemoryList> list = std::make_shared<MemoryList>();
    std::shared_ptr<BlockingMessageBox> boxes = std::make_shared<BlockingMessageBox>();

    CloseFixture() {
        ScriptTcpTable(system->ip);
        Fill(*list, kListRows);
    }
    // Each worker gets its own trace sink; the list and box are passed in so a test can wrap or
    // omit them.
    WorkerContext Context(std::shared_ptr<IListOps> l, std::shared_ptr<IMessageBox> b) {
        return {system, std::make_shared<CaptureTraceSink>(), std::move(l), std::move(b)};
    }
};

TEST(Kill, SecondResultBoxAppearsOnlyAfterTheFirstWasDismissedAndItsRowRemoved) {
    CloseFixture f;
    KillStarter starter(f.Context(f.list, f.boxes));
    // The first close reaches its box and stays there; the second, started meanwhile, must not
    // show a box until the first is dismissed.
    ASSERT_TRUE(starter.Start(Target("10.0.0.7", "80"), 2));
    ASSERT_TRUE(f.boxes->WaitForBoxes(1));
    ASSERT_TRUE(starter.Start(Target("10.0.0.9", "22"), 0));

    EXPECT_FALSE(f.boxes->WaitForBoxes(2, 200ms)) << "second box while the first is open";
    EXPECT_EQ(f.list->GetItemCount(), 4) << "row removed before its box was dismissed";

    // Dismissing the first box lets its row go before the second box opens; OpenBoxes of 1 shows
    // the first box has closed.
    f.boxes->DismissOne();
    ASSERT_TRUE(f.boxes->WaitForBoxes(2));
    EXPECT_EQ(f.boxes->OpenBoxes(), 1u);
    EXPECT_EQ(Texts(*f.list), TextsWithout(2)) << "first row must be gone before the second box";

    f.boxes->DismissOne();
    ASSERT_TRUE(AllWorkersEnded());
    // Rows 2 and 0 are both gone once the second box is dismissed.
    EXPECT_EQ(Texts(*f.list), (std::vector<std::string>{"UDP 80 10.0.0.7", "TCP 80 10.0.0.8"}));
}

TEST(Kill, CloseWaitingForItsBoxDoesNotHoldUpARefresh) {
    CloseFixture f;
    f.system->ip.tcpEx = {{{5, Addr("10.0.0.5"), Port(22), Addr("10.0.0.9"), Port(5000)}, 0}};
    KillStarter killer(f.Context(f.list, f.boxes));
    // The refresher gets no message box.
    RefreshStarter refresher(f.Context(f.list, nullptr));

    ASSERT_TRUE(killer.Start(Target("10.0.0.7", "80"), 2));
    ASSERT_TRUE(f.boxes->WaitForBoxes(1));
    // Started while the close still shows its box; the list must reach one row before that box is
    // dismissed.
    ASSERT_TRUE(refresher.Start(1, 0));
    EXPECT_TRUE(Eventually([&] { return f.list->GetItemCount() == 1; }))
        << "the refresh waited for the close";

    // The refill replaced the closed connection's row: after the box there is nothing to remove.
    f.boxes->DismissOne();
    ASSERT_TRUE(AllWorkersEnded());
    EXPECT_EQ(Texts(*f.list), (std::vector<std::string>{"TCP 22 10.0.0.9"}));
}

// The window closes while a close worker shows its box: cutting the list and the boxes off
// returns at once, and the worker, once its box is gone, neither removes a row nor shows
// anything.
TEST(Kill, WorkerOfAClosedWindowTouchesNothingAfterItsBox) {
    CloseFixture f;
    auto target = std::make_shared<RecordingList>();
    Fill(target->List(), kListRows);
    auto box = std::make_shared<DetachableMessageBox>(f.boxes);
    // The workers see only target and box; the test keeps its own path to the rows and to the
    // blocking box behind them.
    KillStarter starter(f.Context(target, box));

    ASSERT_TRUE(starter.Start(Target("10.0.0.7", "80"), 2));
    ASSERT_TRUE(f.boxes->WaitForBoxes(1));
    ASSERT_TRUE(starter.Start(Target("10.0.0.9", "22"), 0)); // waits for the close lock
    target->Close();
    box->Detach();
    EXPECT_EQ(f.boxes->OpenBoxes(), 1u) << "Detach must not wait for the open box";

    f.boxes->SetAnswer(false);
    // Dismissing the first box frees both workers. The first must remove nothing, the second must
    // show no box, and four rows must remain.
    f.boxes->DismissOne();
    ASSERT_TRUE(AllWorkersEnded());
    EXPECT_TRUE(target->Log().empty());
    EXPECT_EQ(f.boxes->Boxes().size(), 1u);
    EXPECT_EQ(target->List().GetItemCount(), 4);
}

// A list on which a refresh refills the rows just before the worker's first removing call:
// between the look at row m_nItem and its removal when those are two calls.
class RefilledBeforeRemoval : public IListOps {
public:
    // Starts with now; the refill replaces all rows once, on whichever removing call comes first.
    RefilledBeforeRemoval(std::vector<MemoryList::Row> now, std::vector<MemoryList::Row> refill)
        : m_refill(std::move(refill)) {
        Fill(m_list, now);
    }

    // Every other call forwards unchanged to the MemoryList.
    int InsertItem(const std::string& text, int image) override {
        return m_list.InsertItem(text, image);
    }
    bool SetItemText(int row, int column, const std::string& text) override {
        return m_list.SetItemText(row, column, text);
    }
    bool DeleteAllItems() override { return m_list.DeleteAllItems(); }
    bool DeleteItem(int row) override {
        RefillOnce();
        return m_list.DeleteItem(row);
    }
    int GetFirstSelected() override { return m_list.GetFirstSelected(); }
    std::string GetItemText(int row, int column) override {
        return m_list.GetItemText(row, column);
    }
    int GetItemCount() override { return m_list.GetItemCount(); }
    int DeleteTcpRow(int row, const CloseTarget& target) override {
        RefillOnce();
        return m_list.DeleteTcpRow(row, target);
    }
    bool ReplaceAllItems(ListRows& rows) override { return m_list.ReplaceAllItems(rows); }

    MemoryList& List() { return m_list; }

private:
    // Clears and refills in the same call that then removes, so the removal sees the refilled
    // rows.
    void RefillOnce() {
        if (!m_bRefilled) {
            m_bRefilled = true;
            m_list.DeleteAllItems();
            Fill(m_list, m_refill);
        }
    }

    MemoryList m_list;
    std::vector<MemoryList::Row> m_refill;
    bool m_bRefilled = false;
};

struct RefillCase {
    const char* name;
    std::vector<MemoryList::Row> refill;
    std::vector<std::string> after;
};

TEST(Kill, ARefillJustBeforeTheRemovalNeverCostsAnotherRow) {
    const RefillCase cases[] = {
        // The refresh ran after the close: the closed connection is no longer listed, and a
        // new one on top moved every row down; nothing may go.
        {"ClosedRowGone",
         {Row("TCP", "443", "10.0.0.4", "7000"), Row("TCP", "22", "10.0.0.9", "5000"),
          Row("UDP", "80", "10.0.0.7", ""), Row("TCP", "80", "10.0.0.8", "6002")},
         {"TCP 443 10.0.0.4", "TCP 22 10.0.0.9", "UDP 80 10.0.0.7", "TCP 80 10.0.0.8"}},
        // Still listed, one row further down: that row goes.
        {"ClosedRowMoved",
         {Row("TCP", "443", "10.0.0.4", "7000"), Row("TCP", "22", "10.0.0.9", "5000"),
          Row("UDP", "80", "10.0.0.7", ""), Row("TCP", "80", "10.0.0.7", "6000"),
          Row("TCP", "80", "10.0.0.8", "6002")},
         {"TCP 443 10.0.0.4", "TCP 22 10.0.0.9", "UDP 80 10.0.0.7", "TCP 80 10.0.0.8"}},
    };
    for (const RefillCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto system = std::make_shared<FakeSystem>();
        ScriptTcpTable(system->ip);
        auto list = std::make_shared<RefilledBeforeRemoval>(kListRows, c.refill);
        auto boxes = std::make_shared<FakeMessageBox>();
        KillStarter starter({system, std::make_shared<CaptureTraceSink>(), list, boxes});
        ASSERT_TRUE(starter.Start(Target("10.0.0.7", "80"), 2));
        ASSERT_TRUE(AllWorkersEnded());
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].text, kClosed);
        EXPECT_EQ(Texts(list->List()), c.after);
    }
}

TEST(Kill, DeleteTcpRowRemovesTheHintedRowOrTheFirstMatch) {
    // DeleteTcpRow returns the index it removed, or -1 when no TCP row matches the target.
    struct Case {
        const char* name;
        int hint;
        std::optional<CloseTarget> target;
        int removed;
    };
    // The hint wins only when its row is TCP and matches; otherwise the first matching row goes.
    // An empty remote port with a local address still compares two fields, so row 3 matches. Four
    // fields must all agree, so 6001 against row 2's 6000 removes nothing despite the hint.
    const Case cases[] = {
        {"HintMatches", 3, Target("10.0.0.8", "80"), 3},
        {"HintIsUdp", 1, Target("10.0.0.7", "80"), 2},
        {"HintOutOfRange", 9, Target("10.0.0.9", "22"), 0},
        {"NoMatch", 0, Target("10.0.0.1", "80"), -1},
        {"OneOfTheOtherTwoEmpty", 0, Target("10.0.0.8", "80", "10.0.0.5", ""), 3},
        {"FourFieldsMatch", 0, Target("10.0.0.7", "80", "10.0.0.5", "6000"), 2},
        {"FourFieldsDiffer", 2, Target("10.0.0.7", "80", "10.0.0.5", "6001"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryList list;
        Fill(list, kListRows);
        EXPECT_EQ(list.DeleteTcpRow(c.hint, c.target.value()), c.removed);
        // A removed index of -1 maps to nullopt, so the expected list is then all four rows.
        EXPECT_EQ(Texts(list),
                  TextsWithout(c.removed < 0 ? std::nullopt : std::optional<size_t>(c.removed)));
    }
}

} // namespace
} // namespace hl
