#pragma once

#include "platform/Connection.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hl {

// How a column's rows are ordered when its heading is clicked: by their texts (bytes, with
// only A..Z folded to lower case) or by the numbers they show. The values are the sort
// parameters of the list's column sorter.
enum class SortKind : int { Text = 2, Number = 4 };

// How a column's field is written to a CSV export: as it is, or, for a text any user can
// choose, guarded against being run as a spreadsheet formula (see GuardAgainstFormula), or, for
// a size shown rounded ("1.5 KiB"), as the exact whole number its number maker gives.
enum class CsvField : uint8_t { AsIs, FormulaGuarded, WholeNumber };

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
    // The column's name for scripts: the report's --columns key and JSON member.
    const char* key = nullptr;
    // The costlier facts its text needs, which a read gathers only when asked.
    RecordFacts needs = RecordFacts::None;
};

// The cell texts of the first eight columns, as the readers write them. An owned row shows
// PID, process name and local port, a TCP one also its remote end and state, a connected UDP
// socket its remote end; a row of the plain table only its protocol and local address.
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

// The optional columns' texts: empty where the record lacks the fact (a process whose
// details were not read or cannot be, a socket bound to no interface, a connection without
// traffic counters or, for the rates, without a refresh before).
std::string UserText(const ConnectionRecord& record);
std::string ProcessPathText(const ConnectionRecord& record);
std::string CommandLineText(const ConnectionRecord& record);
std::string ProcessStartedText(const ConnectionRecord& record);
std::string InodeText(const ConnectionRecord& record);
std::string InterfaceText(const ConnectionRecord& record);
std::string SentText(const ConnectionRecord& record);
std::string ReceivedText(const ConnectionRecord& record);
std::string SendRateText(const ConnectionRecord& record);
std::string ReceiveRateText(const ConnectionRecord& record);
std::string RttText(const ConnectionRecord& record);
double InodeNumber(const ConnectionRecord& record);
double SentNumber(const ConnectionRecord& record);
double ReceivedNumber(const ConnectionRecord& record);
double SendRateNumber(const ConnectionRecord& record);
double ReceiveRateNumber(const ConnectionRecord& record);
double RttNumber(const ConnectionRecord& record); // milliseconds

// Every column, in column index order: the eight the list always has and shows by default
// (Column in ListRow.h names their indexes), then the optional ones, hidden until chosen.
inline constexpr std::array kAllColumns = {
    ColumnSpec{"Protocol", 60, SortKind::Text, ProtocolText, nullptr, CsvField::AsIs, true, false,
               "protocol"},
    ColumnSpec{"PID", 40, SortKind::Number, PidText, PidNumber, CsvField::AsIs, true, false, "pid"},
    ColumnSpec{"Process Name", 140, SortKind::Text, ProcessNameText, nullptr,
               CsvField::FormulaGuarded, true, false, "name"},
    ColumnSpec{"Local Address", 110, SortKind::Text, LocalAddressText, nullptr, CsvField::AsIs,
               true, true, "laddr"},
    ColumnSpec{"Local Port", 90, SortKind::Number, LocalPortText, LocalPortNumber, CsvField::AsIs,
               true, false, "lport"},
    ColumnSpec{"Remote Address", 110, SortKind::Text, RemoteAddressText, nullptr, CsvField::AsIs,
               true, true, "raddr"},
    ColumnSpec{"Remote Port", 90, SortKind::Number, RemotePortText, RemotePortNumber,
               CsvField::AsIs, true, false, "rport"},
    ColumnSpec{"Connection State", 140, SortKind::Text, StateText, nullptr, CsvField::AsIs, true,
               false, "state"},
    ColumnSpec{"User", 90, SortKind::Text, UserText, nullptr, CsvField::AsIs, false, false, "user",
               RecordFacts::Process},
    ColumnSpec{"Process Path", 220, SortKind::Text, ProcessPathText, nullptr,
               CsvField::FormulaGuarded, false, false, "path", RecordFacts::Process},
    ColumnSpec{"Command Line", 300, SortKind::Text, CommandLineText, nullptr,
               CsvField::FormulaGuarded, false, false, "cmdline", RecordFacts::Process},
    ColumnSpec{"Process Started", 130, SortKind::Text, ProcessStartedText, nullptr, CsvField::AsIs,
               false, false, "started", RecordFacts::Process},
    ColumnSpec{"Inode", 80, SortKind::Number, InodeText, InodeNumber, CsvField::AsIs, false, false,
               "inode"},
    ColumnSpec{"Interface", 70, SortKind::Text, InterfaceText, nullptr, CsvField::AsIs, false,
               false, "iface", RecordFacts::Interface},
    ColumnSpec{"Sent", 80, SortKind::Number, SentText, SentNumber, CsvField::WholeNumber, false,
               false, "sent", RecordFacts::Traffic},
    ColumnSpec{"Received", 80, SortKind::Number, ReceivedText, ReceivedNumber,
               CsvField::WholeNumber, false, false, "received", RecordFacts::Traffic},
    ColumnSpec{"Send Rate", 90, SortKind::Number, SendRateText, SendRateNumber,
               CsvField::WholeNumber, false, false, "sendrate", RecordFacts::Traffic},
    ColumnSpec{"Receive Rate", 90, SortKind::Number, ReceiveRateText, ReceiveRateNumber,
               CsvField::WholeNumber, false, false, "recvrate", RecordFacts::Traffic},
    ColumnSpec{"RTT", 70, SortKind::Number, RttText, RttNumber, CsvField::AsIs, false, false, "rtt",
               RecordFacts::Traffic},
};

