#pragma once

#include "platform/IpHelper.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hl {

// The table state number of a Linux TCP state (ESTABLISHED 1 ... NEW_SYN_RECV 12, as the
// kernel numbers them); 0 for a number Linux does not define.
uint32_t TcpStateFromLinux(uint32_t linuxState);

// The owner uid of a socket as a record keeps it. A TCP socket in TIME_WAIT, or a half-open
// one still waiting for its accept, has no socket file (inode 0) and the kernel writes 0 for
// its uid: that is no user, not root, so it is kept as unknown.
uint32_t OwnerUidFromLinux(IpProtocol protocol, uint32_t linuxState, uint32_t inode, uint32_t uid);

// One file of <proc>/net (tcp, udp, tcp6, udp6) as records of the plain table, in file order:
// state (0 for UDP), endpoints, and the owner uid and inode where the line gives them whole
// (kUnknownUid and 0 where it does not). The header line and every line that does not parse
// are skipped. The files carry no scope, so every IPv6 address has scope 0.
std::vector<ConnectionRecord> ParseProcNet(std::string_view text, IpFamily family,
                                           IpProtocol protocol);

// The same in the row forms of one family's table: parsers of <proc>/net/tcp and <proc>/net/udp.
// Addresses keep the value the kernel prints (the network-order address read as a host number),
// ports are turned into network order. The header line and every line that does not parse are
// skipped; rows keep file order.
// How many sockets of the family and protocol <proc>/net/sockstat (IPv4) or sockstat6 (IPv6)
// counts: "TCP: inuse N ... tw T" gives N + T (the TIME_WAIT ones are listed too), "UDP:
// inuse N" N, "TCP6:" and "UDP6:" likewise. A size hint only, to make room for a table at
// once; nullopt when the text does not say.
std::optional<size_t> SocketCountFromSockstat(std::string_view text, IpFamily family,
                                              IpProtocol protocol);

std::vector<TcpRow> ParseProcNetTcp(std::string_view text);
std::vector<UdpRow> ParseProcNetUdp(std::string_view text);
// The same for <proc>/net/tcp6 and <proc>/net/udp6, whose addresses are 32 hex digits. These
// files carry no scope, so every address has scope 0.
std::vector<Tcp6Row> ParseProcNetTcp6(std::string_view text);
std::vector<Udp6Row> ParseProcNetUdp6(std::string_view text);

} // namespace hl
