/*
 * Builds one reader object per table, all writing to the same list with the same facts. It fills
 * UDP before TCP and IPv6 before IPv4, and only for the kinds asked for.
 */
#include "inventory/TableFill.h"

#include "inventory/Tcp6Table.h"
#include "inventory/TcpTable.h"
#include "inventory/Udp6Table.h"
#include "inventory/UdpTable.h"

namespace hl {

void FillTables(IListOps& list, IIpHelper& ipHelper, IProcessInfo& processes, ITraceSink& trace,
                int32_t showTcp, int32_t showUdp, RecordFacts facts) {
    CTcpTable tcp(ipHelper, processes, trace);
    tcp.m_pList = &list;
    tcp.m_facts = facts;
    CUdpTable udp(ipHelper, processes, trace);
    udp.m_pList = &list;
    udp.m_facts = facts;
    CTcp6Table tcp6(ipHelper, processes, trace);
    tcp6.m_pList = &list;
    tcp6.m_facts = facts;
    CUdp6Table udp6(ipHelper, processes, trace);
    udp6.m_pList = &list;
    udp6.m_facts = facts;

    // Each table falls back on its own; a machine without IPv6 just adds no IPv6 rows.
    const auto fill = [](auto& table) {
        // Any result other than 1 is an error code from the table with owners, so the plain table
        // is read instead. The plain read's own result is dropped.
        if (table.FillFromExTable() != 1) {
            table.FillFromTable();
        }
    };
    if (showUdp == 1) {
        fill(udp6);
        fill(udp);
    }
    if (showTcp == 1) {
        fill(tcp6);
        fill(tcp);
    }
}

} // namespace hl
