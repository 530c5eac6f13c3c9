#include "QtTestSupport.h"
#include "listview/ColumnSorter.h"
#include "listview/FlatHeaderCtrl.h"
#include "listview/PortListCtrl.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace hl {
namespace {

using namespace std::chrono_literals;

struct Fixture {
    std::intptr_t data;
    RowTexts cells;
};

// Rows top to bottom as the list starts; each has a unique Local Address and its own item
// data, so a row can be told from the others after any sort.
const std::vector<Fixture> kRows = {
    {101, {"TCP", "1200", "sshd", "10.0.0.1", "8080", "9.0.0.1", "443", "ESTABLISHED"}},
    {102, {"UDP", "80", "SSHD", "9.0.0.1", "80", "", "", ""}},
    {103, {"TCP", "443", "\xc3\xa9t", "127.0.0.1", "443", "10.0.0.2", "22", "LISTEN"}},
    {104, {"UDP", "7", "zed", "10.0.0.10", "53", "", "", ""}},
};

class PortListSortTest : public testing::Test {
protected:
    PortListSortTest() {
        const char* headings[] = {
            "Protocol",       "PID",         "Process Name",    "Local Address", "Local Port",
            "Remote Address", "Remote Port", "Connection State"};
        for (int col = 0; col < kColumnCount; ++col) {
            list.InsertColumn(col, QString::fromLatin1(headings[col]), LVCFMT_LEFT, 70);
        }
        list.resize(700, 300);
        for (auto it = kRows.rbegin(); it != kRows.rend(); ++it) {
            list.InsertFilledItem(it->cells, 0);
            list.SetItemData(0, it->data);
        }
        list.FlushUpdates();
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    void ClickHeading(int column, Qt::MouseButton button = Qt::LeftButton) {
        QHeaderView* header = list.horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), button, {}, at);
    }

    std::vector<std::string> ColumnTexts(int column, bool folded = false) {
        std::vector<std::string> texts;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            std::string text = list.GetItemText(row, column);
            if (folded) {
                for (char& c : text) {
                    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                }
            }
            texts.push_back(text);
        }
        return texts;
    }

    // Every row still carries its own item data, and the view shows what the list holds.
    void ExpectRowsIntact() {
        std::map<std::string, std::intptr_t> dataOf;
        for (const Fixture& row : kRows) {
            dataOf[row.cells[kColLocalAddress]] = row.data;
        }
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(kRows.size()));
        ASSERT_EQ(list.GetVisibleRowCount(), list.GetItemCount());
        for (int row = 0; row < list.GetItemCount(); ++row) {
            EXPECT_EQ(list.GetItemData(row), dataOf[list.GetItemText(row, kColLocalAddress)]);
            for (int col = 0; col < kColumnCount; ++col) {
                EXPECT_EQ(list.Model().index(row, col).data().toString().toStdString(),
                          list.GetItemText(row, col));
            }
        }
    }

    CPortListCtrl list;
};

struct SortStep {
    int column;
    bool ascending;
    std::vector<std::string> texts; // of the column after the click, case folded
};

TEST_F(PortListSortTest, HeaderClicksSortByTheColumnsKind) {
    const SortStep steps[] = {
        // Addresses are text: 10.0.0.1 before 9.0.0.1.
        {kColLocalAddress, true, {"10.0.0.1", "10.0.0.10", "127.0.0.1", "9.0.0.1"}},
        {kColLocalAddress, false, {"9.0.0.1", "127.0.0.1", "10.0.0.10", "10.0.0.1"}},
        // Ports are numbers.
        {kColLocalPort, true, {"53", "80", "443", "8080"}},
        {kColLocalPort, false, {"8080", "443", "80", "53"}},
        // Empty remote ports of UDP rows count as 0.
        {kColRemotePort, true, {"", "", "22", "443"}},
        {kColPid, true, {"7", "80", "443", "1200"}},
        // sshd and SSHD are equal; a byte above 0x7F is a byte, after every ASCII letter.
        {kColProcessName, true, {"sshd", "sshd", "zed", "\xc3\xa9t"}},
        {kColProcessName, false, {"\xc3\xa9t", "zed", "sshd", "sshd"}},
        // Back on an earlier column: ascending again.
        {kColLocalAddress, true, {"10.0.0.1", "10.0.0.10", "127.0.0.1", "9.0.0.1"}},
        {kColProtocol, true, {"tcp", "tcp", "udp", "udp"}},
        {kColState, true, {"", "", "established", "listen"}},
        {kColState, false, {"listen", "established", "", ""}},
    };
    for (const SortStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "column " << step.column);
        ClickHeading(step.column);
        EXPECT_EQ(list.SortColumn(), step.column);
        EXPECT_EQ(list.SortAscending(), step.ascending);
        EXPECT_EQ(ColumnTexts(step.column, true), step.texts);
        ExpectRowsIntact();
    }
    EXPECT_FALSE(list.horizontalHeader()->isSortIndicatorShown());
}

