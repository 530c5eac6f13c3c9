// The main window's toolbar, status line and layout, on real widgets.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/AboutBox.h"
#include "app/ColorToolBar.h"
#include "app/MainLayout.h"
#include "app/PortsDlg.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/ResourceIds.h"
#include "settings/ProgramSettings.h"
#include "settings/RegistryKey.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;
using test::PumpUntil;

// The main window, recording every command that reaches its command handling; only those
// in `handled` are carried out (by default all).
class RecordingDlg : public CPortsDlg {
public:
    using CPortsDlg::CPortsDlg;
    // Every id is recorded first, duplicates included. When `handled` is set and does not hold the
    // id, true is returned so the real window never sees it. Otherwise the id goes on to CPortsDlg
    // as usual.
    bool OnCommand(int id) override {
        commands.push_back(id);
        if (handled.has_value() && handled->count(id) == 0) {
            return true;
        }
        return CPortsDlg::OnCommand(id);
    }
    // The ids in the order they arrived. Tests clear it after start-up so that only the commands
    // they cause are compared.
    std::vector<int> commands;
    // Left empty (nullopt), every command is carried out. An empty set means every command is only
    // recorded, which keeps commands such as exit or help from acting.
    std::optional<std::set<int>> handled;
};

// Each test gets its own config folder and a fake system holding one established TCP row owned by
// pid 7. The tests expect the list to show exactly that one row, named "server".
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The config folder must exist before XDG_CONFIG_HOME points at it. After that, anything
        // the window stores under the config folder lands in this temporary directory rather than
        // the user's own.
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // One loopback row on port 8080, stored in network byte order through htonl and htons. The
        // process table gives its pid the name "server", so the list's process-name column reads
        // "server" after a refresh.
        TcpExRow row;
        row.state = kTcpStateEstablished;
        row.localAddr = htonl(INADDR_LOOPBACK);
        row.localPort = htons(8080);
        row.pid = 7;
        fake->ip.tcpEx = {row};
        fake->processes.processes = {{7, "server"}};
    }
    // The window is ended first. Then every worker thread must finish within 10 seconds, so no
    // refresh from one test is still running when the next begins.
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }

    // The window shares the fixture's shell, fake system and registry, so a test can change them
    // after start-up. The trace sink and file access are new each time. Passing a toolbar resource
    // id that names no resource starts the window without a toolbar. The returned reference stays
    // valid until the next Start or TearDown.
    RecordingDlg& Start(int toolBarResource = IDR_TOOLBAR) {
        PortsDlgServices services;
        services.shell = &shell;
        services.system = fake;
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        services.toolBarResource = toolBarResource;
        services.registry = registry;
        // The previous window is destroyed before the new one is built, so two windows never exist
        // together.
        m_dlg.reset();
        m_dlg = std::make_unique<RecordingDlg>(std::move(services));
        m_dlg->Create();
        return *m_dlg;
    }

    // Gives the window a client area of this size.
    static void ResizeClient(RecordingDlg& dlg, int width, int height) {
        // The frame's extra height and width stay constant, so the window is resized by the
        // difference. For example, a 620x460 window with a 600x420 client and a target of 600x400
        // becomes 620x440. Processing events lets the layout take the new size before geometries
        // are read.
        dlg.resize(dlg.width() + width - dlg.Client()->width(),
                   dlg.height() + height - dlg.Client()->height());
        QCoreApplication::processEvents();
    }

    // These are shared with the running window, so a test can change the fake's rows or errors and
    // have the next refresh pick them up.
    FakeShell shell;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();

private:
    QTemporaryDir m_config;
    std::unique_ptr<RecordingDlg> m_dlg;
};

