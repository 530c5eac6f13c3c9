#include "inventory/CsvFormat.h"

#include <algorithm>
#include <optional>

namespace hl {

void AppendCsvField(std::string& out, std::string_view field) {
    // One pass over the field (find_first_of would search the set once per character).
    const bool plain = std::none_of(field.begin(), field.end(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (plain) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

std::string GuardAgainstFormula(std::string_view field) {
    if (!field.empty() &&
        std::string_view("=+-@\t").find(field.front()) != std::string_view::npos) {
        std::string guarded = "'";
        guarded.append(field);
        return guarded;
    }
    return std::string(field);
}

namespace {

// One field, written as its column says.
void AppendColumnField(std::string& out, const ColumnSpec& column, std::string_view text) {
    if (column.csv == CsvField::FormulaGuarded) {
        AppendCsvField(out, GuardAgainstFormula(text));
    } else {
        AppendCsvField(out, text);
    }
}

// The optional columns of `extra`, each after a comma, made from the record (empty fields
// without one); indexes that name no optional column are passed over.
void AppendExtraFields(std::string& out, const std::optional<ConnectionRecord>& record,
                       std::span<const size_t> extra) {
    for (const size_t index : extra) {
        if (index < kColumns.size() || index >= kAllColumns.size()) {
            continue;
        }
        out.push_back(',');
        if (record) {
            const ColumnSpec& column = kAllColumns[index];
            AppendColumnField(out, column, ExportText(column, *record));
        }
    }
}

} // namespace

void AppendCsvLine(std::string& out, const RowTexts& cells) {
    bool first = true;
    for (size_t col = 0; col < kColumns.size(); ++col) {
        const ColumnSpec& column = kColumns[col];
        if (!column.shownByDefault) {
            continue;
        }
        if (!first) {
            out.push_back(',');
        }
        first = false;
        AppendColumnField(out, column, cells[col]);
    }
    out.append("\r\n");
}

std::string CsvHeaderLine(std::span<const size_t> extra) {
    std::string line(kCsvHeader);
    for (const size_t index : extra) {
        if (index >= kColumns.size() && index < kAllColumns.size()) {
            line.push_back(',');
            AppendCsvField(line, kAllColumns[index].heading);
        }
    }
    line.append("\r\n");
    return line;
}

void AppendCsvLine(std::string& out, const ListRow& row, std::span<const size_t> extra) {
    for (size_t col = 0; col < kColumns.size(); ++col) {
        if (col > 0) {
            out.push_back(',');
        }
        AppendColumnField(out, kColumns[col], row.cells[col]);
    }
    AppendExtraFields(out, row.record, extra);
    out.append("\r\n");
}

std::string ListToCsv(IListOps& list) {
    std::string out(kCsvHeader);
    out.append("\r\n");
    RowTexts cells;
    // The count is read again before every row: a list that lost rows meanwhile ends the
    // export early instead of yielding empty lines.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        for (int col = 0; col < kColumnCount; ++col) {
            cells[col] = list.GetItemText(row, col);
        }
        AppendCsvLine(out, cells);
    }
    return out;
}

} // namespace hl
