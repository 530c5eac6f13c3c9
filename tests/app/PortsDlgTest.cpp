/*
 * Drives the port-list dialog end to end under GoogleTest and Qt Test, mostly against a fake
 * system, a fake shell and an in-memory registry. Real sockets are used only where a test needs
 * them. Each test builds one dialog through the fixture's Start, which wires the services
 * together, and reads the outcome back through the dialog's accessors, the list control, the
 * stored settings and the fakes' recorded calls. Refreshes and message boxes run on worker
 * threads, so most checks pump Qt events with PumpUntil until a condition holds. TearDown then
 * waits until no worker is live, so no refresh carries into the next test.
 */
#include "app/PortsDlg.h"

#include "FakeShell.h"
#include "LoopbackSockets.h"
#include "QtTestSupport.h"
#include "app/AboutBox.h"
#include "inventory/TraceSink.h"
#include "listview/ColumnWidths.h"
#include "listview/FlatHeaderCtrl.h"
#include "platform/UniqueFd.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/Icons.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "settings/ProgramSettings.h"
#include "settings/store/RegFileStore.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;
using test::Listener;
using test::PumpUntil;

// Passed to ReadDword as the default, so a read that returns it is taken to mean the value is
// absent; a stored DWORD equal to it would read as absent too.
constexpr uint32_t kNotStored = 0xDEADBEEF;

// Every test starts with empty settings of its own.
class PortsDlgTest : public testing::Test {
protected:
    // Destroys the dialog first, then waits for workers, so the wait also covers workers the
    // dialog started and any its teardown released; a worker still live after 60 s fails the test.
    void TearDown() override {
        // Destroying the dialog here, before the wait, matters because several tests leave a
        // worker blocked until the window goes away.
        m_dlg.reset();
        // Nothing of a refresh may outlive its test.
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(60s));
    }

    // Replaces any earlier dialog, destroying it, so a test may call Start several times in a loop
    // and only the newest dialog lives. A null system falls back to the fixture's fake, so a test
    // may fill fake's tables before calling Start. A null boxes pointer is passed through as it
    // is.
    CPortsDlg& Start(std::shared_ptr<ISystem> system = nullptr,
                     std::shared_ptr<IMessageBox> boxes = nullptr) {
        PortsDlgServices services;
        services.shell = &shell;
        services.system = system ? std::move(system) : fake;
        services.messageBox = std::move(boxes);
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        // programDir is read at Start, so the help tests must set it before they call Start.
        services.programDir = programDir;
        services.registry = registry;
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        return *m_dlg;
    }

    // Reports whether the settings key can be opened under the current-user root; the first test
    // expects false before Start and true after it.
    bool KeyExists() const {
        CRegistryKey key(registry);
        return key.SetRootKey(kHkeyCurrentUser) && key.Open(kSettingsKeyPath, false);
    }
    // Returns nullopt both when the key cannot be opened and when the value reads back as the
    // kNotStored default. This lets a test tell "never written" apart from a stored 0.
    std::optional<uint32_t> Stored(Setting setting) const {
        CRegistryKey key(registry);
        if (!key.SetRootKey(kHkeyCurrentUser) || !key.Open(kSettingsKeyPath, false)) {
            return std::nullopt;
        }
        const uint32_t value = key.ReadDword(setting.name, kNotStored);
        return value == kNotStored ? std::nullopt : std::optional(value);
    }
    // ASSERT_TRUE inside a void helper only returns from this helper, so the calling test carries
    // on after a failed store.
    void Store(Setting setting, uint32_t value) const {
        CRegistryKey key(registry);
        ASSERT_TRUE(StoreSetting(key, setting, value));
    }

    // A TCP row of the fake tables, owned by pid.
    static TcpExRow Connection(uint16_t localPort, uint32_t pid) {
        // Addresses and ports are set in network byte order with htonl and htons, as the socket
        // tables hold them; the tests read them back with ntohs.
        TcpExRow row;
        row.state = kTcpStateEstablished;
        row.localAddr = htonl(INADDR_LOOPBACK);
        row.localPort = htons(localPort);
        row.remoteAddr = htonl(INADDR_LOOPBACK);
        // Every row gets the same remote endpoint, so two rows on one local port differ in nothing
        // unless a test changes remotePort.
        row.remotePort = htons(40000);
        row.pid = pid;
        return row;
    }

    // Records the tray and open-URL calls the dialog makes, so the tray and help tests can inspect
    // them afterwards.
    FakeShell shell;
    // The default system for Start. Tests that must rebuild the tables from scratch assign a new
    // FakeSystem before calling Start.
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::string programDir; // where the window looks for its help
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();

private:
    // Owned by the fixture so that TearDown, and any later Start, destroys it.
    std::unique_ptr<CPortsDlg> m_dlg;
};

