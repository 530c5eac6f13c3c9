// The saved window placement: written when the window is closed, applied at the next start.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/AppProfile.h"
#include "app/LayoutRecord.h"
#include "app/PortsDlg.h"
#include "app/WindowLayout.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "workers/WorkerThread.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;

// Each test points XDG_CONFIG_HOME at its own temporary folder and opens the profile at the
// default path inside it. The saved placement is read back from the profile's Settings section,
// under the Layout entry.
class PlacementTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // The profile is made only after XDG_CONFIG_HOME is set, so DefaultPath resolves inside
        // the temporary folder.
        profile = std::make_shared<CAppProfile>(CAppProfile::DefaultPath());
    }
    void TearDown() override {
        // The window is ended before waiting for its worker threads, as in the main window tests.
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }

    // Starts the window (ending the one before) with the profile, or without one.
    CPortsDlg& Start(bool withProfile = true) {
        // The window before is destroyed without close(), so only an explicit close in a test
        // stands for the user closing it.
        m_dlg.reset();
        PortsDlgServices services;
        services.shell = &shell;
        services.system = std::make_shared<FakeSystem>();
        services.trace = std::make_shared<CaptureTraceSink>();
        services.files = std::make_shared<PosixFiles>();
        // Without a profile the window ignores any saved placement, which gives the template size
        // used as a baseline.
        if (withProfile) {
            services.profile = profile;
        }
        m_dlg = std::make_unique<CPortsDlg>(std::move(services));
        m_dlg->Create();
        return *m_dlg;
    }

    std::optional<LayoutRecord> Saved() const {
        const auto bytes = profile->GetBinary("Settings", "Layout");
        // Nothing comes back both when the entry is missing and when DecodeLayout refuses the
        // bytes.
        return bytes ? DecodeLayout(*bytes) : std::nullopt;
    }

    QString ProfilePath() const { return QString::fromStdString(profile->Path()); }

    FakeShell shell;
    std::shared_ptr<CAppProfile> profile; // in the test's config folder

private:
    QTemporaryDir m_config;
    std::unique_ptr<CPortsDlg> m_dlg;
};

TEST_F(PlacementTest, TheProfileLivesInTheConfigFolder) {
    EXPECT_EQ(ProfilePath(), qEnvironmentVariable("XDG_CONFIG_HOME") +
                                 QStringLiteral("/harborlight/harborlight.ini"));
}

