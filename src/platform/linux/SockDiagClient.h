#pragma once

#include "platform/IpHelper.h"
#include "platform/linux/SockDiagParser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hl {

// The bytes of the dump request for one address family and protocol, as sent to the kernel.
std::vector<std::byte> SockDiagDumpRequest(uint8_t family, uint8_t protocol);

// Talks to the kernel's NETLINK_SOCK_DIAG service for IPv4 and IPv6 sockets. Each call opens its
// own netlink socket, so one object may be used from several threads. Results are 0 on success or a
// system error code (ErrorCodes.h), never 1.
class SockDiagClient {
public:
    // Every socket of the family and protocol in a real TCP state (a socket that is only
    // bound is left out), with its inode, uid and bound interface, in the order the kernel
    // lists them. `out` is replaced.
    // With `traffic`, a TCP socket's record also holds its tcp_info counters (where the
    // kernel gives them; see TcpInfoParser.h).
    uint32_t Dump(IpFamily family, IpProtocol protocol, std::vector<ConnectionRecord>& out,
                  bool traffic = false);

    // Destroys the TCP socket with exactly the record's family, addresses and ports: the
    // connection is aborted and its peer reset. Needs CAP_NET_ADMIN (5 without it); 2 when no
    // such socket exists.
    uint32_t Destroy(const ConnectionRecord& tuple);
    // The same, answering 0 or the errno value of the failure (EPERM without CAP_NET_ADMIN,
    // ENOENT when no such socket exists, EOPNOTSUPP when the kernel cannot destroy sockets).
    int DestroyErrno(const ConnectionRecord& tuple);
    // The same for a tuple in the row form of its family.
    int DestroyErrno(const TcpRow& tuple);
    int DestroyErrno(const Tcp6Row& tuple);
};

} // namespace hl
