/*
 * Parses a search expression into terms and tests list rows against them. Tokenize splits on
 * blanks, keeping double-quoted blanks and reading a leading "-" as exclusion. Parse lowers each
 * token, takes a known "key:" that stands before the first quote, and checks or normalises the
 * value: port and PID ranges, protocol names, canonical addresses and numeric uids. Matches then
 * needs every plain term to hold and every excluded term to fail, with TermMatches comparing one
 * term against the row's fields and shown cells. Only ASCII A..Z are folded when case is ignored.
 */
#include "inventory/ConnectionFilter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <charconv>

namespace hl {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = Lower(c);
    }
    return out;
}

// The second argument must already be lower case, as Parse stores term texts; only the first side
// is folded.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (Lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool StartsIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && EqualsIgnoringCase(text.substr(0, lower.size()), lower);
}

// One blank-separated piece of the expression with its quotes taken out.
struct Token {
    std::string text;
    bool exclude = false;
    // Where the text had its first quote: a key must stand before it.
    size_t firstQuote = std::string::npos;
};

// Splits the expression into tokens; false when a quote is left open.
bool Tokenize(std::string_view expr, std::vector<Token>& tokens) {
    size_t i = 0;
    while (i < expr.size()) {
        if (expr[i] == ' ' || expr[i] == '\t') {
            ++i;
            continue;
        }
        Token token;
        // Only a "-" at the very start of a token excludes it; in "a-b" the dash stays part of the
        // text.
        if (expr[i] == '-') {
            token.exclude = true;
            ++i;
        }
        bool quoted = false;
        // Inside quotes, blanks belong to the token, so name:"my app" stays one token whose text
        // is name:my app.
        while (i < expr.size() && (quoted || (expr[i] != ' ' && expr[i] != '\t'))) {
            if (expr[i] == '"') {
                if (token.firstQuote == std::string::npos) {
                    // firstQuote indexes the unquoted text. For name:"x" it is 5, past the colon
                    // at 4, so the key stands. For "a:b" it is 0, so the colon is plain text.
                    token.firstQuote = token.text.size();
                }
                quoted = !quoted;
            } else {
                token.text.push_back(expr[i]);
            }
            ++i;
        }
        // An odd number of quotes leaves quoted set at the end of the input, and the whole parse
        // fails.
        if (quoted) {
            return false;
        }
        // A lone "-" (half-typed exclusion) and "" name nothing and are dropped.
        if (!token.text.empty()) {
            tokens.push_back(std::move(token));
        }
    }
    return true;
}

// "N" or "N-M" with 0 <= N <= M <= max.
bool ParseNumberOrRange(std::string_view text, int64_t max, int64_t& low, int64_t& high) {
    // from_chars takes no sign or blank and must consume every digit, so "80x" fails. The bounds
    // check rejects 70000 as a port.
    const auto parse = [max](std::string_view digits, int64_t& value) {
        if (digits.empty()) {
            return false;
        }
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return ec == std::errc() && end == digits.data() + digits.size() && value >= 0 &&
               value <= max;
    };
    // Only the first dash splits the text. "80-443" gives 80..443, "443-80" fails the order check,
    // and "1-2-3" fails because "2-3" is no number.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!parse(text, low)) {
            return false;
        }
        high = low;
        return true;
    }
    return parse(text.substr(0, dash), low) && parse(text.substr(dash + 1), high) && low <= high;
}

// The address text as the list writes it, when `text` is a whole IPv4 or IPv6 address.
std::optional<std::string> CanonicalAddress(std::string_view text) {
    // A scope such as "%eth0" is cut off first, since inet_pton takes only the bare address.
    std::string plain(text.substr(0, text.find('%')));
    std::array<unsigned char, 16> bytes{};
    char out[INET6_ADDRSTRLEN] = {};
    // Parsing and printing again gives one text form, so "0:0:0:0:0:0:0:1" and "::1" both become
    // "::1" and compare alike.
    if (inet_pton(AF_INET, plain.c_str(), bytes.data()) == 1) {
        return inet_ntop(AF_INET, bytes.data(), out, sizeof out) ? std::optional(std::string(out))
                                                                 : std::nullopt;
    }
    if (inet_pton(AF_INET6, plain.c_str(), bytes.data()) == 1) {
        return inet_ntop(AF_INET6, bytes.data(), out, sizeof out) ? std::optional(std::string(out))
                                                                  : std::nullopt;
    }
    // A partial address such as "192.168." is no whole address; Parse then keeps it as prefix
    // text.
    return std::nullopt;
}

