// How the main window shows its connections: host names, and the choices kept in the layout
// profile.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/AppProfile.h"
#include "app/FilterBox.h"
#include "app/ListFinder.h"
#include "app/ListPreferences.h"
#include "app/PortsDlg.h"
#include "inventory/CsvFormat.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeMessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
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

// Reads the whole file, giving an empty string when it cannot be opened.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The profile starts with a Layout line the preferences do not own and a ResolveAddresses value
// they do not accept.
TEST(ListPreferences, KeptInTheLayoutProfileBesideTheOtherLines) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/harborlight.ini";
    std::ofstream(path) << "[Settings]\nLayout=CAAAAAAA\nResolveAddresses=yes\n";
    CAppProfile profile(path);
    EXPECT_EQ(ListPreferences::Load(&profile), ListPreferences{}) << "a foreign value: off";
    // No profile at all also gives the default preferences.
    EXPECT_EQ(ListPreferences::Load(nullptr), ListPreferences{});

    ListPreferences chosen;
    chosen.resolveAddresses = true;
    ASSERT_TRUE(chosen.Save(&profile));
    EXPECT_EQ(ListPreferences::Load(&profile), chosen);
    // Saving rewrites only its own entry; the Layout line written before must survive byte for
    // byte.
    EXPECT_NE(Read(path).find("Layout=CAAAAAAA\n"), std::string::npos);
}

TEST(ListPreferences, TheColumnsEntryIsReadItemByItem) {
    using C = std::vector<ColumnChoice>;
    const struct {
        const char* text;
        std::optional<C> columns;
    } cases[] = {
        {"protocol,pid,user:120", C{{"protocol", 0}, {"pid", 0}, {"user", 120}}},
        {"user:0,pid", C{{"pid", 0}}},                     // a width is at least 1
        {"pid:10001,user:10000", C{{"user", 10000}}},      // and at most 10000
        {"pid:12x,Pid,p-id,,user:", std::nullopt},         // nothing usable: no entry
        {"pid,pid:90,state", C{{"pid", 0}, {"state", 0}}}, // a key twice: the first holds
        {"future,pid", C{{"future", 0}, {"pid", 0}}},      // unknown keys are kept as read
        {"", std::nullopt},
    };
    // ParseColumns returns nullopt when no item is usable, and otherwise the kept items in their
    // order.
    for (const auto& c : cases) {
        EXPECT_EQ(ListPreferences::ParseColumns(c.text), c.columns) << c.text;
    }
    // A width of 0 is written as the bare key and any other width as key:width.
    EXPECT_EQ(ListPreferences::FormatColumns(C{{"protocol", 0}, {"user", 120}}),
              "protocol,user:120");
}

// A zero remote address makes a row in state 2, which the export shows as LISTEN; any other
// address makes an established row. Ports go to network byte order through htons, and every row
// belongs to pid 7.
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

