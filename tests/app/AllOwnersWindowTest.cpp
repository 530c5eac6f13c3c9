// The window when it cannot see every owner: the hidden-owner count in the status line, and
// Action > Show All Owners with a stand-in helper (a shell script speaking the helper's
// protocol): owners taken from it, a cancelled or refused authentication, a helper that ends
// mid-session.

#include "FakeShell.h"
#include "LoopbackSockets.h"
#include "QtTestSupport.h"
#include "app/AllOwnersCommand.h"
#include "app/PortsDlg.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/ResourceIds.h"
#include "workers/WorkerThread.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;
using test::PumpUntil;

constexpr int kColPid = 1;
constexpr int kColName = 2;
constexpr int kColLocalPort = 4;

class AllOwnersWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_scripts.isValid());
        ::chmod(m_scripts.path().toLocal8Bit().constData(), 0755);
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        TcpExRow row;
        row.state = kTcpStateEstablished;
        row.localAddr = htonl(INADDR_LOOPBACK);
        row.localPort = htons(8080);
        row.pid = 7;
        fake->ip.tcpEx = {row};
        fake->processes.processes = {{7, "server"}};
    }
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }

    CPortsDlg& Start(std::shared_ptr<AllOwnersSystem> allOwners = nullptr) {
        PortsDlgServices services;
        services.shell = &shell;
        services.system = allOwners ? std::shared_ptr<ISystem>(allOwners) : fake;
        services.allOwners = allOwners;
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.messageBox = boxes;
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        EXPECT_TRUE(PumpUntil([&] { return m_dlg->List().GetItemCount() > 0; }));
        return *m_dlg;
    }

    std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
        const std::string path = m_scripts.path().toStdString() + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), mode);
        return path;
    }

    // A stand-in helper that says the socket with this inode belongs to pid 4242,
    // "fakeowner"; after `answers` owners requests it ends.
    std::string FakeHelper(uint64_t inode, int answers) {
        std::string body = "echo 'harborlight-helper 1'\n";
        for (int i = 0; i < answers; ++i) {
            body += "read line\nprintf 'process 4242 1000 fakeowner\\nsocket " +
                    std::to_string(inode) + " 4242\\nok\\n'\n";
        }
        return Script("helper", body + "exit 0\n");
    }

    std::shared_ptr<AllOwnersSystem> Owners(const std::string& helper, bool viaPkexec = false,
                                            const std::string& pkexec = {}) {
        HelperLaunch launch;
        launch.helperPath = helper;
        launch.viaPkexec = viaPkexec;
        if (!pkexec.empty()) {
            launch.pkexecPath = pkexec;
        }
        launch.greetingTimeoutMs = 10000;
        launch.requestTimeoutMs = 10000;
        return std::make_shared<AllOwnersSystem>(fake, launch);
    }

    // The row of the local port, or -1.
    static int RowOfPort(CPortsDlg& dlg, int port) {
        for (int row = 0; row < dlg.List().GetItemCount(); ++row) {
            if (dlg.List().GetItemText(row, kColLocalPort) == std::to_string(port)) {
                return row;
            }
        }
        return -1;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes->Boxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    FakeShell shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::shared_ptr<FakeMessageBox> boxes = std::make_shared<FakeMessageBox>();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_scripts;
    std::unique_ptr<CPortsDlg> m_dlg;
};

// The count is the view's, said in the status pane beside the program's line, and gone when
// nothing is hidden.
TEST_F(AllOwnersWindowTest, TheStatusLineCountsTheConnectionsWithHiddenOwners) {
    CPortsDlg& dlg = Start();
    CStatusBarCtrl& bar = dlg.StatusBar();
    const QString programLine = bar.GetText(1);
    struct Case {
        size_t hidden;
        int shortage;
        std::string text;
    } cases[] = {
        {3, 0, "3 connections of other users: owners hidden"},
        {1, 0, "1 connection of another user: owner hidden"},
        {20000, EMFILE,
         DescriptorShortageText(EMFILE) + "; 20000 connections of other users: owners hidden"},
    };
    for (const Case& c : cases) {
        fake->hiddenOwners = c.hidden;
        fake->descriptorShortage = c.shortage;
        dlg.OnCommand(ID_ACTION_REFRESH_NOW);
        EXPECT_TRUE(PumpUntil([&] { return bar.NoticeText().toStdString() == c.text; }))
            << c.text << " / " << bar.NoticeText().toStdString();
        EXPECT_EQ(bar.GetText(1), programLine);
    }
    fake->hiddenOwners = 0;
    fake->descriptorShortage = 0;
    dlg.OnCommand(ID_ACTION_REFRESH_NOW);
    EXPECT_TRUE(PumpUntil([&] { return bar.NoticeText().isEmpty(); }));
}

