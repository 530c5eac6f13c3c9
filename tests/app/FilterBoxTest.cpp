/*
 * Tests CFilterBox on its own, driven by simulated keys. The filterChanged signal fires only for
 * texts that parse. An invalid text keeps the last valid filter and shows its error as the
 * tooltip. Down and Escape both emit escaped, and only Escape clears the text and the filter.
 */
#include "app/FilterBox.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace hl {
namespace {

FilterRow Row(std::string_view name, int32_t port) {
    // Static, so the shown cells still point at live storage once Row returns. Each call
    // overwrites this one slot, so only the latest row's cells are meaningful.
    static std::string_view cells[1];
    cells[0] = name;
    FilterRow row;
    row.shown = cells;
    row.processName = name;
    row.localPort = port;
    return row;
}

TEST(FilterBoxTest, TypingFiltersAndAnInvalidTextKeepsTheLastValidFilter) {
    CFilterBox box;
    QSignalSpy changed(&box, &CFilterBox::filterChanged);
    QTest::keyClicks(&box, "port:2");
    EXPECT_EQ(changed.count(), 5); // one per key but for "port:", which is invalid
    EXPECT_TRUE(box.TextValid());
    EXPECT_TRUE(box.Filter().Matches(Row("sshd", 2)));

    QTest::keyClicks(&box, "x");
    EXPECT_FALSE(box.TextValid());
    EXPECT_EQ(box.Error().toStdString(),
              "port: needs a port from 0 to 65535 or a range N-M, not \"2x\"");
    EXPECT_EQ(box.toolTip(), box.Error());
    EXPECT_TRUE(box.Filter().Matches(Row("sshd", 2))); // still port:2
    // Typing "x" made "port:2x", which does not parse, so no signal was sent and the count stays
    // at 5.
    EXPECT_EQ(changed.count(), 5);

    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_TRUE(box.TextValid());
    // Back to "port:2", which parses, so the tooltip no longer carries the error text.
    EXPECT_NE(box.toolTip(), box.Error());
}

TEST(FilterBoxTest, EscapeClearsAndHandsBackDownKeepsTheFilter) {
    CFilterBox box;
    QSignalSpy escaped(&box, &CFilterBox::escaped);
    QTest::keyClicks(&box, "ssh");
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(escaped.count(), 1);
    EXPECT_EQ(box.text(), "ssh");
    EXPECT_FALSE(box.Filter().Matches(Row("nginx", 80)));

    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(escaped.count(), 2);
    EXPECT_EQ(box.text(), "");
    EXPECT_TRUE(box.Filter().Empty());
}

} // namespace
} // namespace hl
