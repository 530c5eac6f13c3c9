// Finding a connection in the main window: the filter box, its key and the status line.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/ColorToolBar.h"
#include "app/DetailsDlg.h"
#include "app/FilterBox.h"
#include "app/ListFinder.h"
#include "app/PortsDlg.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeDetailsSource.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;

class FindTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        for (const auto& [port, pid] : {std::pair{22, 7}, {8080, 8}, {8443, 8}}) {
            TcpExRow row;
            row.state = port == 22 ? 2u : kTcpStateEstablished;
            row.localAddr = htonl(INADDR_LOOPBACK);
            row.localPort = htons(static_cast<uint16_t>(port));
            row.pid = static_cast<uint32_t>(pid);
            fake->ip.tcpEx.push_back(row);
        }
        fake->processes.processes = {{7, "sshd"}, {8, "web"}};
        PortsDlgServices services;
        services.shell = &shell;
        services.system = fake;
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.registry = std::make_shared<FakeRegistry>();
        services.details = details;
        dlg = std::make_unique<CPortsDlg>(std::move(services));
        dlg->Create();
        ASSERT_TRUE(PumpUntil([&] { return dlg->List().GetItemCount() == 3; }));
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    }
    void TearDown() override {
        dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }

    CFilterBox& Box() { return dlg->Finder()->Box(); }
    QString Pane() { return dlg->StatusBar().PaneText(); }

    test::FakeShell shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::shared_ptr<FakeDetailsSource> details = std::make_shared<FakeDetailsSource>();
    std::unique_ptr<CPortsDlg> dlg;

private:
    QTemporaryDir m_config;
};

TEST_F(FindTest, TheBoxStandsInTheToolbarStripRightOfTheButtons) {
    CColorToolBar& bar = dlg->ToolBar();
    const QRect last = bar.GetItemRect(bar.GetButtonCount() - 1);
    const QRect box = Box().geometry();
    EXPECT_GT(box.left(), bar.geometry().left() + last.left() + last.width());
    EXPECT_GE(box.top(), bar.geometry().top());
    EXPECT_LE(box.bottom(), bar.geometry().bottom());
    EXPECT_LE(box.right(), dlg->Client()->width());
    EXPECT_TRUE(Box().isVisible());
}

TEST_F(FindTest, TypingFiltersTheListAndTheFilterStaysThroughRefreshes) {
    CPortListCtrl& list = dlg->List();
    dlg->activateWindow();
    list.setFocus();
    QTest::keyClick(dlg.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return Box().hasFocus(); }, 5s));

    QTest::keyClicks(&Box(), "web -lport:8443");
    ASSERT_TRUE(PumpUntil([&] { return !list.FilterPending() && list.Filtering(); }));
    EXPECT_EQ(list.GetVisibleRowCount(), 1);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_TRUE(Pane().startsWith("Showing 1 of 3 connections, refreshed at "))
        << Pane().toStdString();

    // A refresh with one more matching connection: the filter holds and the count follows.
    TcpExRow row = fake->ip.tcpEx.back();
    row.localPort = htons(9000);
    fake->ip.tcpEx.push_back(row);
    dlg->OnCommand(ID_ACTION_REFRESH_NOW);
    ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 4; }));
    ASSERT_TRUE(PumpUntil([&] { return list.GetVisibleRowCount() == 2; }));
    EXPECT_TRUE(Pane().startsWith("Showing 2 of 4 connections")) << Pane().toStdString();

    // Escape clears the filter and hands the keys back to the list.
    QTest::keyClick(&Box(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !list.Filtering(); }));
    EXPECT_EQ(list.GetVisibleRowCount(), 4);
    EXPECT_EQ(Box().text(), "");
    EXPECT_TRUE(Pane().startsWith("4 rows, refreshed at ")) << Pane().toStdString();
}

