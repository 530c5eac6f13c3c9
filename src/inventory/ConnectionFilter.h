#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

// What the filter may look at in one connection. Texts are the ones the user sees (the
// address texts, the protocol as "TCP", "UDPv6", ...); numbers are -1 where the row has none
// (a UDP endpoint's remote port, a row whose owner is unknown).
struct FilterRow {
    // The cells the user sees (the window) or the columns written (the report); plain words
    // look in these.
    std::span<const std::string_view> shown;
    std::string_view protocol;
    std::string_view processName;
    std::string_view state;
    std::string_view localAddress;
    std::string_view remoteAddress;
    // Host names of the two addresses where they are known, so that addr: finds a host by
    // its name as well; empty when not.
    std::string_view localHost;
    std::string_view remoteHost;
    std::string_view user; // the owner's user name, empty when unknown
    int64_t pid = -1;
    int32_t localPort = -1;
    int32_t remotePort = -1;
    int64_t uid = -1;
};

// The filter language of the connection list and the report.
//
// An expression is a list of terms separated by blanks; a row is kept when every term
// matches it. A plain word matches when any shown cell contains it, ignoring ASCII case. A
// term "key:value" matches one fact instead:
//   port:N    local or remote port N (N may be a range, 8000-8999)
//   lport:N   local port            rport:N   remote port
//   pid:N     owning process id
//   name:T    process name contains T
//   state:T   connection state contains T (state:listen, state:time_wait)
//   proto:P   protocol exactly P: tcp, udp, tcpv6 or udpv6
//   addr:A    local or remote address: equal to A when A is a whole address, else starting
//             with A (addr:10.0.); a known host name containing A matches too
//   user:U    owner's user name contains U, or owner's uid is U when U is a number
// Keys and values ignore ASCII case. A term preceded by "-" excludes the rows it matches.
// Double quotes keep blanks inside a value: name:"Web Content" or "Web Content". A word
// with a colon whose key is not one of the above (an IPv6 address, "127.0.0.1:80") is a
// plain word.
class ConnectionFilter {
public:
    // The empty filter keeps every row.
    ConnectionFilter() = default;

    // Parses an expression. On a malformed term (a key without a value, a port or pid that
    // is no number in range, an unknown protocol, a quote left open) returns nullopt and a
    // message that names the term through `error`.
    static std::optional<ConnectionFilter> Parse(std::string_view text, std::string& error);

    bool Empty() const { return m_terms.empty(); }
    bool Matches(const FilterRow& row) const;
    // Whether a term looks at the owner's user, so a caller can skip finding users otherwise.
    bool UsesUser() const;
    // Whether a term looks at the addresses (addr:).
    bool UsesAddress() const;
    // Whether a plain word looks at the shown cells.
    bool UsesWords() const;

private:
    enum class Key { Word, Port, LocalPort, RemotePort, Pid, Name, State, Proto, Addr, User };
    struct Term {
        Key key = Key::Word;
        bool exclude = false;
        std::string text; // lower-case
        int64_t low = 0;  // numbers and ranges
        int64_t high = 0;
        bool wholeAddress = false; // addr: compares whole addresses
        bool isNumber = false;     // user: a uid
    };

    static bool TermMatches(const Term& term, const FilterRow& row);

    std::vector<Term> m_terms;
};

// Whether `haystack` contains `lowerNeedle` (already lower case), ignoring ASCII case.
bool ContainsIgnoringCase(std::string_view haystack, std::string_view lowerNeedle);

} // namespace hl
