#pragma once

#include "inventory/ListRow.h"
#include "listview/RowSort.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hl {

// The width in pixels of each printable ASCII character in the list's font (index: the
// character's code; the others unused).
using AsciiAdvances = std::array<double, 128>;

// What a refresh worker made ready for the list on its own thread, so that handing its rows
// over costs the UI thread little: the rows in the list's sort order, which of them the
// filter shows, and the widest text of each column that follows its text. Each part is for
// the list's choice of the version it names; a choice changed since is done again on the UI
// thread.
struct PreparedRows {
    uint64_t sortVersion = 0;
    uint64_t filterVersion = 0;
    bool filtered = false;
    std::vector<char> matchBySlot; // when filtered: the filter's result for each row (slot)
    uint64_t widthsVersion = 0;
    bool widthsMeasured = false;
    // When measured: per column, the width in pixels of its widest printable ASCII text (0:
    // none), and the texts of other characters, which only the UI thread can measure.
    std::array<int, kColumnCount> widestAscii{};
    std::vector<std::pair<int, std::string>> otherTexts;
};

// The list's choices a worker needs to make its rows ready (the sort, the filter, the
// widths of the characters), kept by the list and read by the workers. Thread-safe: the UI
// thread sets, any thread prepares.
class ListShape {
public:
    using RowPredicate = std::function<bool(const ListRow&)>;

    // UI thread: each change gets a new version.
    void SetSort(ListSort sort);
    // The filter is called on the preparing thread: it must be safe to call from any thread.
    void SetFilter(RowPredicate matches);
    // The columns that follow their text, and the advances to measure them with (empty: not
    // known, no widths prepared).
    void SetAdvances(std::vector<int> columns, std::shared_ptr<const AsciiAdvances> advances);

    ListSort Sort() const;
    uint64_t SortVersion() const;
    uint64_t FilterVersion() const;
    uint64_t WidthsVersion() const;

    // Sorts `rows` (bottom first) by the list's sort, tests them with its filter and
    // measures their texts; any thread.
    PreparedRows Prepare(ListRows& rows) const;

    // The width CTextWidths gives a printable ASCII text with these advances; -1 for a text
    // with any other character.
    static int AsciiWidth(std::string_view text, const AsciiAdvances& advances);

private:
    mutable std::mutex m_mutex;
    ListSort m_sort;
    uint64_t m_nSortVersion = 1;
    RowPredicate m_filter;
    uint64_t m_nFilterVersion = 1;
    std::vector<int> m_followingColumns;
    std::shared_ptr<const AsciiAdvances> m_advances;
    uint64_t m_nWidthsVersion = 1;
};

} // namespace hl
