#include "inventory/RowFilterFacts.h"

#include "inventory/RowFormat.h"
#include "inventory/TcpTable.h"

#include <charconv>

namespace hl {
namespace {

// A cell's whole text as a number; -1 for an empty cell or one that is no number.
template <typename T> T NumberOf(std::string_view text) {
    T value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

} // namespace

RowFilterFacts::RowFilterFacts(const ListRow& row, std::span<const std::string_view> shown,
                               bool addresses, const UserNames* users) {
    m_facts.shown = shown;
    if (!row.record) {
        const RowCells& cells = row.cells;
        m_facts.protocol = cells[kColProtocol];
        m_facts.processName = cells[kColProcessName];
        m_facts.state = cells[kColState];
        m_facts.localAddress = cells[kColLocalAddress];
        m_facts.remoteAddress = cells[kColRemoteAddress];
        m_facts.pid = NumberOf<int64_t>(cells[kColPid]);
        m_facts.localPort = NumberOf<int32_t>(cells[kColLocalPort]);
        m_facts.remotePort = NumberOf<int32_t>(cells[kColRemotePort]);
        return;
    }
    const ConnectionRecord& record = *row.record;
    const bool tcp = record.protocol == IpProtocol::Tcp;
    // Without a peer a UDP endpoint's remote end is the wildcard: no address, no port.
    const bool remote = tcp || record.remotePort != 0;
    m_protocol = ProtocolText(record);
    m_facts.protocol = m_protocol;
    if (record.process) {
        m_facts.processName = record.process->name;
    }
    if (tcp) {
        m_state = CTcpTable::GetStateName(record.state);
        m_facts.state = m_state;
    }
    if (addresses) {
        m_local = FormatAddress(record.local);
        m_facts.localAddress = m_local;
        if (remote) {
            m_remote = FormatAddress(record.remote);
            m_facts.remoteAddress = m_remote;
        }
    }
    m_facts.pid = record.form == TableForm::WithOwners ? int64_t{record.pid} : -1;
    m_facts.localPort = record.localPort;
    m_facts.remotePort = remote ? int32_t{record.remotePort} : -1;
    if (record.uid != kUnknownUid) {
        m_facts.uid = record.uid;
    }
    // The owner's name as the refresh read it (for the User column), else by the uid.
    if (record.process && record.process->detailsRead && !record.process->user.empty()) {
        m_facts.user = record.process->user;
    } else if (record.uid != kUnknownUid && users != nullptr && *users) {
        m_user = (*users)(record.uid);
        m_facts.user = m_user;
    }
}

} // namespace hl
