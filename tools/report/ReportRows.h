#pragma once

#include "inventory/ConnectionFilter.h"
#include "inventory/ListRow.h"
#include "platform/linux/ProcessDetailsReader.h"
#include "report/ReportOptions.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hl::report {

// Turns the list's rows into the report's values: the chosen columns' texts, and the facts
// the filter reads. Facts of a process (user, path, command line, start time) are read once
// per process, and only when a chosen column or the filter asks for them.
class ReportRows {
public:
    ReportRows(const Options& options, const ConnectionFilter& filter,
               const ProcessDetailsReader& processes);

    // The values of the chosen columns for one row, or nullopt when the filter leaves it out.
    std::optional<std::vector<std::string>> Values(const ListRow& row);

private:
    struct ProcessText {
        std::optional<uint32_t> uid;
        std::string user, path, commandLine, started;
    };
    const ProcessText& ProcessOf(uint32_t pid);
    std::string Text(Field field, const ListRow& row, const ProcessText* process) const;

    const Options& m_options;
    const ConnectionFilter& m_filter;
    const ProcessDetailsReader& m_processes;
    bool m_bNeedsProcess = false;
    std::map<uint32_t, ProcessText> m_byPid;
    std::map<uint32_t, std::string> m_userNames;
};

} // namespace hl::report
