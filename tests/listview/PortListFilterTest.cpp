#include "QtTestSupport.h"
#include "listview/PortListCtrl.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hl {
namespace {

RowTexts Cells(const std::string& name, int port) {
    RowTexts cells;
    cells[kColProtocol] = "TCP";
    cells[kColProcessName] = name;
    cells[kColLocalAddress] = "127.0.0.1";
    cells[kColLocalPort] = std::to_string(port);
    return cells;
}

// The connection such a row shows: a TCP socket on 127.0.0.1 and the port.
ConnectionRecord Record(int port) {
    ConnectionRecord record;
    record.local = IpAddress::V4(0x0100007F);
    record.localPort = static_cast<uint16_t>(port);
    return record;
}

PortListModel::RowPredicate NameHas(std::string part) {
    return [part](const ListRow& row) {
        return row.cells[kColProcessName].find(part) != std::string_view::npos;
    };
}

class PortListFilterTest : public testing::Test {
protected:
    PortListFilterTest() {
        for (int col = 0; col < kColumnCount; ++col) {
            list.InsertColumn(col, QStringLiteral("c"), LVCFMT_LEFT, 60);
        }
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        list.resize(600, 300);
    }

    // The view's rows, top first, as "name:port".
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        const PortListModel& model = list.Model();
        for (int view = 0; view < model.rowCount(); ++view) {
            shown.push_back(model.index(view, kColProcessName).data().toString().toStdString() +
                            ":" + model.index(view, kColLocalPort).data().toString().toStdString());
            // Both ways between view rows and list rows.
            EXPECT_EQ(model.ViewRowOf(model.ListRowOf(view)), view);
            EXPECT_EQ(list.GetItemText(model.ListRowOf(view), kColLocalPort),
                      model.index(view, kColLocalPort).data().toString().toStdString());
        }
        return shown;
    }

    void Fill(const std::vector<std::pair<std::string, int>>& topFirst) {
        for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it) {
            list.InsertConnection(Record(it->second), Cells(it->first, it->second), 0);
        }
        list.FlushUpdates();
    }

    CPortListCtrl list;
};

using Rows = std::vector<std::string>;

TEST_F(PortListFilterTest, ShowsOnlyMatchingRowsThroughEveryChangeOfTheList) {
    Fill({{"sshd", 22}, {"nginx", 80}, {"ssh", 5000}, {"postgres", 5432}});
    list.FilterRowsNow(NameHas("ssh"));
    EXPECT_EQ(Shown(), (Rows{"sshd:22", "ssh:5000"}));
    EXPECT_EQ(list.GetItemCount(), 4); // the workers still see every row
    EXPECT_EQ(list.Model().ViewRowOf(1), -1);

    // Rows that come later are tested as they come; those that match go on top.
    list.InsertFilledItem(Cells("ssh-agent", 1), 0);
    list.InsertFilledItem(Cells("cron", 2), 0);
    list.FlushUpdates();
    EXPECT_EQ(Shown(), (Rows{"ssh-agent:1", "sshd:22", "ssh:5000"}));

    // Removing a hidden row and a shown one.
    list.DeleteItem(0); // cron, hidden
    EXPECT_EQ(Shown(), (Rows{"ssh-agent:1", "sshd:22", "ssh:5000"}));
    list.DeleteItem(list.Model().ListRowOf(1)); // sshd
    EXPECT_EQ(Shown(), (Rows{"ssh-agent:1", "ssh:5000"}));
    EXPECT_EQ(list.GetItemCount(), 4);

    // A sort orders what is shown; a replacement is filtered as a whole.
    list.selectRow(1); // ssh:5000
    QHeaderView* header = list.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kColLocalPort) + 5, 5));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kColLocalPort) + 5, 5));
    EXPECT_EQ(Shown(), (Rows{"ssh:5000", "ssh-agent:1"}));
    EXPECT_EQ(list.GetItemText(list.GetFirstSelected(), kColLocalPort), "5000");

    ListRows rows;
    for (const auto& [name, port] : std::vector<std::pair<std::string, int>>{
             {"ssh", 5000}, {"x", 9}, {"sshfs", 7000}, {"ssh-agent", 1}}) {
        ListRow row;
        row.record = Record(port);
        row.cells = Cells(name, port);
        rows.insert(rows.begin(), std::move(row));
    }
    list.ReplaceAllItems(rows);
    EXPECT_EQ(Shown(), (Rows{"sshfs:7000", "ssh:5000", "ssh-agent:1"})); // still sorted, down
    EXPECT_EQ(list.GetItemText(list.GetFirstSelected(), kColLocalPort), "5000");

    list.FilterRowsNow(nullptr);
    EXPECT_EQ(Shown(), (Rows{"sshfs:7000", "ssh:5000", "x:9", "ssh-agent:1"}));
}

TEST_F(PortListFilterTest, FiltersLargeListsInSlicesBetweenEvents) {
    std::vector<std::pair<std::string, int>> many;
    for (int i = 0; i < 30000; ++i) {
        many.push_back({i % 3 == 0 ? "ssh" : "web", i});
    }
    Fill(many);
    QSignalSpy applied(&list, &CPortListCtrl::filterApplied);
    int slowTests = 0;
    list.FilterRows([&slowTests](const ListRow& row) {
        ++slowTests;
        return row.cells[kColProcessName] == "web";
    });
    EXPECT_TRUE(list.FilterPending());
    EXPECT_FALSE(list.Filtering()); // nothing tested before the event loop turns
    // A newer filter replaces the one still running, and a change of the rows meanwhile
    // starts the pass again.
    list.FilterRows(NameHas("ssh"));
    list.DeleteItem(0);
    ASSERT_TRUE(test::PumpUntil([&] { return applied.count() > 0; }));
    EXPECT_EQ(applied.count(), 1);
    EXPECT_FALSE(list.FilterPending());
    EXPECT_EQ(slowTests, 0);
    const PortListModel& model = list.Model();
    ASSERT_EQ(model.rowCount(), 10000 - 1);
    EXPECT_EQ(model.index(0, kColLocalPort).data().toString(), "3");
    EXPECT_EQ(model.index(model.rowCount() - 1, kColLocalPort).data().toString(), "29997");
}

} // namespace
} // namespace hl
