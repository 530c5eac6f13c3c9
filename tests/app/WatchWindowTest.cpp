// The window's side of watching what changes: the highlight colours on light and dark
// palettes, and the choices kept in the layout profile.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/AppProfile.h"
#include "app/FilterBox.h"
#include "app/ListFinder.h"
#include "app/PortsDlg.h"
#include "app/WatchController.h"
#include "app/WatchPreferences.h"
#include "inventory/Messages.h"
#include "inventory/TraceSink.h"
#include "listview/ChangeColors.h"
#include "listview/FlatHeaderCtrl.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/stat.h>

namespace hl {
namespace {

// Only Base and Text are set. These two roles are what the assertions below compare against; the
// other roles keep Qt's defaults.
QPalette Palette(QColor base, QColor text) {
    QPalette p;
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    return p;
}

// Covers plain light and dark palettes, and also low-contrast ones where the text colour is close
// to the base.
TEST(ChangeColors, ReadableAndDistinctOnLightAndDarkPalettes) {
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {
        {"light", Palette(Qt::white, Qt::black)},
        {"dark", Palette(QColor(0x23, 0x26, 0x29), QColor(0xef, 0xf0, 0xf1))},
        {"light base, grey text", Palette(QColor(0xf5, 0xf5, 0xf5), QColor(0x80, 0x80, 0x80))},
        {"dark base, dim text", Palette(QColor(0x10, 0x10, 0x10), QColor(0x60, 0x60, 0x60))},
    };
    for (const auto& [name, palette] : palettes) {
        const QColor base = palette.color(QPalette::Base);
        std::vector<QColor> seen;
        // Each highlight is checked for text contrast of at least 4.5:1, for staying nearer to the
        // base than to the text, and for differing from the base and from the shades already seen
        // for this palette.
        for (const RowChange change : {RowChange::Opened, RowChange::State, RowChange::Vanished}) {
            const ChangeColors c = ChangeColorsFor(change, palette);
            ASSERT_TRUE(c.background.isValid()) << name;
            EXPECT_GE(ContrastRatio(c.text, c.background), 4.5)
                << name << ": text must stay readable on the highlight " << int(change);
            // The shade belongs to the palette: light on light, dark on dark.
            EXPECT_LT(ContrastRatio(c.background, base), ContrastRatio(c.background, c.text))
                << name << ": the highlight must not glare out of the list " << int(change);
            EXPECT_NE(c.background, base) << name;
            for (const QColor& other : seen) {
                EXPECT_NE(c.background, other) << name;
            }
            seen.push_back(c.background);
        }
        // Hues: green for opened, yellow for a state change, red for vanished.
        EXPECT_NEAR(ChangeColorsFor(RowChange::Opened, palette).background.hslHue(), 130, 25);
        EXPECT_NEAR(ChangeColorsFor(RowChange::State, palette).background.hslHue(), 50, 15);
        // The red hue sits near the point where hue wraps from 360 to 0, so values on either side
        // of it are accepted.
        const int red = ChangeColorsFor(RowChange::Vanished, palette).background.hslHue();
        EXPECT_TRUE(red <= 10 || red >= 340) << name << " " << red;
        // No change gives an invalid colour, and Shown reads that as no highlight.
        EXPECT_FALSE(ChangeColorsFor(RowChange::None, palette).background.isValid());
    }
}

// Reads the whole file into a string, which is empty if the file cannot be opened.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The profile starts with a Layout line, so the test can check that saving the watch choices
// leaves the other lines as they were.
TEST(WatchPreferences, KeptInTheLayoutProfileBesideTheOtherLines) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/harborlight.ini";
    std::ofstream(path) << "[Settings]\nLayout=CAAAAAAA\n";
    CAppProfile profile(path);

    // A profile with no watch values stored, and no profile at all, both load as the defaults.
    EXPECT_EQ(WatchPreferences::Load(&profile), WatchPreferences{})
        << "highlighting on, log and alerts off when nothing is stored";
    EXPECT_EQ(WatchPreferences::Load(nullptr), WatchPreferences{});

    WatchPreferences chosen;
    chosen.highlightChanges = false;
    chosen.logChanges = true;
    chosen.changeLogPath = "/var/tmp/my changes.csv";
    chosen.notifyNewListeners = true;
    ASSERT_TRUE(chosen.Save(&profile));
    EXPECT_EQ(WatchPreferences::Load(&profile), chosen);
    EXPECT_NE(Read(path).find("Layout=CAAAAAAA\n"), std::string::npos);