TEST_F(PortListSortTest, OtherButtonsSortNothingAndAClickSelectsNothing) {
    const auto before = ColumnTexts(kColLocalAddress);
    ClickHeading(kColPid, Qt::RightButton);
    ClickHeading(kColPid, Qt::MiddleButton);
    EXPECT_EQ(list.SortColumn(), -1);
    EXPECT_EQ(ColumnTexts(kColLocalAddress), before);

    // Without full-row selection a press on a heading would select its column.
    ClickHeading(kColPid);
    EXPECT_FALSE(list.selectionModel()->hasSelection());
    EXPECT_EQ(list.GetFirstSelected(), -1);
}

TEST_F(PortListSortTest, AMovedHeadingKeepsItsColumnsKind) {
    list.SetExtendedStyle(LVS_EX_HEADERDRAGDROP);
    QHeaderView* header = list.horizontalHeader();
    header->moveSection(header->visualIndex(kColPid), kColumnCount - 1);
    ASSERT_EQ(header->logicalIndex(kColumnCount - 1), kColPid);
    ClickHeading(kColPid);
    // As text, "1200" would come first.
    EXPECT_EQ(ColumnTexts(kColPid), (std::vector<std::string>{"7", "80", "443", "1200"}));
    ExpectRowsIntact();
}

TEST_F(PortListSortTest, SelectionStaysWithItsRowsAndRowsInsertedOneByOneKeepTheirPlaces) {
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list.selectRow(1); // 9.0.0.1
    ClickHeading(kColLocalAddress);
    ASSERT_EQ(list.GetFirstSelected(), 3);
    EXPECT_EQ(list.GetItemText(list.GetFirstSelected(), kColLocalAddress), "9.0.0.1");

    // A refill row by row lists in reading order and leaves the direction as it was.
    list.DeleteAllItems();
    for (const Fixture& row : kRows) {
        list.InsertFilledItem(row.cells, 0);
    }
    list.FlushUpdates();
    EXPECT_EQ(list.GetItemText(0, kColLocalAddress), "10.0.0.10");
    EXPECT_TRUE(list.SortAscending());
    ClickHeading(kColLocalAddress);
    EXPECT_FALSE(list.SortAscending());
    EXPECT_EQ(list.GetItemText(0, kColLocalAddress), "9.0.0.1");
}

// Rows for ReplaceAllItems, given top to bottom.
ListRows Replacement(const std::vector<Fixture>& topFirst) {
    ListRows rows;
    for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it) {
        ListRow row;
        row.cells = it->cells;
        row.data = it->data;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Whether the header shows any pixel of its shaded colour inside `rect`.
bool ShadedPixelsIn(CFlatHeaderCtrl& header, const QRect& rect) {
    const QImage image = header.viewport()->grab().toImage();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == header.DarkColor().rgb()) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(PortListSortTest, TheUsersSortStaysThroughRefreshesAndIsMarkedOnItsHeading) {
    std::vector<Fixture> next = kRows;
    next.push_back({105, {"TCP", "9", "new", "10.0.0.5", "100", "1.1.1.1", "9", "SYN_SENT"}});
    // Until the user sorts, a refresh shows the rows in the order they come.
    ListRows rows = Replacement(next);
    list.ReplaceAllItems(rows);
    EXPECT_EQ(ColumnTexts(kColLocalPort),
              (std::vector<std::string>{"8080", "80", "443", "53", "100"}));
    EXPECT_EQ(list.Header().SortMarkColumn(), -1);

    CFlatHeaderCtrl& header = list.Header();
    const QRect portHeading(header.sectionViewportPosition(kColLocalPort), 0,
                            header.sectionSize(kColLocalPort), header.height());
    const QRect mark = header.SortMarkRect(portHeading);
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_FALSE(ShadedPixelsIn(header, mark));

    ClickHeading(kColLocalPort);
    EXPECT_EQ(header.SortMarkColumn(), kColLocalPort);
    EXPECT_TRUE(header.SortMarkAscending());
    EXPECT_TRUE(ShadedPixelsIn(header, mark));
    for (const bool ascending : {true, false}) {
        // Each refresh brings the rows in their reading order again; they take their sorted
        // places, the new one among them.
        next.back().cells[kColLocalPort] = ascending ? "100" : "101";
        rows = Replacement(next);
        list.ReplaceAllItems(rows);
        const std::vector<std::string> up = {"53", "80", ascending ? "100" : "101", "443", "8080"};
        EXPECT_EQ(ColumnTexts(kColLocalPort),
                  ascending ? up : std::vector<std::string>(up.rbegin(), up.rend()));
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const std::string address = list.GetItemText(row, kColLocalAddress);
            const auto fixture = std::find_if(next.begin(), next.end(), [&](const Fixture& f) {
                return f.cells[kColLocalAddress] == address;
            });
            ASSERT_NE(fixture, next.end());
            EXPECT_EQ(list.GetItemData(row), fixture->data) << address;
        }
        if (ascending) {
            ClickHeading(kColLocalPort);
            EXPECT_FALSE(header.SortMarkAscending());
        }
    }
}

