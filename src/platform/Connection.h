#pragma once

#include "platform/TcpTraffic.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace hl {

enum class IpFamily : uint8_t { V4, V6 };
enum class IpProtocol : uint8_t { Tcp, Udp };

// An IPv4 or IPv6 address. The bytes are in network order: an IPv4 address fills the first
// four, the rest stay zero. The scope is the interface index a link-local IPv6 address
// belongs to (0 for none, or where the source does not say); IPv4 addresses have none.
struct IpAddress {
    IpFamily family = IpFamily::V4;
    std::array<uint8_t, 16> bytes{};
    uint32_t scopeId = 0;

    static IpAddress V4(uint32_t networkOrder);
    static IpAddress V6(const std::array<uint8_t, 16>& bytes, uint32_t scopeId = 0);
    // An IPv4 address as the socket calls hold it (network order); 0 for an IPv6 one.
    uint32_t V4NetworkOrder() const;

    bool operator==(const IpAddress&) const = default;
    // By family, then the big-endian bytes as the number they spell, then the scope.
    bool operator<(const IpAddress& other) const;
};

// Facts a read gives only when asked, because they cost more than the table itself: the
// owning process's details (user, executable path, command line, start time), the TCP
// traffic counters, the name of the interface a socket is bound to. A set of them is a
// bitwise or.
enum class RecordFacts : uint8_t { None = 0, Process = 1, Traffic = 2, Interface = 4 };

constexpr RecordFacts operator|(RecordFacts a, RecordFacts b) {
    return static_cast<RecordFacts>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr RecordFacts& operator|=(RecordFacts& a, RecordFacts b) {
    return a = a | b;
}
// Whether a set holds every fact of `wanted`.
constexpr bool Has(RecordFacts set, RecordFacts wanted) {
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(wanted)) ==
           static_cast<uint8_t>(wanted);
}

// What a refresh learns about the process that owns a socket, shared by all of its sockets.
// The name is the list's Process Name text: the executable's base name made safe, or the
// substitute text when it cannot be found. The details are read only when a read asks for
// RecordFacts::Process; texts are made safe for the list, empty where unreadable.
struct ProcessFacts {
    uint32_t pid = 0;
    std::string name;
    bool detailsRead = false;
    // The name of the sockets' owner (the socket's uid where the kernel gives one, else the
    // process's real uid); its number where the user database has no name for it.
    std::string user{};
    std::string exePath{};
    std::string commandLine{};
    std::optional<int64_t> startTime{}; // seconds since 1970
    bool operator==(const ProcessFacts&) const = default;
};

// Where a record was read: from the table with owning processes (every fact the reader has),
// or from the plain table, which names no owner.
enum class TableForm : uint8_t { WithOwners, Plain };

inline constexpr uint32_t kUnknownUid = 0xFFFFFFFFu;

// One socket as the readers see it, kept typed from the kernel to the screen: the list's
// cell texts and the export's fields are made from it, and sorting, closing and finding a
// connection again after a refresh compare its facts, never its texts.
struct ConnectionRecord {
    IpProtocol protocol = IpProtocol::Tcp;
    TableForm form = TableForm::WithOwners;
    uint32_t state = 0; // TCP: the table numbering (5 ESTABLISHED, ...); UDP: 0
    IpAddress local;
    IpAddress remote;
    uint16_t localPort = 0; // host order
    uint16_t remotePort = 0;
    uint32_t pid = 0;            // 0 when the owner cannot be seen or the table names none
    uint64_t inode = 0;          // 0 when the socket has none (TIME_WAIT) or it is unknown
    uint32_t uid = kUnknownUid;  // the socket's owner user
    uint32_t interfaceIndex = 0; // the interface the socket is bound to, 0 for none
    // Its name, read only when asked (RecordFacts::Interface); empty otherwise.
    std::array<char, 16> interfaceName{};
    TcpTraffic traffic;
    std::shared_ptr<const ProcessFacts> process; // set by the inventory; may be empty

    IpFamily Family() const { return local.family; }
    // The same socket in two reads: protocol, family, both addresses and both ports.
    bool SameConnection(const ConnectionRecord& other) const {
        return protocol == other.protocol && local == other.local && localPort == other.localPort &&
               remote == other.remote && remotePort == other.remotePort;
    }
    // Every fact the readers give (the process facts compared by their contents).
    bool operator==(const ConnectionRecord& other) const;
};

// The table order: ascending by local address, local port, remote address, remote port (a
// UDP endpoint by its local address and port only), addresses as numbers and then by scope.
bool TableOrderBefore(const ConnectionRecord& a, const ConnectionRecord& b);

} // namespace hl
