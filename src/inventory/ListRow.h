#pragma once

#include "inventory/Columns.h"
#include "inventory/RowChange.h"
#include "platform/Connection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

// Column indexes of the connection list, in the order of kColumns.
enum Column : int {
    kColProtocol = 0,
    kColPid = 1,
    kColProcessName = 2,
    kColLocalAddress = 3,
    kColLocalPort = 4,
    kColRemoteAddress = 5,
    kColRemotePort = 6,
    kColState = 7,
};
inline constexpr int kColumnCount = static_cast<int>(kColumns.size());

inline constexpr int kNoImage = -1;
// The row images of the table readers, the same for both address families; the window loads
// the picture for each index in its list of row images.
inline constexpr int kTcpImage = 0;
inline constexpr int kUdpImage = 1;

// The texts of a row, one per column, while it is made or passed around.
using RowTexts = std::array<std::string, kColumnCount>;

// The eight texts of a stored row in one heap block: where each text ends, then the texts end
// to end. A row costs one pointer and one small allocation instead of room for eight strings,
// so that a refresh can make its new rows of a large list beside the shown ones in little
// memory. No block means every text is empty.
class RowCells {
public:
    RowCells() = default;
    // Implicit, so that rows are written from their texts.
    RowCells(const RowTexts& texts);
    RowCells(const RowCells& other);
    RowCells& operator=(const RowCells& other);
    RowCells(RowCells&&) noexcept = default;
    RowCells& operator=(RowCells&&) noexcept = default;

    // The text of a column; empty for a column that does not exist. Valid until the next
    // change of this row. Const, so that a cell cannot look written by assigning to it.
    const std::string_view operator[](size_t column) const;
    // Replaces the text of a column; false (and nothing changed) for a column that does not
    // exist.
    bool Set(size_t column, std::string_view text);
    RowTexts Texts() const;

    bool operator==(const RowCells& other) const;
    bool operator==(const RowTexts& texts) const;

private:
    using End = uint32_t;
    using Views = std::array<std::string_view, kColumnCount>;
    static constexpr size_t kHeaderSize = kColumnCount * sizeof(End);

    explicit RowCells(const Views& texts);
    static Views ViewsOf(const RowTexts& texts);
    End EndOf(size_t column) const;
    // The bytes of the block: the ends, then the texts.
    size_t BlockSize() const;
    Views AllTexts() const;

    std::unique_ptr<char[]> m_block;
};

// One row of the connection list: the connection it shows, its cells, its image and its item
// data. The cells of a connection's row are made from its record once, by the column table;
// a row written only as texts (through InsertItem and SetItemText) has no record and names
// no connection.
struct ListRow {
    std::optional<ConnectionRecord> record;
    RowCells cells;
    int image = kNoImage;
    std::intptr_t data = 0;
    // How the row differs from the refresh before, when changes are highlighted.
    RowChange change = RowChange::None;
    bool operator==(const ListRow&) const = default;
};

// Rows as the lists keep and hand them over: the bottom row first, so that inserting at the
// top is an append.
using ListRows = std::vector<ListRow>;

} // namespace hl