TEST(PortListSortScroll, AClickOnAHeadingShowsTheFirstRowOfTheNewOrder) {
    CPortListCtrl list;
    for (int col = 0; col < kColumnCount; ++col) {
        list.InsertColumn(col, QStringLiteral("c"), LVCFMT_LEFT, 60);
    }
    list.resize(500, 200);
    for (int i = 0; i < 300; ++i) {
        RowTexts cells;
        cells[kColProtocol] = "TCP";
        cells[kColLocalPort] = std::to_string((i * 7919) % 10007);
        list.InsertFilledItem(cells, 0);
    }
    list.FlushUpdates();
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.scrollToBottom();
    ASSERT_GT(list.verticalScrollBar()->value(), 0);
    QHeaderView* header = list.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kColLocalPort) + 5, 5));
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.rowAt(0), 0);
    EXPECT_EQ(list.GetItemText(0, kColLocalPort), "0");
}

// With a comparison under which every pair of equal numbers compares "greater", a sort that
// needs a strict weak order may run past the rows; this one keeps them all.
TEST(PortListSortEqualKeys, AColumnOfEqualNumbersSortsAndKeepsEveryRow) {
    CPortListCtrl list;
    for (int col = 0; col < kColumnCount; ++col) {
        list.InsertColumn(col, QStringLiteral("c"), LVCFMT_LEFT, 40);
    }
    constexpr int kRows = 5000;
    for (int i = 0; i < kRows; ++i) {
        RowTexts cells;
        cells[kColProtocol] = "TCP";
        cells[kColPid] = i % 100 == 0 ? "x" : "5"; // "x" reads as 0
        list.InsertFilledItem(cells, 0);
        list.SetItemData(0, i + 1);
    }
    for (const bool ascending : {true, false}) {
        {
            CColumnSorter sorter(&list, kColPid);
            EXPECT_TRUE(sorter.Sort(ascending, CColumnSorter::kSortNumber));
        }
        ASSERT_EQ(list.GetItemCount(), kRows);
        std::vector<std::intptr_t> data;
        for (int row = 0; row < kRows; ++row) {
            data.push_back(list.GetItemData(row));
        }
        std::sort(data.begin(), data.end());
        for (int i = 0; i < kRows; ++i) {
            ASSERT_EQ(data[static_cast<size_t>(i)], i + 1);
        }
        const int zeros = kRows / 100;
        EXPECT_EQ(list.GetItemText(ascending ? 0 : kRows - 1, kColPid), "x");
        EXPECT_EQ(list.GetItemText(ascending ? zeros : kRows - zeros - 1, kColPid), "5");
    }
}

// The order a sort leaves agrees with CompareEntries for every neighbouring pair, on texts
// where case folding, punctuation between 'Z' and 'a', high bytes and number forms matter.
TEST(PortListSortOrder, SortedNeighboursNeverCompareTheWrongWay) {
    const std::vector<std::string> texts = {
        "b",        "B",    "[x",  "_",  "a",  "Ab",  "ab",  "",   "\xc3\xa9",
        "\xc3\x89", "z",    "Z1",  "z1", "10", "9",   "1e1", " 7", "-3",
        "+3",       "0x10", "1.5", ".5", "5.", "abc", "ABD", "`"};
    for (const int column : {kColProcessName, kColPid}) {
        const int kind = CColumnSorter::SortKindOf(column);
        for (const bool ascending : {true, false}) {
            CPortListCtrl list;
            for (int col = 0; col < kColumnCount; ++col) {
                list.InsertColumn(col, QStringLiteral("c"), LVCFMT_LEFT, 40);
            }
            for (const std::string& text : texts) {
                list.InsertItem("TCP", 0);
                list.SetItemText(0, column, text);
            }
            {
                CColumnSorter sorter(&list, column);
                ASSERT_TRUE(sorter.Sort(ascending, kind));
            }
            ASSERT_EQ(list.GetItemCount(), static_cast<int>(texts.size()));
            const int parameter = ascending ? kind : -kind;
            for (int row = 0; row + 1 < list.GetItemCount(); ++row) {
                SortEntry first;
                first.text = list.GetItemText(row, column);
                SortEntry second;
                second.text = list.GetItemText(row + 1, column);
                // Equal numbers compare "greater" both ways; only a strict "less" the other
                // way round is wrong.
                EXPECT_FALSE(CColumnSorter::CompareEntries(second, first, parameter) < 0 &&
                             CColumnSorter::CompareEntries(first, second, parameter) > 0)
                    << '"' << first.text << "\" before \"" << second.text << "\" kind "
                    << parameter;
            }
        }
    }
}

