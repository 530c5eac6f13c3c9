#pragma once

#include "inventory/Columns.h"
#include "inventory/ListOps.h"
#include "inventory/ListRow.h"

#include <span>
#include <string>
#include <string_view>

namespace hl {

// The connection list as comma-separated text: a header line, then one line per row, every
// line ended by "\r\n". A field holding a comma, a double quote, CR or LF is put in double
// quotes with its double quotes doubled; every other field is written as it is.
// The header line's text: the headings of the columns shown by default.
inline constexpr std::string_view kCsvHeader = kCsvHeaderText;

void AppendCsvField(std::string& out, std::string_view field);
// A field that begins with "=", "+", "-", "@" or a tab with a "'" put before it, so that a
// spreadsheet opening the file shows it as text and never runs it as a formula; any other
// field as it is.
std::string GuardAgainstFormula(std::string_view field);
// One row: the cells of the columns shown by default, each written as its column says (a
// text any user can choose, the Process Name, is guarded against formulas; every other cell
// is written byte for byte).
void AppendCsvLine(std::string& out, const RowTexts& cells);
// The header line (with its "\r\n") of an export that writes the optional columns `extra`
// (indexes in kAllColumns, in the order given) after the eight: the default header, then
// their headings. Without optional columns, exactly the default header line.
std::string CsvHeaderLine(std::span<const size_t> extra);
// One row of such an export: the row's eight stored texts, then the optional columns made
// from its record (empty fields for a row without one: it names no connection), each written
// as its column says (sizes as whole numbers).
void AppendCsvLine(std::string& out, const ListRow& row, std::span<const size_t> extra);
// The whole export of a list: header and every row, top to bottom, cells in column index
// order.
std::string ListToCsv(IListOps& list);

} // namespace hl
