#include "platform/linux/ProcNetParser.h"

#include "platform/Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

namespace hl {
namespace {

constexpr std::array<uint32_t, 13> kStateFromLinux = {
    0,  // 0: not a state
    5,  // ESTABLISHED
    3,  // SYN_SENT
    4,  // SYN_RECV
    6,  // FIN_WAIT1
    7,  // FIN_WAIT2
    11, // TIME_WAIT
    1,  // CLOSE
    8,  // CLOSE_WAIT
    10, // LAST_ACK
    2,  // LISTEN
    9,  // CLOSING
    4,  // NEW_SYN_RECV
};

// One line as the kernel writes it:
//   "  12: 0100007F:1F90 00000000:0000 0A 00000000:00000000 ..."
struct Cursor {
    std::string_view text;
    size_t pos = 0;

    void SkipBlanks() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
            ++pos;
        }
    }
    bool Take(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // `minDigits` to `maxDigits` hex digits, not followed by another one.
    std::optional<uint32_t> Hex(size_t minDigits, size_t maxDigits) {
        const auto value = HexDigits(minDigits, maxDigits);
        // A longer number (an IPv6 address, say) is not ours.
        if (!value || AtHexDigit()) {
            return std::nullopt;
        }
        return value;
    }
    // `minDigits` to `maxDigits` hex digits, whatever follows them.
    std::optional<uint32_t> HexDigits(size_t minDigits, size_t maxDigits) {
        uint32_t value = 0;
        size_t n = 0;
        while (pos < text.size() && n < maxDigits) {
            const int digit = HexDigitValue(text[pos]);
            if (digit < 0) {
                break;
            }
            value = (value << 4) | static_cast<uint32_t>(digit);
            ++pos;
            ++n;
        }
        if (n < minDigits) {
            return std::nullopt;
        }
        return value;
    }
    bool AtHexDigit() const { return pos < text.size() && HexDigitValue(text[pos]) >= 0; }
    // Blanks, then a decimal number of at most 20 digits that fits 64 bits, ended by a blank
    // or the end of the line.
    std::optional<uint64_t> Unsigned() {
        SkipBlanks();
        const size_t start = pos;
        uint64_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            const uint64_t digit = static_cast<uint64_t>(text[pos] - '0');
            if (value > (UINT64_MAX - digit) / 10) {
                return std::nullopt;
            }
            value = value * 10 + digit;
            ++pos;
        }
        if (pos == start || (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')) {
            return std::nullopt;
        }
        return value;
    }
    std::optional<uint64_t> Signed() {
        SkipBlanks();
        Take('-');
        return Unsigned();
    }
    bool Decimal() {
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        return pos > start;
    }
};

// The kernel prints an address as its 32-bit words in network order, each word read as a
// host number ("%08X"), so storing each word's value back gives the network-order bytes.
// An IPv4 address is one such word, an IPv6 address four.
std::optional<IpAddress> ParseAddress(Cursor& c, IpFamily family) {
    IpAddress addr;
    addr.family = family;
    const size_t words = family == IpFamily::V4 ? 1 : 4;
    for (size_t word = 0; word < words; ++word) {
        const auto value = c.HexDigits(8, 8);
        if (!value) {
            return std::nullopt;
        }
        std::memcpy(addr.bytes.data() + 4 * word, &*value, 4);
    }
    // A longer number (an IPv6 address in an IPv4 file, say) is not ours.
    if (c.AtHexDigit()) {
        return std::nullopt;
    }
    return addr;
}

struct Endpoint {
    IpAddress addr;
    uint16_t port = 0; // host order
};

std::optional<Endpoint> ParseEndpoint(Cursor& c, IpFamily family) {
    c.SkipBlanks();
    const auto addr = ParseAddress(c, family);
    if (!addr || !c.Take(':')) {
        return std::nullopt;
    }
    const auto port = c.Hex(1, 4);
    if (!port) {
        return std::nullopt;
    }
    return Endpoint{*addr, static_cast<uint16_t>(*port)};
}

struct Line {
    Endpoint local;
    Endpoint remote;
    uint32_t linuxState = 0;
    uint32_t uid = kUnknownUid;
    uint64_t inode = 0;
};

// The fields after the state: "tx:rx tr:when retrnsmt uid timeout inode". They are read
// only when all of them are there; a line cut after its state still gives its endpoints.
void ParseOwnerFields(Cursor& c, Line& line) {
    const auto field = [&c](size_t min, size_t max) {
        c.SkipBlanks();
        return c.Hex(min, max).has_value();
    };
    if (!field(1, 8) || !c.Take(':') || !field(1, 8) || !field(1, 2) || !c.Take(':') ||
        !field(1, 16) || !field(1, 8)) {
        return;
    }
    const auto uid = c.Unsigned();
    const auto timeout = c.Signed();
    const auto inode = c.Unsigned();
    if (!uid || *uid > 0xFFFFFFFEull || !timeout || !inode) {
        return;
    }
    line.uid = static_cast<uint32_t>(*uid);
    line.inode = *inode;
}

std::optional<Line> ParseLine(std::string_view text, IpFamily family) {
    Cursor c{text};
    c.SkipBlanks();
    if (!c.Decimal() || !c.Take(':')) {
        return std::nullopt; // the header line, or garbage
    }
    Line line;
    const auto local = ParseEndpoint(c, family);
    if (!local) {
        return std::nullopt;
    }
    const auto remote = ParseEndpoint(c, family);
    if (!remote) {
        return std::nullopt;
    }
    c.SkipBlanks();
    const auto state = c.Hex(1, 2);
    if (!state) {
        return std::nullopt;
    }
    line.local = *local;
    line.remote = *remote;
    line.linuxState = *state;
    ParseOwnerFields(c, line);
    return line;
}

template <typename Fn> void ForEachLine(std::string_view text, IpFamily family, Fn&& fn) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (const auto parsed = ParseLine(line, family)) {
            fn(*parsed);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

size_t LineCountHint(std::string_view text) {
    // Lines are about 150 bytes; a hint, not a bound.
    return text.size() / 128 + 1;
}

} // namespace

uint32_t TcpStateFromLinux(uint32_t linuxState) {
    return linuxState < kStateFromLinux.size() ? kStateFromLinux[linuxState] : 0;
}

uint32_t OwnerUidFromLinux(IpProtocol protocol, uint32_t linuxState, uint32_t inode, uint32_t uid) {
    constexpr uint32_t kSynRecv = 3, kTimeWait = 6, kNewSynRecv = 12;
    const bool withoutSocket =
        protocol == IpProtocol::Tcp && inode == 0 &&
        (linuxState == kSynRecv || linuxState == kTimeWait || linuxState == kNewSynRecv);
    return withoutSocket ? kUnknownUid : uid;
}

std::vector<ConnectionRecord> ParseProcNet(std::string_view text, IpFamily family,
                                           IpProtocol protocol) {
    std::vector<ConnectionRecord> rows;
    rows.reserve(LineCountHint(text));
    ForEachLine(text, family, [&](const Line& line) {
        ConnectionRecord& r = rows.emplace_back();
        r.protocol = protocol;
        r.form = TableForm::Plain;
        r.state = protocol == IpProtocol::Tcp ? TcpStateFromLinux(line.linuxState) : 0;
        r.local = line.local.addr;
        r.localPort = line.local.port;
        r.remote = line.remote.addr;
        r.remotePort = line.remote.port;
        r.uid = OwnerUidFromLinux(protocol, line.linuxState, line.inode, line.uid);
        r.inode = line.inode;
    });
    return rows;
}

namespace {

template <typename Row>
std::vector<Row> ParseRows(std::string_view text, IpFamily family, IpProtocol protocol) {
    const std::vector<ConnectionRecord> records = ParseProcNet(text, family, protocol);
    std::vector<Row> rows;
    rows.reserve(records.size());
    for (const ConnectionRecord& record : records) {
        rows.push_back(RowOf<Row>(record));
    }
    return rows;
}

} // namespace

std::vector<TcpRow> ParseProcNetTcp(std::string_view text) {
    return ParseRows<TcpRow>(text, IpFamily::V4, IpProtocol::Tcp);
}

std::vector<UdpRow> ParseProcNetUdp(std::string_view text) {
    return ParseRows<UdpRow>(text, IpFamily::V4, IpProtocol::Udp);
}

std::vector<Tcp6Row> ParseProcNetTcp6(std::string_view text) {
    return ParseRows<Tcp6Row>(text, IpFamily::V6, IpProtocol::Tcp);
}

std::vector<Udp6Row> ParseProcNetUdp6(std::string_view text) {
    return ParseRows<Udp6Row>(text, IpFamily::V6, IpProtocol::Udp);
}

std::optional<size_t> SocketCountFromSockstat(std::string_view text, IpFamily family,
                                              IpProtocol protocol) {
    const bool tcp = protocol == IpProtocol::Tcp;
    const std::string_view label =
        family == IpFamily::V4 ? (tcp ? "TCP:" : "UDP:") : (tcp ? "TCP6:" : "UDP6:");
    // The number after " name " on the line, if it is there.
    const auto field = [](std::string_view line, std::string_view name) -> std::optional<size_t> {
        size_t at = 0;
        while ((at = line.find(name, at)) != std::string_view::npos) {
            const bool word = at > 0 && line[at - 1] == ' ' && at + name.size() < line.size() &&
                              line[at + name.size()] == ' ';
            at += name.size();
            if (word) {
                size_t value = 0;
                const char* first = line.data() + at + 1;
                const auto [end, ec] = std::from_chars(first, line.data() + line.size(), value);
                if (ec == std::errc() && end != first) {
                    return value;
                }
            }
        }
        return std::nullopt;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.starts_with(label)) {
            continue;
        }
        const std::optional<size_t> inUse = field(line, "inuse");
        if (!inUse) {
            return std::nullopt;
        }
        return *inUse + (tcp ? field(line, "tw").value_or(0) : 0);
    }
    return std::nullopt;
}

} // namespace hl