// Start can be called more than once to reopen the window on the same profile file, which is how
// the tests check what was kept.
class ListViewWindowTest : public testing::Test {
protected:
    // Only the profile path and the name of process 7 are shared; each test sets its own rows.
    void SetUp() override {
        profilePath = dir.path().toStdString() + "/harborlight.ini";
        fake->processes.processes = {{7, "server"}};
    }
    // The window goes first, then the test waits for its worker threads to end before the
    // fixture's fakes are destroyed.
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(60s));
    }
    CPortsDlg& Start() {
        // The previous window is destroyed before the new one reads the same profile file.
        m_dlg.reset();
        PortsDlgServices services;
        services.shell = &shell;
        services.system = fake;
        services.messageBox = std::make_shared<FakeMessageBox>();
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.registry = std::make_shared<FakeRegistry>();
        services.profile = std::make_shared<CAppProfile>(profilePath);
        // An export location is given only when a test set exportFolder; the second argument is an
        // empty string.
        if (!exportFolder.empty()) {
            services.exportLocation = ExportLocation(exportFolder, std::string());
        }
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        // Waits for the first refresh's workers to finish. FlushUpdates then applies the rows they
        // produced, so callers see them at once.
        EXPECT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
        m_dlg->List().FlushUpdates();
        return *m_dlg;
    }
    // Searches the menu bar's menus one level deep and returns nullptr when no item has this
    // command id.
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
        // The list row is found by its local-port text. The model is indexed by view row, so the
        // row is mapped with ViewRowOf before reading the cell.
        CPortListCtrl& list = dlg.List();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, kColLocalPort) == std::to_string(localPort)) {
                return list.Model()
                    .index(list.Model().ViewRowOf(row), column)
                    .data(role)
                    .toString();
            }
        }
        // A text no cell shows, so a missing row fails any comparison with a readable value.
        return QStringLiteral("(no row)");
    }

    // The View menu's Columns submenu as it shows when opened.
    static QMenu* ColumnsMenu(CPortsDlg& dlg) {
        QAction* item = Action(dlg, ID_VIEW_COLUMNS);
        if (item == nullptr || item->menu() == nullptr) {
            return nullptr;
        }
        // Emitting aboutToShow lets the submenu fill and check its items as it would when opened.
        // Callers reopen it each time to see the current state.
        emit item->menu()->aboutToShow();
        return item->menu();
    }
    static QAction* ColumnItem(QMenu* menu, const char* heading) {
        for (QAction* action : menu->actions()) {
            // Matches the item's text exactly; returns nullptr when no item has this heading.
            if (action->text() == QString::fromUtf8(heading)) {
                return action;
            }
        }
        return nullptr;
    }
    // The headings on show, in their order on screen.
    static std::vector<std::string> ShownHeadings(CPortsDlg& dlg) {
        const QHeaderView* header = dlg.List().horizontalHeader();
        std::vector<std::string> headings;
        // Walks visual positions and maps each to its logical column, skipping hidden sections, so
        // the order is the one on screen.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (!header->isSectionHidden(column)) {
                headings.push_back(dlg.List().GetColumnHeading(column).toStdString());
            }
        }
        return headings;
    }

    QTemporaryDir dir;
    std::string profilePath;
    test::FakeShell shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::string exportFolder;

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

        // Each OnCommand of this id toggles the setting.
        ASSERT_TRUE(dlg.OnCommand(ID_VIEW_RESOLVE_ADDRESSES));
        EXPECT_TRUE(item->isChecked());
        // Names arrive after an asynchronous lookup, so the test pumps events until the cell
        // changes.
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, 5432, kColRemoteAddress) == "localhost"; }));
        EXPECT_EQ(Shown(dlg, 5432, kColLocalAddress), "localhost");
        EXPECT_EQ(Shown(dlg, 5432, kColRemoteAddress, Qt::ToolTipRole), "localhost (127.0.0.1)");
        // The wildcard address names no host and keeps its numeric text.
        EXPECT_EQ(Shown(dlg, 22, kColRemoteAddress), "0.0.0.0");
    }
    // Started again: still on.
    CPortsDlg& again = Start();
    EXPECT_TRUE(Action(again, ID_VIEW_RESOLVE_ADDRESSES)->isChecked());
    EXPECT_TRUE(again.List().ResolveAddresses());
    ASSERT_TRUE(PumpUntil([&] { return Shown(again, 5432, kColLocalAddress) == "localhost"; }));
    // And off again, kept off.
    ASSERT_TRUE(again.OnCommand(ID_VIEW_RESOLVE_ADDRESSES));
    // Turned off, the cell shows the address again without waiting.
    EXPECT_EQ(Shown(again, 5432, kColLocalAddress), "127.0.0.1");
    // A fresh profile object reads the file, proving the off state was written.
    EXPECT_FALSE(
        ListPreferences::Load(&*std::make_shared<CAppProfile>(profilePath)).resolveAddresses);
}

