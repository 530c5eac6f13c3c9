/*
 * Tests the report's option parser and its writer. The parser turns argument words into Options or
 * an error string, which the tests check field by field for each accepted form and by exact
 * message for each refused one. The writer runs in the order Begin, one Row per row, then End,
 * appending to a single string that is compared byte for byte in CSV, TSV and JSON. Keys reduces
 * the parsed columns to comma-joined keys, and Write runs the writer in that order.
 */
#include "report/ReportOptions.h"

#include "report/ReportWriter.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace hl::report {
namespace {

// Takes the vector by value, so a brace list of string literals can be passed straight in.
ParsedOptions Parse(std::vector<const char*> args) {
    return ParseOptions(args);
}

// The comma is added only once keys is non-empty, so there is no leading separator. For example,
// {Protocol, Pid} gives "protocol,pid".
std::string Keys(const std::vector<Field>& fields) {
    std::string keys;
    for (const Field field : fields) {
        keys += (keys.empty() ? "" : ",") + std::string(ColumnOf(field).key);
    }
    return keys;
}

// Without --columns the parser picks the eight default columns. "filter equals keeps later equals"
// shows that only the first '=' splits an option from its value. "filter looks like an option"
// shows that --filter takes the next word even when it starts with '-'. "last wins" shows that a
// later --format replaces an earlier one.
TEST(ReportOptionsTest, ReadsEveryOptionInBothForms) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        bool crlf, trace, header, help;
        Format format;
        const char* columns;
        const char* filter;
    };
    const char* eight = "protocol,pid,name,laddr,lport,raddr,rport,state";
    const Case cases[] = {
        {"none", {}, false, false, true, false, Format::Csv, eight, ""},
        {"flags",
         {"--crlf", "--trace", "--no-header"},
         true,
         true,
         false,
         false,
         Format::Csv,
         eight,
         ""},
        {"help", {"-h"}, false, false, true, true, Format::Csv, eight, ""},
        {"format next", {"--format", "json"}, false, false, true, false, Format::Json, eight, ""},
        {"format equals", {"--format=tsv"}, false, false, true, false, Format::Tsv, eight, ""},
        {"columns in given order",
         {"--columns", "state,user,cmdline,pid,iface,inode,started,path"},
         false,
         false,
         true,
         false,
         Format::Csv,
         "state,user,cmdline,pid,iface,inode,started,path",
         ""},
        {"filter next",
         {"--filter", "port:22 -ssh"},
         false,
         false,
         true,
         false,
         Format::Csv,
         eight,
         "port:22 -ssh"},
        {"filter equals keeps later equals",
         {"--filter=name:a=b"},
         false,
         false,
         true,
         false,
         Format::Csv,
         eight,
         "name:a=b"},
        {"filter looks like an option",
         {"--filter", "-ssh"},
         false,
         false,
         true,
         false,
         Format::Csv,
         eight,
         "-ssh"},
        {"last wins",
         {"--format", "json", "--format", "csv"},
         false,
         false,
         true,
         false,
         Format::Csv,
         eight,
         ""},
    };
    // ASSERT stops at the first case that fails to parse, because the checks that follow
    // dereference the options.
    for (const Case& c : cases) {
        const ParsedOptions parsed = Parse(c.args);
        ASSERT_TRUE(parsed.options) << c.name << ": " << parsed.error;
        const Options& o = *parsed.options;
        EXPECT_EQ(o.crlf, c.crlf) << c.name;
        EXPECT_EQ(o.trace, c.trace) << c.name;
        EXPECT_EQ(o.header, c.header) << c.name;
        EXPECT_EQ(o.help, c.help) << c.name;
        EXPECT_EQ(o.format, c.format) << c.name;
        EXPECT_EQ(Keys(o.columns), c.columns) << c.name;
        EXPECT_EQ(o.filter, c.filter) << c.name;
    }
}

