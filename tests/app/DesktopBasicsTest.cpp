// The window among the desktop's other windows: one window per user and display, the tray
// keeping a maximised window maximised, and a termination signal that ends even a stuck
// window.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/ExitSignals.h"
#include "app/PortsDlg.h"
#include "app/SingleInstance.h"
#include "app/TrayHostDlg.h"
#include "inventory/TraceSink.h"
#include "platform/UniqueFd.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/ResourceIds.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;
using test::PumpUntil;

// A folder for the sockets that only this user may enter, as the runtime folder is.
class PrivateFolder {
public:
    PrivateFolder() { ::chmod(Path().c_str(), 0700); }
    std::string Path() const { return m_dir.path().toStdString(); }
    bool Valid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

// A later start, on a thread of its own, as the second process would run it.
SingleInstance::Role ClaimElsewhere(const std::string& folder, const std::string& key,
                                    int answerMs = 10000) {
    auto claim = std::async(std::launch::async, [&] {
        SingleInstance later(folder, key);
        return later.Claim(answerMs);
    });
    // The first one answers through the event loop of this thread.
    EXPECT_TRUE(PumpUntil([&] { return claim.wait_for(0ms) == std::future_status::ready; }));
    return claim.get();
}

TEST(SingleInstance, ALaterStartAsksTheRunningWindowToShowItselfAndEnds) {
    PrivateFolder folder;
    ASSERT_TRUE(folder.Valid());
    SingleInstance first(folder.Path(), "config\n:0");
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
    ASSERT_EQ(first.Claim(), SingleInstance::Role::First);

    EXPECT_EQ(ClaimElsewhere(folder.Path(), "config\n:0"), SingleInstance::Role::Handed);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ClaimElsewhere(folder.Path(), "config\n:0"), SingleInstance::Role::Handed);
    EXPECT_EQ(shown, 2);

    // Another settings folder or display is another window.
    SingleInstance other(folder.Path(), "config\n:1");
    EXPECT_EQ(other.Claim(), SingleInstance::Role::First);
    EXPECT_NE(other.SocketPath(), first.SocketPath());

    // Anything but the one line is dropped without showing the window.
    QLocalSocket stranger;
    stranger.connectToServer(QString::fromStdString(first.SocketPath()));
    ASSERT_TRUE(stranger.waitForConnected(5000));
    stranger.write("open /etc/shadow\n");
    stranger.flush();
    EXPECT_TRUE(PumpUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 10s));
    EXPECT_EQ(shown, 2);
}

// What a crashed window leaves behind is taken over; a window that accepts but never answers
// (stuck) is not replaced by a second one.
TEST(SingleInstance, AStaleSocketIsTakenOverAndAStuckWindowIsReported) {
    PrivateFolder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string key = "config\n:0";
    const std::string path = SingleInstance(folder.Path(), key).SocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    {
        // Bound and closed without removing its file, as by a killed process.
        UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::bind(stale.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    {
        SingleInstance next(folder.Path(), key);
        EXPECT_EQ(next.Claim(), SingleInstance::Role::First);
    }
    ::unlink(path.c_str());
    UniqueFd stuck(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(stuck.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(stuck.Get(), 4), 0);
    SingleInstance later(folder.Path(), key);
    EXPECT_EQ(later.Claim(300), SingleInstance::Role::NoAnswer);
}

// A folder that another user could enter (or plant a socket in) is not trusted: the window
// then runs without the check.
TEST(SingleInstance, AFolderOthersMayEnterIsNotUsed) {
    PrivateFolder folder;
    ASSERT_TRUE(folder.Valid());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    SingleInstance instance(folder.Path(), "key");
    EXPECT_EQ(instance.Claim(), SingleInstance::Role::Alone);
    SingleInstance none("", "key");
    EXPECT_EQ(none.Claim(), SingleInstance::Role::Alone);
}

class BringToFrontTest : public testing::Test {
protected:
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }
    CPortsDlg& Start() {
        PortsDlgServices services;
        services.shell = &shell;
        services.system = std::make_shared<FakeSystem>();
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.registry = std::make_shared<FakeRegistry>();
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        return *m_dlg;
    }
    FakeShell shell;

private:
    std::unique_ptr<CPortsDlg> m_dlg;
};

// What a later start asks for: the window comes back from the tray, maximised when it was,
// and from a plain minimise where there is no tray.
TEST_F(BringToFrontTest, TheWindowComesBackFromTheTrayAndFromAMinimise) {
    CPortsDlg& dlg = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return dlg.isMaximized(); }, 5s));
    dlg.showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return dlg.IsIconInTray() && !dlg.isVisible(); }, 5s));

    dlg.BringToFront();
    EXPECT_TRUE(PumpUntil([&] { return dlg.isVisible(); }, 5s));
    EXPECT_FALSE(dlg.IsIconInTray());
    EXPECT_EQ(shell.Icon(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return dlg.isMaximized(); }, 5s));

    shell.notificationArea = false;
    dlg.showNormal();
    dlg.showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return dlg.isMinimized(); }, 5s));
    dlg.BringToFront();
    EXPECT_TRUE(PumpUntil([&] { return !dlg.isMinimized() && dlg.isVisible(); }, 5s));
}

// Maximised, into the tray, and back by a double-click on the icon or by Show: maximised.
TEST(TrayMaximised, TheTrayKeepsAMaximisedWindowMaximised) {
    for (const int restore : {0, 1}) {
        FakeShell shell;
        CTrayHostDlg dlg(IDD_PORTS_DIALOG, nullptr, shell);
        dlg.SetTrayIcon(IDR_MAINFRAME);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.showMaximized();
        ASSERT_TRUE(PumpUntil([&] { return dlg.isMaximized(); }, 5s));
        dlg.showMinimized();
        ASSERT_TRUE(PumpUntil([&] { return dlg.IsIconInTray() && !dlg.isVisible(); }, 5s));
        if (restore == 0) {
            shell.Click(TrayMouseMessage::LButtonDblClk);
        } else {
            dlg.OnTrayLButtonDblClk(0, 0);
        }
        EXPECT_TRUE(PumpUntil([&] { return dlg.isVisible() && dlg.isMaximized(); }, 5s)) << restore;
    }
}

// A window whose UI thread is stuck still ends on a termination signal: by the signal itself
// once the grace period is over, or at once on a second signal.
TEST(ExitSignalsDeathTest, AStuckWindowEndsByTheSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stuck = [] {
        // The event loop never runs again: the callback cannot end the program.
        std::this_thread::sleep_for(30s);
        std::_Exit(0);
    };
    EXPECT_EXIT(
        {
            const ExitSignals exitSignals([](int) {}, 1s);
            std::raise(SIGTERM);
            stuck();
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(
        {
            const ExitSignals exitSignals([](int) {}, 60s);
            std::raise(SIGHUP);
            std::raise(SIGINT);
            stuck();
        },
        testing::KilledBySignal(SIGINT), "");
}

} // namespace
} // namespace hl
