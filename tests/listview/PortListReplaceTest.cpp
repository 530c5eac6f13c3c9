// A refresh's rows made ready on its worker (sorted, filtered, measured) end as the list would
// have made them on the UI thread, and what changed meanwhile is done again.

#include "QtTestSupport.h"
#include "listview/ColumnSorter.h"
#include "listview/PortListCtrl.h"
#include "listview/RowSort.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hl {
namespace {

using test::RunOnWorker;

// Texts where case, punctuation, high bytes, number forms and equal keys matter; each row's
// item data is its index, so that the order of rows with equal keys shows.
const std::vector<std::pair<std::string, std::string>> kTexts = {
    {"b", "10"},  {"B", "9"},   {"[x", "1e1"}, {"_", " 7"},         {"a", "-3"},
    {"Ab", "+3"}, {"ab", "3"},  {"", ""},      {"\xc3\xa9", "1.5"}, {"z", "x"},
    {"Z1", "5."}, {"z1", ".5"}, {"b", "10"},   {"a", "9"}};

ListRows Rows() {
    ListRows rows;
    for (size_t i = 0; i < kTexts.size(); ++i) {
        ListRow row;
        RowTexts texts;
        texts[kColProtocol] = "TCP";
        texts[kColProcessName] = kTexts[i].first;
        texts[kColPid] = kTexts[i].second;
        texts[kColLocalAddress] = "10.0.0." + std::to_string(i);
        row.cells = texts;
        row.data = static_cast<std::intptr_t>(i + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

void AddColumns(CPortListCtrl& list) {
    for (int col = 0; col < kColumnCount; ++col) {
        list.InsertColumn(col, QStringLiteral("c"), LVCFMT_LEFT, 40);
    }
}

// Item data top first.
std::vector<std::intptr_t> Order(CPortListCtrl& list) {
    std::vector<std::intptr_t> order;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        order.push_back(list.GetItemData(row));
    }
    return order;
}

std::vector<std::intptr_t> Order(const ListRows& rows) {
    std::vector<std::intptr_t> order;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        order.push_back(it->data);
    }
    return order;
}

TEST(PortListReplace, RowsSortedOffTheListEndAsTheListsOwnSortLeavesThem) {
    for (const int column : {kColProcessName, kColPid}) {
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " ascending " << ascending);
            CPortListCtrl list;
            AddColumns(list);
            ListRows shown = Rows();
            ASSERT_TRUE(list.ReplaceAllItems(shown));
            {
                CColumnSorter sorter(&list, column);
                ASSERT_TRUE(sorter.Sort(ascending, CColumnSorter::SortKindOf(column)));
            }
            ListRows sorted = Rows();
            SortRows(sorted, {column, ascending});
            EXPECT_EQ(Order(sorted), Order(list));
        }
    }
}

class PortListReplaceTest : public testing::Test {
protected:
    PortListReplaceTest() {
        AddColumns(list);
        list.resize(600, 300);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // The rows the view shows, top first, by their item data.
    std::vector<std::intptr_t> Shown() {
        std::vector<std::intptr_t> shown;
        PortListModel& model = list.Model();
        for (int view = 0; view < model.rowCount(); ++view) {
            shown.push_back(list.GetItemData(model.ListRowOf(view)));
        }
        return shown;
    }
    CPortListCtrl list;
};

// Rows prepared for a sort and a filter that the user changed before they arrived are sorted
// and tested again; rows prepared for the choices of now arrive as the list would make them.
TEST_F(PortListReplaceTest, WhatChangedSinceTheRowsWerePreparedIsDoneAgain) {
    const auto startsWithA = [](const ListRow& row) {
        const std::string_view name = row.cells[kColProcessName];
        return !name.empty() && (name[0] == 'a' || name[0] == 'A');
    };
    list.FilterRowsNow(startsWithA);
    emit list.horizontalHeader()->sectionClicked(kColPid);

    ListRows stale = Rows();
    PreparedRows prepared = list.Shape()->Prepare(stale);
    emit list.horizontalHeader()->sectionClicked(kColPid); // now descending
    list.FilterRowsNow([](const ListRow& row) { return row.cells[kColProcessName] == "b"; });
    ASSERT_TRUE(list.ReplacePreparedItems(stale, prepared));
    ListRows descending = Rows();
    SortRows(descending, {kColPid, false});
    EXPECT_EQ(Order(list), Order(descending));
    // Rows 13 and 1 are "b" with PID 10, in their list order (the rows are given bottom first),
    // as a sort keeps rows with equal keys.
    EXPECT_EQ(Shown(), (std::vector<std::intptr_t>{13, 1}));
    EXPECT_EQ(list.GetItemCount(), static_cast<int>(kTexts.size()));

    // Made on a worker for the choices of now: the same as the list's own sort and filter.
    ListRows fresh = Rows();
    ASSERT_TRUE(RunOnWorker([&] { return list.ThreadSafeOps()->ReplaceAllItems(fresh); }));
    EXPECT_EQ(Order(list), Order(descending));
    EXPECT_EQ(Shown(), (std::vector<std::intptr_t>{13, 1}));
}

// The address columns widen for their widest text alike, measured on the worker or here, and
// a text of other characters is measured here either way.
TEST_F(PortListReplaceTest, TextsMeasuredOnTheWorkerWidenTheColumnsAsTheListWould) {
    const auto rowsWith = [](const std::string& address) {
        ListRows rows = Rows();
        RowTexts texts = rows.front().cells.Texts();
        texts[kColLocalAddress] = address;
        rows.front().cells = texts;
        return rows;
    };
    CPortListCtrl here;
    AddColumns(here);
    here.resize(600, 300);
    for (const std::string address :
         {"10.0.0.1", "fe80::1234:5678:9abc:def0%2", "fe80::aaaa:bbbb:cccc:dddd:eeee%\xc3\xa9"}) {
        SCOPED_TRACE(address);
        ListRows first = rowsWith(address);
        ASSERT_TRUE(here.ReplaceAllItems(first)); // measured on this thread
        ListRows second = rowsWith(address);
        ASSERT_TRUE(RunOnWorker([&] { return list.ThreadSafeOps()->ReplaceAllItems(second); }));
        // The worker's list has its character widths after its first replacement.
        ListRows third = rowsWith(address);
        ASSERT_TRUE(RunOnWorker([&] { return list.ThreadSafeOps()->ReplaceAllItems(third); }));
        EXPECT_EQ(list.GetColumnWidth(kColLocalAddress), here.GetColumnWidth(kColLocalAddress));
        EXPECT_GT(list.GetColumnWidth(kColLocalAddress), 40);
    }
}

} // namespace
} // namespace hl