// Each error message must match exactly. In "pid," the trailing comma yields an empty key, which
// is reported as '' together with all nineteen keys in field order.
TEST(ReportOptionsTest, ErrorsNameTheOptionOrValue) {
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--crlf", "--help=1"}, "option '--help' takes no value"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--filter"}, "option '--filter' needs a value"},
        {{"--format", "xml"}, "--format: csv, tsv or json, not 'xml'"},
        {{"--columns", "pid,colour"},
         "--columns: unknown column 'colour' (the keys are protocol,pid,name,laddr,lport,raddr,"
         "rport,state,user,path,cmdline,started,inode,iface,sent,received,sendrate,recvrate,"
         "rtt)"},
        {{"--columns", "pid,"},
         "--columns: unknown column '' (the keys are protocol,pid,name,"
         "laddr,lport,raddr,rport,state,user,path,cmdline,started,inode,"
         "iface,sent,received,sendrate,recvrate,rtt)"},
    };
    for (const auto& [args, message] : cases) {
        const ParsedOptions parsed = Parse(args);
        EXPECT_FALSE(parsed.options) << message;
        EXPECT_EQ(parsed.error, message);
    }
}

// --watch takes the next word as its interval only when that word is a valid one, and otherwise
// falls back to 1 second. So "--watch 0" leaves "0" as a stray argument, while "--watch=0" binds
// the value and is refused by range: above 0 and at most 86400. The layout options and
// --all-owners conflict with --watch whichever comes first.
TEST(ReportOptionsTest, WatchTakesAnOptionalInterval) {
    const struct {
        std::vector<const char*> args;
        std::optional<double> seconds;
        const char* filter;
    } cases[] = {
        {{}, std::nullopt, ""},
        {{"--watch"}, 1.0, ""},
        {{"--watch", "5"}, 5.0, ""},
        {{"--watch", "0.25", "--filter", "opened"}, 0.25, "opened"},
        {{"--watch=2"}, 2.0, ""},
        // The next word is the interval only when it is one.
        {{"--watch", "--filter", "port:22"}, 1.0, "port:22"},
        {{"--filter", "x", "--watch"}, 1.0, "x"},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = Parse(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->watchSeconds, c.seconds);
        EXPECT_EQ(parsed.options->filter, c.filter);
    }
    const std::pair<std::vector<const char*>, const char*> wrong[] = {
        {{"--watch", "0"}, "unexpected argument '0'"},
        {{"--watch=0"}, "--watch: SECONDS is a number above 0 and at most 86400, not '0'"},
        {{"--watch=soon"}, "--watch: SECONDS is a number above 0 and at most 86400, not 'soon'"},
        {{"--watch", "--format", "json"},
         "--watch writes the change log's CSV lines; --columns, --format, --no-header and "
         "--crlf do not apply to it"},
        {{"--columns", "pid", "--watch"},
         "--watch writes the change log's CSV lines; --columns, --format, --no-header and "
         "--crlf do not apply to it"},
        {{"--watch", "--all-owners"}, "--watch does not go with --all-owners or --close"},
    };
    for (const auto& [args, message] : wrong) {
        const ParsedOptions parsed = Parse(args);
        EXPECT_FALSE(parsed.options) << message;
        EXPECT_EQ(parsed.error, message);
    }
    EXPECT_NE(UsageText().find("--watch [SECONDS]"), std::string::npos);
}

// Compares addresses, so the check holds only if ColumnOf returns the table's own entry, not an
// equal copy, for every field in AllColumns.
TEST(ReportOptionsTest, ColumnTableIsInFieldOrder) {
    for (const ColumnKey& column : AllColumns()) {
        EXPECT_EQ(&ColumnOf(column.field), &column) << column.key;
    }
}

std::string Write(Options options, const std::vector<std::vector<std::string>>& rows) {
    ReportWriter writer(options);
    std::string out;
    writer.Begin(out);
    for (const auto& row : rows) {
        writer.Row(out, row);
    }
    writer.End(out);
    return out;
}