// True when some row matches every listed column text. An empty list gives false; an empty cells
// vector matches the first row of any non-empty list.
bool ListHas(CPortListCtrl& list, const std::vector<std::pair<int, std::string>>& cells) {
    for (int row = 0; row < list.GetItemCount(); ++row) {
        bool all = true;
        for (const auto& [column, text] : cells) {
            // A row counts only if all its listed cells match; one differing cell rules the row
            // out.
            all = all && list.GetItemText(row, column) == text;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

TEST_F(PortsDlgTest, FirstStartStoresOnlyAutoRefreshAndListsTheMachinesListeners) {
    // Opens a real listening socket on the machine, so the real system reader behind LinuxSystem
    // has a known row to find.
    Listener listener;
    ASSERT_NE(listener.port, 0);
    ASSERT_FALSE(KeyExists());
    // Uses the real system instead of the fake, so the row checked below comes from the machine's
    // own tables.
    CPortsDlg& dlg = Start(std::make_shared<LinuxSystem>());

    EXPECT_TRUE(KeyExists());
    // On a first start only AutoRefresh is written, as 0; the other three settings stay unstored
    // while the dialog still shows its defaults below.
    EXPECT_EQ(Stored(Setting::AutoRefresh), 0u);
    EXPECT_EQ(Stored(Setting::SpeedSlider), std::nullopt);
    EXPECT_EQ(Stored(Setting::ShowTCP), std::nullopt);
    EXPECT_EQ(Stored(Setting::ShowUDP), std::nullopt);
    EXPECT_EQ(dlg.TimerId(), 0u);
    EXPECT_EQ(dlg.TimerInterval(), 0);
    // Defaults on a fresh store: speed 10, monitoring off, both TCP and UDP shown.
    EXPECT_EQ((std::vector{dlg.SpeedSlider(), dlg.AutoRefresh(), dlg.ShowTCP(), dlg.ShowUDP()}),
              (std::vector{10, 0, 1, 1}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Harborlight Scanner"));
    // The list, the first control, has the focus.
    EXPECT_EQ(dlg.focusWidget(), &dlg.List());

    // The process-name column is checked against the running test binary's own file name, read
    // through /proc/self/exe.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename();
    // The refresh runs on a worker thread, so events are pumped until the listener's row appears,
    // matched on pid, name, loopback address, port and state LISTEN.
    EXPECT_TRUE(PumpUntil([&] {
        return ListHas(dlg.List(), {{kColProtocol, "TCP"},
                                    {kColPid, std::to_string(::getpid())},
                                    {kColProcessName, self},
                                    {kColLocalAddress, "127.0.0.1"},
                                    {kColLocalPort, std::to_string(listener.port)},
                                    {kColState, "LISTEN"}});
    }));
}

// One start-up case: the stored AutoRefresh and SpeedSlider, then the timer id, the interval and
// the AutoRefresh value expected after Create.
struct StartCase {
    const char* name;
    uint32_t autoRefresh;
    uint32_t speedSlider;
    unsigned timerId;
    int interval;
    uint32_t storedAfter;
};

class StoredMonitoring : public PortsDlgTest, public testing::WithParamInterface<StartCase> {};

// Stores both settings before Start, because monitoring is decided while the dialog is created.
TEST_P(StoredMonitoring, DecidesMonitoringAtStartUp) {
    const StartCase& c = GetParam();
    Store(Setting::AutoRefresh, c.autoRefresh);
    Store(Setting::SpeedSlider, c.speedSlider);
    CPortsDlg& dlg = Start();
    EXPECT_EQ(dlg.TimerId(), c.timerId);
    EXPECT_EQ(dlg.TimerInterval(), c.interval);
    // Every case ends with AutoRefresh stored as exactly 1 or 0; a stored 2 is treated as off and
    // written back as 0.
    EXPECT_EQ(Stored(Setting::AutoRefresh), c.storedAfter);
}

// The intervals follow 11000 - 100 × speed after clamping the speed to 0..100. For example, 50
// gives 11000 - 5000 = 6000, 100 gives 1000 and 0 gives 11000. The all-ones DWORD, which the case
// names as negative, gives the same interval as 0.
INSTANTIATE_TEST_SUITE_P(
    All, StoredMonitoring,
    testing::Values(StartCase{"OnAtStoredSpeed", 1, 50, 1, 6000, 1},
                    StartCase{"DefaultSpeed", 1, 10, 1, 10000, 1},
                    StartCase{"Fastest", 1, 100, 1, 1000, 1},
                    StartCase{"Slowest", 1, 0, 1, 11000, 1}, StartCase{"TwoIsOff", 2, 50, 0, 0, 0},
                    StartCase{"ZeroIsOff", 0, 50, 0, 0, 0},
                    // Speeds only a hand-edited store holds are clamped to 0..100.
                    StartCase{"SpeedAbove100", 1, 150, 1, 1000, 1},
                    StartCase{"SpeedNegative", 1, 0xFFFFFFFF, 1, 11000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the pure interval function on its own, without a dialog. Each case is a speed and its
// expected interval in milliseconds.
TEST(PortsDlg, MonitorIntervalFollowsTheSpeed) {
    // Worked values: 10 gives 11000 - 1000 = 10000. Anything above 100, up to 100000, gives 1000;
    // anything below 0, down to INT32_MIN, gives 11000, so the extremes clamp and never overflow.
    const std::vector<std::pair<int, int>> cases = {
        {0, 11000},  {10, 10000},    {50, 6000},  {100, 1000},       {101, 1000},
        {110, 1000}, {100000, 1000}, {-1, 11000}, {INT32_MIN, 11000}};
    for (const auto& [speed, interval] : cases) {
        EXPECT_EQ(CPortsDlg::MonitorInterval(speed), interval) << speed;
    }
}

TEST_F(PortsDlgTest, StartAndStopMonitoring) {
    CPortsDlg& dlg = Start();
    ASSERT_EQ(dlg.TimerId(), 0u);

    // Stop while off stores 0 and changes nothing else.
    Store(Setting::AutoRefresh, 7);
    // Stop writes AutoRefresh as 0 even when no timer runs, overwriting the 7 stored just before.
    dlg.OnCommand(ID_ACTION_STOP_MONITORING);
    EXPECT_EQ(Stored(Setting::AutoRefresh), 0u);
    EXPECT_EQ(dlg.TimerId(), 0u);
    EXPECT_EQ(dlg.TimerInterval(), 0);

    // Start sets timer id 1 at the default speed 10, which means 10000 ms, and stores AutoRefresh
    // as 1.
    dlg.OnCommand(ID_ACTION_START_MONITORING);
    EXPECT_EQ(dlg.TimerId(), 1u);
    EXPECT_EQ(dlg.TimerInterval(), 10000);
    EXPECT_EQ(Stored(Setting::AutoRefresh), 1u);
    // A second start sets no second timer; it only stores AutoRefresh again.
    Store(Setting::AutoRefresh, 7);
    // Called directly rather than through OnCommand, so the check covers the handler itself.
    dlg.OnStartMonitoring();
    EXPECT_EQ(dlg.TimerId(), 1u);
    EXPECT_EQ(dlg.TimerInterval(), 10000);
    EXPECT_EQ(Stored(Setting::AutoRefresh), 1u);

    dlg.OnCommand(ID_ACTION_STOP_MONITORING);
    EXPECT_EQ(dlg.TimerId(), 0u);
    EXPECT_EQ(dlg.TimerInterval(), 0);
    EXPECT_EQ(Stored(Setting::AutoRefresh), 0u);
}

TEST_F(PortsDlgTest, AfterStartUpTheWindowHasItsMenuColumnsImagesAndStyles) {
    CPortsDlg& dlg = Start();
    ASSERT_NE(dlg.GetMenu(), nullptr);
    // Flattens the menu bar: each top-level title, then each of its items as "command-id text",
    // with "-" for a separator.
    std::vector<std::string> menu;
    for (QAction* popup : dlg.GetMenu()->actions()) {
        menu.push_back(popup->text().toStdString());
        for (QAction* item : popup->menu()->actions()) {
            // CommandIdOf reads an action's command id, so the expected list below pins both the
            // ids and the texts.
            menu.push_back(item->isSeparator() ? "-"
                                               : std::to_string(CommandIdOf(item)) + " " +
                                                     item->text().toStdString());
        }
    }
    EXPECT_EQ(menu, (std::vector<std::string>{"File",
                                              "32792 Export to File",
                                              "-",
                                              "32774 Exit",
                                              "-",
                                              "32800 Export As...",
                                              "-",
                                              "32903 Log Changes...",
                                              "Action",
                                              "32780 Refresh Now",
                                              "-",
                                              "32793 Close Connection",
                                              "-",
                                              "32788 Start Monitoring",
                                              "32789 Stop Monitoring",
                                              "-",
                                              "32840 Show All Owners",
                                              "-",
                                              "32841 Terminate Process...",
                                              "View",
                                              "32901 Highlight Changes",
                                              "32902 Notify on New Listeners",
                                              "-",
                                              "32910 Resolve Addresses",
                                              "32911 Columns",
                                              "&Tools",
                                              "32785 &Settings...",
                                              "Help",
                                              "32779 Contents",
                                              "32777 About..."}));

    // Every column of the column table; the eight shown, the optional ones hidden.
    CPortListCtrl& list = dlg.List();
    // The columns split into visible headings and hidden ones, each kept in column order.
    std::vector<std::string> headings;
    std::vector<std::string> hidden;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        (list.isColumnHidden(column) ? hidden : headings)
            .push_back(list.GetColumnHeading(column).toStdString());
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Protocol", "PID", "Process Name",
                                                  "Local Address", "Local Port", "Remote Address",
                                                  "Remote Port", "Connection State"}));
    EXPECT_EQ(hidden, (std::vector<std::string>{"User", "Process Path", "Command Line",
                                                "Process Started", "Inode", "Interface", "Sent",
                                                "Received", "Send Rate", "Receive Rate", "RTT"}));
    // The extended style bits are checked both as stored flags and as their Qt effects: grid,
    // header drag-and-drop and whole-row selection.
    EXPECT_EQ(list.GetExtendedStyle(),
              LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(list.showGrid());
    EXPECT_TRUE(list.Header().DragDrop());
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);

    // Images 0, 1, 2 are icons 139, 140 and 138.
    const ImageList& images = dlg.ListImages();
    // Compared as QImage, pixel for pixel, against the 16-pixel icons loaded straight from the
    // resources.
    ASSERT_EQ(images.GetImageCount(), 3);
    EXPECT_EQ(images.Image(0).toImage(), LoadIconPixmap(IDI_JUNCTION, 16).toImage());
    EXPECT_EQ(images.Image(1).toImage(), LoadIconPixmap(IDI_COMPUTERS, 16).toImage());
    EXPECT_EQ(images.Image(2).toImage(), LoadIconPixmap(IDI_JUNCTION2, 16).toImage());
    EXPECT_FALSE(dlg.windowIcon().isNull());

    // The client area, with the list in it, begins below the menu.
    EXPECT_EQ(list.parentWidget(), dlg.Client());
    // A QRect's bottom() is its top plus height minus 1, so bottom() + 1 is the first row below
    // the menu.
    EXPECT_EQ(dlg.Client()->geometry().top(), dlg.GetMenu()->geometry().bottom() + 1);
    // The tray icon is prepared, not shown.
    EXPECT_TRUE(shell.calls.empty());
    // The tray data's tip is filled at creation even though the shell has received no call yet.
    EXPECT_EQ(FakeShell::Tip(dlg.TrayData()), "Tidewatch");
}

// The application font for one test.
class ScopedAppFont {
public:
    // Saves the current application font, then installs the given one for as long as this object
    // lives.
    explicit ScopedAppFont(const QFont& font) : m_previous(QApplication::font()) {
        QApplication::setFont(font);
    }
    // Puts the saved font back, so a test's font change does not leak into later tests.
    ~ScopedAppFont() { QApplication::setFont(m_previous); }

private:
    QFont m_previous;
};

// The widths of the columns on show.
std::vector<int> ColumnWidths(CPortListCtrl& list) {
    // Hidden columns are skipped, so index i of the result is the i-th visible column, not column
    // i.
    std::vector<int> widths;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        if (!list.isColumnHidden(column)) {
            widths.push_back(list.GetColumnWidth(column));
        }
    }
    return widths;
}

TEST_F(PortsDlgTest, ColumnWidthsFollowTheFontAndThePidColumnFitsEveryPid) {
    // A font of the design's 6 px average width keeps the design widths; the PID column is
    // as wide as a 7-digit PID needs, which is more than its design width there.
    QFont designFont = QApplication::font();
    // At pixel size 10 the average character width equals kDesignCharWidth, the width the design
    // sizes assume, so this font must reproduce the design widths exactly.
    designFont.setPixelSize(10);
    // Guards the premise: if this font did not measure 6 px on average, the expected widths below
    // would be meaningless.
    ASSERT_EQ(AverageCharWidth(designFont), kDesignCharWidth);
    {
        const ScopedAppFont scoped(designFont);
        CPortListCtrl& list = Start().List();
        // The PID column is sized to fit the text "4194304", a seven-digit PID; it must come out
        // wider than its design width of 40.
        const int pidWidth = list.TextColumnWidth(QStringLiteral("4194304"));
        EXPECT_GT(pidWidth, 40);
        // Every other column keeps its design width under this font; only the PID column differs.
        EXPECT_EQ(ColumnWidths(list), (std::vector{60, pidWidth, 140, 110, 90, 110, 90, 140}));
    }

    // The machine's font, wider than the design's: every width grows with it, and a cell
    // of the widest PID is shown whole.
    const int average = AverageCharWidth(QApplication::font());
    ASSERT_GT(average, kDesignCharWidth);
    CPortListCtrl& list = Start().List();
    const std::vector<int> widths = ColumnWidths(list);
    const std::vector<int> design{60, 40, 140, 110, 90, 110, 90, 140};
    for (size_t column = 0; column < design.size(); ++column) {
        // Each width must be at least its design width scaled by average / kDesignCharWidth, using
        // integer division as in the expression. For example, design 140 at average 7 must be at
        // least 140 × 7 / 6 = 163.
        EXPECT_GE(widths[column], design[column] * average / kDesignCharWidth) << column;
    }
    RowTexts row;
    row[kColProtocol] = "TCP";
    row[kColPid] = "4194304";
    // Inserts a row through the list's own fill path, then flushes it, so the model holds the cell
    // before its size hint is asked for.
    list.InsertFilledItem(row, kNoImage);
    list.FlushUpdates();
    // What the cell's delegate needs, and the grid line drawn inside the column.
    const QModelIndex cell = list.Model().index(0, kColPid);
    ASSERT_EQ(cell.data().toString(), QStringLiteral("4194304"));
    // The +1 leaves room for the grid line drawn inside the column, so the widest PID is not
    // clipped.
    EXPECT_GE(list.GetColumnWidth(kColPid), list.sizeHintForIndex(cell).width() + 1);
}

// ScaleColumnWidth returns design × average / 6, rounded to the nearest whole pixel.
TEST(ColumnWidths, ScaleByTheAverageCharacterWidth) {
    struct Case {
        int design;
        int average;
        int scaled;
    };
    // Worked rounding: 40 × 7 / 6 = 46.7 gives 47; 315 × 7 / 6 = 367.5 gives 368; 1 × 9 / 6 = 1.5
    // gives 2. An average of 0 keeps the design width, 0 and -1 stay as they are, and INT32_MAX ×
    // 12 clamps to INT32_MAX instead of overflowing.
    const std::vector<Case> cases = {
        {60, 6, 60},
        {315, 6, 315},
        {40, 7, 47},
        {315, 7, 368},
        {140, 12, 280},
        {90, 5, 75},
        {0, 9, 0},
        {-1, 9, -1},
        {60, 0, 60},
        {1, 9, 2},
        {INT32_MAX, 12, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleColumnWidth(c.design, c.average), c.scaled) << c.design << " " << c.average;
    }
}

TEST_F(PortsDlgTest, RefreshCommandsAndTheTimerRefillTheList) {
    // Two TCP rows owned by pid 4, which the fake process table names "server".
    fake->ip.tcpEx = {Connection(80, 4), Connection(443, 4)};
    fake->processes.processes = {{4, "server"}};
    CPortsDlg& dlg = Start();
    CPortListCtrl& list = dlg.List();
    // The list shows rows in the reverse of their read order, so the 443 row, read last, sits at
    // the top.
    ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 2; }));
    // Top row: the last read.
    EXPECT_EQ(list.GetItemText(0, kColLocalPort), "443");
    EXPECT_EQ(list.GetItemText(0, kColProcessName), "server");

    // Four ways to ask for a refresh: the menu command, the tray command, the list popup command
    // and a tick of the monitor timer.
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"Refresh Now", [&] { dlg.OnCommand(ID_ACTION_REFRESH_NOW); }},
        {"tray Refresh", [&] { dlg.OnCommand(ID_TRAY_REFRESH); }},
        {"list Refresh List", [&] { dlg.OnCommand(ID_POPUP_REFRESH_LIST); }},
        {"timer tick", [&] { dlg.OnTimer(kMonitorTimerId); }},
    };
    for (const auto& [name, request] : requests) {
        // Each request starts only once the previous refresh's worker has finished, so one refill
        // is not mistaken for another.
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; })) << name;
        // The marker makes three rows. A refill that appended instead of replacing would leave it
        // in place, and the checks for exactly two rows, both starting with "TCP", would fail.
        list.InsertItem("marker", kNoImage);
        request();
        EXPECT_TRUE(PumpUntil([&] {
            return list.GetItemCount() == 2 && list.GetItemText(0, 0) == "TCP" &&
                   list.GetItemText(1, 0) == "TCP";
        })) << name;
    }
}

