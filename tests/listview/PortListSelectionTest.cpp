/*
 * Tests how clicks and keys drive the list's selection and the commands that act on it. The
 * fixture fills five rows, shows the list and gives it focus, so mouse and key events reach it.
 * Each test clicks cells by view row, then reads the selection back as Local Port texts, as
 * clipboard text or as removed rows.
 */
#include "QtTestSupport.h"
#include "listview/PortListCtrl.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace hl {
namespace {

class PortListSelectionTest : public testing::Test {
protected:
    PortListSelectionTest() {
        for (int col = 0; col < kColumnCount; ++col) {
            list.InsertColumn(col, QStringLiteral("c"), LVCFMT_LEFT, 70);
        }
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        list.resize(700, 300);
        // Top to bottom: ports 1 .. 5; the name of port 3 needs quoting and a guard.
        for (int port = 5; port >= 1; --port) {
            // Each row is inserted at index 0, so counting down from 5 leaves port 1 at the top.
            list.InsertFilledItem({"TCP", "7", port == 3 ? "=a,b" : "sshd", "127.0.0.1",
                                   std::to_string(port), "10.0.0.1", "443", "ESTABLISHED"},
                                  0);
        }
        list.FlushUpdates();
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
        // Key clicks go to the focused widget, so Ctrl+C, Delete and Alt+Enter need this.
        list.setFocus();
    }

    void Click(int viewRow, Qt::KeyboardModifiers modifiers = {}) {
        // Clicks land in the middle of column 1 of a view row.
        const QRect cell = list.visualRect(list.Model().index(viewRow, 1));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    std::vector<std::string> SelectedPorts() {
        std::vector<std::string> ports;
        // SelectedRows gives list rows, read here top to bottom.
        for (const int row : list.SelectedRows()) {
            ports.push_back(list.GetItemText(row, kColLocalPort));
        }
        return ports;
    }

    CPortListCtrl list;
};

using Ports = std::vector<std::string>;

TEST_F(PortListSelectionTest, CtrlAndShiftClicksSelectSeveralRows) {
    Click(0);
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(SelectedPorts(), (Ports{"1", "3"}));
    // Shift extends from the last clicked row (port 3) through row 4, keeping port 1.
    Click(4, Qt::ShiftModifier);
    EXPECT_EQ(SelectedPorts(), (Ports{"1", "3", "4", "5"}));
    Click(3, Qt::ControlModifier); // a Ctrl-click on a selected row takes it away
    EXPECT_EQ(SelectedPorts(), (Ports{"1", "3", "5"}));
    Click(1); // a plain click selects that row alone
    EXPECT_EQ(SelectedPorts(), (Ports{"2"}));
}

TEST_F(PortListSelectionTest, CopyPutsTheSelectedRowsOnTheClipboardAsExportLines) {
    Click(1);
    Click(2, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    // The name "=a,b" is quoted for its comma and gets a leading ' because it starts with '='.
    const std::string expected = "TCP,7,sshd,127.0.0.1,2,10.0.0.1,443,ESTABLISHED\r\n"
                                 "TCP,7,\"'=a,b\",127.0.0.1,3,10.0.0.1,443,ESTABLISHED\r\n";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
    EXPECT_EQ(list.SelectedRowsCsv(), expected);
}

TEST_F(PortListSelectionTest, CtrlAThenDeleteHidesEveryRowAndAltEnterAsksForProperties) {
    QSignalSpy posted(&list, &CPortListCtrl::commandPosted);
    Click(3);
    QTest::keyClick(&list, Qt::Key_Return, Qt::AltModifier);
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.front().front().toInt(), ID_POPUP_PROPERTIES);

    Click(0);
    Click(2, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Delete);
    // Deleting ports 1 and 3 leaves 2, 4 and 5, so port 2 moves to the top.
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, kColLocalPort), "2");

    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(list.GetItemCount(), 0);
}

} // namespace
} // namespace hl
