/*
 * Tests the list export. Each row is written as one CRLF-terminated CSV line after a fixed header,
 * in the list's sorted order and by column index, into a file beside the executable. When that
 * folder cannot or should not be written, the file goes to the per-user data folder instead. The
 * test class builds a main window on fakes with temporary folders of its own, fills the list
 * directly and issues export commands. It then reads the files, the URLs the fake shell was asked
 * to open, and the message boxes left open. Further tests cover ExportLocation's folder rules,
 * OpenRoute's choice of how to start a viewer, and Export As.
 */
#include "CsvFields.h"
#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/ListExport.h"
#include "app/OpenRoute.h"
#include "app/PortsDlg.h"
#include "inventory/MemoryList.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FailingFiles.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/UserFolders.h"
#include "resources/ResourceIds.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;
using test::PumpUntil;

// The header every export starts with, in logical column order and with CRLF line ends; expected
// contents are built as kHeader plus the row lines.
constexpr const char* kHeader = "Protocol,PID,Process Name,Local Address,Local Port,Remote "
                                "Address,Remote Port,Connection State\r\n";

// Reads the whole file in binary so CRLF bytes are compared as written; a file that cannot be
// opened reads as an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat counts a symlink as existing even when its target does not, and follows no link.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A folder in which no file can be created: a read-only one, or, for root, whom no
// permission bit stops, /proc.
std::string UnwritableFolder(const QTemporaryDir& dir) {
    if (::geteuid() == 0) {
        return "/proc/";
    }
    ::chmod(dir.path().toLocal8Bit().constData(), 0555);
    // The trailing slash matches ExeFolder()'s form, so appending "harborlight.csv" names the
    // export file.
    return dir.path().toStdString() + "/";
}

// A save dialog that answers at once with `answer` and records what it was asked.
class FakeFileChooser : public IFileChooser {
public:
    // Returns answer unchanged; an empty answer is how the Export As test cancels the dialog.
    std::string SaveFileName(QWidget*, const QString& caption,
                             const std::string& suggested) override {
        captions.push_back(caption.toStdString());
        suggestions.push_back(suggested);
        return answer;
    }
    std::string answer;
    // Every caption and suggested name passed in, in call order, so a test can check the latest
    // suggestion.
    std::vector<std::string> captions;
    std::vector<std::string> suggestions;
};

// The main window on empty fake tables, its export going to folders of the test's own.
class ExportTest : public testing::Test {
protected:
    // Both temporary folders must exist before any test derives paths from them.
    void SetUp() override { ASSERT_TRUE(m_exeDir.isValid() && m_dataHome.isValid()); }
    // The window goes first, then the test waits up to ten seconds until no worker thread is live,
    // so none runs on past this test's folders and fakes.
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }

    // Ends with a slash; ExePath and the folder listings build on it.
    std::string ExeFolder() const { return m_exeDir.path().toStdString() + "/"; }
    std::string DataHome() const { return m_dataHome.path().toStdString(); }
    std::string ExePath() const { return ExeFolder() + "harborlight.csv"; }
    // With dataHome given as XDG_DATA_HOME, DataFolderFor adds harborlight/ beneath it, so this is
    // dataHome/harborlight/harborlight.csv.
    std::string DataPath() const { return DataHome() + "/harborlight/harborlight.csv"; }

    // Wires the window to fakes: the shell records opened URLs, FailingFiles can be told to fail a
    // step, and the chooser answers Export As.
    CPortsDlg& Start(const std::string& exeFolder, const std::string& dataHome) {
        PortsDlgServices services;
        services.shell = &shell;
        services.system = std::make_shared<FakeSystem>();
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = files;
        services.registry = std::make_shared<FakeRegistry>();
        // dataHome is passed as XDG_DATA_HOME with no HOME, so the data folder is
        // dataHome/harborlight/.
        services.exportLocation =
            ExportLocation(exeFolder, ExportLocation::DataFolderFor(dataHome.c_str(), nullptr));
        services.fileChooser = chooser;
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        // The first refresh (of empty tables) is over before the test fills the list.
        EXPECT_TRUE(PumpUntil([] { return CWorkerThread::LiveCount() == 0; }));
        return *m_dlg;
    }
    CPortsDlg& Start() { return Start(ExeFolder(), DataHome()); }

    // Fills the list so that rows[0] is the top row.
    static void Fill(CPortListCtrl& list, const std::vector<RowTexts>& rows) {
        // Cleared first, so each call replaces the list's previous contents.
        list.DeleteAllItems();
        // Rows go in from last to first, each inserted above the ones before, which leaves rows[0]
        // on top.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            list.InsertFilledItem(*row, (*row)[0] == "UDP" ? 1 : 0);
        }
    }

    // OnCommand must report the command as handled; the tests read the file right after it
    // returns, without pumping events, so the write is done by then.
    static void Export(CPortsDlg& dlg) { EXPECT_TRUE(dlg.OnCommand(ID_FILE_EXPORT)); }

    // Turns each URL the fake shell was asked to open into a local path, marking any non-file URL
    // so that a comparison with expected paths fails visibly.
    std::vector<std::string> OpenedPaths() const {
        std::vector<std::string> paths;
        for (const QUrl& url : shell.opened) {
            paths.push_back(url.isLocalFile() ? url.toLocalFile().toStdString()
                                              : "not a file: " + url.toString().toStdString());
        }
        return paths;
    }

    FakeShell shell;
    // Shared with the window through the services, so a test sets its answer after Start and
    // inspects its records.
    std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
    // Kept here so a test can set failAt later and make the window's following exports fail at
    // that step.
    std::shared_ptr<FailingFiles> files = std::make_shared<FailingFiles>();
    QTemporaryDir m_exeDir;
    QTemporaryDir m_dataHome;