// ID_TOOLS_SETTINGS is claimed by OnCommand, which returns true, yet the dialog stays open and
// does not end.
TEST_F(PortsDlgTest, CommandsOfLaterFeaturesAreRoutedAndDoNothingYet) {
    CPortsDlg& dlg = Start();
    for (const int id : {ID_TOOLS_SETTINGS}) {
        EXPECT_TRUE(dlg.OnCommand(id)) << id;
    }
    // An id that no handler knows returns false.
    EXPECT_FALSE(dlg.OnCommand(12345));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.Ended());
}

// Minimising hides the window and adds the tray icon; Show restores the window and removes the
// icon; Exit from the tray menu ends the dialog and removes the icon.
TEST_F(PortsDlgTest, MinimiseToTrayShowAndExitFromTheTrayMenu) {
    CPortsDlg& dlg = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Show while visible does nothing.
    dlg.OnCommand(ID_TRAY_SHOW);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(dlg.isVisible());

    dlg.showMinimized();
    // The minimise is handled through the event loop, so events are processed before the tray icon
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_NE(shell.Icon(), nullptr);
    EXPECT_EQ(FakeShell::Tip(*shell.Icon()), "Tidewatch");
    EXPECT_EQ(shell.Icon()->hIcon.pixmap(32).toImage(),
              LoadIconResource(IDR_MAINFRAME).pixmap(32).toImage());

    dlg.OnCommand(ID_TRAY_SHOW);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(shell.Icon(), nullptr);

    dlg.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_NE(shell.Icon(), nullptr);
    // A simulated right-button press on the tray icon; it opens the tray popup through the dialog.
    shell.Click(TrayMouseMessage::RButtonDown);
    ASSERT_NE(dlg.TrayPopup(), nullptr);
    // Refresh is the popup's default action, the one shown in bold.
    EXPECT_EQ(dlg.TrayPopup()->defaultAction()->text(), QStringLiteral("Refresh"));
    // trigger() alone runs the action without closing the menu, so the popup is hidden by hand on
    // the next line.
    dlg.TrayPopup()->actions().back()->trigger(); // "Exit"
    dlg.TrayPopup()->hide();
    EXPECT_TRUE(PumpUntil([&] { return dlg.Ended(); }));
    EXPECT_EQ(shell.Icon(), nullptr);
}

