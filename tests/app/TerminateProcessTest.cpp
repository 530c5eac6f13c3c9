// Action > Terminate Process... and the list's popup item on real child processes: the
// confirmation, SIGTERM, the offer to kill a process that outlives it, and no item for a row
// without a process.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/PortsDlg.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/ProcessDetailsReader.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "workers/WorkerThread.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;
using test::PumpUntil;

// A child that sleeps, started through the shell with SIGTERM ignored or not; killed and
// reaped when the test ends, however it went.
class Child {
public:
    explicit Child(bool ignoreTerm) {
        const std::string command =
            std::string(ignoreTerm ? "trap '' TERM; " : "") + "exec sleep 60";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (::posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            m_pid = -1;
        }
    }
    ~Child() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }
    // Whether it has ended (reaped now); its wait status then.
    bool Ended() {
        int status = 0;
        if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
        }
        return m_status.has_value();
    }
    int Signal() const { return m_status && WIFSIGNALED(*m_status) ? WTERMSIG(*m_status) : 0; }
    // Whether it runs sleep by now (the shell has replaced itself).
    bool Sleeping() const {
        char link[64] = {};
        const std::string exe = "/proc/" + std::to_string(m_pid) + "/exe";
        const ssize_t n = ::readlink(exe.c_str(), link, sizeof link - 1);
        return n > 0 && std::string(link, static_cast<size_t>(n)).ends_with("/sleep");
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

class TerminateProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }

    // The window listing a connection of `pid` on port 8080 and one without an owner on 9090.
    CPortsDlg& Start(uint32_t pid, std::chrono::milliseconds grace = 3s) {
        TcpExRow owned;
        owned.state = kTcpStateEstablished;
        owned.localAddr = htonl(INADDR_LOOPBACK);
        owned.localPort = htons(8080);
        owned.pid = pid;
        TcpExRow unowned = owned;
        unowned.localPort = htons(9090);
        unowned.pid = 0;
        fake->ip.tcpEx = {owned, unowned};
        fake->processes.processes = {{pid, "sleep"}};
        PortsDlgServices services;
        services.shell = &shell;
        services.system = fake;
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.messageBox = boxes;
        services.terminateGrace = grace;
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        EXPECT_TRUE(PumpUntil([&] { return m_dlg->List().GetItemCount() == 2; }));
        return *m_dlg;
    }

    static void SelectPort(CPortsDlg& dlg, int port) {
        for (int row = 0; row < dlg.List().GetItemCount(); ++row) {
            if (dlg.List().GetItemText(row, kColLocalPort) == std::to_string(port)) {
                dlg.List().selectRow(row);
                return;
            }
        }
        ADD_FAILURE() << "no row of port " << port;
    }

    static QAction* MenuItem(CPortsDlg& dlg) {
        for (QAction* popup : dlg.GetMenu()->actions()) {
            for (QAction* item : popup->menu()->actions()) {
                if (CommandIdOf(item) == ID_ACTION_TERMINATE_PROCESS) {
                    return item;
                }
            }
        }
        return nullptr;
    }

    static QAction* PopupItem(CPortsDlg& dlg) {
        CPortListCtrl& list = dlg.List();
        const QPoint at = list.visualRect(list.currentIndex()).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
        QAction* found = nullptr;
        if (list.PopupMenu() != nullptr) {
            for (QAction* item : list.PopupMenu()->actions()) {
                if (CommandIdOf(item) == ID_POPUP_TERMINATE_PROCESS) {
                    found = item;
                }
            }
            list.PopupMenu()->close();
        }
        return found;
    }

    std::vector<FakeMessageBox::Box> Boxes() const { return boxes->Boxes(); }

    FakeShell shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::shared_ptr<FakeMessageBox> boxes = std::make_shared<FakeMessageBox>();

private:
    QTemporaryDir m_config;
    std::unique_ptr<CPortsDlg> m_dlg;
};

// The confirmation names the process and its user; SIGTERM follows a Yes, SIGKILL a Yes to the
// offer made when the process outlives the grace time.
TEST_F(TerminateProcessTest, TermThenKillAsTheUserAnswers) {
    const struct {
        const char* name;
        bool ignoresTerm;
        std::vector<BoxAnswer> answers;
        int signal; // that ended the child; 0: it still runs
        size_t questions;
    } cases[] = {
        {"ends with TERM", false, {BoxAnswer::Yes}, SIGTERM, 1},
        {"ignores TERM, killed", true, {BoxAnswer::Yes, BoxAnswer::Yes}, SIGKILL, 2},
        {"ignores TERM, kill declined", true, {BoxAnswer::Yes, BoxAnswer::No}, 0, 2},
        {"not confirmed", false, {BoxAnswer::No}, 0, 1},
    };
    const std::string user = UserNameOf(::geteuid()).value_or(std::to_string(::geteuid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(c.ignoresTerm);
        ASSERT_GT(child.Pid(), 0);
        // The trap must be set before the signal comes.
        ASSERT_TRUE(PumpUntil([&] { return child.Sleeping(); }, 10s));
        const auto pid = static_cast<uint32_t>(child.Pid());
        CPortsDlg& dlg = Start(pid, c.ignoresTerm ? 500ms : 3s);
        const size_t before = Boxes().size();
        boxes->SetAnswers(c.answers);
        SelectPort(dlg, 8080);
        dlg.OnCommand(ID_ACTION_TERMINATE_PROCESS);
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }, 20s));
        if (c.signal != 0) {
            ASSERT_TRUE(PumpUntil([&] { return child.Ended(); }, 10s));
            EXPECT_EQ(child.Signal(), c.signal);
        } else {
            EXPECT_FALSE(child.Ended());
        }
        const auto shown = Boxes();
        ASSERT_EQ(shown.size(), before + c.questions);
        EXPECT_TRUE(shown[before].question);
        EXPECT_EQ(shown[before].text,
                  "Terminate process " + std::to_string(pid) + " (sleep) of user " + user +
                      "?\n\nIt is asked to end (SIGTERM) and may save its work first.");
        if (c.questions == 2) {
            EXPECT_EQ(shown[before + 1].text,
                      "Process " + std::to_string(pid) +
                          " (sleep) is still running 1 second after it was asked to end.\n\n"
                          "Kill it (SIGKILL)? It ends at once and cannot save anything.");
        }
    }
}

// A row without a process offers no Terminate Process..., in the menu nor in the popup, and the
// key does nothing there.
TEST_F(TerminateProcessTest, ARowWithoutAProcessOffersNoTerminate) {
    CPortsDlg& dlg = Start(4242);
    dlg.show();
    ASSERT_NE(MenuItem(dlg), nullptr);
    EXPECT_EQ(MenuItem(dlg)->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_FALSE(MenuItem(dlg)->isEnabled()); // nothing selected yet
    SelectPort(dlg, 9090);
    EXPECT_FALSE(MenuItem(dlg)->isEnabled());
    QAction* popup = PopupItem(dlg);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isEnabled());
    dlg.OnCommand(ID_ACTION_TERMINATE_PROCESS);
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    EXPECT_TRUE(Boxes().empty());

    SelectPort(dlg, 8080);
    EXPECT_TRUE(MenuItem(dlg)->isEnabled());
    popup = PopupItem(dlg);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isEnabled());
}

} // namespace
} // namespace hl