private:
    std::unique_ptr<CPortsDlg> m_dlg;
};

// Rows used across the tests, each eight cells in logical column order: a listener, a process name
// with a comma, one with quotes, a TCP row with only protocol and address, and a UDP row without
// remote cells.
const RowTexts kListener = {"TCP", "1234", "sshd", "0.0.0.0", "22", "0.0.0.0", "0", "LISTEN"};
const RowTexts kCommaName = {"TCP",  "4321",      "a,b",   "127.0.0.1",
                             "8080", "127.0.0.1", "51000", "ESTABLISHED"};
const RowTexts kQuoteName = {"TCP", "77",      "say \"hi\"", "127.0.0.1",
                             "631", "0.0.0.0", "0",          "LISTEN"};
const RowTexts kBasicTcp = {"TCP", "", "", "10.1.2.3", "", "", "", ""};
const RowTexts kUdp = {"UDP", "555", "avahi-daemon", "0.0.0.0", "5353", "", "", ""};

TEST_F(ExportTest, WritesEachRowAsOneLine) {
    struct Case {
        const char* name;
        std::vector<RowTexts> rows;
        std::string lines; // after the header
    };
    // All cases run on one window, so each export replaces the file of the case before it.
    const std::vector<Case> cases = {
        {"empty list: the header only", {}, ""},
        {"UDP row ends in three commas", {kUdp}, "UDP,555,avahi-daemon,0.0.0.0,5353,,,\r\n"},
        {"basic TCP row", {kBasicTcp}, "TCP,,,10.1.2.3,,,,\r\n"},
        {"comma in a name is quoted",
         {kCommaName},
         "TCP,4321,\"a,b\",127.0.0.1,8080,127.0.0.1,51000,ESTABLISHED\r\n"},
        {"quote in a name is doubled",
         {kQuoteName},
         "TCP,77,\"say \"\"hi\"\"\",127.0.0.1,631,0.0.0.0,0,LISTEN\r\n"},
    };
    CPortsDlg& dlg = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(dlg.List(), c.rows);
        Export(dlg);
        const std::string file = Read(ExePath());
        EXPECT_EQ(file, kHeader + c.lines);
        // However its cells read, every row is eight fields.
        for (size_t start = file.find("\r\n") + 2; start < file.size();) {
            // Each row runs to the next CRLF, and every expected file ends in one. For the empty
            // list the header's CRLF is the file's last two bytes, so start equals the size and no
            // row is checked.
            const size_t end = file.find("\r\n", start);
            EXPECT_EQ(test::CsvFields(file.substr(start, end - start)).size(), 8u);
            start = end + 2;
        }
    }
    // None of these exports may have raised a message box.
    EXPECT_TRUE(dlg.MessageBoxes().OpenBoxes().empty());
}

TEST_F(ExportTest, MatchesTheGoldenFileByteForByte) {
    CPortsDlg& dlg = Start();
    Fill(dlg.List(), {kListener, kCommaName, kQuoteName, kBasicTcp, kUdp});
    Export(dlg);
    // HL_FIXTURES_DIR is a string literal joined at compile time with the expected file's relative
    // path.
    const std::string golden = Read(HL_FIXTURES_DIR "/export/list.csv");
    // A file that cannot be read comes back empty, which would make the comparison below
    // meaningless.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Read(ExePath()), golden);
    EXPECT_NE(golden.substr(0, 3), "\xEF\xBB\xBF"); // no byte-order mark
}