// Each way of leaving gives its own result: the close box and Escape give IDCANCEL, Enter gives
// IDOK and File Exit gives -1.
TEST_F(PortsDlgTest, TheWaysOutEndTheDialogWithTheirResults) {
    struct Way {
        const char* name;
        std::function<void(CPortsDlg&)> leave;
        int result;
    };
    const std::vector<Way> ways = {
        {"close box", [](CPortsDlg& d) { d.close(); }, IDCANCEL},
        {"Escape", [](CPortsDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"Enter", [](CPortsDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK},
        {"Exit", [](CPortsDlg& d) { d.OnCommand(ID_FILE_EXIT); }, -1},
    };
    for (const Way& way : ways) {
        // Each pass starts a fresh dialog; Start destroys the one from the previous pass.
        CPortsDlg& dlg = Start();
        way.leave(dlg);
        EXPECT_TRUE(dlg.Ended()) << way.name;
        EXPECT_FALSE(dlg.isVisible()) << way.name;
        EXPECT_EQ(dlg.result(), way.result) << way.name;
    }
}

// Builds the dialog directly, without Create or messageBox, and lets DoModal show it and run its
// own loop.
TEST_F(PortsDlgTest, DoModalRunsUntilTheDialogEnds) {
    PortsDlgServices services;
    services.shell = &shell;
    services.system = fake;
    services.trace = std::make_shared<CaptureTraceSink>();
    services.files = std::make_shared<PosixFiles>();
    services.registry = registry;
    CPortsDlg dlg(std::move(services));
    // The 50 ms timer fires inside DoModal's loop, where it finds the window shown and sends File
    // Exit to end the loop.
    QTimer::singleShot(50, &dlg, [&] {
        EXPECT_TRUE(dlg.isVisible());
        dlg.OnCommand(ID_FILE_EXIT);
    });
    // DoModal returns the result that Exit sets, -1.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(dlg.Ended());
}

// A settings file that cannot be written (here a FIFO stands at its name) is said once in a
// box, however many writes fail after it.
TEST_F(PortsDlgTest, SettingsThatCannotBeSavedAreSaidOnce) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const std::string folder = config.path().toStdString() + "/harborlight";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A FIFO sits at the settings file's path inside a fresh folder, so writes to the file fail.
    ASSERT_EQ(::mkfifo((folder + "/settings.reg").c_str(), 0600), 0);
    PortsDlgServices services;
    services.shell = &shell;
    services.system = fake;
    services.trace = std::make_shared<CaptureTraceSink>();
    services.files = std::make_shared<PosixFiles>();
    // A file-backed store rooted at that folder replaces the in-memory registry, so the writes
    // really reach the file system.
    services.registry = std::make_shared<RegFileStore>(folder);
    CPortsDlg dlg(std::move(services));
    dlg.Create();
    // Three start and stop pairs each store AutoRefresh, so several writes fail in turn, yet only
    // one box may result.
    for (int i = 0; i < 3; ++i) {
        dlg.OnCommand(ID_ACTION_START_MONITORING);
        dlg.OnCommand(ID_ACTION_STOP_MONITORING);
    }
    // Only one warning is open, and its text starts with the path of the file that could not be
    // written.
    const auto boxes = dlg.MessageBoxes().OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(
        boxes.front()->text().startsWith(QStringLiteral("The settings could not be saved in ") +
                                         QString::fromStdString(folder + "/settings.reg")))
        << boxes.front()->text().toStdString();
    EXPECT_EQ(boxes.front()->icon(), QMessageBox::Warning);
}

// Views after the first wait until the test lets them go: a refresh held in its table read.
class HeldSystem : public ISystem {
public:
    // Wraps a FakeSystem. The first view opens at once; every later view waits while held is true,
    // for up to 60 s.
    explicit HeldSystem(std::shared_ptr<FakeSystem> fake) : m_fake(std::move(fake)) {}
    SystemView OpenView() override {
        // fetch_add returns the count before the increment, so the first call, which sees 0,
        // passes straight through and every later call waits.
        if (m_opened.fetch_add(1) >= 1) {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            // Polls every millisecond. The deadline makes sure the worker still returns even if a
            // test never clears held.
            while (held.load() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
        }
        return m_fake->OpenView();
    }
    // The count is raised before the wait, so Opened() == 2 means the second refresh has entered
    // its table read.
    int Opened() const { return m_opened.load(); }
    // Cleared by the test to let held reads go on.
    std::atomic<bool> held{true};

private:
    std::shared_ptr<FakeSystem> m_fake;
    // Counts every call to OpenView, including the one that is let through.
    std::atomic<int> m_opened{0};
};

TEST_F(PortsDlgTest, ClosingWhileARefreshReadsTheTablesEndsAtOnceAndNoRowsArriveLater) {
    // 20000 TCP rows on consecutive local ports, spread across 50 pids; pids 100 to 149 are named
    // below.
    for (uint32_t i = 0; i < 20000; ++i) {
        fake->ip.tcpEx.push_back(Connection(static_cast<uint16_t>(1024 + i), 100 + i % 50));
    }
    for (uint32_t pid = 100; pid < 150; ++pid) {
        fake->processes.processes[pid] = "p" + std::to_string(pid);
    }
    // The first refresh reads straight through; the one started later is held inside OpenView.
    auto held = std::make_shared<HeldSystem>(fake);
    CPortsDlg& dlg = Start(held);
    // The first refresh shows all its rows at once; the second is held in its table read.
    ASSERT_TRUE(PumpUntil([&] { return dlg.List().GetItemCount() == 20000; }));
    EXPECT_EQ(dlg.List().GetVisibleRowCount(), 20000);
    // The held refresh would bring 10 rows. Any such rows reaching the list would show up in the
    // final row count.
    fake->ip.tcpEx.resize(10);
    dlg.StartRefresh();
    // Closing only after the second view has been opened makes sure the worker is really blocked
    // during the close.
    ASSERT_TRUE(PumpUntil([&] { return held->Opened() == 2; }));

    const auto before = std::chrono::steady_clock::now();
    // The window must end within 5 s while its worker is still blocked in the read.
    dlg.close();
    EXPECT_TRUE(dlg.Ended());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    // Releases the worker only after the close, so its results come too late for the window.
    held->held = false;
    EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(60s));
    // Delivers any results the worker may have queued, so the final count would reveal rows that
    // slipped through.
    QCoreApplication::processEvents();
    // The refresh after the close never reached the list.
    EXPECT_EQ(dlg.List().GetItemCount(), 20000);
}

TEST_F(PortsDlgTest, AWorkersBoxBlocksOnlyThatWorkerUntilDismissed) {
    CPortsDlg& dlg = Start();
    std::shared_ptr<IMessageBox> boxes = dlg.MessageBoxes().Boxes();
    // Shows a box from a thread other than the UI thread, as a worker would; the call blocks until
    // the box is answered.
    auto shown = std::async(std::launch::async, [boxes] {
        return boxes->Show("Connection closed", kAppTitle, MessageIcon::Information);
    });
    ASSERT_TRUE(PumpUntil([&] { return dlg.MessageBoxes().OpenBoxes().size() == 1; }));
    QMessageBox* box = dlg.MessageBoxes().OpenBoxes().front();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Harborlight Scanner"));
    EXPECT_EQ(box->text(), QStringLiteral("Connection closed"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->parentWidget(), nullptr);
    // The box has no parent and no modality, so the dialog stays usable while it is open.
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));

    // The worker waits; the window goes on working meanwhile.
    EXPECT_EQ(shown.wait_for(100ms), std::future_status::timeout);
    // The dialog still handles commands while the worker waits: monitoring starts and the timer
    // gets id 1.
    dlg.OnCommand(ID_ACTION_START_MONITORING);
    EXPECT_EQ(dlg.TimerId(), 1u);
    EXPECT_FALSE(QApplication::activeModalWidget());

    // Pressing OK releases the worker, whose Show then returns true.
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return shown.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_TRUE(shown.get());
    EXPECT_TRUE(PumpUntil([&] { return dlg.MessageBoxes().OpenBoxes().empty(); }));
}

