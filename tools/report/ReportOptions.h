#pragma once

#include "helper/HelperProtocol.h"
#include "platform/Connection.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hl::report {

// What each column of the report holds: the columns of the connection list's column table
// (inventory/Columns.h), in its order; the first eight are the list's default columns.
enum class Field {
    Protocol,
    Pid,
    Name,
    LocalAddress,
    LocalPort,
    RemoteAddress,
    RemotePort,
    State,
    User,
    Path,
    CommandLine,
    Started,
    Inode,
    Interface,
    Sent,
    Received,
    SendRate,
    ReceiveRate,
    Rtt,
};

// One column the report can write, as the column table says it: its key on the command line
// and in JSON, its heading in CSV and TSV, whether JSON writes it as a number (the number
// columns), and whether its text is one any user can choose (so a CSV field guards it against
// being run as a spreadsheet formula).
struct ColumnKey {
    std::string_view key;
    Field field;
    std::string_view heading;
    bool number;
    bool anyUserText;
};

// Every column, the eight of the list first.
std::span<const ColumnKey> AllColumns();
// The eight of the list, the report's columns unless asked otherwise.
std::vector<Field> DefaultColumns();
const ColumnKey& ColumnOf(Field field);
// The column's index in the column table (kAllColumns).
size_t ColumnIndex(Field field);

enum class Format { Csv, Tsv, Json };

struct Options {
    bool help = false;
    bool crlf = false;  // the export's line ends
    bool trace = false; // the table readers' trace lines on standard error
    bool header = true; // CSV and TSV: the heading line
    Format format = Format::Csv;
    std::vector<Field> columns = DefaultColumns();
    std::string filter;
    bool allOwners = false;            // every owner, through the helper when not root
    std::optional<CloseRequest> close; // close this connection instead of listing
    // --watch [SECONDS]: the interval between refreshes; nothing when listing once.
    std::optional<double> watchSeconds;
};

// The outcome of reading the arguments: the options, or the message for standard error
// (without the program's name) and the exit status 2.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
};

// Reads the arguments after the program's name. Options take their value as the next
// argument or after "=" (--format=json). Unknown options, a missing value, a format or column
// key that is not one of the above, and any argument that is not an option are errors.
ParsedOptions ParseOptions(std::span<const char* const> args);

// The costlier facts the chosen columns need a read to gather; whether they need the TCP
// traffic counters, and their rates (which take a second read of the tables).
RecordFacts FactsNeeded(const Options& options);
bool NeedsTraffic(const Options& options);
bool NeedsRates(const Options& options);

// The text --help writes.
std::string UsageText();

} // namespace hl::report
