/*
 * Fills the connection list with IPv6 UDP endpoints by building a fresh ConnectionReader per call
 * from the stored services, the IPv6 and UDP selectors and m_facts; both calls write through
 * m_pList, which must already be set.
 */
#include "inventory/Udp6Table.h"

#include "inventory/ConnectionReader.h"

namespace hl {

CUdp6Table::CUdp6Table(IIpHelper& ipHelper, IProcessInfo& processes, ITraceSink& trace)
    : m_ipHelper(ipHelper), m_processes(processes), m_trace(trace) {}

int CUdp6Table::FillFromExTable() {
    return ConnectionReader(m_ipHelper, m_processes, m_trace, IpFamily::V6, IpProtocol::Udp,
                            m_facts)
        .FillFromExTable(*m_pList);
}

int CUdp6Table::FillFromTable() {
    return ConnectionReader(m_ipHelper, m_processes, m_trace, IpFamily::V6, IpProtocol::Udp,
                            m_facts)
        .FillFromTable(*m_pList);
}

} // namespace hl