bool InRange(int64_t value, int64_t low, int64_t high) {
    return value >= low && value <= high;
}

} // namespace

// Expects the needle already lowered. The first byte is checked against both of its cases before
// the rest is folded, so most start positions are passed over cheaply. For example, "ssh" in
// "OpenSSH" matches at index 4.
bool ContainsIgnoringCase(std::string_view haystack, std::string_view lowerNeedle) {
    if (lowerNeedle.empty()) {
        return true;
    }
    if (haystack.size() < lowerNeedle.size()) {
        return false;
    }
    const char first = lowerNeedle.front();
    const char firstUpper =
        first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    // last is the final start position that leaves room for the whole needle; the size check above
    // keeps this from wrapping below zero.
    const size_t last = haystack.size() - lowerNeedle.size();
    for (size_t i = 0; i <= last; ++i) {
        const char c = haystack[i];
        if (c != first && c != firstUpper) {
            continue;
        }
        size_t k = 1;
        while (k < lowerNeedle.size() && Lower(haystack[i + k]) == lowerNeedle[k]) {
            ++k;
        }
        if (k == lowerNeedle.size()) {
            return true;
        }
    }
    return false;
}

std::optional<ConnectionFilter> ConnectionFilter::Parse(std::string_view text, std::string& error) {
    std::vector<Token> tokens;
    if (!Tokenize(text, tokens)) {
        error = "a double quote is not closed";
        return std::nullopt;
    }
    // Keys are compared with the lowered text, so "PORT:80" equals "port:80". A prefix not in this
    // table, such as "http:", leaves the whole token a plain word.
    static constexpr std::array<std::pair<std::string_view, Key>, 9> kKeys{{
        {"port", Key::Port},
        {"lport", Key::LocalPort},
        {"rport", Key::RemotePort},
        {"pid", Key::Pid},
        {"name", Key::Name},
        {"state", Key::State},
        {"proto", Key::Proto},
        {"addr", Key::Addr},
        {"user", Key::User},
    }};
    ConnectionFilter filter;
    for (const Token& token : tokens) {
        Term term;
        term.exclude = token.exclude;
        term.text = LowerCopy(token.text);
        const size_t colon = token.text.find(':');
        if (colon != std::string::npos && colon < token.firstQuote) {
            const std::string key = term.text.substr(0, colon);
            for (const auto& [name, k] : kKeys) {
                if (key == name) {
                    term.key = k;
                }
            }
        }
        if (term.key == Key::Word) {
            filter.m_terms.push_back(std::move(term));
            continue;
        }
        const std::string key = term.text.substr(0, colon);
        term.text.erase(0, colon + 1);
        // The value is cut from the unlowered token, so error messages echo what the user typed.
        const std::string value(token.text.substr(colon + 1));
        // A key with nothing after its colon, e.g. "pid:", is rejected rather than matching every
        // row.
        if (term.text.empty()) {
            error = key + ": needs a value";
            return std::nullopt;
        }
        switch (term.key) {
        case Key::Port:
        case Key::LocalPort:
        case Key::RemotePort:
            if (!ParseNumberOrRange(term.text, 65535, term.low, term.high)) {
                error =
                    key + ": needs a port from 0 to 65535 or a range N-M, not \"" + value + "\"";
                return std::nullopt;
            }
            break;
        case Key::Pid:
            if (!ParseNumberOrRange(term.text, UINT32_MAX, term.low, term.high)) {
                error = "pid: needs a process id, not \"" + value + "\"";
                return std::nullopt;
            }
            break;
        case Key::Proto:
            if (term.text != "tcp" && term.text != "udp" && term.text != "tcpv6" &&
                term.text != "udpv6") {
                error = "proto: is tcp, udp, tcpv6 or udpv6, not \"" + value + "\"";
                return std::nullopt;
            }
            break;
        // A value that is not a whole address stays lowered text and matches as an address prefix
        // or a host substring.
        case Key::Addr:
            if (const auto canonical = CanonicalAddress(term.text)) {
                term.wholeAddress = true;
                term.text = LowerCopy(*canonical);
            }
            break;
        case Key::User:
            // Only a single number counts as a uid. "user:1000" also matches uid 1000, while
            // "user:1000-2000" is searched only as text.
            term.isNumber = ParseNumberOrRange(term.text, UINT32_MAX, term.low, term.high) &&
                            term.low == term.high;
            break;
        default:
            break;
        }
        filter.m_terms.push_back(std::move(term));
    }
    return filter;
}

