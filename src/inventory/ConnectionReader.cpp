/*
 * Reads one socket table through the IP helper into the connection list, and closes TCP
 * connections found in the plain table. FillFromExTable reads the table with owners and gives each
 * record a ProcessFacts from a cache that lives for that one read, so the sockets of one process
 * share one lookup. It then makes the cells through the column table and inserts each row.
 * FillFromTable inserts plain TCP rows, or only writes trace lines for UDP. Close calls TryClose,
 * which calls Find for the established row and builds the deletion request from that row and the
 * target.
 */
#include "inventory/ConnectionReader.h"

#include "inventory/Columns.h"
#include "inventory/Messages.h"
#include "inventory/ProcessNames.h"
#include "inventory/RowFormat.h"
#include "platform/ErrorCodes.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace hl {
namespace {

// The process facts of one table read, one object per process shared by its sockets. Asked
// for the process details, one object per process and socket owner: a socket's user is the
// uid the kernel gives for it, known even where its process is hidden.
class ProcessFactsCache {
public:
    // `details` decides two things: whether process details are read, and whether the socket's uid
    // is part of the cache key.
    ProcessFactsCache(CProcessNames& names, IProcessInfo& processes, bool details)
        : m_names(names), m_processes(processes), m_bDetails(details) {}
    std::shared_ptr<const ProcessFacts> Of(uint32_t pid, uint32_t uid) {
        // With details the uid goes into the high 32 bits, e.g. uid 1000, pid 1234 gives 1000 <<
        // 32 | 1234 = 4294967297234, so sockets of one process with different owners get their own
        // facts; without details the uid is ignored and there is one entry per pid.
        const uint64_t key = m_bDetails ? (uint64_t{uid} << 32) | pid : pid;
        // try_emplace adds an empty entry only for a new key, so the name and details are looked
        // up once per key per read and later sockets share the same object.
        auto [it, added] = m_facts.try_emplace(key);
        if (added) {
            ProcessFacts facts{pid, m_names.GetProcessName(pid)};
            if (m_bDetails) {
                AddDetails(facts, uid);
            }
            it->second = std::make_shared<const ProcessFacts>(std::move(facts));
        }
        return it->second;
    }

private:
    // detailsRead is set before any lookup, so it stays true even when the lookups find nothing.
    void AddDetails(ProcessFacts& facts, uint32_t uid) {
        facts.detailsRead = true;
        ProcessDetails details;
        // Pid 0 is never asked for details; its details stay default, with no uid, path or command
        // line.
        if (facts.pid != 0) {
            details = m_processes.ListedDetails(facts.pid);
        }
        // The uid the kernel gave for the socket wins; the process's own uid only fills in when
        // the socket's uid is unknown.
        if (uid == kUnknownUid && details.uid) {
            uid = *details.uid;
        }
        if (uid != kUnknownUid) {
            const std::optional<std::string> name = m_processes.UserName(uid);
            // The user name when one is found, otherwise the uid's digits, e.g. "1000".
            facts.user = name ? CProcessNames::MakeSafe(*name) : std::to_string(uid);
        }
        // An absent path or command line is passed to MakeSafe as empty text.
        facts.exePath = CProcessNames::MakeSafe(details.exePath.value_or(""));
        facts.commandLine = CProcessNames::MakeSafe(details.commandLine.value_or(""));
        facts.startTime = details.startTime;
    }

    CProcessNames& m_names;
    IProcessInfo& m_processes;
    bool m_bDetails;
    std::unordered_map<uint64_t, std::shared_ptr<const ProcessFacts>> m_facts;
};

// Every column of kColumns is overwritten, so one RowTexts can be reused from row to row without
// clearing.
void MakeCells(const ConnectionRecord& record, RowTexts& cells) {
    for (size_t column = 0; column < kColumns.size(); ++column) {
        cells[column] = kColumns[column].text(record);
    }
}

} // namespace

