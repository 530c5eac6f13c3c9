/*
 * Reads and writes the helper's line protocol for both sides: the window formats owners, close and
 * signal requests and parses the answers, while ParseRequest and the Format*Line functions serve
 * the helper. SplitFields splits every line into printable ASCII words separated by single spaces,
 * and numbers, ports and addresses are parsed strictly. A line therefore matches one form exactly;
 * otherwise a request is refused with a short reason word, and an answer keeps the default kind.
 * Process names, the only free text, are percent-encoded with two upper-case hex digits so that
 * each stays one field, and errno values travel as their symbolic names.
 */
#include "helper/HelperProtocol.h"

#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <string.h>
#include <vector>

namespace hl {
namespace {

// The digits are in order, so each digit's value is its index; DecodeName finds that index with
// strchr.
constexpr char kHex[] = "0123456789ABCDEF";

// The fields of a line, without a heap allocation (an owners answer has tens of thousands of
// lines): the first kMaxFields of them, and how many there were. No line of the protocol has
// more; a line with more is refused or ignored by its count.
class Fields {
public:
    static constexpr size_t kMaxFields = 8;
    // Fields past kMaxFields are counted but not stored, so size() still shows an overlong line
    // and the callers' exact count checks reject it.
    void push_back(std::string_view field) {
        if (m_count < kMaxFields) {
            m_items[m_count] = field;
        }
        ++m_count;
    }
    size_t size() const { return m_count; }
    // Past kMaxFields this returns an empty view instead of reading outside the array.
    std::string_view operator[](size_t i) const { return i < kMaxFields ? m_items[i] : ""; }

private:
    std::array<std::string_view, kMaxFields> m_items{};
    size_t m_count = 0;
};

// The fields of a line: printable ASCII words separated by single spaces. nullopt for an
// empty line, a leading, trailing or doubled space, or any other byte.
std::optional<Fields> SplitFields(std::string_view line) {
    Fields fields;
    size_t start = 0;
    // i runs one past the end, so the last field is closed like the others; in "a  b" the second
    // space makes an empty field and the line is rejected, as is a line that starts or ends with a
    // space.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            if (i == start) {
                return std::nullopt; // empty field
            }
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
            continue;
        }
        const auto c = static_cast<unsigned char>(line[i]);
        // Tabs, control bytes and bytes from 0x7F up are rejected, so every field is a run of
        // visible ASCII.
        if (c < 0x21 || c > 0x7E) {
            return std::nullopt;
        }
    }
    return fields;
}

// A decimal number without sign or leading zero, at most `max`.
template <typename T> std::optional<T> ParseNumber(std::string_view text, T max) {
    // "0" alone is accepted and "07" is not, so each number has exactly one spelling.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    // Only digits pass, so no sign or space ever reaches from_chars.
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a value too big for T as an error, and max narrows the range further;
    // ParseSignal passes INT32_MAX so that a pid fits kill()'s pid_t.
    if (ec != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

// A port of a connection, 1-65535, in network order in the low 16 bits.
std::optional<uint32_t> ParsePort(std::string_view text) {
    const auto port = ParseNumber<uint32_t>(text, 65535);
    if (!port || *port == 0) {
        return std::nullopt;
    }
    // Port 0 is refused; 443 is stored as htons(443), which is 0xBB01 on a little-endian host.
    return htons(static_cast<uint16_t>(*port));
}

std::optional<uint32_t> ParseIp4(std::string_view text) {
    // The text is copied into a zero-filled buffer because inet_pton needs a terminated string;
    // text longer than INET_ADDRSTRLEN-1 cannot be an address.
    if (text.size() > INET_ADDRSTRLEN - 1) {
        return std::nullopt;
    }
    char buf[INET_ADDRSTRLEN] = {};
    std::memcpy(buf, text.data(), text.size());
    in_addr addr{};
    if (::inet_pton(AF_INET, buf, &addr) != 1) {
        return std::nullopt; // glibc takes only four dotted decimals without leading zeros
    }
    return addr.s_addr;
}

std::optional<Ip6Addr> ParseIp6(std::string_view text) {
    Ip6Addr out;
    const size_t percent = text.find('%');
    // A scope follows "%" as a positive decimal, so fe80::1%2 gives scopeId 2; it is split off
    // before inet_pton, which does not accept it.
    if (percent != std::string_view::npos) {
        const auto scope = ParseNumber<uint32_t>(text.substr(percent + 1), UINT32_MAX);
        if (!scope || *scope == 0) {
            return std::nullopt;
        }
        out.scopeId = *scope;
        text = text.substr(0, percent);
    }
    if (text.size() > INET6_ADDRSTRLEN - 1) {
        return std::nullopt;
    }
    char buf[INET6_ADDRSTRLEN] = {};
    std::memcpy(buf, text.data(), text.size());
    if (::inet_pton(AF_INET6, buf, out.bytes.data()) != 1) {
        return std::nullopt;
    }
    return out;
}

std::string FormatIp4(uint32_t addr) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, buf, sizeof buf);
    return buf;
}