    // Damaged or foreign values fall back to the defaults, one by one.
    std::ofstream(path) << "[Settings]\nHighlightChanges=yes\nLogChanges=1\n"
                           "ChangeLog=relative/changes.csv\nNotifyNewListeners=2\n";
    // Of the damaged values, only LogChanges=1 is read. "yes", a relative path and 2 each fall
    // back, so the result differs from the defaults only in logChanges.
    WatchPreferences expected;
    expected.logChanges = true;
    EXPECT_EQ(WatchPreferences::Load(&profile), expected);
}

// ---- the window ----

using namespace std::chrono_literals;
using test::PumpUntil;

// Records each notice as "title|text" and reports it as shown, so the tests can compare notices as
// plain strings.
class ShellWithNotices : public test::FakeShell {
public:
    bool ShowNotice(const QString& title, const QString& text) override {
        notices.push_back((title + "|" + text).toStdString());
        return true;
    }
    std::vector<std::string> notices;
};

TcpExRow Tcp(uint16_t localPort, uint32_t state, uint32_t pid = 7) {
    TcpExRow row;
    row.state = state;
    row.localAddr = htonl(INADDR_LOOPBACK);
    row.localPort = htons(localPort);
    row.remoteAddr = state == 2 ? 0 : htonl(INADDR_LOOPBACK);
    row.remotePort = state == 2 ? 0 : htons(40000);
    row.pid = pid;
    return row;
}

class WatchWindowTest : public testing::Test {
protected:
    // The fixture only fixes the profile path and the process name; each test sets its own tables
    // before calling Start.
    void SetUp() override {
        profilePath = dir.path().toStdString() + "/harborlight.ini";
        fake->processes.processes = {{7, "server"}};
    }
    void TearDown() override {
        // A test can call TearDown itself in order to restart the dialog. Resetting an empty
        // pointer again at the end does nothing, and the wait then passes at once.
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(60s));
    }
    CPortsDlg& Start() {
        PortsDlgServices services;
        services.shell = &shell;
        services.system = fake;
        services.messageBox = boxes;
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.registry = std::make_shared<FakeRegistry>();
        // Every Start reads and writes the same profile file, so a second Start sees what the
        // first one saved.
        services.profile = std::make_shared<CAppProfile>(profilePath);
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        EXPECT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        return *m_dlg;
    }
    // One refresh with the tables as they are now, waited for.
    void Refresh(CPortsDlg& dlg) {
        dlg.StartRefresh();
        ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        dlg.List().FlushUpdates();
    }
    // The view's rows, top to bottom: local port and change.
    static std::vector<std::pair<std::string, RowChange>> Shown(CPortsDlg& dlg) {
        std::vector<std::pair<std::string, RowChange>> shown;
        PortListModel& model = dlg.List().Model();
        for (int v = 0; v < model.rowCount(); ++v) {
            const std::string port =
                model.data(model.index(v, kColLocalPort)).toString().toStdString();
            const QVariant bg = model.data(model.index(v, 0), Qt::BackgroundRole);
            RowChange change = RowChange::None;
            for (const RowChange c : {RowChange::Opened, RowChange::State, RowChange::Vanished}) {
                if (bg.isValid() &&
                    bg.value<QColor>() == ChangeColorsFor(c, dlg.List().palette()).background) {
                    change = c;
                }
            }
            shown.push_back({port, change});
        }
        return shown;
    }
    // Looks one level deep, in the items of each top-level menu; entries without a submenu are
    // skipped.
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

    QTemporaryDir dir;
    std::string profilePath;
    ShellWithNotices shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::shared_ptr<FakeMessageBox> boxes = std::make_shared<FakeMessageBox>();

private:
    std::unique_ptr<CPortsDlg> m_dlg;
};

