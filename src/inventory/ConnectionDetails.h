#pragma once

#include "platform/DetailsSource.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hl {

// One line of a connection's details: what it is and its value.
struct DetailLine {
    std::string label;
    std::string value;
    bool operator==(const DetailLine&) const = default;
};

// What the details window is asked to show: the row's cells under their headings (every
// column, shown or not), and what names its socket and its process.
struct DetailRequest {
    std::vector<std::pair<std::string, std::string>> cells;
    std::optional<SocketTuple> socket; // none for a row that names no socket
    uint32_t pid = 0;                  // 0: the owner is unknown
};

// Reads every fact of the connection fresh from `source` and describes it: the cells, then
// the socket (inode, owner, interface), the process (user, executable, command line, working
// folder, parent, start time) and, for TCP, the kernel's counters. A fact that cannot be read
// says why instead of being left out, so a user knows what is missing.
std::vector<DetailLine> DescribeConnection(const DetailRequest& request, IDetailsSource& source);

// The lines as "Label: value" text, one per line, for the clipboard.
std::string DetailsText(const std::vector<DetailLine>& lines);

} // namespace hl
