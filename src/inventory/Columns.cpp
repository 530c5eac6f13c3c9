#include "inventory/Columns.h"

#include "inventory/ListRow.h"
#include "inventory/RowFormat.h"
#include "inventory/TcpTable.h"

namespace hl {
namespace {

bool Owned(const ConnectionRecord& r) {
    return r.form == TableForm::WithOwners;
}

// A row with a remote end on show: a TCP connection of the table with owners.
bool ShowsRemote(const ConnectionRecord& r) {
    return Owned(r) && r.protocol == IpProtocol::Tcp;
}

} // namespace

static_assert(kColumns.size() == kColumnCount);

std::string ProtocolText(const ConnectionRecord& r) {
    const bool v6 = r.Family() == IpFamily::V6;
    if (r.protocol == IpProtocol::Tcp) {
        return v6 ? "TCPv6" : "TCP";
    }
    return v6 ? "UDPv6" : "UDP";
}

std::string PidText(const ConnectionRecord& r) {
    return Owned(r) ? FormatPid(r.pid) : std::string();
}

std::string ProcessNameText(const ConnectionRecord& r) {
    return Owned(r) && r.process ? r.process->name : std::string();
}

std::string LocalAddressText(const ConnectionRecord& r) {
    return FormatAddress(r.local);
}

std::string LocalPortText(const ConnectionRecord& r) {
    return Owned(r) ? std::to_string(r.localPort) : std::string();
}

std::string RemoteAddressText(const ConnectionRecord& r) {
    return ShowsRemote(r) ? FormatAddress(r.remote) : std::string();
}

std::string RemotePortText(const ConnectionRecord& r) {
    return ShowsRemote(r) ? std::to_string(r.remotePort) : std::string();
}

std::string StateText(const ConnectionRecord& r) {
    return ShowsRemote(r) ? CTcpTable::GetStateName(r.state) : std::string();
}

// A PID is shown as a signed number, and sorts as the number shown.
double PidNumber(const ConnectionRecord& r) {
    return Owned(r) ? static_cast<double>(static_cast<int32_t>(r.pid)) : 0;
}

double LocalPortNumber(const ConnectionRecord& r) {
    return Owned(r) ? r.localPort : 0;
}

double RemotePortNumber(const ConnectionRecord& r) {
    return ShowsRemote(r) ? r.remotePort : 0;
}

const ColumnSpec* FindColumn(int column) {
    if (column < 0 || static_cast<size_t>(column) >= kColumns.size()) {
        return nullptr;
    }
    return &kColumns[static_cast<size_t>(column)];
}

} // namespace hl
