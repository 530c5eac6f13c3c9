#pragma once

#include "inventory/ConnectionFilter.h"
#include "inventory/ListRow.h"
#include "inventory/RowFilterFacts.h"
#include "report/ReportOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace hl::report {

// Turns the list's rows into the report's values: the chosen columns' fields as the column
// table makes them from each row's record (the eight stored texts as the row holds them, the
// optional columns from the record, sizes in whole bytes), and the facts the filter reads.
// The record's facts come from the read: it must have been asked for FactsNeeded(options).
class ReportRows {
public:
    // `users`: a user's name for a uid, for a filter with user: terms.
    ReportRows(const Options& options, const ConnectionFilter& filter,
               RowFilterFacts::UserNames users);

    // The values of the chosen columns for one row, or nullopt when the filter leaves it out.
    std::optional<std::vector<std::string>> Values(const ListRow& row) const;

private:
    const Options& m_options;
    const ConnectionFilter& m_filter;
    RowFilterFacts::UserNames m_users;
    bool m_bAddresses;
};

// Users' names from the system's user database, each uid looked up once; a uid without a name
// gives an empty name.
RowFilterFacts::UserNames SystemUserNames();

} // namespace hl::report