// Each row has seven cells for the seven columns. CSV prefixes "=calc" with ' and quotes cells
// that hold a tab, comma, quote or newline, doubling any inner quote. TSV escapes the tab, newline
// and backslash with a backslash and leaves "=calc" unguarded. JSON writes integer cells of
// numeric columns as numbers, even "-1", and empty ones as null, while text columns keep "" as a
// string.
TEST(ReportWriterTest, WritesEachFormat) {
    const std::vector<std::vector<std::string>> rows = {
        {"TCP", "812", "=calc", "a\tb,\"c\"\\", "22", "", "-1"},
        {"UDP", "", "x\ny", "", "5", "", ""},
    };
    Options options;
    options.columns = {Field::Protocol,  Field::Pid,  Field::CommandLine, Field::Path,
                       Field::LocalPort, Field::User, Field::RemotePort};
    struct Case {
        const char* name;
        Format format;
        bool crlf, header;
        std::string expected;
    };
    const Case cases[] = {
        {"csv guards any user's text and quotes", Format::Csv, false, true,
         "Protocol,PID,Command Line,Process Path,Local Port,User,Remote Port\n"
         "TCP,812,'=calc,\"a\tb,\"\"c\"\"\\\",22,,-1\n"
         "UDP,,\"x\ny\",,5,,\n"},
        {"csv crlf without header", Format::Csv, true, false,
         "TCP,812,'=calc,\"a\tb,\"\"c\"\"\\\",22,,-1\r\nUDP,,\"x\ny\",,5,,\r\n"},
        {"tsv escapes", Format::Tsv, false, true,
         "Protocol\tPID\tCommand Line\tProcess Path\tLocal Port\tUser\tRemote Port\n"
         "TCP\t812\t=calc\ta\\tb,\"c\"\\\\\t22\t\t-1\n"
         "UDP\t\tx\\ny\t\t5\t\t\n"},
        {"json numbers and null", Format::Json, false, true,
         "[\n{\"protocol\":\"TCP\",\"pid\":812,\"cmdline\":\"=calc\",\"path\":\"a\\tb,"
         "\\\"c\\\"\\\\\","
         "\"lport\":22,\"user\":\"\",\"rport\":-1},\n"
         "{\"protocol\":\"UDP\",\"pid\":null,\"cmdline\":\"x\\ny\",\"path\":\"\",\"lport\":5,"
         "\"user\":\"\",\"rport\":null}\n]\n"},
    };
    // options is reused across the cases, and each case sets the three fields it varies.
    for (const Case& c : cases) {
        options.format = c.format;
        options.crlf = c.crlf;
        options.header = c.header;
        EXPECT_EQ(Write(options, rows), c.expected) << c.name;
    }
    options.format = Format::Json;
    options.crlf = false;
    EXPECT_EQ(Write(options, {}), "[\n]\n"); // no rows: still an array
}

TEST(ReportWriterTest, JsonEscapesControlCharactersAndWritesOnlyIntegersAsNumbers) {
    std::string out;
    AppendJsonString(out, std::string("a\x01\x1f", 3));
    EXPECT_EQ(out, "\"a\\u0001\\u001f\"");
    Options options;
    options.format = Format::Json;
    options.columns = {Field::Pid, Field::Inode, Field::LocalPort};
    EXPECT_EQ(Write(options, {{"0", "007", "1e3"}}),
              "[\n{\"pid\":0,\"inode\":null,\"lport\":null}\n]\n");
    // A round-trip time has a fraction; half a number is none.
    options.columns = {Field::Rtt, Field::Rtt, Field::Rtt, Field::Sent};
    EXPECT_EQ(Write(options, {{"0.031", "12.", ".5", ""}}),
              "[\n{\"rtt\":0.031,\"rtt\":null,\"rtt\":null,\"sent\":null}\n]\n");
}

} // namespace
} // namespace hl::report