namespace detail {

// How many columns lead the table shown by default.
constexpr size_t DefaultColumnCount() {
    size_t count = 0;
    while (count < kAllColumns.size() && kAllColumns[count].shownByDefault) {
        ++count;
    }
    return count;
}

template <size_t N> constexpr std::array<ColumnSpec, N> LeadingColumns() {
    std::array<ColumnSpec, N> columns{};
    for (size_t i = 0; i < N; ++i) {
        columns[i] = kAllColumns[i];
    }
    return columns;
}

// The columns shown by default lead the table, and every column has its own key.
constexpr bool DefaultsLeadAndKeysDiffer() {
    for (size_t i = 0; i < kAllColumns.size(); ++i) {
        if (kAllColumns[i].shownByDefault != (i < DefaultColumnCount())) {
            return false;
        }
        const char* key = kAllColumns[i].key;
        if (key == nullptr || key[0] == '\0') {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (std::string_view(kAllColumns[j].key) == key) {
                return false;
            }
        }
    }
    return true;
}
static_assert(DefaultsLeadAndKeysDiffer(),
              "the default columns come first, and each column has a key of its own");

} // namespace detail

// The columns every list row stores texts for, made once when the row is read: the ones
// shown by default, the first rows of kAllColumns. The optional columns' texts are made from
// a row's record when they are shown.
inline constexpr std::array kColumns = detail::LeadingColumns<detail::DefaultColumnCount()>();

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
static_assert(ColumnsHeadedAndSorted(kAllColumns), "every column needs a heading and a sort kind");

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

// The column at an index of the stored columns (kColumns), nullptr for an index that names
// none.
const ColumnSpec* FindColumn(int column);
// The index in kAllColumns of the column with this key; nullopt for a key that names none.
std::optional<size_t> ColumnIndexOfKey(std::string_view key);
// The heading of the column with this key; empty for a key that names none.
std::string HeadingOf(std::string_view key);
// The facts a read must gather for the texts of these columns (indexes in kAllColumns;
// indexes that name none are passed over).
RecordFacts ColumnsNeed(std::span<const size_t> columns);
// A column's field as an export or a script takes it, before any quoting: the exact whole
// number for a column that shows a rounded size, otherwise the cell's text.
std::string ExportText(const ColumnSpec& column, const ConnectionRecord& record);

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
