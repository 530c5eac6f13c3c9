/*
 * Converts between ConnectionRecord and the per-family row forms, builds the IIpHelper row-form
 * readers and TCP deletion on ReadTable and DeleteConnection, and sorts records into the table
 * order. Each reader calls Read, which fetches records through ReadTable and turns each one into a
 * row with RowOf. FromRow and RowOf are single templates that use `requires` checks on the row
 * type to copy state, the remote end and pid only where the row has those fields. SortTable builds
 * a numeric key per record, sorts the keys, then moves the records into place by following the
 * permutation's cycles.
 */
#include "platform/IpHelper.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <endian.h>

namespace hl {
namespace {

// A row's port field holds the network-order port in its low 16 bits; HostPort keeps only those
// bits and swaps them to host order.
uint16_t PortOfRow(uint32_t networkPort) {
    return HostPort(networkPort);
}

// The network-order port widens into the low 16 bits, leaving the high bits zero.
uint32_t RowPort(uint16_t hostPort) {
    return htons(hostPort);
}

IpAddress AddressOf(uint32_t networkAddr) {
    return IpAddress::V4(networkAddr);
}

IpAddress AddressOf(const Ip6Addr& addr) {
    return IpAddress::V6(addr.bytes, addr.scopeId);
}

// Overloads chosen by the row's address field type (uint32_t for IPv4 rows, Ip6Addr for IPv6
// ones), so RowOf needs only one body.
void Assign(uint32_t& out, const IpAddress& addr) {
    out = addr.V4NetworkOrder();
}

void Assign(Ip6Addr& out, const IpAddress& addr) {
    out.bytes = addr.bytes;
    out.scopeId = addr.scopeId;
}

// UDP rows have no state or remote end: the remote address is made from a default-constructed
// address field of the same family, and remote port and state keep ConnectionRecord's own
// defaults. Only Ex rows carry pid.
template <typename Row>
ConnectionRecord FromRow(const Row& row, IpProtocol protocol, TableForm form) {
    ConnectionRecord r;
    r.protocol = protocol;
    r.form = form;
    r.local = AddressOf(row.localAddr);
    r.localPort = PortOfRow(row.localPort);
    if constexpr (requires { row.state; }) {
        r.state = row.state;
        r.remote = AddressOf(row.remoteAddr);
        r.remotePort = PortOfRow(row.remotePort);
    } else {
        r.remote = AddressOf(decltype(row.localAddr){});
    }
    if constexpr (requires { row.pid; }) {
        r.pid = row.pid;
    }
    return r;
}

// `rows` is cleared before the read, so a failed read leaves it empty rather than holding the
// previous table; ReadTable's error code is passed back unchanged.
template <typename Row>
uint32_t Read(IIpHelper& helper, const TableQuery& query, std::vector<Row>& rows) {
    std::vector<ConnectionRecord> records;
    rows.clear();
    if (const uint32_t error = helper.ReadTable(query, records); error != 0) {
        return error;
    }
    rows.reserve(records.size());
    for (const ConnectionRecord& record : records) {
        rows.push_back(RowOf<Row>(record));
    }
    return 0;
}

} // namespace

// Drops what the row has no field for: the remote end and state for UDP rows, the pid for plain
// rows.
template <typename Row> Row RowOf(const ConnectionRecord& record) {
    Row row;
    Assign(row.localAddr, record.local);
    row.localPort = RowPort(record.localPort);
    if constexpr (requires { row.state; }) {
        row.state = record.state;
        Assign(row.remoteAddr, record.remote);
        row.remotePort = RowPort(record.remotePort);
    }
    if constexpr (requires { row.pid; }) {
        row.pid = record.pid;
    }
    return row;
}

// The template is defined only here and declared in the header, so these are the eight row types
// other files can link to.
template TcpRow RowOf<TcpRow>(const ConnectionRecord&);
template TcpExRow RowOf<TcpExRow>(const ConnectionRecord&);
template UdpRow RowOf<UdpRow>(const ConnectionRecord&);
template UdpExRow RowOf<UdpExRow>(const ConnectionRecord&);
template Tcp6Row RowOf<Tcp6Row>(const ConnectionRecord&);
template Tcp6ExRow RowOf<Tcp6ExRow>(const ConnectionRecord&);
template Udp6Row RowOf<Udp6Row>(const ConnectionRecord&);
template Udp6ExRow RowOf<Udp6ExRow>(const ConnectionRecord&);

// Ex rows always come from the table with owners; the plain forms take the form from the caller.
ConnectionRecord RecordOf(const TcpRow& row, TableForm form) {
    return FromRow(row, IpProtocol::Tcp, form);
}
ConnectionRecord RecordOf(const TcpExRow& row) {
    return FromRow(row, IpProtocol::Tcp, TableForm::WithOwners);
}
ConnectionRecord RecordOf(const UdpRow& row, TableForm form) {
    return FromRow(row, IpProtocol::Udp, form);
}
ConnectionRecord RecordOf(const UdpExRow& row) {
    return FromRow(row, IpProtocol::Udp, TableForm::WithOwners);
}
ConnectionRecord RecordOf(const Tcp6Row& row, TableForm form) {
    return FromRow(row, IpProtocol::Tcp, form);
}
ConnectionRecord RecordOf(const Tcp6ExRow& row) {
    return FromRow(row, IpProtocol::Tcp, TableForm::WithOwners);
}
ConnectionRecord RecordOf(const Udp6Row& row, TableForm form) {
    return FromRow(row, IpProtocol::Udp, form);
}
ConnectionRecord RecordOf(const Udp6ExRow& row) {
    return FromRow(row, IpProtocol::Udp, TableForm::WithOwners);
}

// Each reader fixes the family, protocol and form of the query; facts stay at their default.
uint32_t IIpHelper::GetTcpTable(std::vector<TcpRow>& rows) {
    return Read(*this, {IpFamily::V4, IpProtocol::Tcp, TableForm::Plain}, rows);
}
uint32_t IIpHelper::GetUdpTable(std::vector<UdpRow>& rows) {
    return Read(*this, {IpFamily::V4, IpProtocol::Udp, TableForm::Plain}, rows);
}
uint32_t IIpHelper::GetTcpExTable(std::vector<TcpExRow>& rows) {
    return Read(*this, {IpFamily::V4, IpProtocol::Tcp, TableForm::WithOwners}, rows);
}
uint32_t IIpHelper::GetUdpExTable(std::vector<UdpExRow>& rows) {
    return Read(*this, {IpFamily::V4, IpProtocol::Udp, TableForm::WithOwners}, rows);
}
uint32_t IIpHelper::GetTcp6Table(std::vector<Tcp6Row>& rows) {
    return Read(*this, {IpFamily::V6, IpProtocol::Tcp, TableForm::Plain}, rows);
}
uint32_t IIpHelper::GetUdp6Table(std::vector<Udp6Row>& rows) {
    return Read(*this, {IpFamily::V6, IpProtocol::Udp, TableForm::Plain}, rows);
}
uint32_t IIpHelper::GetTcp6ExTable(std::vector<Tcp6ExRow>& rows) {
    return Read(*this, {IpFamily::V6, IpProtocol::Tcp, TableForm::WithOwners}, rows);
}
uint32_t IIpHelper::GetUdp6ExTable(std::vector<Udp6ExRow>& rows) {
    return Read(*this, {IpFamily::V6, IpProtocol::Udp, TableForm::WithOwners}, rows);
}
// The record keeps the row's state, and DeleteConnection requires it to be 12, so the caller sets
// kTcpStateDeleteTcb on the row first.
uint32_t IIpHelper::SetTcpEntry(const TcpRow& row) {
    return DeleteConnection(RecordOf(row));
}
uint32_t IIpHelper::SetTcp6Entry(const Tcp6Row& row) {
    return DeleteConnection(RecordOf(row));
}

namespace {

// A record's place in the table order (TableOrderBefore) as plain numbers: of each end the
// family, the address bytes as two big-endian halves, the scope and the port (a UDP
// endpoint's remote end left out), then its index, so that equal places keep their read
// order. Comparing these is a few integer compares where the records would take byte
// compares.
template <size_t N> struct OrderKey {
    // Words compare in order, the first difference deciding; index breaks ties only when all words
    // are equal.
    std::array<uint64_t, N> words;
    uint32_t index;
    bool operator<(const OrderKey& other) const {
        for (size_t i = 0; i < N; ++i) {
            if (words[i] != other.words[i]) {
                return words[i] < other.words[i];
            }
        }
        return index < other.index;
    }
};

// The 8 bytes are read in memory order and converted from big-endian, so comparing the numbers
// matches comparing the bytes in order.
uint64_t BigEndianHalf(const IpAddress& address, size_t half) {
    uint64_t value = 0;
    std::memcpy(&value, address.bytes.data() + half * 8, sizeof value);
    return be64toh(value);
}

// Only TCP records put their remote end in the order; a UDP key leaves those words zero.
bool RemoteInOrder(const ConnectionRecord& r) {
    return r.protocol == IpProtocol::Tcp;
}

// Word 3 example: scope 2 and port 80 give (2 << 17) | (80 << 1) = 262144 + 160 = 262304, and bit
// 0 is left for the remote family.
OrderKey<7> FullKey(const ConnectionRecord& r, uint32_t index) {
    OrderKey<7> key{};
    key.words[0] = static_cast<uint8_t>(r.local.family);
    key.words[1] = BigEndianHalf(r.local, 0);
    key.words[2] = BigEndianHalf(r.local, 1);
    // Scope (32 bits), then port (16), then the remote family (1).
    key.words[3] = (uint64_t{r.local.scopeId} << 17) | (uint64_t{r.localPort} << 1);
    if (RemoteInOrder(r)) {
        key.words[3] |= static_cast<uint8_t>(r.remote.family);
        key.words[4] = BigEndianHalf(r.remote, 0);
        key.words[5] = BigEndianHalf(r.remote, 1);
        key.words[6] = (uint64_t{r.remote.scopeId} << 16) | r.remotePort;
    }
    key.index = index;
    return key;
}

// Where every address is an IPv4 one (without scope), each end fits in one word: the address
// as a number, then the port.
bool AllIpv4(const std::vector<ConnectionRecord>& rows) {
    // An empty vector passes, so it takes the short keys.
    return std::all_of(rows.begin(), rows.end(), [](const ConnectionRecord& r) {
        return r.local.family == IpFamily::V4 && r.local.scopeId == 0 &&
               (!RemoteInOrder(r) || (r.remote.family == IpFamily::V4 && r.remote.scopeId == 0));
    });
}

OrderKey<2> Ipv4Key(const ConnectionRecord& r, uint32_t index) {
    OrderKey<2> key{};
    key.words[0] = (uint64_t{ntohl(r.local.V4NetworkOrder())} << 16) | r.localPort;
    if (RemoteInOrder(r)) {
        key.words[1] = (uint64_t{ntohl(r.remote.V4NetworkOrder())} << 16) | r.remotePort;
    }
    key.index = index;
    return key;
}

// Sorts the records by their keys, then puts them in place within the vector, each moved
// about once, so that no second vector of them is needed.
template <typename Key>
void SortByKeys(std::vector<ConnectionRecord>& rows,
                Key (*keyOf)(const ConnectionRecord&, uint32_t)) {
    // Indexes are uint32_t and are stored in each key.
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i) {
        keys.push_back(keyOf(rows[i], i));
    }
    // std::sort is not stable, but the index makes every key distinct, so the result is fixed.
    std::sort(keys.begin(), keys.end());
    // Slot i takes the record read at keys[i].index: follow each cycle of that permutation.
    for (uint32_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == start) {
            continue;
        }
        // Trace with key indexes [2,0,1]: slot 0 takes r2, slot 2 takes r1, then the held r0 goes
        // to slot 1, giving [r2,r0,r1]. Marking each filled slot's index as itself makes later
        // starts skip it.
        ConnectionRecord held = std::move(rows[start]);
        uint32_t slot = start;
        while (keys[slot].index != start) {
            const uint32_t from = keys[slot].index;
            rows[slot] = std::move(rows[from]);
            keys[slot].index = slot;
            slot = from;
        }
        rows[slot] = std::move(held);
        keys[slot].index = slot;
    }
}

} // namespace

// The records are large: their places are sorted as numbers, and each record moves once.
void SortTable(std::vector<ConnectionRecord>& rows) {
    // Uses the two-word key when every address allows it, otherwise the seven-word one.
    if (AllIpv4(rows)) {
        SortByKeys(rows, Ipv4Key);
    } else {
        SortByKeys(rows, FullKey);
    }
}

} // namespace hl
