/*
 * Holds the list's sort, filter and character advances under one mutex and turns them into a
 * PreparedRows for a batch of rows. Each setter bumps that choice's version. Prepare copies every
 * choice with its version under the lock, then sorts, tests and measures unlocked, so the versions
 * tell the reader which choices the result was made for.
 */
#include "listview/ListShape.h"

#include <cmath>
#include <set>

namespace hl {
namespace {

// So many texts of other characters are worth measuring on the UI thread; beyond them it
// measures every row as it would without preparation.
constexpr size_t kMostOtherTexts = 512;

} // namespace

void ListShape::SetSort(ListSort sort) {
    std::lock_guard lock(m_mutex);
    // An equal sort keeps its version, so rows already prepared for it still count as sorted.
    if (sort != m_sort) {
        m_sort = sort;
        ++m_nSortVersion;
    }
}

void ListShape::SetFilter(RowPredicate matches) {
    // Functions cannot be compared, so every call counts as a change, even with the same filter.
    std::lock_guard lock(m_mutex);
    m_filter = std::move(matches);
    ++m_nFilterVersion;
}

void ListShape::SetAdvances(std::vector<int> columns,
                            std::shared_ptr<const AsciiAdvances> advances) {
    std::lock_guard lock(m_mutex);
    m_followingColumns = std::move(columns);
    m_advances = std::move(advances);
    ++m_nWidthsVersion;
}

ListSort ListShape::Sort() const {
    std::lock_guard lock(m_mutex);
    return m_sort;
}

uint64_t ListShape::SortVersion() const {
    std::lock_guard lock(m_mutex);
    return m_nSortVersion;
}

uint64_t ListShape::FilterVersion() const {
    std::lock_guard lock(m_mutex);
    return m_nFilterVersion;
}

uint64_t ListShape::WidthsVersion() const {
    std::lock_guard lock(m_mutex);
    return m_nWidthsVersion;
}

// Example: "ab" with advances 7.2 and 7.3 sums to 14.5, ceil gives 15, plus one gives 16. An empty
// text gives 1. Any byte below space or from DEL up, such as a UTF-8 byte, gives -1.
int ListShape::AsciiWidth(std::string_view text, const AsciiAdvances& advances) {
    double width = 0;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code >= 0x7F) {
            return -1;
        }
        width += advances[code];
    }
    return static_cast<int>(std::ceil(width)) + 1;
}

PreparedRows ListShape::Prepare(ListRows& rows) const {
    PreparedRows prepared;
    ListSort sort;
    RowPredicate filter;
    std::vector<int> columns;
    std::shared_ptr<const AsciiAdvances> advances;
    {
        // Copied together under one lock so each version matches the choice actually used below.
        std::lock_guard lock(m_mutex);
        sort = m_sort;
        prepared.sortVersion = m_nSortVersion;
        filter = m_filter;
        prepared.filterVersion = m_nFilterVersion;
        columns = m_followingColumns;
        advances = m_advances;
        prepared.widthsVersion = m_nWidthsVersion;
    }
    SortRows(rows, sort);
    if (filter) {
        prepared.filtered = true;
        prepared.matchBySlot.resize(rows.size());
        for (size_t slot = 0; slot < rows.size(); ++slot) {
            prepared.matchBySlot[slot] = filter(rows[slot]) ? 1 : 0;
        }
    }
    if (advances) {
        prepared.widthsMeasured = true;
        // A set drops repeated (column, text) pairs. Once it holds one more than kMostOtherTexts,
        // inserting stops and widthsMeasured turns false.
        std::set<std::pair<int, std::string>> others;
        for (const ListRow& row : rows) {
            for (const int column : columns) {
                const std::string_view text = row.cells[static_cast<size_t>(column)];
                if (text.empty()) {
                    continue;
                }
                const int width = AsciiWidth(text, *advances);
                if (width >= 0) {
                    // widestAscii starts at zero, so a column with only empty or non-ASCII texts
                    // stays 0.
                    int& widest = prepared.widestAscii[static_cast<size_t>(column)];
                    widest = std::max(widest, width);
                } else if (others.size() <= kMostOtherTexts) {
                    others.emplace(column, std::string(text));
                }
            }
        }
        if (others.size() > kMostOtherTexts) {
            prepared.widthsMeasured = false;
        } else {
            prepared.otherTexts.assign(others.begin(), others.end());
        }
    }
    return prepared;
}

} // namespace hl
