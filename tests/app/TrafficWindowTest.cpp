// The traffic columns in the window: read only while one is shown, sizes rounded on screen and
// exact in the tooltip and the copy, sorted as numbers, rates from one refresh to the next.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/AppProfile.h"
#include "app/PortsDlg.h"
#include "inventory/TraceSink.h"
#include "listview/FlatHeaderCtrl.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;

// Builds a TCP row from loopback to loopback port 40000 with state 5, owned by pid 7, which SetUp
// names "server", so every row has a process name and a remote end.
TcpExRow Established(uint16_t localPort) {
    TcpExRow row;
    row.state = 5;
    row.localAddr = htonl(INADDR_LOOPBACK);
    row.localPort = htons(localPort);
    row.remoteAddr = htonl(INADDR_LOOPBACK);
    row.remotePort = htons(40000);
    row.pid = 7;
    return row;
}

// Counters that the fake reports for one local port, marked known, with a fixed round trip of 250
// microseconds that the rtt column shows as "0.250".
TcpTraffic Counted(uint64_t sent, uint64_t received) {
    TcpTraffic traffic;
    traffic.known = true;
    traffic.bytesSent = sent;
    traffic.bytesReceived = received;
    traffic.rttMicros = 250;
    return traffic;
}

class TrafficWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Port 5000 has sent 900 bytes and received 10; port 6000 has sent 1536 bytes, which is
        // exactly 1.5 KiB, and received none. These numbers make the rounded and exact forms
        // differ.
        fake->processes.processes = {{7, "server"}};
        fake->ip.tcpEx = {Established(5000), Established(6000)};
        fake->ip.trafficByLocalPort = {{5000, Counted(900, 10)}, {6000, Counted(1536, 0)}};
        PortsDlgServices services;
        services.shell = &shell;
        services.system = fake;
        services.messageBox = std::make_shared<FakeMessageBox>();
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.registry = std::make_shared<FakeRegistry>();
        services.profile =
            std::make_shared<CAppProfile>(dir.path().toStdString() + "/harborlight.ini");
        dlg = std::make_unique<CPortsDlg>(std::move(services));
        dlg->Create();
        // The first refresh that Create starts must finish before a test reads the list or the
        // facts the fake was last asked for.
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    }
    void TearDown() override {
        // The dialog goes first so that its workers can wind down before the wait for no live
        // worker.
        dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(60s));
    }
    // Starts a refresh and waits for its workers, then flushes the list's pending updates so that
    // Cell reads the new rows and not the previous ones.
    void Refresh() {
        dlg->StartRefresh();
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        dlg->List().FlushUpdates();
    }
    // Dereferences the looked-up index directly, so each key used in these tests must name a known
    // column.
    static int Column(const char* key) { return static_cast<int>(*ColumnIndexOfKey(key)); }
    // The text (or tooltip) of a column in the row of a local port.
    std::string Cell(uint16_t port, const char* key, int role = Qt::DisplayRole) {
        PortListModel& model = dlg->List().Model();
        // Walks the model in view order and matches the local port's text. It returns "no row"
        // instead of failing, so that a missing row shows up in the assertion's message.
        for (int view = 0; view < model.rowCount(); ++view) {
            if (model.data(model.index(view, kColLocalPort)).toString() == QString::number(port)) {
                return model.data(model.index(view, Column(key)), role).toString().toStdString();
            }
        }
        return "no row";
    }

    QTemporaryDir dir;
    test::FakeShell shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::unique_ptr<CPortsDlg> dlg;
};

TEST_F(TrafficWindowTest, CountersAreReadOnlyWhileATrafficColumnIsShown) {
    // No traffic column is shown at start, so the first query did not ask for traffic facts.
    EXPECT_FALSE(Has(fake->ip.LastTcpFacts(), RecordFacts::Traffic));
    ASSERT_TRUE(dlg->List().ShowColumn(Column("sent"), true));
    // Showing a column can start work of its own. That work must end before the refresh, or
    // LastTcpFacts could come from the wrong query.
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    Refresh();
    EXPECT_TRUE(Has(fake->ip.LastTcpFacts(), RecordFacts::Traffic));
    EXPECT_EQ(Cell(5000, "sent"), "900 B");

    // Hiding the column drops traffic from the query again, but only from the next refresh on.
    ASSERT_TRUE(dlg->List().ShowColumn(Column("sent"), false));
    Refresh();
    EXPECT_FALSE(Has(fake->ip.LastTcpFacts(), RecordFacts::Traffic));
}

TEST_F(TrafficWindowTest, SizesRoundedOnScreenExactInTooltipAndCopySortedAsNumbers) {
    for (const char* key : {"sent", "received", "sendrate", "recvrate", "rtt"}) {
        ASSERT_TRUE(dlg->List().ShowColumn(Column(key), true)) << key;
    }
    Refresh();
    // 1536 / 1024 = 1.5, so the screen shows "1.5 KiB" and the tooltip adds the exact count.
    EXPECT_EQ(Cell(6000, "sent"), "1.5 KiB");
    EXPECT_EQ(Cell(6000, "sent", Qt::ToolTipRole), "1.5 KiB (1536 bytes)");
    EXPECT_EQ(Cell(5000, "received"), "10 B");
    EXPECT_EQ(Cell(5000, "rtt"), "0.250");
    // A rate needs counters from an earlier refresh, and this is the first refresh with counters,
    // so the cell stays empty.
    EXPECT_EQ(Cell(5000, "sendrate"), "") << "no refresh before with counters";

    // As numbers 900 B goes before 1.5 KiB, which as texts it would not.
    emit dlg->List().Header().sectionClicked(Column("sent"));
    // Sorted as numbers, 900 < 1536 puts 5000 first. Sorted as text, "1.5 KiB" would come before
    // "900 B".
    EXPECT_EQ(dlg->List().GetItemText(0, kColLocalPort), "5000");
    EXPECT_EQ(dlg->List().GetItemText(1, kColLocalPort), "6000");

    // The copy writes the exact bytes.
    dlg->List().selectAll();
    // The CSV holds the raw byte count 1536 as a field of its own and no unit text.
    const std::string copied = dlg->List().SelectedRowsCsv();
    EXPECT_NE(copied.find(",1536,"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("KiB"), std::string::npos) << copied;

    // The next refresh has rates: bytes per second since this one.
    fake->ip.trafficByLocalPort = {{5000, Counted(900 + 4096, 10)}, {6000, Counted(1536, 0)}};
    // Port 5000 sent 4096 more bytes; its rate depends on the time between refreshes, so only its
    // presence is checked. Port 6000 did not change and gives exactly 0 B/s.
    Refresh();
    EXPECT_NE(Cell(5000, "sendrate"), "");
    EXPECT_EQ(Cell(6000, "sendrate"), "0 B/s");
    EXPECT_EQ(Cell(6000, "sendrate", Qt::ToolTipRole), "0 B/s (0 bytes per second)");
}

} // namespace
} // namespace hl
