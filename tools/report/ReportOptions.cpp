/*
 * Reads the report's command line into Options and describes the columns the report can write. The
 * column descriptions are built at compile time from the shared column table. Each Field's value
 * equals its column's index, which the static_asserts check, so Field, ColumnIndex and kAllColumns
 * index the same columns. ParseOptions walks the arguments once, taking each value inline after
 * "=" or from the next argument, and stops at the first error. After the loop it rejects the
 * combinations --watch cannot honour. FactsNeeded and NeedsRates tell the caller what extra
 * reading the chosen columns need.
 */
#include "report/ReportOptions.h"

#include "inventory/Columns.h"
#include "report/PrivilegedActions.h"
#include "watch/WatchLoop.h"

#include <array>

namespace hl::report {
namespace {

// The report's columns are the column table's, in its order: Field names their indexes.
static_assert(static_cast<size_t>(Field::Rtt) + 1 == kAllColumns.size(),
              "a Field for every column of the table");

// Entry i takes column i's key and heading. It is a JSON number when the column sorts as a number,
// and it counts as user-chosen text when its CSV field is formula-guarded.
constexpr std::array<ColumnKey, kAllColumns.size()> kReportColumns = [] {
    std::array<ColumnKey, kAllColumns.size()> keys{};
    for (size_t i = 0; i < kAllColumns.size(); ++i) {
        const ColumnSpec& column = kAllColumns[i];
        keys[i] =
            ColumnKey{column.key, static_cast<Field>(i), column.heading,
                      column.sort == SortKind::Number, column.csv == CsvField::FormulaGuarded};
    }
    return keys;
}();

// The size check alone would still pass if Field were reordered; pinning keys at several positions
// catches a Field order that drifts from the table's.
static_assert(kReportColumns[static_cast<size_t>(Field::Pid)].key == "pid" &&
                  kReportColumns[static_cast<size_t>(Field::State)].key == "state" &&
                  kReportColumns[static_cast<size_t>(Field::User)].key == "user" &&
                  kReportColumns[static_cast<size_t>(Field::Inode)].key == "inode" &&
                  kReportColumns[static_cast<size_t>(Field::Sent)].key == "sent" &&
                  kReportColumns[static_cast<size_t>(Field::Rtt)].key == "rtt",
              "Field follows the column table's order");

// Used only for the unknown-column message: every key in table order, joined by commas, with no
// leading comma.
std::string KeyList() {
    std::string keys;
    for (const ColumnKey& column : kReportColumns) {
        keys += (keys.empty() ? "" : ",") + std::string(column.key);
    }
    return keys;
}

// Each comma-separated piece is one key. For "pid,name": pos 0, comma 3, key "pid"; pos 4, find
// gives npos, clamped to 8, key "name"; pos 9 ends the loop. Because the loop runs while pos <=
// size, a trailing comma or an empty list yields an empty key, which is looked up like any other.
// Repeated keys are kept as given.
std::optional<std::vector<Field>> ParseColumns(std::string_view list, std::string& error) {
    std::vector<Field> fields;
    size_t pos = 0;
    while (pos <= list.size()) {
        const size_t comma = std::min(list.find(',', pos), list.size());
        const std::string_view key = list.substr(pos, comma - pos);
        const std::optional<size_t> found = ColumnIndexOfKey(key);
        if (!found) {
            error = "--columns: unknown column '" + std::string(key) + "' (the keys are " +
                    KeyList() + ")";
            return std::nullopt;
        }
        fields.push_back(static_cast<Field>(*found));
        pos = comma + 1;
    }
    return fields;
}

} // namespace

std::span<const ColumnKey> AllColumns() {
    return kReportColumns;
}

// Picked by the table's shownByDefault flag, in table order. The --watch check compares against
// this same list.
std::vector<Field> DefaultColumns() {
    std::vector<Field> fields;
    for (size_t i = 0; i < kAllColumns.size(); ++i) {
        if (kAllColumns[i].shownByDefault) {
            fields.push_back(static_cast<Field>(i));
        }
    }
    return fields;
}

const ColumnKey& ColumnOf(Field field) {
    return kReportColumns[static_cast<size_t>(field)];
}

// Valid only because the static_asserts above tie Field's value to the table index.
size_t ColumnIndex(Field field) {
    return static_cast<size_t>(field);
}

// Converts the chosen Fields to column indexes and lets ColumnsNeed decide which costlier facts
// the fill must gather.
RecordFacts FactsNeeded(const Options& options) {
    std::vector<size_t> columns;
    for (const Field field : options.columns) {
        columns.push_back(ColumnIndex(field));
    }
    return ColumnsNeed(columns);
}

ParsedOptions ParseOptions(std::span<const char* const> args) {
    Options options;
    std::string error;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inlineValue;
        // Only long options split at "=": "--format=json" becomes "--format" with value "json".
        // "-h=x" stays whole and falls to the unknown-option branch.
        if (arg.starts_with("--")) {
            if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        // The value of an option that takes one; nullopt (and the error set) when missing.
        const auto value = [&]() -> std::optional<std::string_view> {
            // An inline value wins. Otherwise the next argument is consumed by advancing i, even
            // when it looks like an option, so "--filter --trace" filters on the text "--trace".
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < args.size()) {
                return std::string_view(args[++i]);
            }
            error = "option '" + std::string(arg) + "' needs a value";
            return std::nullopt;
        };
        const auto flag = [&](bool& target) {
            // A switch given an inline value ("--trace=1") is an error, not silently accepted.
            if (inlineValue) {
                error = "option '" + std::string(arg) + "' takes no value";
                return false;
            }
            target = true;
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            ok = flag(options.help);
        } else if (arg == "--crlf") {
            ok = flag(options.crlf);
        } else if (arg == "--trace") {
            ok = flag(options.trace);
        } else if (arg == "--no-header") {
            // The throwaway bool exists only so that flag rejects an inline value; header itself
            // is cleared directly.
            bool noHeader = false;
            ok = flag(noHeader);
            options.header = false;
        } else if (arg == "--filter") {
            const auto v = value();
            ok = v.has_value();
            if (ok) {
                options.filter = *v;
            }
        } else if (arg == "--format") {
            const auto v = value();
            ok = v.has_value();
            if (ok && *v == "csv") {
                options.format = Format::Csv;
            } else if (ok && *v == "tsv") {
                options.format = Format::Tsv;
            } else if (ok && *v == "json") {
                options.format = Format::Json;
            } else if (ok) {
                error = "--format: csv, tsv or json, not '" + std::string(*v) + "'";
                ok = false;
            }
        } else if (arg == "--columns") {
            const auto v = value();
            ok = v.has_value();
            if (ok) {
                auto columns = ParseColumns(*v, error);
                ok = columns.has_value();
                if (ok) {
                    options.columns = std::move(*columns);
                }
            }
        } else if (arg == "--all-owners") {
            ok = flag(options.allOwners);
        } else if (arg == "--close") {
            // The two ends must be the next two arguments, never inline. Both are skipped once
            // they have been passed to ParseCloseTarget.
            if (inlineValue || i + 2 >= args.size()) {
                error = "option '--close' needs two values, LOCAL and REMOTE";
                ok = false;
            } else {
                options.close = ParseCloseTarget(args[i + 1], args[i + 2], error);
                ok = options.close.has_value();
                i += 2;
            }
        } else if (arg == "--watch") {
            // The interval is optional: the next argument is taken only when it is one.
            std::optional<double> seconds = 1.0;
            // An inline interval must parse. A following argument is consumed only when
            // ParseWatchInterval accepts it, so "--watch --trace" keeps the 1-second default and
            // leaves --trace to the next pass.
            if (inlineValue) {
                seconds = ParseWatchInterval(std::string(*inlineValue));
            } else if (i + 1 < args.size()) {
                if (const auto next = ParseWatchInterval(args[i + 1])) {
                    seconds = next;
                    ++i;
                }
            }
            ok = seconds.has_value();
            if (ok) {
                options.watchSeconds = seconds;
            } else {
                // Only an inline interval can fail here, so the message may quote inlineValue.
                error = "--watch: SECONDS is a number above 0 and at most 86400, not '" +
                        std::string(*inlineValue) + "'";
            }
        } else if (arg.starts_with("-") && arg != "-") {
            error = "unknown option '" + std::string(arg) + "'";
            ok = false;
        } else {
            error = "unexpected argument '" + std::string(arg) + "'";
            ok = false;
        }
        // The first bad argument ends parsing with its message; later arguments are not examined.
        if (!ok) {
            return {std::nullopt, error};
        }
    }
    // Checked after the loop, so the order in which the options appear does not matter.
    if (options.watchSeconds && (options.allOwners || options.close)) {
        return {std::nullopt, "--watch does not go with --all-owners or --close"};
    }
    // --watch writes fixed CSV, so a non-default format, line end, header or column choice is
    // refused. Naming the default columns explicitly passes, because only the resulting list is
    // compared.
    if (options.watchSeconds && (options.format != Format::Csv || options.crlf || !options.header ||
                                 options.columns != DefaultColumns())) {
        return {std::nullopt, "--watch writes the change log's CSV lines; --columns, --format, "
                              "--no-header and --crlf do not apply to it"};
    }
    return {std::move(options), {}};
}