// A worker's question waits for its answer; the window goes on meanwhile. Escape (or the
// window's close button) answers No; asked on the UI thread, it is not shown at all.
TEST_F(PortsDlgTest, AWorkersQuestionWaitsForYesOrNo) {
    // Each question is asked from a separate thread and answered on the UI thread; the answer
    // reaches the waiting thread as a BoxAnswer.
    CPortsDlg& dlg = Start();
    std::shared_ptr<IMessageBox> boxes = dlg.MessageBoxes().Boxes();
    const struct {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        BoxAnswer expected;
    } cases[] = {
        {"Yes",
         [](QMessageBox* b) { QTest::mouseClick(b->button(QMessageBox::Yes), Qt::LeftButton); },
         BoxAnswer::Yes},
        {"No",
         [](QMessageBox* b) { QTest::mouseClick(b->button(QMessageBox::No), Qt::LeftButton); },
         BoxAnswer::No},
        {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, BoxAnswer::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asked = std::async(std::launch::async,
                                [boxes] { return boxes->Ask("Authenticate?", kAppTitle); });
        ASSERT_TRUE(PumpUntil([&] { return dlg.MessageBoxes().OpenBoxes().size() == 1; }));
        QMessageBox* box = dlg.MessageBoxes().OpenBoxes().front();
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->text(), QStringLiteral("Authenticate?"));
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        // After 100 ms the question is still unanswered, which shows the asking thread waits for
        // the user.
        EXPECT_EQ(asked.wait_for(100ms), std::future_status::timeout);
        c.answer(box);
        ASSERT_TRUE(PumpUntil([&] { return asked.wait_for(0ms) == std::future_status::ready; }));
        EXPECT_EQ(asked.get(), c.expected);
        EXPECT_TRUE(PumpUntil([&] { return dlg.MessageBoxes().OpenBoxes().empty(); }));
    }
    // Asked on the UI thread itself, Ask returns NotShown and opens no box.
    EXPECT_EQ(boxes->Ask("On the UI thread?", kAppTitle), BoxAnswer::NotShown);
    EXPECT_TRUE(dlg.MessageBoxes().OpenBoxes().empty());

    // Closing the window answers a waiting question at once, and every later one.
    auto asked =
        std::async(std::launch::async, [boxes] { return boxes->Ask("Authenticate?", kAppTitle); });
    ASSERT_TRUE(PumpUntil([&] { return dlg.MessageBoxes().OpenBoxes().size() == 1; }));
    // Closing the window answers the waiting question within 2 s, with NotShown.
    dlg.close();
    ASSERT_EQ(asked.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(asked.get(), BoxAnswer::NotShown);
}

// Closing the window ends a worker's pending Show with false, and every Show after that also
// returns false at once.
TEST_F(PortsDlgTest, ClosingTheWindowReleasesWorkersWaitingForTheirBoxes) {
    CPortsDlg& dlg = Start();
    std::shared_ptr<IMessageBox> boxes = dlg.MessageBoxes().Boxes();
    auto shown = std::async(std::launch::async, [boxes] {
        return boxes->Show("Error closing connection", kAppTitle, MessageIcon::Information);
    });
    ASSERT_TRUE(PumpUntil([&] { return dlg.MessageBoxes().OpenBoxes().size() == 1; }));
    // The box is open and its worker is blocked when the window closes.
    dlg.close();
    ASSERT_EQ(shown.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(shown.get());
    EXPECT_TRUE(dlg.MessageBoxes().OpenBoxes().empty());
    // Later boxes fail at once, from any thread.
    EXPECT_FALSE(std::async(std::launch::async, [boxes] {
                     return boxes->Show("late", kAppTitle, MessageIcon::Information);
                 }).get());
    EXPECT_FALSE(boxes->Show("late", kAppTitle, MessageIcon::Information));
}

// The exact texts the close command shows; BoxTexts compares against them word for word.
constexpr const char* kNoSelection =
    "Please highlight the connection that you would like to close first!";
constexpr const char* kOnlyTcp = "You may only close TCP connections with this tool";
constexpr const char* kClosedOk = "Connection closed succesfully";
constexpr const char* kCloseNoTarget =
    "Error closing connection\nThe row does not name one connection that could be closed.";

// The close command on the fake tables: the refresh lists tcpEx and udpEx, the close looks
// in the plain TCP table.
class CloseCommandTest : public PortsDlgTest {
protected:
    // Fills the fake with three TCP rows and one UDP row, starts the dialog with the test's own
    // boxes, waits until all four rows are listed and no worker is live, then gives the list the
    // focus.
    CPortsDlg& StartListed() {
        fake->ip.tcpEx = {Connection(80, 4), Connection(443, 4), Connection(8080, 4)};
        for (const TcpExRow& row : fake->ip.tcpEx) {
            // Each extended row is also copied into the plain TCP table, keeping only its TcpRow
            // base part, because the close looks up its target in that table.
            fake->ip.tcp.push_back(static_cast<const TcpRow&>(row));
        }
        // One UDP row on port 53 for pid 4, used to check that only TCP rows can be closed.
        fake->ip.udpEx = {{{htonl(INADDR_LOOPBACK), htons(53)}, 4}};
        fake->processes.processes = {{4, "server"}};
        // Uses the boxes member as it stands at this moment, so a test that replaces boxes must do
        // so before calling this.
        CPortsDlg& dlg = Start(nullptr, boxes);
        EXPECT_TRUE(PumpUntil(
            [&] { return dlg.List().GetItemCount() == 4 && CWorkerThread::LiveCount() == 0; }));
        // Flushes pending list updates so the row indexes used by later selections match what is
        // shown.
        dlg.List().FlushUpdates();
        dlg.List().setFocus();
        return dlg;
    }
    // Collects each box's text in the order shown, and checks along the way that every box carried
    // the app title and the Information icon.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes->Boxes()) {
            EXPECT_EQ(box.title, "Harborlight Scanner");
            EXPECT_EQ(box.icon, MessageIcon::Information);
            texts.push_back(box.text);
        }
        return texts;
    }
    // The Local Port column, top to bottom, used to see which row a close removed.
    static std::vector<std::string> LocalPorts(CPortListCtrl& list) {
        std::vector<std::string> ports;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            ports.push_back(list.GetItemText(row, kColLocalPort));
        }
        return ports;
    }
    // Clears the selection, then selects each given row as a whole row; the order of rows does not
    // matter.
    static void Select(CPortListCtrl& list, const std::vector<int>& rows) {
        list.clearSelection();
        for (const int row : rows) {
            list.selectionModel()->select(list.Model().index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Receives the dialog's boxes; tests swap in a fresh one before each StartListed or Start.
    std::shared_ptr<FakeMessageBox> boxes = std::make_shared<FakeMessageBox>();
};

// One close case: the command used, the rows selected, the box expected, the ports left afterwards
// and whether a table row gets deleted.
struct CloseCommandCase {
    const char* name;
    int command;
    std::vector<int> selected;
    const char* box;
    std::vector<std::string> portsAfter; // the Local Port column, top to bottom
    // True when exactly one row must be deleted from the fake table.
    bool deletes;
};

TEST_F(CloseCommandTest, ChecksTheSelectionThenClosesTheFirstSelectedTcpRow) {
    // Top to bottom the list reads 8080, 443, 80 (TCP), then 53 (UDP).
    const CloseCommandCase cases[] = {
        {"NothingSelected",
         ID_ACTION_CLOSE_CONNECTION,
         {},
         kNoSelection,
         {"8080", "443", "80", "53"},
         false},
        {"UdpRow", ID_POPUP_CLOSE_CONNECTION, {3}, kOnlyTcp, {"8080", "443", "80", "53"}, false},
        {"LowestOfSeveral",
         ID_ACTION_CLOSE_CONNECTION,
         {2, 1},
         kClosedOk,
         {"8080", "80", "53"},
         true},
        {"FromThePopup", ID_POPUP_CLOSE_CONNECTION, {0}, kClosedOk, {"443", "80", "53"}, true},
    };
    // Each case gets fresh boxes and fresh tables, so deletions and boxes from one case do not
    // carry into the next.
    for (const CloseCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes = std::make_shared<FakeMessageBox>();
        fake = std::make_shared<FakeSystem>();
        CPortsDlg& dlg = StartListed();
        CPortListCtrl& list = dlg.List();
        Select(list, c.selected);
        // With several rows selected, the lowest row index is the one closed. For example,
        // selecting {2, 1} closes row 1, port 443, and leaves 8080, 80, 53.
        const int lowest =
            c.selected.empty() ? -1 : *std::min_element(c.selected.begin(), c.selected.end());
        // Read before the command, because the row leaves the list once the connection is closed.
        const std::string closedPort = list.GetItemText(lowest, kColLocalPort);
        ASSERT_TRUE(dlg.OnCommand(c.command));
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
        EXPECT_TRUE(PumpUntil([&] { return LocalPorts(list) == c.portsAfter; }, 2s))
            << testing::PrintToString(LocalPorts(list));
        // The fake records every row it deleted; none may be deleted when the command stops at a
        // box.
        const auto deleted = fake->ip.DeletedRows();
        ASSERT_EQ(deleted.size(), c.deletes ? 1u : 0u);
        if (c.deletes) {
            // The deleted row's port is in network byte order, so it is converted back with ntohs
            // before comparison.
            EXPECT_EQ(ntohs(static_cast<uint16_t>(deleted[0].localPort)), std::stoi(closedPort));
        }
    }
}

// Two clients from one remote address on one local port: the rows differ only in the remote
// port, and the one selected is the one closed, whichever comes first in the table.
TEST_F(CloseCommandTest, ClosesTheSelectedOfTwoRowsThatDifferOnlyInTheRemotePort) {
    // Runs once for each of the two remote ports, so the check holds whichever of the two rows is
    // listed first.
    for (const uint16_t selectedPort : {40001, 40002}) {
        SCOPED_TRACE(selectedPort);
        boxes = std::make_shared<FakeMessageBox>();
        fake = std::make_shared<FakeSystem>();
        // Same local port and owner; only remotePort is set apart.
        TcpExRow first = Connection(8080, 4), second = Connection(8080, 4);
        first.remotePort = htons(40001);
        second.remotePort = htons(40002);
        fake->ip.tcpEx = {first, second};
        fake->ip.tcp = {first, second};
        fake->processes.processes = {{4, "server"}};
        CPortsDlg& dlg = Start(nullptr, boxes);
        ASSERT_TRUE(PumpUntil(
            [&] { return dlg.List().GetItemCount() == 2 && CWorkerThread::LiveCount() == 0; }));
        CPortListCtrl& list = dlg.List();
        list.FlushUpdates();
        // Finds the row by its text rather than assuming an order, then confirms it.
        const int row = list.GetItemText(0, kColRemotePort) == std::to_string(selectedPort) ? 0 : 1;
        ASSERT_EQ(list.GetItemText(row, kColRemotePort), std::to_string(selectedPort));
        list.selectRow(row);

        ASSERT_TRUE(dlg.OnCommand(ID_ACTION_CLOSE_CONNECTION));
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kClosedOk});
        const auto deleted = fake->ip.DeletedRows();
        ASSERT_EQ(deleted.size(), 1u);
        // The deleted table row is the selected one, identified by its remote port.
        EXPECT_EQ(ntohs(static_cast<uint16_t>(deleted[0].remotePort)), selectedPort);
        EXPECT_TRUE(PumpUntil([&] { return list.GetItemCount() == 1; }, 2s));
        // Only the other connection remains listed.
        EXPECT_NE(list.GetItemText(0, kColRemotePort), std::to_string(selectedPort));
    }
}