// The cases pin down the rules. The prompt is the text before the first newline. The label is the
// next non-empty piece after it, or the prompt itself when there is none; so "a\n\n\nb" gives
// label b, "a\n\n" gives a, and "\nb" gives label b with an empty prompt. Blanks are kept and a
// null string gives both empty.
TEST(ColorToolBar, LabelsAndTipsFromTheCommandStrings) {
    struct Case {
        const char* text;
        const char* label;
        const char* prompt;
    };
    const std::vector<Case> cases = {
        {"Refresh\nRefresh", "Refresh", "Refresh"},
        {"Program Settings\nSettings", "Settings", "Program Settings"},
        {"About this software\n   About   ", "   About   ", "About this software"},
        {"plain", "plain", "plain"},
        {"a\n\n\nb", "b", "a"},
        {"a\nb\n", "b", "a"},
        {"a\n\n", "a", "a"},
        {"\nb", "b", ""},
        {"", "", ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        // A null text cannot be turned into a std::string, so that case is labelled "(none)" in
        // failure messages.
        const std::string name = c.text != nullptr ? c.text : "(none)";
        EXPECT_EQ(CColorToolBar::LabelOf(c.text), QString::fromUtf8(c.label)) << name;
        EXPECT_EQ(CColorToolBar::PromptOf(c.text), QString::fromUtf8(c.prompt)) << name;
    }
}

TEST_F(MainWindowTest, ToolbarHasFiveLabelledButtonsOfTheLargestSize) {
    RecordingDlg& dlg = Start();
    CColorToolBar& bar = dlg.ToolBar();
    ASSERT_TRUE(bar.IsWindow());
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.ControlId(), AFX_IDW_TOOLBAR);
    EXPECT_EQ(bar.iconSize(), QSize(24, 24));

    // Each item is written as "command bitmap [label]", or "-" for a separator. The expected list
    // is five buttons with separators between them, whose bitmap indices run 0 to 4 in order.
    std::vector<std::string> items;
    for (int i = 0; i < bar.GetButtonCount(); ++i) {
        const ToolbarButton button = bar.GetButton(i);
        items.push_back(button.separator ? "-"
                                         : std::to_string(button.idCommand) + " " +
                                               std::to_string(button.iBitmap) + " [" +
                                               button.text.toStdString() + "]");
    }
    EXPECT_EQ(items, (std::vector<std::string>{"32780 0 [Refresh]", "-", "32792 1 [Export]", "-",
                                               "32793 2 [Terminate]", "-", "32785 3 [Settings]",
                                               "-", "32777 4 [   About   ]"}));

    // Every button as large as the largest label's button would be, plus 2 x 4 pixels.
    QSize natural;
    // Buttons sit at even indices and separators at odd ones. Each probe is a plain tool button
    // with the toolbar's style, icon size, icon and label, and its size hint is that button's
    // natural size. The largest across all buttons is the size every button must share, so a short
    // label like Refresh gets the width of the padded About.
    for (int i = 0; i < bar.GetButtonCount(); i += 2) {
        QToolButton probe;
        probe.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        probe.setIconSize(QSize(24, 24));
        probe.setAutoRaise(true);
        probe.setIcon(bar.GetButtonWidget(i)->icon());
        probe.setText(bar.GetButton(i).text);
        natural = natural.expandedTo(probe.sizeHint());
    }
    const QSize expected = natural + QSize(2, 4);
    EXPECT_EQ(bar.GetButtonSize(), expected);
    for (int i = 0; i < bar.GetButtonCount(); i += 2) {
        QToolButton* button = bar.GetButtonWidget(i);
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(bar.GetItemRect(i).size(), expected) << i;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << i;
        EXPECT_TRUE(button->autoRaise()) << i;
        // The label is shown as it is, blanks and all.
        EXPECT_EQ(button->text(), bar.GetButton(i).text) << i;
    }
    // Separators have no widget of their own and take less width than a button.
    for (int i = 1; i < bar.GetButtonCount(); i += 2) {
        EXPECT_EQ(bar.GetButtonWidget(i), nullptr) << i;
        EXPECT_LT(bar.GetItemRect(i).width(), expected.width()) << i;
    }
    // Tooltips carry the prompt half of each command string, not the label.
    EXPECT_EQ(bar.GetButtonWidget(6)->toolTip(), QStringLiteral("Program Settings"));
    EXPECT_EQ(bar.GetButtonWidget(8)->toolTip(), QStringLiteral("About this software"));
}

