#pragma once

#include "inventory/ListOps.h"
#include "inventory/TraceSink.h"
#include "platform/System.h"

namespace hl {

// Reads the UDP table into the connection list. The creator sets m_pList right after
// construction, before any other call.
class CUdpTable {
public:
    CUdpTable(IIpHelper& ipHelper, IProcessInfo& processes, ITraceSink& trace);
    virtual ~CUdpTable() = default;

    // The table with owning processes: one row per endpoint (cells 0 to 4) and one trace
    // line each. 1 on success, otherwise the system error code.
    int FillFromExTable();
    // The plain table: trace lines only, no rows.
    int FillFromTable();

    IListOps* m_pList = nullptr;
    // The costlier facts the table with owners reads too, for the columns on show.
    RecordFacts m_facts = RecordFacts::None;

private:
    IIpHelper& m_ipHelper;
    IProcessInfo& m_processes;
    ITraceSink& m_trace;
};

} // namespace hl
