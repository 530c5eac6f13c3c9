#include "platform/IpHelper.h"

#include <algorithm>
#include <arpa/inet.h>

namespace hl {
namespace {

uint16_t PortOfRow(uint32_t networkPort) {
    return HostPort(networkPort);
}

uint32_t RowPort(uint16_t hostPort) {
    return htons(hostPort);
}

IpAddress AddressOf(uint32_t networkAddr) {
    return IpAddress::V4(networkAddr);
}

IpAddress AddressOf(const Ip6Addr& addr) {
    return IpAddress::V6(addr.bytes, addr.scopeId);
}

void Assign(uint32_t& out, const IpAddress& addr) {
    out = addr.V4NetworkOrder();
}

void Assign(Ip6Addr& out, const IpAddress& addr) {
    out.bytes = addr.bytes;
    out.scopeId = addr.scopeId;
}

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

template TcpRow RowOf<TcpRow>(const ConnectionRecord&);
template TcpExRow RowOf<TcpExRow>(const ConnectionRecord&);
template UdpRow RowOf<UdpRow>(const ConnectionRecord&);
template UdpExRow RowOf<UdpExRow>(const ConnectionRecord&);
template Tcp6Row RowOf<Tcp6Row>(const ConnectionRecord&);
template Tcp6ExRow RowOf<Tcp6ExRow>(const ConnectionRecord&);
template Udp6Row RowOf<Udp6Row>(const ConnectionRecord&);
template Udp6ExRow RowOf<Udp6ExRow>(const ConnectionRecord&);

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
uint32_t IIpHelper::SetTcpEntry(const TcpRow& row) {
    return DeleteConnection(RecordOf(row));
}
uint32_t IIpHelper::SetTcp6Entry(const Tcp6Row& row) {
    return DeleteConnection(RecordOf(row));
}

// The records are large: their indexes are sorted, and each record moves once.
void SortTable(std::vector<ConnectionRecord>& rows) {
    std::vector<uint32_t> order(rows.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&rows](uint32_t a, uint32_t b) {
        return TableOrderBefore(rows[a], rows[b]);
    });
    std::vector<ConnectionRecord> sorted;
    sorted.reserve(rows.size());
    for (const uint32_t i : order) {
        sorted.push_back(std::move(rows[i]));
    }
    rows.swap(sorted);
}

} // namespace hl