TEST_F(MainWindowTest, ToolbarPicturesShowWithoutTheirMagentaBackground) {
    RecordingDlg& dlg = Start();
    // The window must be on screen for grab() to render real pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The picture of each button, and the colour that must be in it.
    const std::vector<std::pair<int, QColor>> buttons = {
        {0, QColor(28, 150, 52)},  // green arrows
        {4, QColor(226, 36, 36)},  // red cross
        {6, QColor(230, 170, 30)}, // golden cog
        {8, QColor(50, 110, 230)}, // blue question mark
    };
    // Magenta is counted as red above 200, green below 80 and blue above 200. A match is within 40
    // of the expected colour on each channel. No magenta pixels means the background colour was
    // made transparent, and more than ten matches means the picture was drawn at all.
    for (const auto& [index, colour] : buttons) {
        QToolButton* button = dlg.ToolBar().GetButtonWidget(index);
        ASSERT_NE(button, nullptr);
        const QImage image = button->grab().toImage();
        int magenta = 0;
        int matching = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                magenta += pixel.red() > 200 && pixel.green() < 80 && pixel.blue() > 200;
                matching += std::abs(pixel.red() - colour.red()) < 40 &&
                            std::abs(pixel.green() - colour.green()) < 40 &&
                            std::abs(pixel.blue() - colour.blue()) < 40;
            }
        }
        EXPECT_EQ(magenta, 0) << index;
        EXPECT_GT(matching, 10) << index;
    }
    // The hot images are there for the button under the mouse, at 1x and 2x.
    const QIcon icon = dlg.ToolBar().GetButtonWidget(4)->icon();
    // The Active mode of the icon is the image shown while the mouse is over the button.
    EXPECT_FALSE(icon.pixmap(QSize(24, 24), QIcon::Active).isNull());
    // 24 and 48 pixels are the 1x and 2x sizes of the same picture.
    EXPECT_EQ(dlg.ToolBarImages().Icon(2).availableSizes(),
              (QList<QSize>{QSize(24, 24), QSize(48, 48)}));
    // One hot image for each of the five buttons.
    EXPECT_EQ(dlg.ToolBarHotImages().GetImageCount(), 5);
}

TEST_F(MainWindowTest, EachButtonSendsItsCommand) {
    RecordingDlg& dlg = Start();
    CPortListCtrl& list = dlg.List();
    // The first refresh must have filled the list and its worker must have ended before the marker
    // goes in. Otherwise that first refresh could remove the marker and the later check would pass
    // without the Refresh button doing anything.
    ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    list.InsertItem("marker", kNoImage);
    dlg.commands.clear();
    // Refresh and About are carried out; the others only recorded.
    dlg.handled = std::set{ID_ACTION_REFRESH_NOW, ID_HELP_ABOUT};
    // The About box runs its own loop: it is seen there and closed.
    bool aboutShown = false;
    // The About box's modal loop keeps the click from returning. This timer fires inside that loop
    // every 10 ms, notes the box and ends it with IDOK, so the remaining clicks go ahead.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<CAboutBox*>(window); box != nullptr && box->isVisible()) {
                aboutShown = true;
                box->EndDialog(IDOK);
            }
        }
    });
    closer.start(10);

    // Only even indices carry button widgets.
    for (int i = 0; i < dlg.ToolBar().GetButtonCount(); i += 2) {
        QTest::mouseClick(dlg.ToolBar().GetButtonWidget(i), Qt::LeftButton);
    }
    // Only Refresh and About reach the real window. The other three buttons are recorded and
    // dropped.
    EXPECT_TRUE(PumpUntil([&] { return dlg.commands.size() == 5 && aboutShown; }));
    EXPECT_EQ(dlg.commands,
              (std::vector{ID_ACTION_REFRESH_NOW, ID_FILE_EXPORT, ID_ACTION_CLOSE_CONNECTION,
                           ID_TOOLS_SETTINGS, ID_HELP_ABOUT}));
    // Refresh refilled the list: the marker row is gone.
    EXPECT_TRUE(PumpUntil([&] {
        return list.GetItemCount() == 1 && list.GetItemText(0, kColProcessName) == "server";
    }));
}

