/*
 * Builds the report's values for one listed row and decides whether the filter keeps the row. Each
 * chosen column's text comes from the row's stored cell, from its record, or is empty. The filter
 * then reads facts made from those same texts. SystemUserNames supplies the uid-to-name lookup,
 * and it is used only when the filter has user terms.
 */
#include "report/ReportRows.h"

#include "inventory/Columns.h"
#include "platform/UserNameCache.h"
#include "platform/linux/ProcessDetailsReader.h"

#include <memory>

namespace hl::report {

ReportRows::ReportRows(const Options& options, const ConnectionFilter& filter,
                       RowFilterFacts::UserNames users)
    : m_options(options), m_filter(filter), m_users(std::move(users)),
      m_bAddresses(filter.UsesAddress()) {}

std::optional<std::vector<std::string>> ReportRows::Values(const ListRow& row) const {
    std::vector<std::string> values;
    values.reserve(m_options.columns.size());
    for (const Field field : m_options.columns) {
        const size_t column = ColumnIndex(field);
        // Column indexes past kColumns.size(), and whole-number columns, skip the stored cell and
        // take their text from the record.
        if (column < kColumns.size() && kAllColumns[column].csv != CsvField::WholeNumber) {
            // Made from the record by the same column when the row was read.
            values.emplace_back(row.cells[column]);
        } else if (row.record) {
            values.push_back(ExportText(kAllColumns[column], *row.record));
        } else {
            // A row without a record gets an empty text, so the row still has one value per chosen
            // column.
            values.emplace_back();
        }
    }
    if (m_filter.Empty()) {
        return values;
    }
    // These views point into `values`, which lives past every use of `facts` below.
    const std::vector<std::string_view> shown(values.begin(), values.end());
    // The name lookup is handed over only when the filter has user terms, so other filters never
    // query the user database.
    const RowFilterFacts facts(row, shown, m_bAddresses, m_filter.UsesUser() ? &m_users : nullptr);
    if (!m_filter.Matches(facts.Facts())) {
        return std::nullopt;
    }
    return values;
}

RowFilterFacts::UserNames SystemUserNames() {
    // The shared cache is copied into every copy of the returned function, so each copy shares its
    // lookups.
    auto cache = std::make_shared<UserNameCache>(UserNameOf);
    return [cache](uint32_t uid) { return cache->Name(uid).value_or(std::string()); };
}

} // namespace hl::report
