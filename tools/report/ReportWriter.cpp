/*
 * Formats report rows as CSV, TSV or a JSON array, along with the escaping they need. Begin writes
 * the JSON bracket or the optional header, Row writes one record, and End closes the JSON array.
 * Row is the only step that changes state. It clears the first-row flag, so JSON can put commas
 * between objects.
 */
#include "report/ReportWriter.h"

#include "inventory/CsvFormat.h"

#include <cstdio>

namespace hl::report {
namespace {

// Allows an optional minus sign, then digits with no leading zero. "0" and "-12" pass, while
// "007", "-" and "" fail.
bool IsJsonInteger(std::string_view text) {
    if (text.starts_with('-')) {
        text.remove_prefix(1);
    }
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return false;
    }
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// An integer, or one with a fraction ("12.500"): a number as JSON writes it.
bool IsJsonNumber(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return IsJsonInteger(text);
    }
    // Both sides of the dot must hold digits, so "12.500" passes while "12." and ".5" fail.
    const std::string_view fraction = text.substr(dot + 1);
    return IsJsonInteger(text.substr(0, dot)) && !fraction.empty() &&
           fraction.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out.append(escaped);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void AppendTsvField(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\\':
            out.append("\\\\");
            break;
        default:
            out.push_back(c);
        }
    }
}

ReportWriter::ReportWriter(const Options& options)
    : m_options(options), m_lineEnd(options.crlf ? "\r\n" : "\n") {}

void ReportWriter::Begin(std::string& out) const {
    if (m_options.format == Format::Json) {
        out.append("[");
        return;
    }
    // JSON has no header line, and CSV and TSV write one only when asked.
    if (!m_options.header) {
        return;
    }
    const char separator = m_options.format == Format::Tsv ? '\t' : ',';
    for (size_t i = 0; i < m_options.columns.size(); ++i) {
        if (i > 0) {
            out.push_back(separator);
        }
        out.append(ColumnOf(m_options.columns[i]).heading);
    }
    out.append(m_lineEnd);
}

void ReportWriter::Row(std::string& out, const std::vector<std::string>& values) {
    // Extra values beyond the chosen columns are dropped, and a short row writes only the fields
    // it has.
    const size_t count = std::min(values.size(), m_options.columns.size());
    switch (m_options.format) {
    case Format::Csv:
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            if (ColumnOf(m_options.columns[i]).anyUserText) {
                // Columns that can hold any user text are guarded before CSV quoting, so a
                // spreadsheet does not read them as formulas.
                AppendCsvField(out, GuardAgainstFormula(values[i]));
            } else {
                AppendCsvField(out, values[i]);
            }
        }
        out.append(m_lineEnd);
        break;
    case Format::Tsv:
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out.push_back('\t');
            }
            AppendTsvField(out, values[i]);
        }
        out.append(m_lineEnd);
        break;
    case Format::Json:
        // The first object follows "[" on a new line, and each later one follows a comma ending
        // the previous object.
        out.append(m_bFirstRow ? m_lineEnd : std::string(",") + m_lineEnd);
        out.push_back('{');
        for (size_t i = 0; i < count; ++i) {
            const ColumnKey& column = ColumnOf(m_options.columns[i]);
            if (i > 0) {
                out.push_back(',');
            }
            AppendJsonString(out, column.key);
            out.push_back(':');
            if (!column.number) {
                AppendJsonString(out, values[i]);
            } else if (!IsJsonNumber(values[i])) {
                out.append("null");
            } else {
                out.append(values[i]);
            }
        }
        out.push_back('}');
        break;
    }
    // This is set after every format, although only JSON reads it.
    m_bFirstRow = false;
}

void ReportWriter::End(std::string& out) const {
    // An empty JSON report becomes "[", a line end, "]" and a line end. CSV and TSV need no
    // closing text.
    if (m_options.format == Format::Json) {
        out.append(m_lineEnd);
        out.append("]");
        out.append(m_lineEnd);
    }
}

} // namespace hl::report