TEST_F(MainWindowTest, WithoutItsToolbarResourceTheWindowWorksWithoutAToolbar) {
    // 4242 names no toolbar resource, so the toolbar is never created. The window still opens with
    // its status bar.
    RecordingDlg& dlg = Start(/*toolBarResource=*/4242);
    EXPECT_FALSE(dlg.ToolBar().IsWindow());
    EXPECT_FALSE(dlg.ToolBar().isVisible());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.StatusBar().IsWindow());

    // Without a toolbar the strip above the separator keeps its 50 pixels, so the layout matches
    // the "NoBars" case of ComputeMainLayout.
    ResizeClient(dlg, 600, 400);
    EXPECT_EQ(dlg.List().geometry(), QRect(5, 57, 590, 315));
    EXPECT_EQ(dlg.Separator().geometry(), QRect(0, 50, 600, 2));

    ASSERT_TRUE(PumpUntil([&] { return dlg.List().GetItemCount() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    dlg.List().InsertItem("marker", kNoImage);
    // Refresh stays reachable through the menu when there is no toolbar button for it.
    dlg.GetMenu()->actions()[1]->menu()->actions()[0]->trigger(); // Action > Refresh Now
    EXPECT_TRUE(PumpUntil([&] {
        return dlg.List().GetItemCount() == 1 &&
               dlg.List().GetItemText(0, kColProcessName) == "server";
    }));
}

TEST_F(MainWindowTest, StatusLineHasAnEmptyPartAndTheProgramsLine) {
    RecordingDlg& dlg = Start();
    CStatusBarCtrl& bar = dlg.StatusBar();
    ASSERT_TRUE(bar.IsWindow());
    EXPECT_EQ(bar.ControlId(), IDC_STATUS_BAR);
    ASSERT_EQ(bar.GetPartCount(), 2);
    // The first part holds no text and its label stays hidden, so only the program's line shows.
    EXPECT_EQ(bar.GetText(0), QString());
    EXPECT_FALSE(bar.PartLabel(0)->isVisible());
    EXPECT_EQ(bar.GetText(1), QStringLiteral("   Harborlight - port monitoring software  "
                                             "[https://harborlight.example.org/]"));
    EXPECT_TRUE(bar.PartLabel(1)->isVisible());
    EXPECT_TRUE(bar.isSizeGripEnabled());
    // The line is shown whole, and the bar lies along the bottom of the client area.
    const QLabel* line = bar.PartLabel(1);
    // The label's content area is at least as wide as its text, so the line is not cut off.
    EXPECT_GE(line->contentsRect().width(), line->fontMetrics().horizontalAdvance(line->text()));
    ResizeClient(dlg, 600, 400);
    // Across the full client width, with the bar's own height taken from the bottom.
    EXPECT_EQ(bar.geometry(), QRect(0, 400 - bar.height(), 600, bar.height()));
}

// A refresh that ran out of file descriptors shows every row, with unknown owners where it
// could not look; the status line's pane says why once, beside the program's line, and the
// notice goes when a later refresh reads everything.
TEST_F(MainWindowTest, AShortageOfDescriptorsIsSaidInTheStatusLine) {
    RecordingDlg& dlg = Start();
    CStatusBarCtrl& bar = dlg.StatusBar();
    const QString programLine = bar.GetText(1);
    // The start-up refresh must be over before the error is set. That way the notice checked below
    // comes only from the forced refresh.
    ASSERT_TRUE(PumpUntil([&] { return CWorkerThread::LiveCount() == 0; }));
    EXPECT_EQ(bar.NoticeText(), QString());

    // The fake now fails with EMFILE where it would open descriptors, and the refresh still lists
    // the row.
    fake->descriptorShortage = EMFILE;
    // `handled` is unset here, so the refresh is carried out for real.
    dlg.OnCommand(ID_ACTION_REFRESH_NOW);
    ASSERT_TRUE(PumpUntil([&] { return !bar.NoticeText().isEmpty(); }));
    EXPECT_EQ(bar.NoticeText().toStdString(), DescriptorShortageText(EMFILE));
    // This is the standard system message for EMFILE.
    EXPECT_NE(bar.NoticeText().indexOf(QStringLiteral("Too many open files")), -1);
    EXPECT_EQ(bar.GetText(1), programLine);
    EXPECT_EQ(dlg.List().GetItemCount(), 1); // the rows are there all the same

    // With the shortage gone, the next full refresh clears its own notice.
    fake->descriptorShortage = 0;
    dlg.OnCommand(ID_ACTION_REFRESH_NOW);
    EXPECT_TRUE(PumpUntil([&] { return bar.NoticeText().isEmpty(); }));
    EXPECT_EQ(bar.GetText(1), programLine);
}

// The cases fix the layout rules. The separator's top is the larger of 50 and the toolbar height.
// The list starts 5 pixels inside that and 5 below the separator, and spans the width less 10. Its
// bottom stays above the larger of 28 and the status bar height. Trace "Usual": the list top is
// 50+2+5=57 and its height is 400-57-28=315. With a 34-pixel status bar the height is
// 400-57-34=309. Negative widths and heights become 0, as in "Height60" and "Narrow".
TEST(MainLayout, PlacesTheChildrenForAClientSize) {
    struct Case {
        const char* name;
        QSize client;
        int toolBar;
        int statusBar;
        QRect separator;
        QRect list;
    };
    const std::vector<Case> cases = {
        {"Usual", {600, 400}, 40, 22, {0, 50, 600, 2}, {5, 57, 590, 315}},
        {"ToolbarFillsTheStrip", {600, 400}, 50, 28, {0, 50, 600, 2}, {5, 57, 590, 315}},
        {"NoBars", {600, 400}, 0, 0, {0, 50, 600, 2}, {5, 57, 590, 315}},
        {"TallToolbarMovesTheRestDown", {600, 400}, 61, 22, {0, 61, 600, 2}, {5, 68, 590, 304}},
        {"TallStatusBarShortensTheList", {600, 400}, 40, 34, {0, 50, 600, 2}, {5, 57, 590, 309}},
        {"Height85", {600, 85}, 40, 22, {0, 50, 600, 2}, {5, 57, 590, 0}},
        {"Height60", {600, 60}, 40, 22, {0, 50, 600, 2}, {5, 57, 590, 0}},
        {"Empty", {0, 0}, 40, 22, {0, 50, 0, 2}, {5, 57, 0, 0}},
        {"Narrow", {8, 400}, 40, 22, {0, 50, 8, 2}, {5, 57, 0, 315}},
    };
    for (const Case& c : cases) {
        const MainLayout layout = ComputeMainLayout(c.client, c.toolBar, c.statusBar);
        EXPECT_EQ(layout.separator, c.separator) << c.name;
        EXPECT_EQ(layout.list, c.list) << c.name;
        EXPECT_EQ(layout.toolBar, QRect(0, 0, c.client.width(), c.toolBar)) << c.name;
        EXPECT_EQ(layout.statusBar,
                  QRect(0, c.client.height() - c.statusBar, c.client.width(), c.statusBar))
            << c.name;
        // Nothing overlaps: toolbar above the separator above the list above the status bar.
        EXPECT_LE(layout.toolBar.bottom(), layout.separator.top() - 1) << c.name;
        EXPECT_LT(layout.separator.bottom(), layout.list.top()) << c.name;
        // A zero-height QRect has bottom() one above its top. That is why only a list with height
        // is checked against the status bar.
        if (layout.list.height() > 0) {
            EXPECT_LE(layout.list.bottom(), layout.statusBar.top() - 1) << c.name;
        }
    }
}

TEST_F(MainWindowTest, TheListFollowsTheWindowsSizeBelowTheToolbar) {
    RecordingDlg& dlg = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QWidget& bar = dlg.ToolBar();
    // The labels decide the toolbar's height; what it needs beyond the strip moves the rest.
    EXPECT_EQ(bar.height(), bar.sizeHint().height());
    // The shift is how far the toolbar reaches past the strip. A 61-pixel toolbar gives a shift of
    // 11, so the separator sits at 61 and the list starts at 68, as in the layout case
    // "TallToolbarMovesTheRestDown".
    const int shift = std::max(0, bar.height() - 50);
    for (const QSize client : {QSize(600, 400), QSize(900, 700), QSize(400, 200)}) {
        ResizeClient(dlg, client.width(), client.height());
        ASSERT_EQ(dlg.Client()->size(), client);
        EXPECT_EQ(bar.geometry(), QRect(0, 0, client.width(), bar.height()));
        EXPECT_EQ(dlg.Separator().geometry(), QRect(0, 50 + shift, client.width(), 2));
        EXPECT_EQ(dlg.List().geometry(),
                  QRect(5, 57 + shift, client.width() - 10, client.height() - 85 - shift));
        EXPECT_LT(bar.geometry().bottom(), dlg.Separator().geometry().top());
    }
    // A client area too low for the list leaves it without height.
    ResizeClient(dlg, 600, 60);
    // The window may not shrink to a 60-pixel client, so the zero height is checked only when it
    // did.
    if (dlg.Client()->height() == 60) {
        EXPECT_EQ(dlg.List().height(), 0);
    }
    ResizeClient(dlg, 600, 400);
    EXPECT_EQ(dlg.List().height(), 315 - shift);
}

// The pane at the right of the status line says how many rows the list shows and when the
// last refresh came, or why the list is empty; the program's own line stays on the left.
TEST_F(MainWindowTest, ThePaneSaysWhatTheListShowsAndWhenItCame) {
    struct Case {
        const char* name;
        uint32_t showTcp;
        uint32_t showUdp;
        const char* pane; // a regular expression
    };
    // Only the value 1 counts as on, which is why 2 and 2 reads as both off. With TCP off, the
    // fake's single TCP row is not shown, so the list has 0 rows.
    const std::vector<Case> cases = {
        {"BothOn", 1, 1, "^1 row, refreshed at \\d\\d:\\d\\d:\\d\\d$"},
        {"UdpOnlyOfATcpTable", 0, 1, "^0 rows, refreshed at \\d\\d:\\d\\d:\\d\\d$"},
        {"BothOff", 0, 0, "^No rows: TCP and UDP are both switched off in Settings$"},
        {"OtherThanOneIsOff", 2, 2, "^No rows: TCP and UDP are both switched off in Settings$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are stored before Start so that the new window reads them when it is
        // created. Each Start replaces the previous case's window.
        CRegistryKey key(registry);
        ASSERT_TRUE(StoreSetting(key, Setting::ShowTCP, c.showTcp));
        ASSERT_TRUE(StoreSetting(key, Setting::ShowUDP, c.showUdp));
        RecordingDlg& dlg = Start();
        CStatusBarCtrl& bar = dlg.StatusBar();
        // An empty pane means the first refresh has not finished yet.
        ASSERT_TRUE(PumpUntil([&] { return !bar.PaneText().isEmpty(); }));
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pane)).match(bar.PaneText()).hasMatch())
            << bar.PaneText().toStdString();
        EXPECT_TRUE(bar.PaneLabel()->isVisible());
        EXPECT_EQ(bar.GetText(1), QStringLiteral("   Harborlight - port monitoring software  "
                                                 "[https://harborlight.example.org/]"));
        // The pane lies right of the program's line.
        EXPECT_GT(bar.PaneLabel()->geometry().left(), bar.PartLabel(1)->geometry().right());
    }
    // A row dropped from the view is counted at once; the refresh time stays.
    CRegistryKey key(registry);
    // Only TCP is stored here. UDP keeps the 2 stored by the last case, which counts as off.
    ASSERT_TRUE(StoreSetting(key, Setting::ShowTCP, 1));
    RecordingDlg& dlg = Start();
    ASSERT_TRUE(PumpUntil([&] { return dlg.StatusBar().PaneText().startsWith("1 row,"); }));
    // The text after " at " is the refresh time. Deleting a row must not change it.
    const QString time = dlg.StatusBar().PaneText().section(QStringLiteral(" at "), 1);
    dlg.List().selectRow(0);
    QTest::keyClick(&dlg.List(), Qt::Key_Delete);
    EXPECT_EQ(dlg.StatusBar().PaneText(), QStringLiteral("0 rows, refreshed at ") + time);
}