// A column chosen from View > Columns is shown at once and filled by a refresh that reads what
// it needs (the default refresh reads no process details); the shown columns, their order and
// the widths the user gave them are kept in the profile and come back at the next start.
TEST_F(ListViewWindowTest, ChosenColumnsAreFilledAndKeptWithTheirOrderAndWidths) {
    fake->ip.tcpEx = {Tcp(5432, htonl(INADDR_LOOPBACK), 40000)};
    ProcessDetails details;
    details.uid = 1000;
    details.exePath = "/usr/lib/postgresql/postgres";
    // Process 7 gets uid 1000 and a path, and uid 1000 maps to "alice", so the User and Process
    // Path columns have values to show.
    fake->processes.details[7] = details;
    fake->processes.users[1000] = "alice";
    const std::vector<std::string> eight{
        "Protocol",       "PID",         "Process Name",    "Local Address", "Local Port",
        "Remote Address", "Remote Port", "Connection State"};
    {
        CPortsDlg& dlg = Start();
        // The default columns need no process details, so none were read.
        EXPECT_EQ(fake->processes.DetailsCount(), 0) << "no process details without a column";
        QMenu* columns = ColumnsMenu(dlg);
        ASSERT_NE(columns, nullptr);
        ASSERT_NE(ColumnItem(columns, "User"), nullptr);
        EXPECT_FALSE(ColumnItem(columns, "User")->isChecked());
        ColumnItem(columns, "User")->trigger();
        // The submenu is fetched again so its items reflect the User column just added.
        ColumnItem(ColumnsMenu(dlg), "Process Path")->trigger();
        ASSERT_TRUE(PumpUntil([&] {
            return Shown(dlg, 5432, static_cast<int>(*ColumnIndexOfKey("user"))) == "alice";
        }));
        EXPECT_GT(fake->processes.DetailsCount(), 0);
        EXPECT_EQ(Shown(dlg, 5432, static_cast<int>(*ColumnIndexOfKey("path"))),
                  "/usr/lib/postgresql/postgres");
        EXPECT_TRUE(ColumnItem(ColumnsMenu(dlg), "User")->isChecked());

        // User dragged before PID, Process Path hidden again, User given 150 px.
        QHeaderView* header = dlg.List().horizontalHeader();
        const int user = static_cast<int>(*ColumnIndexOfKey("user"));
        // Moves User from its current visual place to position 1, right after Protocol.
        header->moveSection(header->visualIndex(user), 1);
        // Triggering Process Path a second time hides it again.
        ColumnItem(ColumnsMenu(dlg), "Process Path")->trigger();
        header->resizeSection(user, 150);
        dlg.close();
    }
    const CAppProfile kept(profilePath);
    // Only User has a user-given width and is written as user:150; the other columns carry the
    // bare key, and the hidden path column is absent.
    EXPECT_EQ(ListPreferences::FormatColumns(
                  ListPreferences::Load(&kept).columns.value_or(std::vector<ColumnChoice>{})),
              "protocol,user:150,pid,name,laddr,lport,raddr,rport,state")
        << Read(profilePath);

    CPortsDlg& again = Start();
    std::vector<std::string> expected = eight;
    // The eight default headings with User at position 1, after Protocol, as it was dragged.
    expected.insert(expected.begin() + 1, "User");
    EXPECT_EQ(ShownHeadings(again), expected);
    EXPECT_EQ(again.List().GetColumnWidth(static_cast<int>(*ColumnIndexOfKey("user"))), 150);
    ASSERT_TRUE(PumpUntil([&] {
        return Shown(again, 5432, static_cast<int>(*ColumnIndexOfKey("user"))) == "alice";
    })) << "the first refresh reads what the kept columns need";
}

