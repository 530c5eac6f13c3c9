// The main window on a 1920 x 1080 screen: the first window and a maximised one show the
// list's columns whole, the last one reaching to the list's edge.

#include "FakeShell.h"
#include "QtTestSupport.h"
#include "app/PortsDlg.h"
#include "inventory/TraceSink.h"
#include "platform/fake/FakeSystem.h"
#include "platform/linux/PosixFiles.h"
#include "settings/store/fake/FakeRegistry.h"
#include "workers/WorkerThread.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::FakeShell;
using test::PumpUntil;

class WideScreenTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    }
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(CWorkerThread::WaitUntilNoneLive(10s));
    }
    // A first start: no saved placement.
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
    // Where a column's right edge lies in the list's viewport.
    static int RightEdge(CPortListCtrl& list, int column) {
        const QHeaderView* header = list.horizontalHeader();
        return header->sectionViewportPosition(column) + header->sectionSize(column);
    }
    // The last column on show, in display order.
    static int LastColumn(CPortListCtrl& list) {
        const QHeaderView* header = list.horizontalHeader();
        for (int visual = header->count() - 1; visual >= 0; --visual) {
            if (!header->isSectionHidden(header->logicalIndex(visual))) {
                return header->logicalIndex(visual);
            }
        }
        return -1;
    }

    FakeShell shell;

private:
    std::unique_ptr<CPortsDlg> m_dlg;
};

TEST_F(WideScreenTest, TheFirstWindowShowsEveryColumnWithinTheScreen) {
    CPortsDlg& dlg = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CPortListCtrl& list = dlg.List();
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        EXPECT_LE(RightEdge(list, column), list.viewport()->width()) << column;
    }
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().contains(dlg.frameGeometry()));
}

// Maximised, the columns fill the list: the last one (in display order) stretches to the
// edge, keeping its own width for when the window is narrow again; many rows and their
// scroll bar bring no horizontal scrolling.
TEST_F(WideScreenTest, TheLastColumnReachesTheListsEdge) {
    CPortsDlg& dlg = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CPortListCtrl& list = dlg.List();
    const int stateWidth = list.GetColumnWidth(kColState);
    dlg.showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return dlg.isMaximized() && dlg.width() > 1800; }, 5s));
    EXPECT_EQ(LastColumn(list), kColState);
    EXPECT_EQ(RightEdge(list, kColState), list.viewport()->width());
    EXPECT_EQ(list.GetColumnWidth(kColState), stateWidth);

    // Another column moved to the end is the one that stretches; the state column is back at
    // its own width.
    QHeaderView* header = list.horizontalHeader();
    header->moveSection(header->visualIndex(kColPid), header->count() - 1);
    EXPECT_EQ(RightEdge(list, kColPid), list.viewport()->width());
    EXPECT_EQ(header->sectionSize(kColState), stateWidth);

    ASSERT_TRUE(PumpUntil([] { return CWorkerThread::LiveCount() == 0; }));
    for (int row = 0; row < 300; ++row) {
        list.InsertFilledItem({"TCP", "1", "x", "127.0.0.1", "1", "127.0.0.1", "2", "LISTEN"}, 0);
    }
    list.FlushUpdates();
    ASSERT_TRUE(PumpUntil([&] { return list.verticalScrollBar()->isVisible(); }, 5s));
    EXPECT_EQ(RightEdge(list, kColPid), list.viewport()->width());
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
}

} // namespace
} // namespace hl