TEST(StatusBarCtrl, NoticesReplaceEachOtherAndAKeyedOneShowsOnce) {
    QWidget parent;
    CStatusBarCtrl bar;
    ASSERT_TRUE(bar.Create(&parent, IDC_STATUS_BAR));
    parent.show();
    // Both labels stay hidden while they have nothing to show.
    EXPECT_FALSE(bar.NoticeLabel()->isVisible());
    EXPECT_FALSE(bar.PaneLabel()->isVisible());

    bar.SetPaneText(QStringLiteral("3 rows"));
    // A notice and the pane are separate labels, so showing one leaves the other's text alone.
    bar.ShowNotice(QStringLiteral("Exported to /tmp/a.csv"));
    EXPECT_TRUE(bar.NoticeLabel()->isVisible());
    EXPECT_EQ(bar.PaneText(), QStringLiteral("3 rows"));
    // The notice stands in front of the pane's text.
    EXPECT_LT(bar.NoticeLabel()->geometry().right(), bar.PaneLabel()->geometry().left());

    // The first request for a key shows the notice and returns true.
    EXPECT_TRUE(bar.ShowNoticeOnce("settings-not-saved", QStringLiteral("Settings not saved")));
    EXPECT_EQ(bar.NoticeText(), QStringLiteral("Settings not saved"));
    bar.ShowNotice(QStringLiteral("Exported to /tmp/b.csv"));
    // Asked again, a keyed notice does not come back.
    EXPECT_FALSE(bar.ShowNoticeOnce("settings-not-saved", QStringLiteral("Settings not saved")));
    EXPECT_EQ(bar.NoticeText(), QStringLiteral("Exported to /tmp/b.csv"));

    // Clearing by key clears only that key's notice.
    bar.ShowNotice(QStringLiteral("Not refreshed"), "refresh");
    bar.ClearNotice("export");
    EXPECT_EQ(bar.NoticeText(), QStringLiteral("Not refreshed"));
    bar.ClearNotice("refresh");
    // With no notice left, its label is hidden again.
    EXPECT_EQ(bar.NoticeText(), QString());
    EXPECT_FALSE(bar.NoticeLabel()->isVisible());
    // An empty pane text hides the pane's label as well.
    bar.SetPaneText(QString());
    EXPECT_FALSE(bar.PaneLabel()->isVisible());
}

