#pragma once

#include "report/ReportOptions.h"

#include <string>
#include <vector>

namespace hl::report {

// Writes the report's rows in the chosen format into a text: Begin(), one Row() per row,
// End(). A row holds one text per chosen column, in their order; an empty text of a number
// column is JSON's null.
class ReportWriter {
public:
    explicit ReportWriter(const Options& options);

    void Begin(std::string& out) const;
    void Row(std::string& out, const std::vector<std::string>& values);
    void End(std::string& out) const;

private:
    const Options& m_options;
    const char* m_lineEnd;
    bool m_bFirstRow = true;
};

// A JSON string literal of `text`, quotes included.
void AppendJsonString(std::string& out, std::string_view text);
// A TSV field: tab, line feed, carriage return and backslash as \t \n \r \\.
void AppendTsvField(std::string& out, std::string_view text);

} // namespace hl::report