bool ConnectionFilter::UsesUser() const {
    return std::any_of(m_terms.begin(), m_terms.end(),
                       [](const Term& term) { return term.key == Key::User; });
}

bool ConnectionFilter::UsesWords() const {
    return std::any_of(m_terms.begin(), m_terms.end(),
                       [](const Term& term) { return term.key == Key::Word; });
}

bool ConnectionFilter::UsesAddress() const {
    return std::any_of(m_terms.begin(), m_terms.end(),
                       [](const Term& term) { return term.key == Key::Addr; });
}

bool ConnectionFilter::Matches(const FilterRow& row) const {
    for (const Term& term : m_terms) {
        // Each term must come out opposite to its exclude flag. A plain term that fails, or an
        // excluded one that matches, rejects the row; a filter with no terms accepts every row.
        if (TermMatches(term, row) == term.exclude) {
            return false;
        }
    }
    return true;
}

bool ConnectionFilter::TermMatches(const Term& term, const FilterRow& row) {
    // One end matches on its address, whole or as a prefix, or else on its host name containing
    // the text.
    const auto addressMatches = [&term](std::string_view address, std::string_view host) {
        if (term.wholeAddress) {
            // A scoped address ("fe80::1%eth0") is the address before its scope.
            if (EqualsIgnoringCase(address.substr(0, address.find('%')), term.text)) {
                return true;
            }
        } else if (!address.empty() && StartsIgnoringCase(address, term.text)) {
            return true;
        }
        return ContainsIgnoringCase(host, term.text) && !host.empty();
    };
    switch (term.key) {
    case Key::Word:
        // A plain word matches when any of the row's shown cells contains it.
        for (std::string_view cell : row.shown) {
            if (ContainsIgnoringCase(cell, term.text)) {
                return true;
            }
        }
        return false;
    case Key::Port:
        // port: matches when either end's port lies in the range, so port:443 finds both a local
        // server on 443 and an outbound connection to 443.
        return InRange(row.localPort, term.low, term.high) ||
               InRange(row.remotePort, term.low, term.high);
    case Key::LocalPort:
        return InRange(row.localPort, term.low, term.high);
    case Key::RemotePort:
        return InRange(row.remotePort, term.low, term.high);
    case Key::Pid:
        return InRange(row.pid, term.low, term.high);
    case Key::Name:
        return ContainsIgnoringCase(row.processName, term.text);
    case Key::State:
        return !row.state.empty() && ContainsIgnoringCase(row.state, term.text);
    case Key::Proto:
        // The protocol must equal the term in full, so proto:tcp does not match a tcpv6 row.
        return EqualsIgnoringCase(row.protocol, term.text);
    case Key::Addr:
        return addressMatches(row.localAddress, row.localHost) ||
               addressMatches(row.remoteAddress, row.remoteHost);
    case Key::User:
        // term.low holds a parsed uid only when isNumber is set, so text values skip this test.
        if (term.isNumber && row.uid == term.low) {
            return true;
        }
        return !row.user.empty() && ContainsIgnoringCase(row.user, term.text);
    }
    return false;
}

} // namespace hl