// The keys a desktop user expects reach the menu's commands while the list has the focus,
// and the menu shows them beside its items.
TEST_F(MainWindowTest, KeyboardShortcutsReachTheirCommands) {
    RecordingDlg& dlg = Start();
    // Waiting for workers ensures a late refresh cannot interleave with the key checks.
    ASSERT_TRUE(PumpUntil([] { return CWorkerThread::LiveCount() == 0; }));
    // The window has to be active for its shortcuts to fire while the list holds the focus.
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.List().setFocus();
    // Nothing is carried out, so Ctrl+Q does not end the window and F1 opens no help.
    dlg.handled = std::set<int>{}; // only recorded
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command;
    };
    const std::vector<Case> cases = {
        {"F5", Qt::Key_F5, Qt::NoModifier, ID_ACTION_REFRESH_NOW},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier, ID_FILE_EXPORT},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, ID_FILE_EXIT},
        {"F1", Qt::Key_F1, Qt::NoModifier, ID_HELP_CONTENTS},
        {"Ctrl+Shift+E", Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, ID_FILE_EXPORT_AS},
    };
    for (const Case& c : cases) {
        dlg.commands.clear();
        QTest::keyClick(&dlg.List(), c.key, c.modifiers);
        EXPECT_TRUE(PumpUntil([&] { return !dlg.commands.empty(); }, 5s)) << c.name;
        // Each key must produce exactly one command, never two.
        EXPECT_EQ(dlg.commands, std::vector<int>{c.command}) << c.name;
    }
    // F10 opens the menu bar at its first menu.
    QTest::keyClick(&dlg.List(), Qt::Key_F10);
    QMenuBar* bar = dlg.GetMenu();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(PumpUntil([&] {
        return bar->activeAction() == bar->actions().front() &&
               bar->actions().front()->menu()->isVisible();
    }));
    // The open menu is closed so it does not outlive the test.
    bar->actions().front()->menu()->close();
}