TEST_F(WatchWindowTest, NewChangedAndVanishedRowsAreDrawnForOneRefresh) {
    // Port 80 listens, port 5000 is in state 3, and ports 6000 and 6500 are connected (state 5).
    fake->ip.tcpEx = {Tcp(80, 2), Tcp(5000, 3), Tcp(6000, 5), Tcp(6500, 5)};
    CPortsDlg& dlg = Start();
    using P = std::vector<std::pair<std::string, RowChange>>;
    // The first refresh is the baseline; the list reads bottom-up from the table.
    EXPECT_EQ(Shown(dlg), (P{{"6500", RowChange::None},
                             {"6000", RowChange::None},
                             {"5000", RowChange::None},
                             {"80", RowChange::None}}));

    // 5000 connects, 6000 is gone, 7000 is new: 6000 stays one refresh where it stood.
    fake->ip.tcpEx = {Tcp(80, 2), Tcp(5000, 5), Tcp(6500, 5), Tcp(7000, 5)};
    Refresh(dlg);
    // Port 7000 is the newest table row and goes on top. Port 6000 keeps its place between 6500
    // and 5000 for this one refresh.
    EXPECT_EQ(Shown(dlg), (P{{"7000", RowChange::Opened},
                             {"6500", RowChange::None},
                             {"6000", RowChange::Vanished},
                             {"5000", RowChange::State},
                             {"80", RowChange::None}}));
    // The view draws five rows, but the list's counts and indices skip the vanished one, so they
    // give 4.
    EXPECT_EQ(dlg.List().GetItemCount(), 4) << "a vanished row is not counted";
    EXPECT_EQ(dlg.List().GetVisibleRowCount(), 4);
    for (int row = 0; row < dlg.List().GetItemCount(); ++row) {
        EXPECT_NE(dlg.List().GetItemText(row, kColLocalPort), "6000")
            << "no list operation (export, close) sees a vanished row";
    }
    // Every row selected: the copy leaves the vanished one out.
    dlg.List().selectAll();
    // With all rows selected, the copy holds four newline-ended lines and no field for port 6000.
    const std::string copied = dlg.List().SelectedRowsCsv();
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 4) << copied;
    EXPECT_EQ(copied.find(",6000,"), std::string::npos) << copied;

    // Close on the vanished row says it is gone and closes nothing.
    dlg.List().selectionModel()->select(dlg.List().Model().index(2, 0),
                                        QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
    // Closing the vanished row only shows kConnectionGoneText; the fake records no deleted row.
    ASSERT_TRUE(dlg.OnCommand(ID_ACTION_CLOSE_CONNECTION));
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, kConnectionGoneText);
    EXPECT_TRUE(fake->ip.DeletedRows().empty());

    // One refresh later nothing changed: no colours, the vanished row is gone.
    Refresh(dlg);
    // The same tables again: nothing changed, so no row is coloured, and the vanished row is gone.
    EXPECT_EQ(Shown(dlg), (P{{"7000", RowChange::None},
                             {"6500", RowChange::None},
                             {"5000", RowChange::None},
                             {"80", RowChange::None}}));
}

// A sorted list puts a vanished row where the sort puts it, whether the refresh sorted the
// rows on its worker or a click sorts them on the UI thread; a filter shows or hides it as it
// would any row.
TEST_F(WatchWindowTest, VanishedRowsFollowTheSortAndTheFilter) {
    fake->ip.tcpEx = {Tcp(80, 2), Tcp(5000, 5), Tcp(6000, 5), Tcp(7000, 5)};
    CPortsDlg& dlg = Start();
    using P = std::vector<std::pair<std::string, RowChange>>;
    // One click sorts by local port, ascending, comparing ports as numbers.
    emit dlg.List().Header().sectionClicked(kColLocalPort); // ascending, as numbers
    ASSERT_EQ(Shown(dlg), (P{{"80", RowChange::None},
                             {"5000", RowChange::None},
                             {"6000", RowChange::None},
                             {"7000", RowChange::None}}));

    fake->ip.tcpEx = {Tcp(80, 2), Tcp(5000, 5), Tcp(5500, 5), Tcp(7000, 5)};
    Refresh(dlg);
    // The new 5500 and the vanished 6000 both land where the ascending sort puts them.
    EXPECT_EQ(Shown(dlg), (P{{"80", RowChange::None},
                             {"5000", RowChange::None},
                             {"5500", RowChange::Opened},
                             {"6000", RowChange::Vanished},
                             {"7000", RowChange::None}}));

    // A second click on the same header turns the order to descending.
    emit dlg.List().Header().sectionClicked(kColLocalPort); // descending
    EXPECT_EQ(Shown(dlg), (P{{"7000", RowChange::None},
                             {"6000", RowChange::Vanished},
                             {"5500", RowChange::Opened},
                             {"5000", RowChange::None},
                             {"80", RowChange::None}}));
    EXPECT_EQ(dlg.List().GetItemText(0, kColLocalPort), "7000");
    // List row 1 skips the vanished 6000 and gives 5500.
    EXPECT_EQ(dlg.List().GetItemText(1, kColLocalPort), "5500") << "list rows skip it";

    // Types into the find box and waits until the list has applied the filter.
    const auto filter = [&dlg](const char* text) {
        dlg.Finder()->Box().setText(QString::fromLatin1(text));
        ASSERT_TRUE(PumpUntil([&] { return !dlg.List().FilterPending(); }));
    };
    // The range filter keeps both 5500 and 6000, but the visible count holds only the live row,
    // 5500.
    filter("lport:5500-6000");
    EXPECT_EQ(Shown(dlg), (P{{"6000", RowChange::Vanished}, {"5500", RowChange::Opened}}));
    EXPECT_EQ(dlg.List().GetVisibleRowCount(), 1);
    filter("lport:7000");
    EXPECT_EQ(Shown(dlg), (P{{"7000", RowChange::None}})) << "the filter hides a vanished row";

    // The next refresh is sorted and filtered on its worker: 7000 is gone and still shown, in
    // red, by the filter that names it; the others are not.
    fake->ip.tcpEx = {Tcp(80, 2), Tcp(5000, 5), Tcp(5500, 5)};
    // Port 7000 has vanished, and the filter that names it keeps it drawn. The visible count is 0,
    // and the list still holds 80, 5000 and 5500 (three items), whatever the filter shows.
    Refresh(dlg);
    EXPECT_EQ(Shown(dlg), (P{{"7000", RowChange::Vanished}}));
    EXPECT_EQ(dlg.List().GetVisibleRowCount(), 0);
    EXPECT_EQ(dlg.List().GetItemCount(), 3);
}

