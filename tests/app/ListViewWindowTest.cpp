// How the main window shows its connections: host names, and the choices kept in the layout
// profile.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/AppProfile.h"
#include "app/ListPreferences.h"
#include "app/PortsDlg.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QAction>
#include <QMenuBar>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ListPreferences, KeptInTheLayoutProfileBesideTheOtherLines) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/harborlight.ini";
    std::ofstream(path) << "[Settings]\nLayout=CAAAAAAA\nResolveAddresses=yes\n";
    CAppProfile profile(path);
    EXPECT_EQ(ListPreferences::Load(&profile), ListPreferences{}) << "a foreign value: off";
    EXPECT_EQ(ListPreferences::Load(nullptr), ListPreferences{});

    ListPreferences chosen;
    chosen.resolveAddresses = true;
    ASSERT_TRUE(chosen.Save(&profile));
    EXPECT_EQ(ListPreferences::Load(&profile), chosen);
    EXPECT_NE(Read(path).find("Layout=CAAAAAAA\n"), std::string::npos);
}

TcpExRow Tcp(uint16_t localPort, uint32_t remote, uint16_t remotePort) {
    TcpExRow row;
    row.state = remote == 0 ? 2u : kTcpStateEstablished;
    row.localAddr = htonl(INADDR_LOOPBACK);
    row.localPort = htons(localPort);
    row.remoteAddr = remote;
    row.remotePort = htons(remotePort);
    row.pid = 7;
    return row;
}

class ListViewWindowTest : public testing::Test {
protected:
    void SetUp() override {
        profilePath = dir.path().toStdString() + "/harborlight.ini";
        fake->processes.processes = {{7, "server"}};
    }
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(60s));
    }
    CPortsDlg& Start() {
        m_dlg.reset();
        PortsDlgServices services;
        services.shell = &shell;
        services.system = fake;
        services.messageBox = std::make_shared<FakeMessageBox>();
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.registry = std::make_shared<FakeRegistry>();
        services.profile = std::make_shared<CAppProfile>(profilePath);
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        EXPECT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        m_dlg->List().FlushUpdates();
        return *m_dlg;
    }
    static QAction* Action(CPortsDlg& dlg, int id) {
        for (QAction* top : dlg.GetMenu()->actions()) {
            for (QAction* a : top->menu() ? top->menu()->actions() : QList<QAction*>()) {
                if (CommandIdOf(a) == id) {
                    return a;
                }
            }
        }
        return nullptr;
    }
    // The view's text of a cell of the row of a local port.
    static QString Shown(CPortsDlg& dlg, uint16_t localPort, int column,
                         int role = Qt::DisplayRole) {
        CPortListCtrl& list = dlg.List();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, kColLocalPort) == std::to_string(localPort)) {
                return list.Model()
                    .index(list.Model().ViewRowOf(row), column)
                    .data(role)
                    .toString();
            }
        }
        return QStringLiteral("(no row)");
    }

    QTemporaryDir dir;
    std::string profilePath;
    test::FakeShell shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();

private:
    std::unique_ptr<CPortsDlg> m_dlg;
};

// Names from /etc/hosts (the machines have no DNS): 127.0.0.1 is "localhost" there. The
// wildcard names no host and keeps its address.
TEST_F(ListViewWindowTest, ResolveAddressesShowsHostsFileNamesAndIsKept) {
    fake->ip.tcpEx = {Tcp(22, 0, 0), Tcp(5432, htonl(INADDR_LOOPBACK), 40000)};
    {
        CPortsDlg& dlg = Start();
        QAction* item = Action(dlg, ID_VIEW_RESOLVE_ADDRESSES);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isCheckable());
        EXPECT_FALSE(item->isChecked()) << "off by default";
        EXPECT_EQ(Shown(dlg, 5432, kColRemoteAddress), "127.0.0.1");

        ASSERT_TRUE(dlg.OnCommand(ID_VIEW_RESOLVE_ADDRESSES));
        EXPECT_TRUE(item->isChecked());
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, 5432, kColRemoteAddress) == "localhost"; }));
        EXPECT_EQ(Shown(dlg, 5432, kColLocalAddress), "localhost");
        EXPECT_EQ(Shown(dlg, 5432, kColRemoteAddress, Qt::ToolTipRole), "localhost (127.0.0.1)");
        EXPECT_EQ(Shown(dlg, 22, kColRemoteAddress), "0.0.0.0");
    }
    // Started again: still on.
    CPortsDlg& again = Start();
    EXPECT_TRUE(Action(again, ID_VIEW_RESOLVE_ADDRESSES)->isChecked());
    EXPECT_TRUE(again.List().ResolveAddresses());
    ASSERT_TRUE(PumpUntil([&] { return Shown(again, 5432, kColLocalAddress) == "localhost"; }));
    // And off again, kept off.
    ASSERT_TRUE(again.OnCommand(ID_VIEW_RESOLVE_ADDRESSES));
    EXPECT_EQ(Shown(again, 5432, kColLocalAddress), "127.0.0.1");
    EXPECT_FALSE(
        ListPreferences::Load(&*std::make_shared<CAppProfile>(profilePath)).resolveAddresses);
}

} // namespace
} // namespace hl
