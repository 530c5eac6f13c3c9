/*
 * Serves the IPv6 TCP table through ConnectionReader. Each call builds a fresh reader from the
 * current m_facts and forwards to it. Lookups and closes first pack their arguments into a
 * CloseTarget; network-order ports are turned into host order there. A failed close's message box
 * is shown only when m_messageBox is set.
 */
#include "inventory/Tcp6Table.h"

#include "inventory/ConnectionReader.h"

namespace hl {
namespace {

// Only the remote address, with its scope, and the local port in host order are set. The local
// address and remote port stay empty; the four-part close fills them in.
CloseTarget Target(const Ip6Addr& remoteAddr, uint32_t localPort) {
    return {IpAddress::V6(remoteAddr.bytes, remoteAddr.scopeId), HostPort(localPort), std::nullopt,
            std::nullopt};
}

} // namespace

CTcp6Table::CTcp6Table(IIpHelper& ipHelper, IProcessInfo& processes, ITraceSink& trace,
                       IMessageBox* messageBox)
    : m_ipHelper(ipHelper), m_processes(processes), m_trace(trace), m_messageBox(messageBox) {}

ConnectionReader CTcp6Table::Reader() {
    return ConnectionReader(m_ipHelper, m_processes, m_trace, IpFamily::V6, IpProtocol::Tcp,
                            m_facts);
}

int CTcp6Table::FillFromExTable() {
    return Reader().FillFromExTable(*m_pList);
}

int CTcp6Table::FillFromTable() {
    return Reader().FillFromTable(*m_pList);
}

bool CTcp6Table::FindConnection(const Ip6Addr& remoteAddr, uint32_t localPort, Ip6Addr& localAddr,
                                uint32_t& remotePort) {
    const std::optional<ConnectionRecord> found =
        Reader().FindEstablished(Target(remoteAddr, localPort));
    // With no match the outputs are the default Ip6Addr and port 0. The record holds the remote
    // port in host order, so htons gives it back in network order, like the input.
    localAddr = found ? Ip6Addr{found->local.bytes, found->local.scopeId} : Ip6Addr{};
    remotePort = found ? htons(found->remotePort) : 0;
    return found.has_value();
}

bool CTcp6Table::CloseConnection(const Ip6Addr& remoteAddr, uint32_t localPort) {
    return Reader().Close(Target(remoteAddr, localPort), m_messageBox);
}

bool CTcp6Table::CloseConnection(const Ip6Addr& remoteAddr, uint32_t localPort,
                                 const Ip6Addr& localAddr, uint32_t remotePort) {
    CloseTarget target = Target(remoteAddr, localPort);
    // These fill the two fields Target leaves empty, so the close names exactly one connection.
    target.local = IpAddress::V6(localAddr.bytes, localAddr.scopeId);
    target.remotePort = HostPort(remotePort);
    return Reader().Close(target, m_messageBox);
}

} // namespace hl
