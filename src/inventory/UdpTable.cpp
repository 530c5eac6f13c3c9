/*
 * Fills the connection list with IPv4 UDP endpoints by building a fresh ConnectionReader per call
 * from the stored services, the IPv4 and UDP selectors and m_facts; both calls write through
 * m_pList, which must already be set.
 */
#include "inventory/UdpTable.h"

#include "inventory/ConnectionReader.h"

namespace hl {

CUdpTable::CUdpTable(IIpHelper& ipHelper, IProcessInfo& processes, ITraceSink& trace)
    : m_ipHelper(ipHelper), m_processes(processes), m_trace(trace) {}

int CUdpTable::FillFromExTable() {
    return ConnectionReader(m_ipHelper, m_processes, m_trace, IpFamily::V4, IpProtocol::Udp,
                            m_facts)
        .FillFromExTable(*m_pList);
}

int CUdpTable::FillFromTable() {
    return ConnectionReader(m_ipHelper, m_processes, m_trace, IpFamily::V4, IpProtocol::Udp,
                            m_facts)
        .FillFromTable(*m_pList);
}

} // namespace hl
