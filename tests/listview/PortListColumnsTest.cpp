// The list's optional columns: hidden until chosen, their cells made from each row's record,
// sorted by the column's kind, chosen from the headings' context menu.

#include "QtTestSupport.h"
#include "listview/PortListCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace hl {
namespace {

int IndexOf(const char* key) {
    return static_cast<int>(*ColumnIndexOfKey(key));
}

class PortListColumnsTest : public testing::Test {
protected:
    PortListColumnsTest() {
        // As the window makes them: every column of the table, the optional ones hidden.
        for (int column = 0; column < static_cast<int>(kAllColumns.size()); ++column) {
            const ColumnSpec& columnSpec = kAllColumns[static_cast<size_t>(column)];
            list.InsertColumn(column, QString::fromUtf8(columnSpec.heading), LVCFMT_LEFT, 60);
            if (!columnSpec.shownByDefault) {
                list.ShowColumn(column, false);
            }
        }
        list.resize(900, 300);
    }

    // A connection of `user` with socket inode `inode`; the row's cells name its port.
    void Add(const std::string& user, uint64_t inode, uint16_t port) {
        auto process = std::make_shared<ProcessFacts>();
        process->pid = port;
        process->detailsRead = true;
        process->user = user;
        ConnectionRecord record;
        record.pid = port;
        record.localPort = port;
        record.inode = inode;
        record.process = process;
        RowTexts cells;
        cells[kColProtocol] = "TCP";
        cells[kColLocalPort] = std::to_string(port);
        list.InsertConnection(record, cells, 0);
    }
    // The view's texts of a column, top to bottom.
    std::vector<std::string> Shown(int column) {
        std::vector<std::string> texts;
        for (int view = 0; view < list.Model().rowCount(); ++view) {
            texts.push_back(list.Model().index(view, column).data().toString().toStdString());
        }
        return texts;
    }

    CPortListCtrl list;
};

// Cells come from the records when shown; a number column sorts as numbers (its number
// maker), a text column as texts; a row without a record shows nothing there.
TEST_F(PortListColumnsTest, CellsAreMadeFromTheRecordAndSortByTheColumnsKind) {
    const int inode = IndexOf("inode");
    const int user = IndexOf("user");
    Add("bob", 1000, 3);
    Add("Alice", 30, 2);
    Add("carol", 200, 1);
    list.InsertFilledItem(RowTexts{"UDP"}, 1); // texts only
    list.FlushUpdates();
    EXPECT_FALSE(list.IsColumnShown(inode));
    EXPECT_TRUE(list.ShownOptionalColumns().empty());

    QSignalSpy changed(&list, &CPortListCtrl::columnsChanged);
    ASSERT_TRUE(list.ShowColumn(user, true));
    ASSERT_TRUE(list.ShowColumn(inode, true));
    EXPECT_EQ(changed.count(), 2);
    // Shown with the width it was given, though columns were inserted after it was hidden.
    EXPECT_EQ(list.horizontalHeader()->sectionSize(user), 60);
    EXPECT_EQ(list.ShownOptionalColumns(), (std::vector<size_t>{size_t(user), size_t(inode)}));
    EXPECT_EQ(Shown(inode), (std::vector<std::string>{"", "200", "30", "1000"}));
    EXPECT_EQ(list.GetItemText(2, user), "Alice");

    // The sort kinds: inodes as numbers (a text sort would put 1000 before 200), users as
    // texts without regard to case; the row without a record sorts as empty, as 0.
    QHeaderView* header = list.horizontalHeader();
    header->sectionClicked(inode);
    EXPECT_EQ(Shown(inode), (std::vector<std::string>{"", "30", "200", "1000"}));
    header->sectionClicked(inode);
    EXPECT_EQ(Shown(inode), (std::vector<std::string>{"1000", "200", "30", ""}));
    header->sectionClicked(user);
    EXPECT_EQ(Shown(user), (std::vector<std::string>{"", "Alice", "bob", "carol"}));

    // Copy writes the optional columns on show after the eight.
    list.selectRow(1);
    EXPECT_EQ(list.SelectedRowsCsv(), "TCP,,,,2,,,,Alice,30\r\n");

    // The eight stay; an index that names no column changes nothing.
    EXPECT_FALSE(list.ShowColumn(kColPid, false));
    EXPECT_TRUE(list.IsColumnShown(kColPid));
    EXPECT_FALSE(list.ShowColumn(static_cast<int>(kAllColumns.size()), true));
    ASSERT_TRUE(list.ShowColumn(user, false));
    EXPECT_EQ(list.ShownOptionalColumns(), (std::vector<size_t>{size_t(inode)}));
}

// A right click on the headings shows the popup's items, then one checkable item per optional
// column in table order; choosing one shows its column. A right click on the rows shows the
// popup's items only.
TEST_F(PortListColumnsTest, TheHeadingsContextMenuChoosesTheOptionalColumns) {
    QWidget window;
    list.setParent(&window);
    window.resize(900, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto rightClick = [](QWidget* widget, QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    };

    rightClick(list.viewport(), QPoint(10, 10));
    ASSERT_NE(list.PopupMenu(), nullptr);
    const int popupItems = static_cast<int>(list.PopupMenu()->actions().size());
    list.PopupMenu()->close();

    QHeaderView* header = list.horizontalHeader();
    rightClick(header->viewport(), QPoint(20, header->height() / 2));
    ASSERT_NE(list.PopupMenu(), nullptr);
    const QList<QAction*> actions = list.PopupMenu()->actions();
    ASSERT_EQ(actions.size(),
              popupItems + 1 + static_cast<int>(kAllColumns.size() - kColumns.size()));
    EXPECT_TRUE(actions[popupItems]->isSeparator());
    std::vector<std::string> items;
    for (int i = popupItems + 1; i < actions.size(); ++i) {
        EXPECT_TRUE(actions[i]->isCheckable());
        EXPECT_FALSE(actions[i]->isChecked());
        items.push_back(actions[i]->text().toStdString());
    }
    std::vector<std::string> optional;
    for (size_t column = kColumns.size(); column < kAllColumns.size(); ++column) {
        optional.push_back(kAllColumns[column].heading);
    }
    EXPECT_EQ(items, optional);

    QAction* command = actions[popupItems + 1 + IndexOf("cmdline") - kColumnCount];
    EXPECT_EQ(command->text(), "Command Line");
    command->trigger();
    EXPECT_TRUE(list.IsColumnShown(IndexOf("cmdline")));
    list.PopupMenu()->close();
    // Shown the next time as checked.
    rightClick(header->viewport(), QPoint(20, header->height() / 2));
    EXPECT_TRUE(list.PopupMenu()
                    ->actions()[popupItems + 1 + IndexOf("cmdline") - kColumnCount]
                    ->isChecked());
    list.PopupMenu()->close();
    list.setParent(nullptr);
}

} // namespace
} // namespace hl