TEST_F(CloseCommandTest, ARowWithoutAddressAndPortEndsInAnError) {
    CPortsDlg& dlg = StartListed();
    CPortListCtrl& list = dlg.List();
    // A TCP row of the plain table, which has neither Remote Address nor Local Port.
    list.InsertItem("TCP", 0);
    list.FlushUpdates();
    list.selectRow(0);
    dlg.OnCommand(ID_ACTION_CLOSE_CONNECTION);
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCloseNoTarget});
    // The list keeps all five rows and the fake deletes nothing; the command ends in its error
    // box.
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_TRUE(fake->ip.DeletedRows().empty());
}

// The popup's Close Connection with no row selected: the box comes after the menu is gone.
TEST_F(CloseCommandTest, PopupCloseWithoutSelectionAsksForARowAfterTheMenuClosed) {
    bool menuOpenAtBox = true;
    // A box that records whether any popup menu is still active at the moment it is shown.
    struct WatchingBox : FakeMessageBox {
        bool* menuOpen;
        bool Show(const std::string& text, const std::string& title, MessageIcon icon) override {
            *menuOpen = QApplication::activePopupWidget() != nullptr;
            return FakeMessageBox::Show(text, title, icon);
        }
    };
    auto watching = std::make_shared<WatchingBox>();
    watching->menuOpen = &menuOpenAtBox;
    boxes = watching;
    CPortsDlg& dlg = StartListed();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CPortListCtrl& list = dlg.List();
    // A mouse-style context-menu event inside the list's viewport opens the list's popup menu.
    const QPoint at(20, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &event);
    QMenu* menu = list.PopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QAction* close = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Close Connection")) {
            close = action;
        }
    }
    ASSERT_NE(close, nullptr);
    // Clicks the action at the centre of its own rectangle inside the menu, as a user would; no
    // row is selected at this point.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(close).center());
    ASSERT_TRUE(PumpUntil([&] { return !boxes->Boxes().empty(); }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoSelection});
    // The box came only after the popup had closed, and no worker was started for it.
    EXPECT_FALSE(menuOpenAtBox);
    EXPECT_EQ(CWorkerThread::LiveCount(), 0);
}

