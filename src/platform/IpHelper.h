#pragma once

#include "platform/Connection.h"

#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <vector>

namespace hl {

// The row forms of one family's table, as the socket calls of that family hold them: IPv4
// addresses in network byte order, ports in network byte order in the low 16 bits of their
// field (only those bits are meaningful). The readers give records (Connection.h); these are
// their views for callers that handle one family's table at a time.
// A port field of a row as a host-order number.
inline uint16_t HostPort(uint32_t networkPort) {
    return ntohs(static_cast<uint16_t>(networkPort));
}

struct TcpRow {
    uint32_t state = 0; // table numbering: 1 CLOSED ... 5 ESTABLISHED ... 12 DELETE_TCB
    uint32_t localAddr = 0;
    uint32_t localPort = 0;
    uint32_t remoteAddr = 0;
    uint32_t remotePort = 0;
    bool operator==(const TcpRow&) const = default;
};

struct TcpExRow : TcpRow {
    uint32_t pid = 0; // 0 when the owner cannot be seen
    bool operator==(const TcpExRow&) const = default;
};

struct UdpRow {
    uint32_t localAddr = 0;
    uint32_t localPort = 0;
    bool operator==(const UdpRow&) const = default;
};

struct UdpExRow : UdpRow {
    uint32_t pid = 0;
    bool operator==(const UdpExRow&) const = default;
};

// An IPv6 address: the 16 bytes in network order, and the interface index that a link-local
// address belongs to (0 for none, or where the source does not say).
struct Ip6Addr {
    std::array<uint8_t, 16> bytes{};
    uint32_t scopeId = 0;
    bool operator==(const Ip6Addr&) const = default;
};

// The IPv6 tables. Ports and states as in the IPv4 rows. IPv4-mapped addresses
// (::ffff:a.b.c.d) of dual-stack sockets stay here, as the kernel lists them.
struct Tcp6Row {
    uint32_t state = 0;
    Ip6Addr localAddr;
    uint32_t localPort = 0;
    Ip6Addr remoteAddr;
    uint32_t remotePort = 0;
    bool operator==(const Tcp6Row&) const = default;
};

struct Tcp6ExRow : Tcp6Row {
    uint32_t pid = 0;
    bool operator==(const Tcp6ExRow&) const = default;
};

struct Udp6Row {
    Ip6Addr localAddr;
    uint32_t localPort = 0;
    bool operator==(const Udp6Row&) const = default;
};

struct Udp6ExRow : Udp6Row {
    uint32_t pid = 0;
    bool operator==(const Udp6ExRow&) const = default;
};

// The table state value that asks for a connection to be deleted.
inline constexpr uint32_t kTcpStateDeleteTcb = 12;
inline constexpr uint32_t kTcpStateEstablished = 5;

// Which table to read: one family, one protocol, with owners or plain, and the costlier
// facts of the socket itself to read too (traffic, interface name; the table with owners
// only). Process facts are the inventory's to read.
struct TableQuery {
    IpFamily family = IpFamily::V4;
    IpProtocol protocol = IpProtocol::Tcp;
    TableForm form = TableForm::WithOwners;
    RecordFacts facts = RecordFacts::None;
};

// The machine's IPv4 and IPv6 socket tables and the deletion of a TCP connection.
// Every call returns 0 on success or a system error code (never 1, see ErrorCodes.h).
// Tables come sorted in the table order (TableOrderBefore). Implementations are safe to call
// from any thread.
class IIpHelper {
public:
    virtual ~IIpHelper() = default;

    // One table as records: every socket of the query's family and protocol with the facts
    // the table gives (the plain tables name no owner: pid 0). `rows` is replaced.
    virtual uint32_t ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) = 0;
    // Deletes the TCP connection named by the record's family, addresses (with their scope)
    // and ports; the record's state must be 12.
    virtual uint32_t DeleteConnection(const ConnectionRecord& row) = 0;

    // The tables in their row forms, read through ReadTable.
    uint32_t GetTcpTable(std::vector<TcpRow>& rows);
    uint32_t GetUdpTable(std::vector<UdpRow>& rows);
    uint32_t GetTcpExTable(std::vector<TcpExRow>& rows);
    uint32_t GetUdpExTable(std::vector<UdpExRow>& rows);
    uint32_t GetTcp6Table(std::vector<Tcp6Row>& rows);
    uint32_t GetUdp6Table(std::vector<Udp6Row>& rows);
    uint32_t GetTcp6ExTable(std::vector<Tcp6ExRow>& rows);
    uint32_t GetUdp6ExTable(std::vector<Udp6ExRow>& rows);
    // Deletes the connection named by the row's four-tuple through DeleteConnection.
    uint32_t SetTcpEntry(const TcpRow& row);
    uint32_t SetTcp6Entry(const Tcp6Row& row);
};

// A row form as a record and back. A row form keeps what it has room for: ports in network
// order in the low 16 bits, IPv4 addresses in network order.
ConnectionRecord RecordOf(const TcpRow& row, TableForm form = TableForm::Plain);
ConnectionRecord RecordOf(const TcpExRow& row);
ConnectionRecord RecordOf(const UdpRow& row, TableForm form = TableForm::Plain);
ConnectionRecord RecordOf(const UdpExRow& row);
ConnectionRecord RecordOf(const Tcp6Row& row, TableForm form = TableForm::Plain);
ConnectionRecord RecordOf(const Tcp6ExRow& row);
ConnectionRecord RecordOf(const Udp6Row& row, TableForm form = TableForm::Plain);
ConnectionRecord RecordOf(const Udp6ExRow& row);
template <typename Row> Row RowOf(const ConnectionRecord& record);

// Sorts records into the table order.
void SortTable(std::vector<ConnectionRecord>& rows);

} // namespace hl