TEST_F(ExportTest, FollowsTheSortedOrderAndColumnIndexesNotTheHeadersOrder) {
    CPortsDlg& dlg = Start();
    CPortListCtrl& list = dlg.List();
    Fill(list, {kListener, kBasicTcp, kUdp});
    // Pending list updates are applied before the header's geometry is used for the click.
    list.FlushUpdates();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // A click on "Process Name" sorts the rows by it: "", "avahi-daemon", "sshd".
    QHeaderView* header = list.horizontalHeader();
    // Clicks five pixels into the Process Name section at half the header's height, so the click
    // lands on that section whatever its width.
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(kColProcessName) + 5, header->height() / 2));
    ASSERT_EQ(list.GetItemText(1, kColProcessName), "avahi-daemon");
    // PID dragged to the far left, Protocol to the right end.
    header->moveSection(header->visualIndex(kColPid), 0);
    // Moving PID to position 0 shifted Protocol's visual index, so it is looked up afresh before
    // moving it to 7, the last of the eight.
    header->moveSection(header->visualIndex(kColProtocol), 7);
    ASSERT_EQ(header->logicalIndex(0), kColPid);
    Export(dlg);
    // The file keeps kHeader's logical column order despite the moved sections, while the rows
    // follow the sorted view.
    EXPECT_EQ(Read(ExePath()), std::string(kHeader) +
                                   "TCP,,,10.1.2.3,,,,\r\n"
                                   "UDP,555,avahi-daemon,0.0.0.0,5353,,,\r\n"
                                   "TCP,1234,sshd,0.0.0.0,22,0.0.0.0,0,LISTEN\r\n");
}

TEST_F(ExportTest, ASecondExportReplacesTheFirstAndEachOpensTheViewerOnce) {
    CPortsDlg& dlg = Start();
    Fill(dlg.List(), {kListener, kCommaName, kQuoteName, kUdp});
    Export(dlg);
    // The first export opens its file in the viewer once.
    EXPECT_EQ(OpenedPaths(), std::vector<std::string>{ExePath()});

    Fill(dlg.List(), {kBasicTcp});
    Export(dlg);
    // The whole file is replaced: none of the earlier four rows remain.
    EXPECT_EQ(Read(ExePath()), std::string(kHeader) + "TCP,,,10.1.2.3,,,,\r\n");
    // Each export opens the viewer again, on the same path.
    EXPECT_EQ(OpenedPaths(), (std::vector<std::string>{ExePath(), ExePath()}));
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ExeFolder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ExportTest, AnExportPathThatIsASymlinkGetsAFileOfItsOwn) {
    QTemporaryDir elsewhere;
    const std::string target = elsewhere.path().toStdString() + "/precious";
    // A file outside the export folder, which the link will point at; its contents must survive
    // the export.
    std::ofstream(target) << "keep";
    // The export path is made a symlink to that file before the window starts.
    ASSERT_EQ(::symlink(target.c_str(), ExePath().c_str()), 0);
    CPortsDlg& dlg = Start();
    Fill(dlg.List(), {kUdp});
    Export(dlg);
    // The target is untouched and the export path is now a regular file, so the link was replaced
    // by a new file rather than written through.
    EXPECT_EQ(Read(target), "keep");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(ExePath())));
    EXPECT_EQ(Read(ExePath()), std::string(kHeader) + "UDP,555,avahi-daemon,0.0.0.0,5353,,,\r\n");
}

TEST_F(ExportTest, AnUnwritableExecutableFolderSendsTheFileToTheDataFolder) {
    const std::string unwritable = UnwritableFolder(m_exeDir);
    // The harborlight subfolder of the data home does not exist yet; the export must create it.
    ASSERT_FALSE(Exists(DataHome() + "/harborlight"));
    CPortsDlg& dlg = Start(unwritable, DataHome());
    Fill(dlg.List(), {kUdp});
    Export(dlg);
    // Nothing appears in the unwritable folder, the file lands in the data folder, the viewer
    // opens that file, and no box is raised because the second place worked.
    EXPECT_FALSE(Exists(unwritable + "harborlight.csv"));
    EXPECT_EQ(Read(DataPath()), std::string(kHeader) + "UDP,555,avahi-daemon,0.0.0.0,5353,,,\r\n");
    EXPECT_EQ(OpenedPaths(), std::vector<std::string>{DataPath()});
    EXPECT_TRUE(dlg.MessageBoxes().OpenBoxes().empty());
}