// With a row selected, each key goes to the list; none may end the dialog or remove a row.
TEST_F(CloseCommandTest, EnterAndEscapeInTheListLeaveTheWindowOpen) {
    CPortsDlg& dlg = StartListed();
    CPortListCtrl& list = dlg.List();
    list.selectRow(1);
    // Escape and Return would end a focused dialog; sent to the list, they leave it open.
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
        QTest::keyClick(&list, key);
        EXPECT_FALSE(dlg.Ended()) << key;
        EXPECT_TRUE(dlg.isVisible()) << key;
    }
    EXPECT_EQ(list.GetItemCount(), 4);
}

// Asks the kernel for the calling thread's capabilities using the version 3 header, where pid 0
// means the caller. CAP_NET_ADMIN lies below bit 32, so its bit is in the first data word.
bool HasNetAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // A failed capget counts as lacking the capability.
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[0].effective & (1u << CAP_NET_ADMIN)) != 0;
}

// The local port a socket is bound to, in host order. The getsockname result is not checked; if it
// fails, the zeroed address gives port 0.
uint16_t SocketPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// As root: the selected row of a real loopback connection is closed, the peer sees a reset
// and exactly that row leaves the list.
TEST_F(CloseCommandTest, ClosesARealLoopbackConnection) {
    // The test is skipped rather than failed when the process lacks CAP_NET_ADMIN.
    if (!HasNetAdmin()) {
        GTEST_SKIP() << "closing a connection needs CAP_NET_ADMIN (run as root)";
    }
    Listener listener;
    ASSERT_NE(listener.port, 0);
    // A real loopback pair: the client connects to the listener, and the accepted server end waits
    // for the reset.
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listener.port));
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    UniqueFd server(::accept4(listener.fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(server.Valid());
    // With this receive timeout the recv below returns after at most 60 s instead of hanging the
    // test.
    timeval timeout{60, 0}; // generous: a loaded machine may take its time to deliver the reset
    ::setsockopt(server.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The client's port is assigned by the kernel, so it is read back to find the client-side row
    // in the list.
    const std::string clientPort = std::to_string(SocketPort(client.Get()));

    CPortsDlg& dlg = Start(std::make_shared<LinuxSystem>(), boxes);
    CPortListCtrl& list = dlg.List();
    auto rowOfClient = [&] {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, kColProtocol) == "TCP" &&
                list.GetItemText(row, kColLocalPort) == clientPort &&
                list.GetItemText(row, kColRemoteAddress) == "127.0.0.1" &&
                list.GetItemText(row, kColRemotePort) == std::to_string(listener.port)) {
                return row;
            }
        }
        return -1;
    };
    // Waits until the refresh has ended and the row is listed.
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0 && rowOfClient() >= 0; }));
    const int row = rowOfClient();
    list.FlushUpdates();
    list.selectRow(row);
    // Every row except the closed one, keyed by local and remote port; the list afterwards must
    // equal this.
    std::vector<std::string> expected;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (r != row) {
            expected.push_back(list.GetItemText(r, kColLocalPort) + " " +
                               list.GetItemText(r, kColRemotePort));
        }
    }

    dlg.OnCommand(ID_ACTION_CLOSE_CONNECTION);
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kClosedOk});
    char byte;
    // The reset makes the server's recv fail with ECONNRESET, not time out.
    EXPECT_EQ(::recv(server.Get(), &byte, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
    std::vector<std::string> after;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        after.push_back(list.GetItemText(r, kColLocalPort) + " " +
                        list.GetItemText(r, kColRemotePort));
    }
    EXPECT_EQ(after, expected);
}