TEST_F(AllOwnersWindowTest, ShowAllOwnersTakesEveryRefreshsOwnersFromTheHelper) {
    test::Listener listener;
    ASSERT_NE(listener.port, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(listener.fd.Get(), &st), 0);
    CPortsDlg& dlg = Start(Owners(FakeHelper(st.st_ino, 100)));
    EXPECT_EQ(RowOfPort(dlg, listener.port), -1); // the window's own view: the fake's rows

    dlg.OnCommand(ID_ACTION_SHOW_ALL_OWNERS);
    ASSERT_TRUE(PumpUntil([&] { return RowOfPort(dlg, listener.port) >= 0; }));
    const int row = RowOfPort(dlg, listener.port);
    EXPECT_EQ(dlg.List().GetItemText(row, kColPid), "4242");
    EXPECT_EQ(dlg.List().GetItemText(row, kColName), "fakeowner");
    // Later refreshes, and the command given again, keep asking the same helper.
    dlg.OnCommand(ID_ACTION_SHOW_ALL_OWNERS);
    dlg.OnCommand(ID_ACTION_REFRESH_NOW);
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    EXPECT_EQ(dlg.List().GetItemText(RowOfPort(dlg, listener.port), kColPid), "4242");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(AllOwnersWindowTest, AHelperThatEndsMidSessionIsSaidOnceAndTheOwnViewComesBack) {
    test::Listener listener;
    struct stat st {};
    ASSERT_EQ(::fstat(listener.fd.Get(), &st), 0);
    CPortsDlg& dlg = Start(Owners(FakeHelper(st.st_ino, 1)));
    dlg.OnCommand(ID_ACTION_SHOW_ALL_OWNERS);
    ASSERT_TRUE(PumpUntil([&] { return RowOfPort(dlg, listener.port) >= 0; }));

    dlg.OnCommand(ID_ACTION_REFRESH_NOW); // the helper has ended meanwhile
    ASSERT_TRUE(PumpUntil([&] { return !BoxTexts().empty(); }));
    EXPECT_TRUE(PumpUntil([&] { return RowOfPort(dlg, 8080) >= 0; })); // the fake's rows again
    dlg.OnCommand(ID_ACTION_REFRESH_NOW);
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "The helper that showed every owner has ended: the owners of other "
                             "users' connections are hidden again.");
}

// pkexec's answers for a dismissed and a refused authentication: nothing changes, and the box
// says which it was.
TEST_F(AllOwnersWindowTest, ACancelledOrRefusedAuthenticationChangesNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a stand-in for pkexec must be root-owned and set-user-id";
    }
    const std::string helper = FakeHelper(1, 100);
    struct Case {
        const char* pkexec;
        const char* box;
    } cases[] = {
        {"exit 126\n", "Authentication was cancelled: the owners of other users' connections "
                       "stay hidden."},
        {"echo 'Error executing command as another user: Not authorized' >&2\nexit 127\n",
         "Not authorised to see the owners of other users' connections.\n"
         "Error executing command as another user: Not authorized"},
    };
    for (const Case& c : cases) {
        const auto owners = Owners(helper, true, Script("pkexec", c.pkexec, 04755));
        CPortsDlg& dlg = Start(owners);
        const size_t before = BoxTexts().size();
        dlg.OnCommand(ID_ACTION_SHOW_ALL_OWNERS);
        ASSERT_TRUE(PumpUntil([&] { return BoxTexts().size() > before; }));
        EXPECT_EQ(BoxTexts().back(), c.box);
        EXPECT_FALSE(owners->Enabled());
        dlg.OnCommand(ID_ACTION_REFRESH_NOW);
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        EXPECT_EQ(dlg.List().GetItemCount(), 1); // still the window's own view
        EXPECT_GE(RowOfPort(dlg, 8080), 0);
    }
}

} // namespace
} // namespace hl