// A shared folder (everyone may write, the sticky bit set, as /tmp) beside the program: a file
// of the export's name may be another user's, planted to be opened in its place. The export
// goes to the data folder, and the planted file is neither replaced nor shown.
TEST_F(ExportTest, ASharedFolderBesideTheProgramIsNotWrittenInto) {
    ASSERT_EQ(::chmod(m_exeDir.path().toLocal8Bit().constData(), 01777), 0);
    // A file already at the export path, whose contents the test checks are kept.
    std::ofstream(ExePath()) << "planted";
    // As root, the planted file is given to uid 65534 so that it is another user's. Otherwise it
    // stays the test user's own, and the shared folder alone sends the export elsewhere.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(ExePath().c_str(), 65534, 65534), 0);
    }
    CPortsDlg& dlg = Start();
    Fill(dlg.List(), {kUdp});
    Export(dlg);
    EXPECT_EQ(Read(ExePath()), "planted");
    EXPECT_EQ(Read(DataPath()), std::string(kHeader) + "UDP,555,avahi-daemon,0.0.0.0,5353,,,\r\n");
    EXPECT_EQ(OpenedPaths(), std::vector<std::string>{DataPath()});
    EXPECT_TRUE(dlg.MessageBoxes().OpenBoxes().empty());
}

// What exports killed before their rename left beside the file goes with the next export.
TEST_F(ExportTest, LeftoversOfKilledExportsAreRemoved) {
    // Two leftover files, each named with a leading dot, the export's name and a further suffix,
    // and each holding a cut-off header.
    for (const char* name : {".harborlight.csv.k1lled00", ".harborlight.csv.k1lled01"}) {
        std::ofstream(ExeFolder() + name) << "Protocol,PID,Pro";
    }
    // A file of another name, which the cleanup must leave alone.
    std::ofstream(ExeFolder() + "notes.txt") << "mine";
    CPortsDlg& dlg = Start();
    Fill(dlg.List(), {kUdp});
    Export(dlg);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ExeFolder())) {
        names.insert(entry.path().filename().string());
    }
    // Only the new export and the unrelated file remain.
    EXPECT_EQ(names, (std::set<std::string>{"harborlight.csv", "notes.txt"}));
}

