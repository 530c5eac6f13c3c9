/*
 * Serves the IPv4 TCP table through ConnectionReader. Each call builds a fresh reader with the
 * current m_facts and the stored sinks. Finds and closes turn their network-order arguments into a
 * CloseTarget first. GetStateName is static and is also used by other code to name a TCP state.
 */
#include "inventory/TcpTable.h"

#include "inventory/ConnectionReader.h"

namespace hl {
namespace {

CloseTarget Target(uint32_t remoteAddr, uint32_t localPort) {
    return {IpAddress::V4(remoteAddr), HostPort(localPort), std::nullopt, std::nullopt};
}

} // namespace

CTcpTable::CTcpTable(IIpHelper& ipHelper, IProcessInfo& processes, ITraceSink& trace,
                     IMessageBox* messageBox)
    : m_ipHelper(ipHelper), m_processes(processes), m_trace(trace), m_messageBox(messageBox) {}

// State n maps to kNames[n - 1], so 5 gives "ESTABLISHED" and 12 gives "DELETE_TCB". A value of 0
// or above 12 gives "UNKNOWN".
std::string CTcpTable::GetStateName(uint32_t state) {
    static constexpr const char* kNames[] = {
        "CLOSED",    "LISTEN",     "SYN_SENT", "SYN_RCVD", "ESTABLISHED", "FIN_WAIT1",
        "FIN_WAIT2", "CLOSE_WAIT", "CLOSING",  "LAST_ACK", "TIME_WAIT",   "DELETE_TCB",
    };
    if (state >= 1 && state <= 12) {
        return kNames[state - 1];
    }
    return "UNKNOWN";
}

ConnectionReader CTcpTable::Reader() {
    return ConnectionReader(m_ipHelper, m_processes, m_trace, IpFamily::V4, IpProtocol::Tcp,
                            m_facts);
}

int CTcpTable::FillFromExTable() {
    return Reader().FillFromExTable(*m_pList);
}

int CTcpTable::FillFromTable() {
    return Reader().FillFromTable(*m_pList);
}

bool CTcpTable::FindConnection(uint32_t remoteAddr, uint32_t localPort, uint32_t& localAddr,
                               uint32_t& remotePort) {
    const std::optional<ConnectionRecord> found =
        Reader().FindEstablished(Target(remoteAddr, localPort));
    // The found local address goes back in network order, matching remoteAddr's form. With no
    // match both outputs are 0.
    localAddr = found ? found->local.V4NetworkOrder() : 0;
    // The record keeps the remote port in host order; htons returns it in the network order the
    // caller uses for ports.
    remotePort = found ? htons(found->remotePort) : 0;
    return found.has_value();
}

bool CTcpTable::CloseConnection(uint32_t remoteAddr, uint32_t localPort) {
    return Reader().Close(Target(remoteAddr, localPort), m_messageBox);
}

bool CTcpTable::CloseConnection(uint32_t remoteAddr, uint32_t localPort, uint32_t localAddr,
                                uint32_t remotePort) {
    CloseTarget target = Target(remoteAddr, localPort);
    // Adding the local address and remote port narrows the target from any established match to
    // the one connection with all four values.
    target.local = IpAddress::V4(localAddr);
    target.remotePort = HostPort(remotePort);
    return Reader().Close(target, m_messageBox);
}

} // namespace hl