TEST_F(WatchWindowTest, HighlightingOffDrawsNothingAndTheChoiceIsKept) {
    fake->ip.tcpEx = {Tcp(80, 2)};
    {
        CPortsDlg& dlg = Start();
        ASSERT_NE(Action(dlg, ID_VIEW_HIGHLIGHT_CHANGES), nullptr);
        EXPECT_TRUE(Action(dlg, ID_VIEW_HIGHLIGHT_CHANGES)->isChecked()) << "on by default";
        // Toggling turns highlighting off. The new port 81 would otherwise be drawn as opened.
        ASSERT_TRUE(dlg.OnCommand(ID_VIEW_HIGHLIGHT_CHANGES));
        EXPECT_FALSE(Action(dlg, ID_VIEW_HIGHLIGHT_CHANGES)->isChecked());
        fake->ip.tcpEx = {Tcp(81, 2)};
        Refresh(dlg);
        EXPECT_EQ(Shown(dlg),
                  (std::vector<std::pair<std::string, RowChange>>{{"81", RowChange::None}}));
        // Destroys the dialog and waits for its workers, so that the next Start reads the choice
        // saved in the profile.
        TearDown();
    }
    // Started again: still off.
    CPortsDlg& again = Start();
    EXPECT_FALSE(again.Watch().Preferences().highlightChanges);
    EXPECT_FALSE(Action(again, ID_VIEW_HIGHLIGHT_CHANGES)->isChecked());
}

TEST_F(WatchWindowTest, LogChangesWritesEachChangeAndIsKeptAcrossStarts) {
    fake->ip.tcpEx = {Tcp(80, 2)};
    const std::string log = dir.path().toStdString() + "/log/changes.csv";
    {
        CPortsDlg& dlg = Start();
        std::string suggested;
        // The stub records the suggested path and answers with a file in a "log" subfolder that
        // the test does not create.
        dlg.Watch().SetFileChooser([&](QWidget*, const std::string& s) {
            suggested = s;
            return log;
        });
        ASSERT_TRUE(dlg.OnCommand(ID_FILE_LOG_CHANGES));
        // The suggested default path ends in a harborlight folder with changes.csv.
        EXPECT_TRUE(suggested.ends_with("/harborlight/changes.csv")) << suggested;
        EXPECT_TRUE(Action(dlg, ID_FILE_LOG_CHANGES)->isChecked());
        // The first refresh after logging is turned on is the baseline and writes no event.
        Refresh(dlg); // the baseline of the log
        fake->ip.tcpEx = {Tcp(81, 2)};
        // Port 80 is gone and port 81 is new, which gives one closed line followed by one opened
        // line.
        Refresh(dlg);
        // Drains the log before the dialog goes, so that both lines are in the file when it is
        // read.
        dlg.Watch().DrainLog();
        TearDown();
    }
    std::ifstream in(log);
    std::string header, first, second, more;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(header, "Time,Event,Protocol,PID,Process Name,Local Address,Local Port,Remote "
                      "Address,Remote Port,Connection State");
    // Each line starts with a time, so only the fields after it are compared.
    EXPECT_TRUE(first.ends_with(",closed,TCP,7,server,127.0.0.1,80,0.0.0.0,0,LISTEN")) << first;
    EXPECT_TRUE(second.ends_with(",opened,TCP,7,server,127.0.0.1,81,0.0.0.0,0,LISTEN")) << second;
    // Exactly the header and two events are written.
    EXPECT_FALSE(std::getline(in, more));

    CPortsDlg& again = Start();
    EXPECT_EQ(again.Watch().LogPath(), log) << "logging goes on after a restart";
    // The same command again stops logging and clears the path.
    ASSERT_TRUE(again.OnCommand(ID_FILE_LOG_CHANGES)); // stops it
    EXPECT_EQ(again.Watch().LogPath(), "");
    EXPECT_FALSE(Action(again, ID_FILE_LOG_CHANGES)->isChecked());
}