// A worker's list operations wait while a sort runs: right after each click the whole list
// is in order, however many rows the worker is inserting meanwhile.
TEST(PortListSortWhileFilling, WorkerInsertionsNeverLandInTheMiddleOfASort) {
    CPortListCtrl list;
    for (int col = 0; col < kColumnCount; ++col) {
        list.InsertColumn(col, QStringLiteral("c"), LVCFMT_LEFT, 40);
    }
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto ops = list.ThreadSafeOps();
    std::atomic<bool> stop{false};
    auto worker = std::async(std::launch::async, [ops, &stop] {
        for (int i = 0; i < 20000 && !stop; ++i) {
            RowTexts cells;
            cells[kColProtocol] = "TCP";
            cells[kColPid] = std::to_string((i * 7919) % 10007);
            if (ops->InsertFilledItem(cells, 0) < 0) {
                break;
            }
        }
    });
    QHeaderView* header = list.horizontalHeader();
    const QPoint pid(header->sectionViewportPosition(kColPid) + 5, header->height() / 2);
    for (int click = 0; click < 20; ++click) {
        ASSERT_TRUE(test::PumpUntil([&] { return list.GetItemCount() > click * 200; }));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pid);
        std::vector<double> numbers;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            numbers.push_back(CColumnSorter::ReadNumber(list.GetItemText(row, kColPid)));
        }
        if (list.SortAscending()) {
            ASSERT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "click " << click;
        } else {
            ASSERT_TRUE(std::is_sorted(numbers.rbegin(), numbers.rend())) << "click " << click;
        }
    }
    stop = true;
    while (worker.wait_for(1ms) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace hl

namespace hl {
namespace {

// Rows of connections sort their number columns by their records: a PID above 2^31 shows and
// sorts as a negative number, and a cell a row does not show (an unconnected UDP row's Remote
// Port, the plain table's PID) counts as 0, as the same texts would.
TEST(PortListSortRecords, NumberColumnsSortConnectionRowsByTheNumbersTheyShow) {
    CPortListCtrl list;
    for (int col = 0; col < kColumnCount; ++col) {
        list.InsertColumn(col, QString::fromUtf8(kColumns[static_cast<size_t>(col)].heading),
                          LVCFMT_LEFT, 40);
    }
    const auto add = [&list](IpProtocol protocol, TableForm form, uint32_t pid, uint16_t port,
                             uint16_t remotePort) {
        ConnectionRecord r;
        r.protocol = protocol;
        r.form = form;
        r.pid = pid;
        r.local = r.remote = IpAddress::V4(0x0100007F);
        r.localPort = port;
        r.remotePort = remotePort;
        r.state = 5;
        RowTexts cells;
        for (int col = 0; col < kColumnCount; ++col) {
            cells[col] = kColumns[static_cast<size_t>(col)].text(r);
        }
        list.InsertConnection(r, cells, 0);
    };
    add(IpProtocol::Tcp, TableForm::WithOwners, 1200, 8080, 443);
    // An unconnected UDP socket: its remote end is the wildcard with port 0, not shown.
    add(IpProtocol::Udp, TableForm::WithOwners, 0xFFFFFFFFu, 53, 0);
    add(IpProtocol::Tcp, TableForm::Plain, 0, 22, 100);
    add(IpProtocol::Tcp, TableForm::WithOwners, 80, 65535, 22);
    list.FlushUpdates();
    const auto column = [&list](int col) {
        std::vector<std::string> texts;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            texts.push_back(list.GetItemText(row, col));
        }
        return texts;
    };
    const struct {
        int column;
        bool ascending;
        std::vector<std::string> texts;
    } steps[] = {
        {kColPid, true, {"-1", "", "80", "1200"}},
        {kColPid, false, {"1200", "80", "", "-1"}},
        {kColLocalPort, true, {"", "53", "8080", "65535"}},
        {kColRemotePort, true, {"", "", "22", "443"}},
    };
    for (const auto& step : steps) {
        {
            CColumnSorter sorter(&list, step.column);
            ASSERT_TRUE(sorter.Sort(step.ascending, CColumnSorter::SortKindOf(step.column)));
        }
        EXPECT_EQ(column(step.column), step.texts) << step.column;
    }
}

} // namespace
} // namespace hl