bool NeedsTraffic(const Options& options) {
    return Has(FactsNeeded(options), RecordFacts::Traffic);
}

// Only the two rate columns force the second read of the tables.
bool NeedsRates(const Options& options) {
    for (const Field field : options.columns) {
        if (field == Field::SendRate || field == Field::ReceiveRate) {
            return true;
        }
    }
    return false;
}

// This text is fixed: the column keys and exit statuses it lists are not taken from kReportColumns
// or ExitCode, so it must be kept in step with them separately.
std::string UsageText() {
    return "Usage: harborlight-report [OPTION]...\n"
           "Lists the machine's IPv4 and IPv6 TCP connections and UDP endpoints with the\n"
           "process that owns each, on standard output. The rows read TCP, TCPv6, UDP, UDPv6,\n"
           "each table in reverse table order. Seeing the sockets of other users' processes\n"
           "needs root.\n"
           "\n"
           "Options:\n"
           "  --filter EXPR     only the rows EXPR matches (the window's filter language):\n"
           "                    words match any written column, ignoring case, and every\n"
           "                    word must match; port:N lport:N rport:N (N or N-M), pid:N,\n"
           "                    name:TEXT, state:TEXT, proto:tcp|udp|tcpv6|udpv6, addr:ADDR\n"
           "                    (a whole address or its start), user:NAME|UID match one\n"
           "                    fact; -TERM leaves out the rows TERM matches; \"double\n"
           "                    quotes\" keep blanks in a word\n"
           "  --columns LIST    the columns, comma-separated, from\n"
           "                    protocol,pid,name,laddr,lport,raddr,rport,state (the default)\n"
           "                    and user,path,cmdline,started,inode,iface, and for TCP\n"
           "                    connections sent,received (bytes), sendrate,recvrate (bytes\n"
           "                    per second over one second: the tables are read twice) and\n"
           "                    rtt (smoothed round-trip time in ms), from the kernel's\n"
           "                    tcp_info\n"
           "  --format FORMAT   csv (the default), tsv (tab, newline, CR and backslash\n"
           "                    written as \\t \\n \\r \\\\), or json (an array of objects keyed\n"
           "                    by column key; pid, ports and inode as numbers, null where a\n"
           "                    row has none)\n"
           "  --no-header       no heading line (csv, tsv)\n"
           "  --crlf            CRLF line ends: with the default columns, the CSV is byte for\n"
           "                    byte the window's export\n"
           "  --trace           the table readers' trace lines on standard error\n"
           "  --all-owners      the owners of every user's sockets: through\n"
           "                    harborlight-helper (pkexec asks for authentication) when not\n"
           "                    run as root\n"
           "  --close LOCAL REMOTE\n"
           "                    close the TCP connection with these ends, each ADDRESS:PORT\n"
           "                    ([ADDRESS]:PORT for IPv6), instead of listing; through the\n"
           "                    helper when not run as root\n"
           "  --watch [SECONDS] watch instead of listing once: the heading line\n"
           "                    Time,Event,Protocol,PID,Process Name,Local Address,Local Port,\n"
           "                    Remote Address,Remote Port,Connection State, then one line\n"
           "                    per socket opened, closed or changed in state (Event opened,\n"
           "                    closed or state; Time in ISO 8601 with the offset from UTC),\n"
           "                    looking every SECONDS (default 1, decimals allowed) until\n"
           "                    SIGINT or SIGTERM (exit status 0); --filter picks the lines\n"
           "  -h, --help        this text\n"
           "\n"
           "Lines end with LF. Standard error stays empty except for errors (and --trace).\n"
           "Exit status: 0 on success; 1 when the output cannot be written, memory runs\n"
           "out, or owners went unknown for want of file descriptors (the rows are written\n"
           "all the same); 2 for a wrong option or filter; --close and --all-owners: 3 no\n"
           "such connection, 4 not permitted, 5 refused by polkit or authentication\n"
           "cancelled, 6 no helper, 7 this kernel cannot close sockets, 8 another failure,\n"
           "each with a one-line reason.\n";
}

} // namespace hl::report