// A change log that cannot be written is said in the window's status line, not only on
// standard error, which a desktop user never sees.
TEST_F(WatchWindowTest, AChangeLogThatCannotBeWrittenIsSaidInTheWindow) {
    fake->ip.tcpEx = {Tcp(80, 2)};
    const std::string log = dir.path().toStdString() + "/changes.csv";
    // A folder at the log's path makes writing the file fail.
    ASSERT_EQ(::mkdir(log.c_str(), 0700), 0); // a folder stands where the file would be
    CPortsDlg& dlg = Start();
    dlg.Watch().SetFileChooser([&](QWidget*, const std::string&) { return log; });
    ASSERT_TRUE(dlg.OnCommand(ID_FILE_LOG_CHANGES));
    Refresh(dlg);
    fake->ip.tcpEx = {Tcp(81, 2)};
    Refresh(dlg);
    dlg.Watch().DrainLog();
    // The failure can be reported after the drain has returned, so the test pumps until the notice
    // shows the text and the path.
    EXPECT_TRUE(PumpUntil([&] {
        return dlg.StatusBar().NoticeText().startsWith(
            QStringLiteral("The change log cannot be written: ") + QString::fromStdString(log));
    })) << dlg.StatusBar().NoticeText().toStdString();
}

TEST_F(WatchWindowTest, NewListenersAreNotifiedAtMostOncePerFiveSeconds) {
    fake->ip.tcpEx = {Tcp(80, 2)};
    CPortsDlg& dlg = Start();
    EXPECT_FALSE(Action(dlg, ID_VIEW_NOTIFY_LISTENERS)->isChecked()) << "off by default";
    // Notifications are off by default; this command turns them on. The next refresh only records
    // the listener on port 80.
    ASSERT_TRUE(dlg.OnCommand(ID_VIEW_NOTIFY_LISTENERS));
    Refresh(dlg); // the baseline: the listener on 80 was there before
    // Port 8080 is a new listener and gets a notice. Port 5000 is a new connection in state 5, not
    // a listener, and gets none.
    fake->ip.tcpEx = {Tcp(80, 2), Tcp(8080, 2), Tcp(5000, 5)};
    Refresh(dlg);
    ASSERT_TRUE(PumpUntil([&] { return !shell.notices.empty(); }, 10s));
    EXPECT_EQ(shell.notices, std::vector<std::string>{
                                 "New listener|server (pid 7) listens on TCP 127.0.0.1:8080"});
    fake->ip.tcpEx = {Tcp(80, 2),   Tcp(8080, 2), Tcp(5000, 5),
                      Tcp(8081, 2), Tcp(8082, 2), Tcp(8083, 2)};
    // Three more listeners appear within five seconds of the last notice, so no notice comes at
    // once. The later notice, with a plural title, names 8083 and counts the other two.
    Refresh(dlg);
    EXPECT_EQ(shell.notices.size(), 1u) << "within five seconds of the last notice: waits";
    ASSERT_TRUE(PumpUntil([&] { return shell.notices.size() == 2; }, 10s));
    EXPECT_EQ(shell.notices[1],
              "New listeners|server (pid 7) listens on TCP 127.0.0.1:8083\nand 2 more");
}

} // namespace
} // namespace hl