// No viewer after a failure: whatever lies at the path is no file this export wrote.
TEST_F(ExportTest, WhenNothingCanBeWrittenTheBoxSaysSoAndNoViewerIsStarted) {
    const std::string unwritable = UnwritableFolder(m_exeDir);
    // The data home lies inside the unwritable folder too, so the data folder cannot be created
    // either.
    const std::string dataHome = unwritable + "data";
    CPortsDlg& dlg = Start(unwritable, dataHome);
    Fill(dlg.List(), {kUdp});
    Export(dlg);

    // Exactly one warning box stays open for the one failed export.
    ASSERT_EQ(dlg.MessageBoxes().OpenBoxes().size(), 1u);
    const QMessageBox* box = dlg.MessageBoxes().OpenBoxes().front();
    EXPECT_EQ(box->text(), QStringLiteral("Could not export harborlight list file"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    // The application's name: the executable's file name.
    EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
    // An empty application name would let the title check above pass on its own.
    EXPECT_FALSE(box->windowTitle().isEmpty());

    // Neither folder gains anything, the data home is never created, and no viewer URL is
    // recorded.
    EXPECT_FALSE(Exists(unwritable + "harborlight.csv"));
    EXPECT_FALSE(Exists(dataHome));
    EXPECT_TRUE(OpenedPaths().empty());
}

TEST_F(ExportTest, AFailureWhileWritingKeepsThePreviousFile) {
    CPortsDlg& dlg = Start();
    Fill(dlg.List(), {kListener});
    Export(dlg);
    const std::string previous = Read(ExePath());
    ASSERT_EQ(previous, std::string(kHeader) + "TCP,1234,sshd,0.0.0.0,22,0.0.0.0,0,LISTEN\r\n");

    std::vector<RowTexts> many(2000, kCommaName);
    Fill(dlg.List(), many);
    // Each step fails in turn: first the write of the data, then the close.
    for (const auto step : {FailingFiles::Step::Write, FailingFiles::Step::Close}) {
        SCOPED_TRACE(static_cast<int>(step));
        files->failAt = step;
        Export(dlg);
        // After each failure the file at the export path is, byte for byte, the one from the first
        // export.
        EXPECT_EQ(Read(ExePath()), previous);
        // The data folder was tried too, and failed the same way: nothing is left there.
        EXPECT_TRUE(std::filesystem::is_empty(DataHome() + "/harborlight"));
    }
    // One box for each failed export, both still open.
    ASSERT_EQ(dlg.MessageBoxes().OpenBoxes().size(), 2u);
    EXPECT_EQ(dlg.MessageBoxes().OpenBoxes().back()->text(),
              QStringLiteral("Could not export harborlight list file"));
    // Only the export that was written is shown.
    EXPECT_EQ(OpenedPaths(), (std::vector<std::string>{ExePath()}));
}

constexpr uid_t kOtherUser = 65534; // "nobody"
constexpr const char* kNeedsRoot =
    "files of another user can only be made by root; run the tests as root";

TEST_F(ExportTest, ADataFolderLinkOfAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    QTemporaryDir elsewhere;
    const std::string link = DataHome() + "/harborlight";
    // A link at the data folder's place, pointing at another folder; lchown gives the link itself,
    // not its target, to uid 65534.
    ASSERT_EQ(::symlink(elsewhere.path().toLocal8Bit().constData(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    // With the executable folder unwritable, the export can only go to the data folder, through
    // the link.
    CPortsDlg& dlg = Start(UnwritableFolder(m_exeDir), DataHome());
    Fill(dlg.List(), {kUdp});
    Export(dlg);
    // The link's target stays empty, and the export is reported as failed.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    ASSERT_EQ(dlg.MessageBoxes().OpenBoxes().size(), 1u);
    EXPECT_EQ(dlg.MessageBoxes().OpenBoxes().front()->text(),
              QStringLiteral("Could not export harborlight list file"));

    // The same link of root's own is followed.
    ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
    Export(dlg);
    EXPECT_EQ(Read(elsewhere.path().toStdString() + "/harborlight.csv"),
              std::string(kHeader) + "UDP,555,avahi-daemon,0.0.0.0,5353,,,\r\n");
}

// The third argument false keeps ListExport out of the executable folder, so it writes straight to
// the data folder, although exeFolder itself is writable.
TEST(ExportLocation, AnExecutableFolderNotToBeWrittenIsSkipped) {
    QTemporaryDir exeDir, dataHome;
    const std::string exeFolder = exeDir.path().toStdString() + "/";
    // A list held in memory, so ListExport runs without a window.
    MemoryList list;
    list.InsertFilledItem(kUdp, 1);
    PosixFiles files;
    const ExportResult result =
        ListExport(files, ExportLocation(exeFolder,
                                         ExportLocation::DataFolderFor(
                                             dataHome.path().toLocal8Bit().constData(), nullptr),
                                         false))
            .Write(list);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.path, dataHome.path().toStdString() + "/harborlight/harborlight.csv");
    EXPECT_FALSE(Exists(exeFolder + "harborlight.csv"));
}

// Run as root with a user's HOME and XDG_DATA_HOME (as sudo may leave them), the export goes
// to root's own data folder.
TEST(ExportLocation, RootKeepsOutOfAnotherUsersDataFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    QTemporaryDir userHome;
    const QByteArray home = userHome.path().toLocal8Bit();
    // The user's home is given to uid 65534, so that it belongs to another user.
    ASSERT_EQ(::chown(home.constData(), kOtherUser, kOtherUser), 0);
    const QByteArray savedHome = qgetenv("HOME");
    // One pass with HOME alone, one with XDG_DATA_HOME also pointing inside that home.
    for (const bool withXdg : {false, true}) {
        SCOPED_TRACE(withXdg ? "XDG_DATA_HOME" : "HOME");
        qputenv("HOME", home);
        if (withXdg) {
            qputenv("XDG_DATA_HOME", home + "/.local/share");
        }
        // The location is computed while the variables point at the other home, and they are
        // restored before the checks, so a failed check leaves nothing set.
        const ExportLocation location = ExportLocation::ForThisProcess();
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", savedHome);
        // The data folder lies under OwnHomeFolder(), not under the HOME that was given.
        EXPECT_EQ(location.DataFolder(), OwnHomeFolder() + "/.local/share/harborlight/");
        EXPECT_TRUE(location.ExportToExecutableFolder()); // the test's build folder is root's
    }
    // Nothing was created in the other user's home in either pass.
    EXPECT_TRUE(QDir(userHome.path()).isEmpty());
}

// An installed program (its data in ../share/harborlight) exports to the data folder only:
// nothing is written into a bin/ folder, where a file would outlive the package.
TEST(ExportLocation, AnInstalledProgramsFolderIsNotWrittenInto) {
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    for (const char* folder :
         {"/usr/bin", "/usr/share/harborlight", "/opt/hl/bin", "/build/src/app"}) {
        // Builds a usr tree with share/harborlight beside bin, an opt bin with no share folder,
        // and a build folder.
        std::filesystem::create_directories(base + folder);
    }
    const struct {
        const char* folder;
        bool installed;
    } cases[] = {
        {"/usr/bin/", true},
        {"/usr/bin", true},
        {"/opt/hl/bin/", false}, // an unpacked copy without the installed layout
        {"/build/src/app/", false},
    };
    // /usr/bin counts as installed with and without its trailing slash, since ../share/harborlight
    // exists beside it; the opt bin has no such folder, and the build folder is no bin.
    for (const auto& c : cases) {
        EXPECT_EQ(ExportLocation::IsInstalledProgramFolder(base + c.folder), c.installed)
            << c.folder;
    }
}

TEST(ExportLocation, FoldersOfTheExecutableAndTheData) {
    // FolderOf keeps everything up to and including the last slash: a file at the root gives "/",
    // a path with spaces and " (deleted)" keeps its folder, and a bare name gives an empty folder.
    EXPECT_EQ(ExportLocation::FolderOf("/usr/bin/harborlight"), "/usr/bin/");
    EXPECT_EQ(ExportLocation::FolderOf("/harborlight"), "/");
    EXPECT_EQ(ExportLocation::FolderOf("/opt/a b/hl (deleted)"), "/opt/a b/");
    EXPECT_EQ(ExportLocation::FolderOf("harborlight"), "");

    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* folder;
    };
    // An absolute XDG_DATA_HOME is used with or without its trailing slash. An unset, empty or
    // relative one falls back to HOME/.local/share. "/" gives /harborlight/. Without a usable HOME
    // either, the result is empty.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/harborlight/"},
        {"/x/data/", "/home/u", "/x/data/harborlight/"},
        {nullptr, "/home/u", "/home/u/.local/share/harborlight/"},
        {"", "/home/u", "/home/u/.local/share/harborlight/"},
        // A relative XDG_DATA_HOME is ignored.
        {"data", "/home/u", "/home/u/.local/share/harborlight/"},
        {"/", "/home/u", "/harborlight/"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportLocation::DataFolderFor(c.xdgDataHome, c.home), c.folder)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }

    // ForThisProcess reads XDG_DATA_HOME from the environment, so it is set for that one call and
    // removed before the checks.
    qputenv("XDG_DATA_HOME", "/somewhere/data");
    const ExportLocation here = ExportLocation::ForThisProcess();
    qunsetenv("XDG_DATA_HOME");
    // The executable folder is the target of /proc/self/exe with a trailing slash.
    EXPECT_EQ(here.ExecutableFolder(),
              std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
    EXPECT_EQ(here.DataFolder(), "/somewhere/data/harborlight/");
}

// Root starts the user's viewer through runuser by its absolute path, with nothing of its own
// environment but the display's and language's values: a PATH or loader variable left by the
// caller steers nothing that runs.
TEST(OpenRoute, TheUsersViewerStartsByAbsolutePathsWithAClearedEnvironment) {
    // PATH, LD_PRELOAD and BASH_ENV here must not reach the launched program; XDG_RUNTIME_DIR
    // differs from alice's, so the expected value shows it comes from the user and not from the
    // caller.
    const std::map<std::string, std::string> callers = {
        {"PATH", "/tmp/evil:/usr/bin"},
        {"LD_PRELOAD", "/tmp/evil.so"},
        {"DISPLAY", ":0"},
        {"LANG", "de_DE.UTF-8"},
        {"BASH_ENV", "/tmp/evil.sh"},
        {"XDG_RUNTIME_DIR", "/run/user/0"},
    };
    // Looks names up in the map and returns null for any it lacks, as getenv does.
    const EnvironmentLookup lookup = [&](const char* name) -> const char* {
        const auto it = callers.find(name);
        return it == callers.end() ? nullptr : it->second.c_str();
    };
    // alice's home and runtime folder are what the expected HOME, XDG_RUNTIME_DIR and bus address
    // are built from.
    const SessionUser alice{"alice", "/home/alice", "/run/user/1000", true};
    const std::vector<std::string> command = {"xdg-open", "/home/alice/harborlight.csv"};

    struct Case {
        const char* name;
        std::set<std::string> programs;
        std::optional<std::string> runuser; // nothing: no launch
    };
    // Each case lists which absolute paths exist: /usr/sbin/runuser is taken before /sbin/runuser,
    // and a runuser only under /tmp/evil is not used, giving no launch.
    const std::vector<Case> cases = {
        {"merged /usr",
         {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/env"},
         "/usr/sbin/runuser"},
        {"runuser in /sbin only", {"/sbin/runuser", "/bin/env"}, "/sbin/runuser"},
        {"no runuser", {"/usr/bin/env", "/tmp/evil/runuser"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument answers whether a path exists, from the case's set.
        const auto launch = LaunchAsUser(alice, command, lookup, [&](const std::string& path) {
            return c.programs.count(path) > 0;
        });
        ASSERT_EQ(launch.has_value(), c.runuser.has_value());
        if (!launch) {
            continue;
        }
        EXPECT_EQ(launch->program, *c.runuser);
        // runuser itself gets only a fixed PATH, nothing taken from the caller.
        EXPECT_EQ(launch->environment,
                  std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
        const std::vector<std::string>& args = launch->arguments;
        // Expected shape: -u alice --, env by absolute path, -i, the environment pairs, then the
        // two command words.
        ASSERT_GE(args.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3),
                  (std::vector<std::string>{"-u", "alice", "--"}));
        EXPECT_TRUE(args[3] == "/usr/bin/env" || args[3] == "/bin/env") << args[3];
        EXPECT_EQ(args[4], "-i");
        // The pairs between -i and the command are compared as a set, so their order is free; the
        // bus address is built from alice's runtime folder.
        const std::set<std::string> values(args.begin() + 5, args.end() - 2);
        EXPECT_EQ(values,
                  (std::set<std::string>{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/home/alice",
                                         "USER=alice", "LOGNAME=alice", "DISPLAY=:0",
                                         "LANG=de_DE.UTF-8", "XDG_RUNTIME_DIR=/run/user/1000",
                                         "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}));
        EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()), command);
    }
}

// After sudo, the export lands in root's own folder, which the user's viewer cannot read: it
// is not started there (the window says where the file went). In a folder the user may read,
// it is.
TEST(OpenRoute, TheUsersViewerIsStartedOnlyOnAFileTheUserMayRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    QTemporaryDir root;
    // 0755 on the base, so only each case's own folder and file modes decide whether the user may
    // read.
    ASSERT_EQ(::chmod(root.path().toLocal8Bit().constData(), 0755), 0);
    const std::string base = root.path().toStdString();
    // Creates folder/harborlight.csv with the given folder mode, file mode and owner, used as both
    // uid and gid.
    const auto file = [&](const std::string& rel, mode_t folderMode, mode_t fileMode, uid_t owner) {
        const std::string folder = base + "/" + rel;
        std::filesystem::create_directories(folder);
        EXPECT_EQ(::chmod(folder.c_str(), folderMode), 0);
        const std::string path = folder + "/harborlight.csv";
        std::ofstream(path) << "x";
        EXPECT_EQ(::chmod(path.c_str(), fileMode), 0);
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        return path;
    };
    const struct {
        std::string path;
        bool readable;
    } cases[] = {
        {file("rootsData", 0700, 0644, 0), false},        // root's ~/.local/share: closed
        {file("rootsBuildTree", 0755, 0644, 0), true},    // open to all
        {file("rootsPrivateFile", 0755, 0600, 0), false}, // the file closed
        {file("usersOwn", 0755, 0600, kOtherUser), true}, // the user's own file
        {base + "/rootsBuildTree/missing.csv", false},    {"relative/harborlight.csv", false},
    };
    // Asked for uid and gid 65534; a file that does not exist and a relative path both count as
    // unreadable.
    for (const auto& c : cases) {
        EXPECT_EQ(UserMayRead(c.path, kOtherUser, kOtherUser), c.readable) << c.path;
    }
}

TEST(OpenRoute, NeverStartsTheViewerAsRoot) {
    // alice is 1000, root and toor are 0, and any other name is unknown.
    const OpenRoute::UidOfUser users = [](const std::string& name) -> std::optional<unsigned> {
        if (name == "alice") {
            return 1000;
        }
        if (name == "root" || name == "toor") {
            return 0;
        }
        return std::nullopt;
    };
    struct Case {
        const char* name;
        unsigned euid;
        const char* sudoUser;
        OpenRoute::Kind kind;
        std::string user;
    };
    // Any non-root euid gives Direct whatever SUDO_USER says. As root, only a known SUDO_USER with
    // a non-zero uid gives AsUser; every other root case here gives Skip, so none starts the
    // viewer as uid 0.
    const Case cases[] = {
        {"normal user", 1000, nullptr, OpenRoute::Kind::Direct, ""},
        {"normal user, stray SUDO_USER", 1000, "alice", OpenRoute::Kind::Direct, ""},
        {"root through sudo", 0, "alice", OpenRoute::Kind::AsUser, "alice"},
        {"root, no sudo", 0, nullptr, OpenRoute::Kind::Skip, ""},
        {"root, empty SUDO_USER", 0, "", OpenRoute::Kind::Skip, ""},
        {"root through sudo from root", 0, "root", OpenRoute::Kind::Skip, ""},
        {"root, SUDO_USER with uid 0", 0, "toor", OpenRoute::Kind::Skip, ""},
        {"root, unknown SUDO_USER", 0, "mallory", OpenRoute::Kind::Skip, ""},
    };
    for (const Case& c : cases) {
        const OpenRoute route = OpenRoute::Choose(c.euid, c.sudoUser, users);
        EXPECT_EQ(route.kind, c.kind) << c.name;
        EXPECT_EQ(route.user, c.user) << c.name;
    }
}

// Export As... writes what Export to File writes, to the file the user names, and says where
// it went instead of opening it; Export to File keeps its own place. A cancelled dialog
// writes nothing, and a place that cannot be written is reported.
TEST_F(ExportTest, ExportAsWritesTheSameFileWhereTheUserChoosesAndSaysWhere) {
    CPortsDlg& dlg = Start();
    Fill(dlg.List(), {kListener, kCommaName, kUdp});
    // Export to File writes beside the program, and the status bar names that path.
    Export(dlg);
    const std::string exported = Read(ExePath());
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(dlg.StatusBar().NoticeText(), QString::fromStdString("Exported to " + ExePath()));

    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string chosen = elsewhere.path().toStdString() + "/connections.csv";
    // The chooser answers with a path in another folder.
    chooser->answer = chosen;
    EXPECT_TRUE(dlg.OnCommand(ID_FILE_EXPORT_AS));
    EXPECT_EQ(Read(chosen), exported);
    EXPECT_EQ(dlg.StatusBar().NoticeText(), QString::fromStdString("Exported to " + chosen));
    EXPECT_EQ(OpenedPaths(), std::vector<std::string>{ExePath()}); // only Export to File's
    EXPECT_TRUE(dlg.MessageBoxes().OpenBoxes().empty());
    // The chooser was asked once, under the caption Export As.
    ASSERT_EQ(chooser->suggestions.size(), 1u);
    EXPECT_EQ(chooser->captions.front(), "Export As");

    // The next one starts where the last one went; Export to File still writes beside the
    // program.
    Fill(dlg.List(), {kUdp});
    chooser->answer.clear(); // cancelled
    dlg.OnCommand(ID_FILE_EXPORT_AS);
    EXPECT_EQ(chooser->suggestions.back(), chosen);
    // Cancelling writes nothing: the chosen file keeps the earlier export's contents.
    EXPECT_EQ(Read(chosen), exported);
    Export(dlg);
    // Export to File now writes the new one-row list beside the program.
    EXPECT_EQ(Read(ExePath()), kHeader + std::string("UDP,555,avahi-daemon,0.0.0.0,5353,,,\r\n"));

    // A folder that does not exist under the temporary one, so the write fails.
    chooser->answer = elsewhere.path().toStdString() + "/no such folder/connections.csv";
    dlg.OnCommand(ID_FILE_EXPORT_AS);
    // Exactly one box, because the cancel before raised none.
    ASSERT_EQ(dlg.MessageBoxes().OpenBoxes().size(), 1u);
    EXPECT_EQ(dlg.MessageBoxes().OpenBoxes().front()->text(),
              QStringLiteral("Could not export harborlight list file"));
    EXPECT_TRUE(dlg.StatusBar().NoticeText().startsWith(QStringLiteral("Not exported: ")));
    // Nothing is left at the path that was asked for.
    EXPECT_FALSE(std::filesystem::exists(chooser->answer));
}

} // namespace
} // namespace hl