// Properties... of the selected row: its cells, and the facts of its socket and process.
TEST_F(FindTest, PropertiesShowsTheSelectedRowsDetails) {
    ProcessDetails process;
    process.commandLine = "web --port 8080";
    details->processes[8] = process;
    CPortListCtrl& list = dlg->List();
    int row = -1;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (list.GetItemText(r, kColLocalPort) == "8080") {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    list.selectRow(list.Model().ViewRowOf(row));
    dlg->OnCommand(ID_POPUP_PROPERTIES);
    CDetailsDlg* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        window = dlg->findChild<CDetailsDlg*>();
        return window != nullptr && !window->Lines().empty();
    }));
    const std::string text = window->Text().toStdString();
    EXPECT_NE(text.find("Protocol: TCP\nPID: 8\nProcess Name: web\nLocal Address: 127.0.0.1\n"
                        "Local Port: 8080\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Command line: web --port 8080\n"), std::string::npos) << text;
    // Only the columns on show give cells: a hidden optional column none.
    EXPECT_EQ(text.find("Process Path:"), std::string::npos) << text;
    ASSERT_EQ(details->Asked().size(), 1u);
    EXPECT_TRUE(details->Asked()[0].tcp);
    EXPECT_EQ(details->Asked()[0].localPort, 8080);
    window->close();
}

// The window's filter takes pid, ports, addresses and the owner from each row's record: the
// cells of a row of the plain table show no ports, yet its connection has them, and the
// owner's user is no cell at all.
TEST(WindowFilter, FieldTermsMatchTheRecordsFactsNotTheCellTexts) {
    CPortListCtrl list;
    for (int column = 0; column < kColumnCount; ++column) {
        list.InsertColumn(column, QStringLiteral("c"), LVCFMT_LEFT, 60);
    }
    CListFinder finder(list, &list, &list);
    struct Connection {
        const char* label; // in the Process Name cell, to tell the rows apart
        IpProtocol protocol;
        TableForm form;
        uint32_t pid;
        uint32_t uid;
        uint32_t local;
        uint16_t localPort;
        uint32_t remote;
        uint16_t remotePort;
    };
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    const std::vector<Connection> connections{
        {"web", IpProtocol::Tcp, TableForm::WithOwners, 42, 0, loopback, 8080, htonl(0x0A010203),
         443},
        {"plain", IpProtocol::Tcp, TableForm::Plain, 0, 1000, loopback, 22, 0, 0},
        {"mdns", IpProtocol::Udp, TableForm::WithOwners, 7, 65534, 0, 5353, 0, 0},
        {"lost", IpProtocol::Tcp, TableForm::WithOwners, 0, kUnknownUid, loopback, 9, loopback, 22},
    };
    for (const Connection& c : connections) {
        ConnectionRecord record;
        record.protocol = c.protocol;
        record.form = c.form;
        record.state = c.protocol == IpProtocol::Tcp ? kTcpStateEstablished : 0;
        record.pid = c.pid;
        record.uid = c.uid;
        record.local = IpAddress::V4(c.local);
        record.localPort = c.localPort;
        record.remote = IpAddress::V4(c.remote);
        record.remotePort = c.remotePort;
        // Cells that say nothing of the facts: only the label.
        RowTexts cells;
        cells[kColProcessName] = c.label;
        list.InsertConnection(record, cells, 0);
    }
    list.FlushUpdates();

    const auto shown = [&](const char* text) {
        finder.Box().setText(QString::fromLatin1(text));
        EXPECT_TRUE(PumpUntil([&] { return !list.FilterPending(); })) << text;
        std::set<std::string> labels;
        for (int view = 0; view < list.GetVisibleRowCount(); ++view) {
            labels.insert(list.GetItemText(list.Model().ListRowOf(view), kColProcessName));
        }
        return labels;
    };
    using Labels = std::set<std::string>;
    const struct {
        const char* filter;
        Labels expected;
    } cases[] = {
        {"pid:42", {"web"}},
        {"pid:0", {"lost"}},     // an owned row whose owner is unseen; never a plain row
        {"lport:22", {"plain"}}, // the plain row's port, which no cell shows
        {"rport:22", {"lost"}},
        {"port:443", {"web"}},
        {"rport:0", {"plain"}}, // a TCP row has a remote port; a UDP endpoint without a peer none
        {"addr:10.1.2.3", {"web"}}, // the remote address of the record
        {"addr:0.0.0.0", {"plain", "mdns"}},
        {"user:0", {"web"}},
        {"user:root", {"web"}},
        {"user:nobody", {"mdns"}},
        {"-user:root", {"plain", "mdns", "lost"}},
        {"proto:udp", {"mdns"}},
        {"state:established", {"web", "plain", "lost"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.filter), c.expected) << c.filter;
    }
}

} // namespace
} // namespace hl