TEST_F(PlacementTest, TheCloseBoxSavesWhereTheWindowIsAndTheNextStartOpensThere) {
    // The size with no profile is the template's size, measured first as a baseline.
    const QSize templateSize = Start(/*withProfile=*/false).size();
    // First start without an entry: the template's size.
    EXPECT_EQ(Start().size(), templateSize);
    EXPECT_FALSE(Saved().has_value());

    const QRect moved(120, 90, 500, 380);
    // This window is ended by the next Start rather than closed.
    Start().setGeometry(moved);
    QCoreApplication::processEvents();
    // The window just started, unmoved, is saved as it is.
    Start().close(); // the window just started, unmoved: saved as it is
    CPortsDlg& dlg = Start();
    dlg.setGeometry(moved);
    QCoreApplication::processEvents();
    dlg.close();

    const std::optional<LayoutRecord> saved = Saved();
    ASSERT_TRUE(saved.has_value());
    // The normal rectangle is stored as left, top, right and bottom. Here that is 120+500 = 620
    // and 90+380 = 470.
    EXPECT_EQ(saved->version, 2u);
    EXPECT_EQ(saved->placement.length, kPlacementLength);
    EXPECT_EQ(saved->placement.flags, 0u);
    EXPECT_EQ(saved->placement.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(saved->placement.normalPosition, (PlacementRect{120, 90, 620, 470}));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The screen size at saving time is stored beside the placement.
    EXPECT_EQ(QSize(saved->screenWidth, saved->screenHeight), screen);

    CPortsDlg& next = Start();
    EXPECT_TRUE(next.isVisible());
    EXPECT_EQ(next.geometry(), moved);
    EXPECT_FALSE(next.isMaximized());
}

TEST_F(PlacementTest, ClosedMaximisedItOpensMaximisedAndRestoresToItsNormalRectangle) {
    CPortsDlg& dlg = Start();
    const QRect normal(150, 100, 520, 400);
    dlg.setGeometry(normal);
    QCoreApplication::processEvents();
    dlg.showMaximized();
    ASSERT_TRUE(test::PumpUntil([&] { return dlg.isMaximized(); }, 2s));
    dlg.close();

    const std::optional<LayoutRecord> saved = Saved();
    ASSERT_TRUE(saved.has_value());
    // A maximised close stores both the maximised show state and the flag to restore maximised.
    EXPECT_EQ(saved->placement.flags, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(saved->placement.showCmd, SW_SHOWMAXIMIZED);
    // The normal rectangle is kept as well: 150+520 = 670 and 100+400 = 500.
    EXPECT_EQ(saved->placement.normalPosition, (PlacementRect{150, 100, 670, 500}));

    CPortsDlg& next = Start();
    EXPECT_TRUE(next.isMaximized());
    EXPECT_FALSE(next.isMinimized());
    // Restoring brings back the saved normal rectangle.
    next.showNormal();
    ASSERT_TRUE(test::PumpUntil([&] { return !next.isMaximized(); }, 2s));
    EXPECT_EQ(next.geometry(), normal);
}

// A window closed while minimised (by a logout, say) opens visible: normal, or maximised when
// it was maximised before.
TEST_F(PlacementTest, AStoredMinimisedStateOpensTheWindowVisible) {
    // The record is written straight into the profile, minimised and with or without the
    // restore-maximised flag.
    for (const bool wasMaximised : {false, true}) {
        LayoutRecord minimised;
        minimised.placement.showCmd = SW_SHOWMINIMIZED;
        minimised.placement.flags = wasMaximised ? WPF_RESTORETOMAXIMIZED : 0;
        minimised.placement.normalPosition = {40, 50, 540, 450};
        // The flag alone decides whether the window opens maximised.
        ASSERT_TRUE(profile->WriteBinary("Settings", "Layout", EncodeLayout(minimised)));
        CPortsDlg& dlg = Start();
        EXPECT_TRUE(dlg.isVisible()) << wasMaximised;
        EXPECT_FALSE(dlg.isMinimized()) << wasMaximised;
        EXPECT_EQ(dlg.isMaximized(), wasMaximised);
    }
}

TEST_F(PlacementTest, ExitKeepsThePlacementSavedAtTheLastClose) {
    CPortsDlg& dlg = Start();
    dlg.setGeometry(QRect(60, 70, 480, 360));
    QCoreApplication::processEvents();
    dlg.close();
    const std::optional<LayoutRecord> saved = Saved();
    ASSERT_TRUE(saved.has_value());

    CPortsDlg& moved = Start();
    moved.setGeometry(QRect(200, 150, 400, 300));
    QCoreApplication::processEvents();
    // Exit ends the window without writing the placement.
    moved.OnCommand(ID_FILE_EXIT);
    EXPECT_TRUE(moved.Ended());
    // The entry is unchanged, so the next start uses the placement from the close.
    EXPECT_EQ(Saved(), saved);
    EXPECT_EQ(Start().geometry(), QRect(60, 70, 480, 360));
}

// Saved rectangles that no longer suit the screen: too large for it (a size saved at another
// scale factor, a damaged entry), off it, or at the ends of the 32-bit range. Each opens
// wholly inside the work area.
TEST_F(PlacementTest, TheSavedRectangleIsFittedIntoTheWorkArea) {
    // The primary screen's work area leaves out panels and docks.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        PlacementRect saved;
    };
    // The 32-bit end values make widths such as right minus left overflow if computed naively, and
    // each must still give a rectangle inside the work area.
    const std::vector<Case> cases = {
        {"Huge", {0, 0, 40000, 40000}},
        {"TwiceTheScreen", {0, 0, 2 * work.width(), 2 * work.height()}},
        {"LeftAtIntMin", {INT32_MIN, 100, INT32_MIN + 500, 500}},
        {"RightAtIntMax", {INT32_MAX - 500, 100, INT32_MAX, 500}},
        {"WholeRange", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {"HangingOffTheBottomRight",
         {work.right() - 100, work.bottom() - 100, work.right() + 400, work.bottom() + 300}},
    };
    for (const Case& c : cases) {
        LayoutRecord record;
        record.placement.normalPosition = c.saved;
        ASSERT_TRUE(profile->WriteBinary("Settings", "Layout", EncodeLayout(record))) << c.name;
        CPortsDlg& dlg = Start();
        EXPECT_TRUE(dlg.isVisible()) << c.name;
        // The frame too: the title bar and the close box stay on the screen.
        const QRect frame = dlg.frameGeometry();
        EXPECT_TRUE(work.contains(frame)) << c.name << ": " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
    }
}

TEST_F(PlacementTest, AnEntryThatCannotBeUsedIsIgnored) {
    const QSize templateSize = Start(/*withProfile=*/false).size();
    // A placement length of 0, a length of 40 and a rectangle with right equal to left are each
    // refused.
    LayoutRecord noPlacement;
    noPlacement.placement.length = 0;
    noPlacement.placement.normalPosition = {10, 10, 300, 300};
    LayoutRecord otherLength;
    otherLength.placement.length = 40;
    otherLength.placement.normalPosition = {10, 10, 300, 300};
    LayoutRecord emptyRect;
    emptyRect.placement.normalPosition = {300, 300, 300, 200};
    // Each entry is written as text in the letter form that ToLetters produces, so malformed text
    // can be stored. Every one of them must leave the window at its template size and not
    // maximised.
    const std::vector<std::pair<const char*, std::string>> entries = {
        {"empty", ""},
        {"ten bytes", ToLetters(std::vector<uint8_t>(10, 0))},
        {"odd length", ToLetters(EncodeLayout(noPlacement)).substr(1)},
        {"letter outside A..P", "CAAAAAAAZ" + ToLetters(EncodeLayout(noPlacement)).substr(9)},
        {"length 0", ToLetters(EncodeLayout(noPlacement))},
        {"length 40", ToLetters(EncodeLayout(otherLength))},
        {"empty rectangle", ToLetters(EncodeLayout(emptyRect))},
    };
    for (const auto& [name, letters] : entries) {
        ASSERT_TRUE(profile->WriteString("Settings", "Layout", letters)) << name;
        CPortsDlg& dlg = Start();
        EXPECT_TRUE(dlg.isVisible()) << name;
        EXPECT_FALSE(dlg.isMaximized()) << name;
        EXPECT_EQ(dlg.size(), templateSize) << name;
    }
}

TEST_F(PlacementTest, ARectangleOffEveryScreenOpensOnThePrimaryScreen) {
    LayoutRecord unplugged;
    // This rectangle lies on no screen, but its size is 5500-5000 by 4400-4000, that is 500x400.
    // That size is kept while the window moves onto the primary screen.
    unplugged.placement.normalPosition = {5000, 4000, 5500, 4400};
    ASSERT_TRUE(profile->WriteBinary("Settings", "Layout", EncodeLayout(unplugged)));
    CPortsDlg& dlg = Start();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(dlg.size(), QSize(500, 400));
    EXPECT_TRUE(available.contains(dlg.geometry()))
        << dlg.geometry().x() << "," << dlg.geometry().y();
}

// Two rectangles are traced. "UnderThePanelMovesUp" is 640x480 at y 800; it would end at 1280,
// past 1040, so it moves up to 1040-480 = 560. "MostlyOnTheSecondGoesThere" overlaps the primary
// by 120 pixels and the second screen by 520, so it moves to x 1920. A rectangle on no screen goes
// to the nearest edge of the primary, at 1920-640 = 1280. Oversized rectangles take the whole
// area, and empty or inverted ones give a null QRect.
TEST(WindowLayout, FitIntoWorkAreaBoundsAndMovesIntoTheScreenMostOverlapped) {
    // Two screens side by side; the primary's work area leaves 40 px for a panel.
    const QList<QRect> areas = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    const QRect primary = areas[0];
    struct Case {
        const char* name;
        PlacementRect saved;
        QRect fitted;
    };
    const std::vector<Case> cases = {
        {"InsideStays", {100, 100, 740, 580}, {100, 100, 640, 480}},
        {"OnTheSecondStays", {2000, 100, 2640, 580}, {2000, 100, 640, 480}},
        {"UnderThePanelMovesUp", {100, 800, 740, 1280}, {100, 560, 640, 480}},
        {"AboveTheTopMovesDown", {100, -100, 740, 380}, {100, 0, 640, 480}},
        {"MostlyOnTheSecondGoesThere", {1800, 100, 2440, 580}, {1920, 100, 640, 480}},
        {"RightOfAllGoesToTheNearestEdgeOfThePrimary",
         {5000, 100, 5640, 580},
         {1280, 100, 640, 480}},
        {"TooLargeTakesTheWholeArea", {0, 0, 40000, 40000}, {0, 0, 1920, 1040}},
        {"ScaledTwiceIsCut", {0, 0, 2560, 1562}, {0, 0, 1920, 1040}},
        {"LeftAtIntMin", {INT32_MIN, 10, INT32_MIN + 640, 490}, {0, 10, 640, 480}},
        {"WholeRange", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1920, 1040}},
        {"Empty", {300, 300, 300, 500}, {}},
        {"Inverted", {300, 300, 200, 500}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitIntoWorkArea(c.saved, areas, primary), c.fitted) << c.name;
    }
}

TEST_F(PlacementTest, SavingKeepsTheProfilesOtherSectionsAndEntries) {
    // A profile is written by hand with another section, another Settings entry and an earlier
    // Layout value.
    QDir().mkpath(QFileInfo(ProfilePath()).path());
    QFile file(ProfilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Other]\nName=value\n\n[Settings]\nColour=blue\nLayout=CAAA\n");
    file.close();

    Start().close();
    EXPECT_EQ(profile->GetString("Other", "Name"), "value");
    EXPECT_EQ(profile->GetString("Settings", "Colour"), "blue");
    // After close, the Layout entry decodes again, so it was written anew.
    EXPECT_TRUE(Saved().has_value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The other section survives as text, and the Layout line now holds a longer record than the
    // hand-written value.
    EXPECT_TRUE(text.contains(QStringLiteral("[Other]\nName=value\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nLayout=CAAAAAAA"))) << text.toStdString();
}

} // namespace
} // namespace hl