std::string FormatIp6(const Ip6Addr& addr) {
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, addr.bytes.data(), buf, sizeof buf);
    std::string text = buf;
    // A zero scope is left out, matching ParseIp6, which refuses %0.
    if (addr.scopeId != 0) {
        text += '%';
        text += std::to_string(addr.scopeId);
    }
    return text;
}

ParsedRequest Refuse(std::string_view reason) {
    return ParsedRequest{std::nullopt, reason};
}

ParsedRequest ParseClose(const Fields& f) {
    // The fields are: close, family 4 or 6, local address, local port, remote address, remote
    // port, in the order FormatRequest writes them.
    if (f.size() != 6) {
        return Refuse("wrong-field-count");
    }
    // Ports are checked before the family, so a line that is bad in both is refused as bad-port.
    const auto localPort = ParsePort(f[3]);
    const auto remotePort = ParsePort(f[5]);
    if (!localPort || !remotePort) {
        return Refuse("bad-port");
    }
    if (f[1] == "4") {
        const auto local = ParseIp4(f[2]);
        const auto remote = ParseIp4(f[4]);
        if (!local || !remote) {
            return Refuse("bad-address");
        }
        TcpRow row{kTcpStateDeleteTcb, *local, *localPort, *remote, *remotePort};
        return ParsedRequest{HelperRequest{CloseRequest{row}}, {}};
    }
    if (f[1] == "6") {
        const auto local = ParseIp6(f[2]);
        const auto remote = ParseIp6(f[4]);
        if (!local || !remote) {
            return Refuse("bad-address");
        }
        Tcp6Row row{kTcpStateDeleteTcb, *local, *localPort, *remote, *remotePort};
        return ParsedRequest{HelperRequest{CloseRequest{row}}, {}};
    }
    return Refuse("bad-family");
}

ParsedRequest ParseSignal(const Fields& f) {
    if (f.size() != 3) {
        return Refuse("wrong-field-count");
    }
    // kill() reads 0 and negative numbers as process groups: only one positive pid is taken,
    // and never init's.
    const auto pid = ParseNumber<uint32_t>(f[1], INT32_MAX);
    if (!pid || *pid <= 1) {
        return Refuse("bad-pid");
    }
    // Only the words TERM and KILL are accepted; anything else, a signal number included, is
    // refused.
    SignalRequest request{*pid, HelperSignal::Term};
    if (f[2] == "KILL") {
        request.signal = HelperSignal::Kill;
    } else if (f[2] != "TERM") {
        return Refuse("bad-signal");
    }
    return ParsedRequest{HelperRequest{request}, {}};
}

std::optional<std::string> DecodeName(std::string_view text) {
    // "%41" gives "A"; a "%" at the end, or one followed by a lower-case letter or a non-hex
    // character, makes the whole name invalid, and ParseAnswer drops the process line.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Only what the helper writes: two upper-case hex digits.
        const auto digit = [&](size_t at) -> int {
            const char c = at < text.size() ? text[at] : '\0';
            const char* found = c != '\0' ? std::strchr(kHex, c) : nullptr;
            return found ? static_cast<int>(found - kHex) : -1;
        };
        const int hi = digit(i + 1);
        const int lo = digit(i + 2);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out += static_cast<char>((hi << 4) | lo);
        i += 2;
    }
    return out;
}

} // namespace

ParsedRequest ParseRequest(std::string_view line) {
    // The length is checked before splitting; the verb is the first field, and each verb fixes its
    // field count.
    if (line.size() > kMaxRequestLength) {
        return Refuse("line-too-long");
    }
    const auto fields = SplitFields(line);
    if (!fields) {
        return Refuse("bad-characters");
    }
    // SplitFields returns at least one field for any line it accepts, so the first field always
    // exists here.
    const std::string_view verb = (*fields)[0];
    if (verb == "owners") {
        if (fields->size() != 1) {
            return Refuse("wrong-field-count");
        }
        return ParsedRequest{HelperRequest{OwnersRequest{}}, {}};
    }
    if (verb == "close") {
        return ParseClose(*fields);
    }
    if (verb == "signal") {
        return ParseSignal(*fields);
    }
    return Refuse("unknown-verb");
}

