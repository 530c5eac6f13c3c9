// The window when it cannot see every owner or close every connection: the hidden-owner count
// in the status line, Action > Show All Owners and Close Connection through a stand-in helper
// (a shell script speaking the helper's protocol): owners taken from it, a close it does, a
// cancelled or refused authentication, a helper that ends mid-session.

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
#include <cstdio>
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

    // A stand-in helper that writes "start PID" to `log` when it starts and "PID LINE" for each
    // request, answers owners with no process and every close with `closeAnswer` (a shell
    // command: "echo ok", "exit 0", ...); after `closes` closes it ends.
    std::string ActingHelper(const std::string& closeAnswer, const std::string& log,
                             int closes = 100) {
        return Script("acting-helper", "echo start $$ >> '" + log +
                                           "'\necho 'harborlight-helper 1'\nn=0\n"
                                           "while read line; do\n"
                                           "  echo \"$$ $line\" >> '" +
                                           log +
                                           "'\n"
                                           "  case \"$line\" in\n"
                                           "    close*) " +
                                           closeAnswer + "; n=$((n+1)); [ $n -ge " +
                                           std::to_string(closes) +
                                           " ] && exit 0 ;;\n"
                                           "    *) echo ok ;;\n"
                                           "  esac\n"
                                           "done\n");
    }

    std::string LogPath() const { return m_scripts.path().toStdString() + "/requests.log"; }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(LogPath());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Connections the system does not let the window close: each port to 10.0.0.9:5000.
    void NotPermittedConnections(std::initializer_list<uint16_t> ports) {
        fake->ip.tcpEx.clear();
        fake->ip.tcp.clear();
        for (const uint16_t port : ports) {
            TcpExRow row;
            row.state = kTcpStateEstablished;
            row.localAddr = htonl(INADDR_LOOPBACK);
            row.localPort = htons(port);
            row.remoteAddr = htonl(0x0A000009);
            row.remotePort = htons(5000);
            row.pid = 7;
            fake->ip.tcpEx.push_back(row);
            fake->ip.tcp.push_back(row);
        }
        fake->ip.setTcpEntryResult = 5; // access denied
    }

    // Close Connection on the row of the port; waits for the worker to end.
    void CloseRowOf(CPortsDlg& dlg, int port) {
        const int row = RowOfPort(dlg, port);
        ASSERT_GE(row, 0) << port;
        dlg.List().selectRow(row);
        dlg.OnCommand(ID_ACTION_CLOSE_CONNECTION);
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }, 20s));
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

// Run from the build tree, the window finds the helper that the build put beside it.
TEST(HelperInBuildTree, IsFoundBesideTheProgram) {
    EXPECT_EQ(FindHelper(HL_APP_DIR), std::string(HL_APP_DIR) + "/harborlight-helper");
}

constexpr const char* kAuthenticate =
    "Closing this connection needs administrator rights. Authenticate?";

// The helper's answer to the close decides what the user is told and whether the row goes.
TEST_F(AllOwnersWindowTest, ACloseThatIsNotPermittedIsOfferedToTheHelper) {
    const struct {
        const char* name;
        const char* answer;
        const char* box;
        bool removed;
    } cases[] = {
        {"closed", "echo ok", "Connection closed succesfully", true},
        {"gone meanwhile", "echo 'error ENOENT'",
         "Error closing connection\nThis connection no longer exists.", false},
        {"kernel without socket destroy", "echo 'error EOPNOTSUPP'",
         "Error closing connection\nThis kernel cannot close sockets (it was built without "
         "CONFIG_INET_DIAG_DESTROY).",
         false},
        {"helper ends before it answers", "exit 0",
         "Error closing connection\nThe helper that acts with administrator rights has ended.",
         false},
    };
    NotPermittedConnections({8080});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(LogPath().c_str());
        const auto owners = Owners(ActingHelper(c.answer, LogPath()));
        CPortsDlg& dlg = Start(owners);
        const size_t before = boxes->Boxes().size();
        boxes->SetAnswers({BoxAnswer::Yes});
        CloseRowOf(dlg, 8080);

        const auto shown = boxes->Boxes();
        ASSERT_EQ(shown.size(), before + 2);
        EXPECT_TRUE(shown[before].question);
        EXPECT_EQ(shown[before].text, kAuthenticate);
        EXPECT_EQ(shown[before + 1].text, c.box);
        EXPECT_EQ(RowOfPort(dlg, 8080) < 0, c.removed);
        const auto log = Log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_TRUE(log[1].ends_with(" close 4 127.0.0.1 8080 10.0.0.9 5000")) << log[1];
        EXPECT_FALSE(owners->Enabled()); // a close shows no owners the user did not ask for
    }
}

