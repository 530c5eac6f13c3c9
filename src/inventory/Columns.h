#pragma once

#include "platform/Connection.h"

#include <array>
#include <string>
#include <string_view>

namespace hl {

// How a column's rows are ordered when its heading is clicked: by their texts (bytes, with
// only A..Z folded to lower case) or by the numbers they show. The values are the sort
// parameters of the list's column sorter.
enum class SortKind : int { Text = 2, Number = 4 };

// How a column's field is written to a CSV export: as it is, or, for a text any user can
// choose, guarded against being run as a spreadsheet formula (see GuardAgainstFormula).
enum class CsvField : uint8_t { AsIs, FormulaGuarded };

// One column of the connection list. Every fact about a column is here, once: the list, its
// sorter, its width fitting and the export all read it.
struct ColumnSpec {
    const char* heading;
    int width; // in the pixels of the 6 px design font (see ColumnWidths.h)
    SortKind sort;
    // The cell text of a record's row; empty where that kind of row shows nothing.
    std::string (*text)(const ConnectionRecord& record);
    // The number the cell shows, for a number column (0 where it shows none); nullptr for a
    // text column.
    double (*number)(const ConnectionRecord& record);
    CsvField csv;
    bool shownByDefault;
    // The column widens to show its widest text whole, as far as the list has room.
    bool followsText;
};

// The cell texts of the first eight columns, as the readers write them. An owned row shows
// PID, process name and local port, a TCP one also its remote end and state; a row of the
// plain table only its protocol and local address.
std::string ProtocolText(const ConnectionRecord& record);
std::string PidText(const ConnectionRecord& record);
std::string ProcessNameText(const ConnectionRecord& record);
std::string LocalAddressText(const ConnectionRecord& record);
std::string LocalPortText(const ConnectionRecord& record);
std::string RemoteAddressText(const ConnectionRecord& record);
std::string RemotePortText(const ConnectionRecord& record);
std::string StateText(const ConnectionRecord& record);
double PidNumber(const ConnectionRecord& record);
double LocalPortNumber(const ConnectionRecord& record);
double RemotePortNumber(const ConnectionRecord& record);

// The columns in column index order (Column in ListRow.h names their indexes).
inline constexpr std::array kColumns = {
    ColumnSpec{"Protocol", 60, SortKind::Text, ProtocolText, nullptr, CsvField::AsIs, true, false},
    ColumnSpec{"PID", 40, SortKind::Number, PidText, PidNumber, CsvField::AsIs, true, false},
    ColumnSpec{"Process Name", 140, SortKind::Text, ProcessNameText, nullptr,
               CsvField::FormulaGuarded, true, false},
    ColumnSpec{"Local Address", 110, SortKind::Text, LocalAddressText, nullptr, CsvField::AsIs,
               true, true},
    ColumnSpec{"Local Port", 90, SortKind::Number, LocalPortText, LocalPortNumber, CsvField::AsIs,
               true, false},
    ColumnSpec{"Remote Address", 110, SortKind::Text, RemoteAddressText, nullptr, CsvField::AsIs,
               true, true},
    ColumnSpec{"Remote Port", 90, SortKind::Number, RemotePortText, RemotePortNumber,
               CsvField::AsIs, true, false},
    ColumnSpec{"Connection State", 140, SortKind::Text, StateText, nullptr, CsvField::AsIs, true,
               false},
};

// A table whose every column has a heading and a known sort kind.
template <size_t N>
constexpr bool ColumnsHeadedAndSorted(const std::array<ColumnSpec, N>& columns) {
    for (const ColumnSpec& c : columns) {
        if (c.heading == nullptr || c.heading[0] == '\0' ||
            (c.sort != SortKind::Text && c.sort != SortKind::Number)) {
            return false;
        }
    }
    return true;
}
// Checked while compiling. The makers are checked by ColumnsComplete in the column tests: a
// build with the undefined-behaviour sanitizer cannot compare a function's address with null
// at compile time.
static_assert(ColumnsHeadedAndSorted(kColumns), "every column needs a heading and a sort kind");

// A table that says every fact of every column: a heading and a text maker, a known sort
// kind, and a number maker exactly for the number columns.
template <size_t N> constexpr bool ColumnsComplete(const std::array<ColumnSpec, N>& columns) {
    for (const ColumnSpec& c : columns) {
        const bool number = c.sort == SortKind::Number;
        if (c.text == nullptr || number != (c.number != nullptr)) {
            return false;
        }
    }
    return ColumnsHeadedAndSorted(columns);
}

// The column at an index, nullptr for an index that names none.
const ColumnSpec* FindColumn(int column);

namespace detail {

constexpr size_t HeadingsLength() {
    size_t length = 0;
    bool first = true;
    for (const ColumnSpec& column : kColumns) {
        if (column.shownByDefault) {
            length += (first ? 0 : 1) + std::char_traits<char>::length(column.heading);
            first = false;
        }
    }
    return length;
}

// Made at compile time: a program short of memory has nothing to make at its start.
inline constexpr auto kHeadingsLine = [] {
    std::array<char, HeadingsLength() + 1> line{};
    size_t at = 0;
    for (const ColumnSpec& column : kColumns) {
        if (column.shownByDefault) {
            if (at > 0) {
                line[at++] = ',';
            }
            for (const char* c = column.heading; *c != '\0'; ++c) {
                line[at++] = *c;
            }
        }
    }
    return line;
}();

} // namespace detail

// The CSV header line's text: the headings of the columns shown by default, in column order,
// separated by commas.
inline constexpr std::string_view kCsvHeaderText(detail::kHeadingsLine.data(),
                                                 detail::HeadingsLength());

} // namespace hl
