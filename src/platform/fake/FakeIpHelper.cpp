/*
 * Serves the scripted tables by copying the vector chosen by form, protocol and family into
 * records. Deletions, read counts and the last TCP facts are kept under one mutex, and traffic
 * counters are added only to TCP owner reads that ask for them.
 */
#include "platform/fake/FakeIpHelper.h"

namespace hl {
namespace {

// Clears the output first, so a scripted error leaves it empty; rows with a pid field are
// converted without the form, the others with it.
template <typename Row>
uint32_t Copy(const std::vector<Row>& from, uint32_t error, TableForm form,
              std::vector<ConnectionRecord>& to) {
    to.clear();
    if (error != 0) {
        return error;
    }
    to.reserve(from.size());
    for (const Row& row : from) {
        // The check is made at compile time for each row type, so a type without pid never sees
        // the one-argument call.
        if constexpr (requires { row.pid; }) {
            to.push_back(RecordOf(row));
        } else {
            to.push_back(RecordOf(row, form));
        }
    }
    return 0;
}

} // namespace

uint32_t FakeIpHelper::ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) {
    std::lock_guard lock(m_mutex);
    // Counted before any error, so a failing read still counts.
    ++m_reads;
    const bool v4 = query.family == IpFamily::V4;
    const bool tcpTable = query.protocol == IpProtocol::Tcp;
    const TableForm form = query.form;
    if (form == TableForm::WithOwners) {
        if (tcpTable) {
            // Stored for either family, even when the copy then fails.
            m_lastTcpFacts = query.facts;
            const uint32_t result =
                v4 ? Copy(tcpEx, tcpExError, form, rows) : Copy(tcp6Ex, tcp6ExError, form, rows);
            // Matched by local port: two rows on port 80 both get the same counters, and rows on
            // ports not in the map stay as copied.
            if (result == 0 && Has(query.facts, RecordFacts::Traffic)) {
                for (ConnectionRecord& record : rows) {
                    if (const auto it = trafficByLocalPort.find(record.localPort);
                        it != trafficByLocalPort.end()) {
                        record.traffic = it->second;
                    }
                }
            }
            return result;
        }
        return v4 ? Copy(udpEx, udpExError, form, rows) : Copy(udp6Ex, udp6ExError, form, rows);
    }
    if (tcpTable) {
        return v4 ? Copy(tcp, tcpError, form, rows) : Copy(tcp6, tcp6Error, form, rows);
    }
    return v4 ? Copy(udp, udpError, form, rows) : Copy(udp6, udp6Error, form, rows);
}

RecordFacts FakeIpHelper::LastTcpFacts() const {
    std::lock_guard lock(m_mutex);
    return m_lastTcpFacts;
}

uint32_t FakeIpHelper::DeleteConnection(const ConnectionRecord& row) {
    std::lock_guard lock(m_mutex);
    m_deleted.push_back(row);
    // The deletion is recorded whatever result is scripted.
    return setTcpEntryResult;
}

std::vector<TcpRow> FakeIpHelper::DeletedRows() const {
    std::lock_guard lock(m_mutex);
    std::vector<TcpRow> rows;
    // Both row-form getters filter the one deletion list by family, so a mixed list splits between
    // them.
    for (const ConnectionRecord& r : m_deleted) {
        if (r.Family() == IpFamily::V4) {
            rows.push_back(RowOf<TcpRow>(r));
        }
    }
    return rows;
}

std::vector<Tcp6Row> FakeIpHelper::Deleted6Rows() const {
    std::lock_guard lock(m_mutex);
    std::vector<Tcp6Row> rows;
    for (const ConnectionRecord& r : m_deleted) {
        if (r.Family() == IpFamily::V6) {
            rows.push_back(RowOf<Tcp6Row>(r));
        }
    }
    return rows;
}

std::vector<ConnectionRecord> FakeIpHelper::DeletedRecords() const {
    std::lock_guard lock(m_mutex);
    return m_deleted;
}

int FakeIpHelper::TableReads() const {
    std::lock_guard lock(m_mutex);
    return m_reads;
}

} // namespace hl
