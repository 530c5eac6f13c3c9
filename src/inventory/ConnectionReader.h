#pragma once

#include "inventory/CloseOutcome.h"
#include "inventory/CloseTarget.h"
#include "inventory/ListOps.h"
#include "inventory/TraceSink.h"
#include "platform/IpHelper.h"
#include "platform/MessageBox.h"
#include "platform/ProcessInfo.h"

#include <optional>

namespace hl {

// One socket table (a family and a protocol) read into the connection list, and the close of
// one of its TCP connections: the work that the table classes of both families share, with
// the family as data.
class ConnectionReader {
public:
    // `facts`: the costlier facts the table with owners reads too (the process details into
    // each record's shared ProcessFacts, traffic, interface names), for the columns on show.
    ConnectionReader(IIpHelper& ipHelper, IProcessInfo& processes, ITraceSink& trace,
                     IpFamily family, IpProtocol protocol, RecordFacts facts = RecordFacts::None)
        : m_ipHelper(ipHelper), m_processes(processes), m_trace(trace), m_family(family),
          m_protocol(protocol), m_facts(facts) {}

    // The table with owning processes: one row per socket, its cells made from its record by
    // the column table (a TCP row shows all eight, a UDP row the first five and a trace line).
    // 1 on success, otherwise the system error code (nothing is written then).
    int FillFromExTable(IListOps& list);
    // The plain table: a TCP row with protocol and local address and a trace line per
    // connection; for UDP trace lines only.
    int FillFromTable(IListOps& list);

    // The first ESTABLISHED connection of the plain TCP table that `target` names, its
    // addresses compared without regard to a scope that the table or the target lacks.
    std::optional<ConnectionRecord> FindEstablished(const CloseTarget& target);
    // Deletes that connection; what came of it, with the connection asked to end.
    CloseOutcome TryClose(const CloseTarget& target);
    // TryClose, and the outcome told in a box (when there is one), a failure with its reason;
    // true when deleted.
    bool Close(const CloseTarget& target, IMessageBox* messageBox);

private:
    // FindEstablished's search: 0 with the connection in `found` (none when no row matches),
    // or the error code of a table that cannot be read.
    uint32_t Find(const CloseTarget& target, std::optional<ConnectionRecord>& found);

    IIpHelper& m_ipHelper;
    IProcessInfo& m_processes;
    ITraceSink& m_trace;
    IpFamily m_family;
    IpProtocol m_protocol;
    RecordFacts m_facts;
};

} // namespace hl