TEST_F(AllOwnersWindowTest, NoToTheQuestionClosesNothingAndStartsNoHelper) {
    NotPermittedConnections({8080});
    const auto owners = Owners(ActingHelper("echo ok", LogPath()));
    CPortsDlg& dlg = Start(owners);
    boxes->SetAnswers({BoxAnswer::No});
    CloseRowOf(dlg, 8080);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kAuthenticate});
    EXPECT_GE(RowOfPort(dlg, 8080), 0);
    EXPECT_FALSE(owners->HelperRunning());
    EXPECT_TRUE(Log().empty());
}

// One authentication serves the session: later closes and Show All Owners use the running
// helper. When it has ended, the next close says so, and the one after starts a new helper.
TEST_F(AllOwnersWindowTest, OneHelperServesTheSessionUntilItEnds) {
    NotPermittedConnections({8080, 8081, 8082, 8083});
    const auto owners = Owners(ActingHelper("echo ok", LogPath(), 2));
    CPortsDlg& dlg = Start(owners);
    boxes->SetAnswers({BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes});
    CloseRowOf(dlg, 8080);
    CloseRowOf(dlg, 8081);
    EXPECT_EQ(RowOfPort(dlg, 8080), -1);
    EXPECT_EQ(RowOfPort(dlg, 8081), -1);
    auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    const std::string pid = log[0].substr(6);
    EXPECT_EQ(log[1], pid + " close 4 127.0.0.1 8080 10.0.0.9 5000");
    EXPECT_EQ(log[2], pid + " close 4 127.0.0.1 8081 10.0.0.9 5000");

    // The helper ended after its second close.
    CloseRowOf(dlg, 8082);
    EXPECT_EQ(
        boxes->Boxes().back().text,
        "Error closing connection\nThe helper that acts with administrator rights has ended.");
    EXPECT_GE(RowOfPort(dlg, 8082), 0);
    EXPECT_FALSE(owners->HelperRunning());
    // The window goes on: the next close starts a new helper.
    CloseRowOf(dlg, 8083);
    EXPECT_EQ(boxes->Boxes().back().text, "Connection closed succesfully");
    log = Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_TRUE(log[3].starts_with("start ")) << log[3];
    EXPECT_NE(log[3], log[0]);
    EXPECT_TRUE(owners->HelperRunning());
    // Show All Owners takes the running helper without a new start.
    EXPECT_TRUE(owners->Enable().ok());
    EXPECT_EQ(Log().size(), 5u);
}

// pkexec's answers for a dismissed and a refused authentication: nothing is closed, and the
// box says why.
TEST_F(AllOwnersWindowTest, ACancelledOrRefusedAuthenticationClosesNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a stand-in for pkexec must be root-owned and set-user-id";
    }
    const std::string helper = ActingHelper("echo ok", LogPath());
    const struct {
        const char* pkexec;
        const char* box;
    } cases[] = {
        {"exit 126\n", "Error closing connection\nThe authentication was cancelled: nothing was "
                       "closed."},
        {"echo 'Error executing command as another user: Not authorized' >&2\nexit 127\n",
         "Error closing connection\nNot authorised to close connections.\n"
         "Error executing command as another user: Not authorized"},
    };
    NotPermittedConnections({8080});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        const auto owners = Owners(helper, true, Script("pkexec", c.pkexec, 04755));
        CPortsDlg& dlg = Start(owners);
        boxes->SetAnswers({BoxAnswer::Yes});
        CloseRowOf(dlg, 8080);
        EXPECT_EQ(boxes->Boxes().back().text, c.box);
        EXPECT_GE(RowOfPort(dlg, 8080), 0);
        EXPECT_FALSE(owners->HelperRunning());
        EXPECT_TRUE(Log().empty());
    }
}

} // namespace
} // namespace hl
