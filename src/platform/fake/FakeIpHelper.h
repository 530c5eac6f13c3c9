#pragma once

#include "platform/IpHelper.h"

#include <map>
#include <mutex>
#include <vector>

namespace hl {

// Scripted socket tables for tests, set in the row forms of each table. Each table is returned
// as set (already in the order the test wants), as records; a non-zero error makes that read
// fail. Every deletion is recorded.
class FakeIpHelper : public IIpHelper {
public:
    std::vector<TcpRow> tcp;
    std::vector<UdpRow> udp;
    std::vector<TcpExRow> tcpEx;
    std::vector<UdpExRow> udpEx;
    std::vector<Tcp6Row> tcp6;
    std::vector<Udp6Row> udp6;
    std::vector<Tcp6ExRow> tcp6Ex;
    std::vector<Udp6ExRow> udp6Ex;
    uint32_t tcpError = 0, udpError = 0, tcpExError = 0, udpExError = 0;
    // The IPv6 tables succeed as set; a test of an IPv4-only machine makes them fail.
    uint32_t tcp6Error = 0, udp6Error = 0, tcp6ExError = 0, udp6ExError = 0;
    uint32_t setTcpEntryResult = 0;
    // The traffic counters of TCP connections by their local port, given to a read that asks
    // for RecordFacts::Traffic (as the real tables read tcp_info only then).
    std::map<uint16_t, TcpTraffic> trafficByLocalPort;

    uint32_t ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) override;
    uint32_t DeleteConnection(const ConnectionRecord& row) override;

    // The deleted connections in the row forms of their family, and all of them as records.
    std::vector<TcpRow> DeletedRows() const;
    std::vector<Tcp6Row> Deleted6Rows() const;
    std::vector<ConnectionRecord> DeletedRecords() const;
    int TableReads() const;
    // The facts the last read of a TCP table asked for.
    RecordFacts LastTcpFacts() const;

private:
    mutable std::mutex m_mutex;
    std::vector<ConnectionRecord> m_deleted;
    int m_reads = 0;
    RecordFacts m_lastTcpFacts = RecordFacts::None;
};

} // namespace hl