int ConnectionReader::FillFromExTable(IListOps& list) {
    CProcessNames names(m_processes);
    // Without the system directory the owner lookups have nothing to read from.
    if (names.GetWindowsDir() == CProcessNames::kErrorText) {
        return kErrorModNotFound;
    }
    std::vector<ConnectionRecord> records;
    if (const uint32_t error =
            m_ipHelper.ReadTable({m_family, m_protocol, TableForm::WithOwners, m_facts}, records);
        error != 0) {
        return ReaderFailure(error);
    }
    // Details are read only when the columns on show ask for process facts.
    ProcessFactsCache processes(names, m_processes, Has(m_facts, RecordFacts::Process));
    const bool tcp = m_protocol == IpProtocol::Tcp;
    // Only a hint about the number of rows to come; it does not change which rows are inserted.
    list.ExpectRows(records.size());
    RowTexts cells;
    for (ConnectionRecord& record : records) {
        // The process facts are attached before the cells are made from the record.
        record.process = processes.Of(record.pid, record.uid);
        MakeCells(record, cells);
        if (!tcp) {
            WriteUdpExTrace(m_trace, cells);
        }
        list.InsertConnection(record, cells, tcp ? kTcpImage : kUdpImage);
    }
    return 1;
}

// For UDP nothing is inserted: each record yields only a trace line.
int ConnectionReader::FillFromTable(IListOps& list) {
    std::vector<ConnectionRecord> records;
    if (const uint32_t error =
            m_ipHelper.ReadTable({m_family, m_protocol, TableForm::Plain}, records);
        error != 0) {
        return ReaderFailure(error);
    }
    // ExpectRows is called only for TCP, the only protocol that inserts rows here.
    if (m_protocol == IpProtocol::Tcp) {
        list.ExpectRows(records.size());
    }
    RowTexts cells;
    for (const ConnectionRecord& record : records) {
        if (m_protocol == IpProtocol::Udp) {
            WriteUdpTrace(m_trace, record);
            continue;
        }
        MakeCells(record, cells);
        list.InsertConnection(record, cells, kNoImage);
        WriteTcpTrace(m_trace, record);
    }
    return 1;
}

// The plain TCP table is read whatever m_protocol is. A target of another family returns 0 with
// nothing found, which TryClose reports as Gone.
uint32_t ConnectionReader::Find(const CloseTarget& target, std::optional<ConnectionRecord>& found) {
    found.reset();
    if (target.Family() != m_family) {
        return 0;
    }
    std::vector<ConnectionRecord> rows;
    if (const uint32_t error =
            m_ipHelper.ReadTable({m_family, IpProtocol::Tcp, TableForm::Plain}, rows);
        error != 0) {
        return error;
    }
    for (const ConnectionRecord& row : rows) {
        // Only ESTABLISHED rows are candidates, and the first one that matches is taken.
        if (row.state == kTcpStateEstablished && target.Matches(row, true)) {
            found = row;
            break;
        }
    }
    return 0;
}

// The error code is dropped, so an unreadable table looks the same as no matching connection.
std::optional<ConnectionRecord> ConnectionReader::FindEstablished(const CloseTarget& target) {
    std::optional<ConnectionRecord> found;
    Find(target, found);
    return found;
}

CloseOutcome ConnectionReader::TryClose(const CloseTarget& target) {
    CloseOutcome outcome;
    std::optional<ConnectionRecord> found;
    if (const uint32_t error = Find(target, found); error != 0) {
        outcome.failure = CloseFailure::TableUnreadable;
        outcome.error = error;
        return outcome;
    }
    if (!found) {
        outcome.failure = CloseFailure::Gone;
        return outcome;
    }
    // The found connection's local address and remote port, the target's remote address and
    // local port.
    ConnectionRecord row = *found;
    // Setting the state to kTcpStateDeleteTcb turns the row into a request to delete the
    // connection.
    row.state = kTcpStateDeleteTcb;
    row.localPort = target.localPort;
    row.remote = target.remote;
    // The plain table knows no scopes: a link-local pair is closed on the interface that the
    // target names.
    if (row.local.scopeId == 0 && m_family == IpFamily::V6) {
        row.local.scopeId = target.local ? target.local->scopeId : target.remote.scopeId;
    }
    outcome.error = m_ipHelper.DeleteConnection(row);
    outcome.failure = FailureOfDeletion(outcome.error);
    // The request is returned even when the deletion failed, so the outcome text can name the
    // connection.
    outcome.connection = row;
    return outcome;
}

// The box is shown for success and for failure alike.
bool ConnectionReader::Close(const CloseTarget& target, IMessageBox* messageBox) {
    const CloseOutcome outcome = TryClose(target);
    if (messageBox != nullptr) {
        messageBox->Show(CloseOutcomeText(outcome), kAppTitle, MessageIcon::Information);
    }
    return outcome.Closed();
}

} // namespace hl