// About blocks the main window until it ends and stays in front of it.
TEST_F(MainWindowTest, AboutIsModalToTheMainWindow) {
    RecordingDlg& dlg = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    bool seen = false;
    // OnCommand(ID_HELP_ABOUT) below does not return until the box ends, so this runs inside the
    // box's modal loop. A failed ASSERT here leaves only the lambda and `seen` stays false, which
    // the check after OnCommand reports.
    QTimer::singleShot(0, [&] {
        CAboutBox* box = dlg.AboutBox();
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->parentWidget(), &dlg);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), box);
        // A click on the main window's Refresh button does not get through.
        dlg.commands.clear();
        QToolButton* refresh = dlg.ToolBar().GetButtonWidget(0);
        // The click goes to the main window's handle at the Refresh button's centre, in window
        // coordinates, so it travels the same path as a user's click.
        QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {},
                          refresh->mapTo(&dlg, refresh->rect().center()));
        QCoreApplication::processEvents();
        EXPECT_TRUE(dlg.commands.empty());
        box->EndDialog(IDOK);
    });
    dlg.OnCommand(ID_HELP_ABOUT);
    EXPECT_TRUE(seen);
    // The box is not kept once it has ended.
    EXPECT_EQ(dlg.AboutBox(), nullptr);
}

} // namespace
} // namespace hl
