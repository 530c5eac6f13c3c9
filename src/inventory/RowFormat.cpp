/*
 * Turns IPv4 and IPv6 addresses, ports and pids into the list's cell texts, and writes
 * fixed-layout trace lines for TCP and UDP rows to a trace sink. Both IPv6 overloads end in
 * inet_ntop. A combined-family IPv4 address comes back to the hand-built dotted-decimal writer.
 * The trace writers take their address texts from these same functions, or from a row's stored
 * cells.
 */
#include "inventory/RowFormat.h"

#include "inventory/Columns.h"
#include "inventory/TcpTable.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>

namespace hl {

// Dotted decimal, as inet_ntop writes it, made by hand: a refresh writes two addresses a
// connection, and the C library's formatting machinery is most of the time of a table's texts.
std::string FormatAddress(uint32_t networkAddr) {
    uint8_t bytes[4];
    std::memcpy(bytes, &networkAddr, sizeof bytes);
    char text[INET_ADDRSTRLEN];
    size_t at = 0;
    for (size_t i = 0; i < 4; ++i) {
        const unsigned value = bytes[i];
        if (i > 0) {
            text[at++] = '.';
        }
        // Digits go out without leading zeros. 7 gives "7" and 42 gives "42". For 105 the tens
        // digit 105 / 10 % 10 = 0 is still written, because the value is at least 10.
        if (value >= 100) {
            text[at++] = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            text[at++] = static_cast<char>('0' + value / 10 % 10);
        }
        text[at++] = static_cast<char>('0' + value % 10);
    }
    return std::string(text, at);
}

std::string FormatPort(uint32_t networkPort) {
    return std::to_string(HostPort(networkPort));
}

std::string FormatPid(uint32_t pid) {
    // The cast makes a pid above INT32_MAX show as negative; 4294967295 gives "-1".
    return std::to_string(static_cast<int32_t>(pid));
}

std::string FormatAddress(const Ip6Addr& addr) {
    return FormatAddress(IpAddress::V6(addr.bytes, addr.scopeId));
}

std::string FormatAddress(const IpAddress& addr) {
    if (addr.family == IpFamily::V4) {
        return FormatAddress(addr.V4NetworkOrder());
    }
    char text[INET6_ADDRSTRLEN] = {};
    // An address inet_ntop cannot write shows as "::".
    if (inet_ntop(AF_INET6, addr.bytes.data(), text, sizeof text) == nullptr) {
        return "::";
    }
    std::string out = text;
    // Only a nonzero scope gets a suffix. If the interface index has no name, its number is used
    // instead.
    if (addr.scopeId != 0) {
        char name[IF_NAMESIZE] = {};
        out += '%';
        out += if_indextoname(addr.scopeId, name) != nullptr ? std::string(name)
                                                             : std::to_string(addr.scopeId);
    }
    return out;
}

namespace {

void WriteFill(ITraceSink& trace, const std::string& address) {
    if (address.size() <= 16) {
        for (size_t i = address.size(); i < 17; ++i) {
            trace.Write(" ");
        }
    }
}

} // namespace

void WriteTcpTrace(ITraceSink& trace, const ConnectionRecord& record) {
    const std::string local = FormatAddress(record.local);
    const std::string remote = FormatAddress(record.remote);
    // The local address is followed by one fixed blank before its fill. The remote address below
    // gets no such blank.
    trace.Write("\n " + ProtocolText(record) + "\t" + local + " ");
    WriteFill(trace, local);
    trace.Write("\t " + std::to_string(record.localPort));
    trace.Write(" \t\t" + remote);
    WriteFill(trace, remote);
    trace.Write("\t " + std::to_string(record.remotePort));
    trace.Write("\t\t" + CTcpTable::GetStateName(record.state));
    trace.EndLine();
}

void WriteUdpExTrace(ITraceSink& trace, const RowTexts& cells) {
    trace.Write("\n " + cells[kColProtocol] + " \t" + cells[kColPid] + " \t" +
                cells[kColProcessName] + "  \t" + cells[kColLocalAddress] + " \t" +
                cells[kColLocalPort]);
    trace.EndLine();
}

void WriteUdpTrace(ITraceSink& trace, const ConnectionRecord& record) {
    trace.Write("\n " + ProtocolText(record) + " \t" + FormatAddress(record.local) + " \t" +
                std::to_string(record.localPort));
    trace.EndLine();
}

} // namespace hl