// Writes the forms that ParseRequest reads, with ports turned back to host order by HostPort and
// each line ending in a newline.
std::string FormatRequest(const HelperRequest& request) {
    if (std::holds_alternative<OwnersRequest>(request)) {
        return "owners\n";
    }
    if (const auto* s = std::get_if<SignalRequest>(&request)) {
        return "signal " + std::to_string(s->pid) +
               (s->signal == HelperSignal::Kill ? " KILL\n" : " TERM\n");
    }
    const auto& close = std::get<CloseRequest>(request);
    if (const auto* v4 = std::get_if<TcpRow>(&close)) {
        return "close 4 " + FormatIp4(v4->localAddr) + " " +
               std::to_string(HostPort(v4->localPort)) + " " + FormatIp4(v4->remoteAddr) + " " +
               std::to_string(HostPort(v4->remotePort)) + "\n";
    }
    const auto& v6 = std::get<Tcp6Row>(close);
    return "close 6 " + FormatIp6(v6.localAddr) + " " + std::to_string(HostPort(v6.localPort)) +
           " " + FormatIp6(v6.remoteAddr) + " " + std::to_string(HostPort(v6.remotePort)) + "\n";
}

HelperAnswer ParseAnswer(std::string_view line) {
    // The default HelperAnswer, a kind Ask does not handle, is returned for any line that breaks
    // the form; Ask treats it as an unexpected answer.
    HelperAnswer answer;
    if (line.size() > kMaxAnswerLength) {
        return answer;
    }
    // The greeting is compared as a whole line, before any splitting.
    if (line == kHelperGreeting) {
        answer.kind = HelperAnswer::Kind::Greeting;
        return answer;
    }
    const auto fields = SplitFields(line);
    if (!fields) {
        return answer;
    }
    const std::string_view verb = (*fields)[0];
    const size_t count = fields->size();
    if (verb == "ok" && count == 1) {
        answer.kind = HelperAnswer::Kind::Ok;
    } else if ((verb == "error" || verb == "refused") && count == 2) {
        answer.kind = verb == "error" ? HelperAnswer::Kind::Error : HelperAnswer::Kind::Refused;
        answer.text = (*fields)[1];
    } else if (verb == "socket" && count == 3) {
        const auto inode = ParseNumber<uint64_t>((*fields)[1], UINT64_MAX);
        const auto pid = ParseNumber<uint32_t>((*fields)[2], UINT32_MAX);
        // A pid of 0 is refused, while the inode may be any 64-bit value, zero included.
        if (inode && pid && *pid != 0) {
            answer.kind = HelperAnswer::Kind::Socket;
            answer.inode = *inode;
            answer.pid = *pid;
        }
    } else if (verb == "process" && count == 4) {
        const auto pid = ParseNumber<uint32_t>((*fields)[1], UINT32_MAX);
        const auto uid = ParseNumber<uint32_t>((*fields)[2], UINT32_MAX);
        auto name = DecodeName((*fields)[3]);
        // A name with a bad escape, or one that decodes to nothing, is refused.
        if (pid && *pid != 0 && uid && name && !name->empty()) {
            answer.kind = HelperAnswer::Kind::Process;
            answer.pid = *pid;
            answer.uid = *uid;
            answer.text = std::move(*name);
        }
    }
    return answer;
}

std::string FormatProcessLine(uint32_t pid, uint32_t uid, std::string_view name) {
    // Escapes "%" itself and every byte outside 0x21-0x7E, so "a b" becomes "a%20b" and stays one
    // field; DecodeName reverses this.
    std::string line = "process " + std::to_string(pid) + " " + std::to_string(uid) + " ";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c > 0x7E || c == '%') {
            line += '%';
            line += kHex[c >> 4];
            line += kHex[c & 0xF];
        } else {
            line += ch;
        }
    }
    line += '\n';
    return line;
}

std::string FormatSocketLine(uint64_t inode, uint32_t pid) {
    return "socket " + std::to_string(inode) + " " + std::to_string(pid) + "\n";
}

std::string FormatErrorLine(int err) {
    // An err of 0, or one with no known name, is written as EUNKNOWN.
    return "error " + std::string(ErrnoName(err)) + "\n";
}

std::string FormatRefusedLine(std::string_view reason) {
    return "refused " + std::string(reason) + "\n";
}

std::string_view ErrnoName(int err) {
    const char* name = err > 0 ? ::strerrorname_np(err) : nullptr;
    return name ? name : "EUNKNOWN";
}

int ErrnoFromName(std::string_view name) {
    // Searches error numbers 1 to 199 for the name; an unknown name such as EUNKNOWN gives 0.
    for (int err = 1; err < 200; ++err) {
        const char* known = ::strerrorname_np(err);
        if (known && name == known) {
            return err;
        }
    }
    return 0;
}

} // namespace hl
