#include "inventory/ListRow.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

const RowTexts kTcp = {"TCP", "4321",      "sshd",  "127.0.0.1",
                       "22",  "127.0.0.1", "51000", "ESTABLISHED"};

// Texts read back as they were written, whatever their lengths and bytes: the empty ones, a
// row of only empty texts, zero bytes, non-ASCII bytes and a text far longer than any cell of
// the tables has.
TEST(RowCells, HoldsEveryColumnsTextAsWritten) {
    const std::string zeros("a\0b\0", 4);
    const std::string bytes = "\xff\xfe name \xc3\xa9";
    const std::string huge(200000, 'x');
    const std::vector<RowTexts> cases = {
        kTcp,
        RowTexts{},
        RowTexts{"UDP", "", "", "0.0.0.0", "53", "", "", ""},
        RowTexts{"", "", "", "", "", "", "", "LISTEN"},
        RowTexts{zeros, bytes, huge, "", zeros, "", bytes, ""},
    };
    for (const RowTexts& texts : cases) {
        const RowCells cells(texts);
        for (size_t column = 0; column < kColumnCount; ++column) {
            EXPECT_EQ(cells[column], texts[column]) << column;
        }
        EXPECT_EQ(cells.Texts(), texts);
        EXPECT_TRUE(cells == texts);
        EXPECT_EQ(cells[kColumnCount], "");
        EXPECT_EQ(cells[size_t(-1)], "");
    }
}

// Writing one column leaves the others as they were, for every column, growing, shrinking and
// emptying it, and from a row with no texts at all.
TEST(RowCells, SettingOneColumnKeepsTheOthers) {
    for (size_t column = 0; column < kColumnCount; ++column) {
        for (const std::string& text : {std::string(), std::string("x"), std::string(300, 'y')}) {
            RowCells cells(kTcp);
            RowTexts want = kTcp;
            ASSERT_TRUE(cells.Set(column, text));
            want[column] = text;
            EXPECT_EQ(cells.Texts(), want) << column << " " << text.size();

            RowCells empty;
            ASSERT_TRUE(empty.Set(column, text));
            RowTexts wantEmpty{};
            wantEmpty[column] = text;
            EXPECT_EQ(empty.Texts(), wantEmpty) << column;
        }
    }
    RowCells cells(kTcp);
    EXPECT_FALSE(cells.Set(kColumnCount, "x"));
    EXPECT_EQ(cells.Texts(), kTcp);
}

// Rows are equal when every text is; texts that join to the same bytes but split differently
// make other rows, and so does an empty text beside a row with no texts.
TEST(RowCells, EqualWhenEveryTextIs) {
    RowCells written;
    for (size_t column = 0; column < kColumnCount; ++column) {
        written.Set(column, kTcp[column]);
    }
    EXPECT_TRUE(written == RowCells(kTcp));

    RowTexts shifted = kTcp;
    shifted[kColLocalPort] = "2";
    shifted[kColRemoteAddress] = "2127.0.0.1";
    EXPECT_FALSE(RowCells(kTcp) == RowCells(shifted));
    EXPECT_FALSE(RowCells(kTcp) == shifted);

    RowCells cleared(kTcp);
    for (size_t column = 0; column < kColumnCount; ++column) {
        cleared.Set(column, "");
    }
    EXPECT_TRUE(cleared == RowCells());
    EXPECT_FALSE(RowCells(RowTexts{"", "x"}) == RowCells(RowTexts{"x"}));
}

// A copy is a row of its own: changing either leaves the other, and a self-assignment keeps
// the row.
TEST(RowCells, CopiesAreIndependent) {
    RowCells original(kTcp);
    RowCells copy = original;
    copy.Set(kColState, "CLOSE_WAIT");
    EXPECT_EQ(original[kColState], "ESTABLISHED");
    EXPECT_EQ(copy[kColState], "CLOSE_WAIT");

    RowCells assigned;
    assigned = copy;
    copy.Set(kColPid, "1");
    EXPECT_EQ(assigned[kColPid], "4321");
    RowCells& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned[kColState], "CLOSE_WAIT");

    RowCells moved = std::move(assigned);
    EXPECT_EQ(moved[kColProcessName], "sshd");
}

} // namespace
} // namespace hl