// A profile of an earlier version (no columns entry) opens with the eight columns exactly as
// the column table has them, and closing the window writes no columns entry into it.
TEST_F(ListViewWindowTest, AProfileWithoutColumnsKeepsTheTablesColumns) {
    // A profile with no Columns entry, as an earlier version wrote it.
    std::ofstream(profilePath) << "[Settings]\nLayout=CAAAAAAA\n";
    std::vector<int> widths;
    {
        CPortsDlg& dlg = Start();
        EXPECT_EQ(ShownHeadings(dlg).size(), 8u);
        EXPECT_TRUE(dlg.List().ShownOptionalColumns().empty());
        for (int column = 0; column < kColumnCount; ++column) {
            widths.push_back(dlg.List().GetColumnWidth(column));
            // Widths that come from the column table count as none of the user's.
            EXPECT_FALSE(dlg.List().IsUserColumnWidth(column));
        }
        dlg.close();
    }
    // Closing must not add a Columns entry to the profile.
    EXPECT_EQ(Read(profilePath).find("Columns="), std::string::npos) << Read(profilePath);
    // A damaged entry is no entry either.
    std::ofstream(profilePath) << "[Settings]\nColumns=%%%\n";
    CPortsDlg& again = Start();
    EXPECT_EQ(ShownHeadings(again).size(), 8u);
    for (int column = 0; column < kColumnCount; ++column) {
        // Each width matches the one from the run without an entry.
        EXPECT_EQ(again.List().GetColumnWidth(column), widths[static_cast<size_t>(column)]);
    }
}

// Export writes the rows shown: with a filter on only those; the optional columns on show
// after the eight, with their headings.
TEST_F(ListViewWindowTest, ExportWritesTheShownRowsAndColumns) {
    QTemporaryDir out;
    // A trailing slash, since the file path below is the folder text plus the file name.
    exportFolder = out.path().toStdString() + "/";
    fake->ip.tcpEx = {Tcp(22, 0, 0), Tcp(5432, htonl(INADDR_LOOPBACK), 40000)};
    fake->processes.details[7].uid = 0;
    fake->processes.users[0] = "root";
    CPortsDlg& dlg = Start();
    const std::string file = exportFolder + "harborlight.csv";
    const std::string header = std::string(kCsvHeader) + "\r\n";
    const std::string listener = "TCP,7,server,127.0.0.1,22,0.0.0.0,0,LISTEN";
    const std::string connection = "TCP,7,server,127.0.0.1,5432,127.0.0.1,40000,ESTABLISHED";

    ASSERT_TRUE(dlg.OnCommand(ID_FILE_EXPORT));
    // Lines end with CRLF: the header, then each row in the list's order.
    EXPECT_EQ(Read(file), header + connection + "\r\n" + listener + "\r\n");

    // The filter lport:5432 leaves only the established row shown, so the export must hold only
    // that row.
    dlg.Finder()->Box().setText(QStringLiteral("lport:5432"));
    ASSERT_TRUE(PumpUntil([&] { return dlg.List().Filtering() && !dlg.List().FilterPending(); }));
    ASSERT_TRUE(dlg.OnCommand(ID_FILE_EXPORT));
    EXPECT_EQ(Read(file), header + connection + "\r\n");

    ColumnItem(ColumnsMenu(dlg), "User")->trigger();
    ColumnItem(ColumnsMenu(dlg), "Inode")->trigger();
    ASSERT_TRUE(PumpUntil(
        [&] { return Shown(dlg, 5432, static_cast<int>(*ColumnIndexOfKey("user"))) == "root"; }));
    ASSERT_TRUE(dlg.OnCommand(ID_FILE_EXPORT));
    // The optional columns follow the eight, with their headings appended to the header. The inode
    // cell is taken from the list itself and compared as shown.
    EXPECT_EQ(Read(file),
              std::string(kCsvHeader) + ",User,Inode\r\n" + connection + ",root," +
                  dlg.List().GetItemText(0, static_cast<int>(*ColumnIndexOfKey("inode"))) + "\r\n");
}

} // namespace
} // namespace hl