// Help opens programDir + "harborlight-help/index.html" as a local file URL, and the page must
// exist in the build tree.
TEST_F(PortsDlgTest, HelpContentsOpensTheIndexPageOfTheBuildTree) {
    // The program's folder as the program passes it, with its closing '/'.
    programDir = HL_APP_DIR "/";
    CPortsDlg& dlg = Start();
    EXPECT_TRUE(dlg.OnCommand(ID_HELP_CONTENTS));
    ASSERT_EQ(shell.opened.size(), 1u);
    // The trailing '/' of programDir does not double up: the URL is exactly HL_APP_DIR followed by
    // "/harborlight-help/index.html".
    EXPECT_EQ(shell.opened[0],
              QUrl::fromLocalFile(QStringLiteral(HL_APP_DIR "/harborlight-help/index.html")));
    EXPECT_TRUE(std::filesystem::is_regular_file(shell.opened[0].toLocalFile().toStdString()));
}

// With the program in prefix/bin and no help folder beside it, help is found in
// prefix/share/harborlight/help/index.html.
TEST_F(PortsDlgTest, HelpContentsOpensTheIndexPageOfAnInstalledTree) {
    QTemporaryDir prefix;
    const std::filesystem::path root = prefix.path().toStdString();
    std::filesystem::create_directories(root / "share" / "harborlight" / "help");
    std::ofstream(root / "share" / "harborlight" / "help" / "index.html") << "<html></html>";
    std::filesystem::create_directories(root / "bin");
    // No trailing '/' here, unlike the build-tree test.
    programDir = (root / "bin").string();
    CPortsDlg& dlg = Start();
    dlg.OnCommand(ID_HELP_CONTENTS);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0].toLocalFile().toStdString(),
              (root / "share" / "harborlight" / "help" / "index.html").string());
}

// With no help pages anywhere, the command is still claimed, opens nothing and shows no box or
// other window.
TEST_F(PortsDlgTest, HelpContentsWithoutHelpPagesAsksNothingAndReturns) {
    QTemporaryDir empty;
    programDir = empty.path().toStdString();
    CPortsDlg& dlg = Start();
    EXPECT_TRUE(dlg.OnCommand(ID_HELP_CONTENTS));
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(QApplication::topLevelWidgets().contains(&dlg));
    // Every visible top-level window must be the dialog itself.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_TRUE(window == &dlg || !window->isVisible()) << window->windowTitle().toStdString();
    }
}

// About runs a box in its own loop until the box ends; a second About while it is open adds no
// box.
TEST_F(PortsDlgTest, AboutRunsOneBoxUntilItEnds) {
    CPortsDlg& dlg = Start();
    auto shownBoxes = [] {
        std::vector<CAboutBox*> boxes;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<CAboutBox*>(window); box != nullptr && box->isVisible()) {
                boxes.push_back(box);
            }
        }
        return boxes;
    };
    std::vector<CAboutBox*> shown;
    size_t shownAfterSecondAsk = 0;
    // The zero-delay timer fires inside the box's loop. It records the boxes shown, asks for About
    // again, counts the boxes a second time and then presses Escape on the box.
    QTimer::singleShot(0, &dlg, [&] {
        shown = shownBoxes();
        // Asked again while it is shown, no second box comes.
        dlg.OnCommand(ID_HELP_ABOUT);
        shownAfterSecondAsk = shownBoxes().size();
        if (!shown.empty()) {
            QTest::keyClick(shown.front(), Qt::Key_Escape);
        }
    });
    // Ends the box with -1 after 10 s if Escape has not already ended it, so the test cannot hang.
    QTimer::singleShot(10000, &dlg, [&] {
        if (!shown.empty()) {
            shown.front()->EndDialog(-1);
        }
    });
    // Returns only after the box has ended; by then the timer above has seen exactly one box, both
    // before and after the second request.
    EXPECT_TRUE(dlg.OnCommand(ID_HELP_ABOUT));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shownAfterSecondAsk, 1u);
    // The box is gone once the command returns.
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace
} // namespace hl
