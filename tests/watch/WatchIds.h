/*
 * Builds ConnectionIds from short texts so the watch tests can write sockets inline.
 */
#pragma once

#include "watch/ConnectionId.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace hl::test {

// A ConnectionId from a short text: "tcp 127.0.0.1:80 0.0.0.0:0 #12" (protocol tcp, udp,
// tcp6 or udp6; "%N" after an IPv6 address gives its scope; "#inode" is optional).
inline ConnectionId Id(const std::string& text) {
    ConnectionId id;
    char proto[8] = {};
    char local[64] = {};
    char remote[64] = {};
    unsigned long long inode = 0;
    // Missing fields keep their zero starts, so a text without '#' leaves inode 0. The widths 7
    // and 63 stay one below each buffer, leaving room for the terminator.
    std::sscanf(text.c_str(), "%7s %63s %63s #%llu", proto, local, remote, &inode);
    const std::string p = proto;
    // Any protocol starting with tcp is TCP and anything else UDP; a final '6' chooses IPv6.
    id.protocol = p.rfind("tcp", 0) == 0 ? IPPROTO_TCP : IPPROTO_UDP;
    id.family = p.back() == '6' ? AF_INET6 : AF_INET;
    auto end = [&](const std::string& t, std::array<uint8_t, 16>& addr, uint16_t& port,
                   uint32_t& scope) {
        // The port follows the last colon, so colons inside an IPv6 address are not taken for the
        // separator. The brackets are then cut off, and a numeric scope after '%' is split out
        // before inet_pton.
        const size_t colon = t.rfind(':');
        std::string host = t.substr(0, colon);
        port = static_cast<uint16_t>(std::stoi(t.substr(colon + 1)));
        if (id.family == AF_INET6) {
            host = host.substr(1, host.size() - 2); // [..]
            if (const size_t pct = host.find('%'); pct != std::string::npos) {
                scope = static_cast<uint32_t>(std::stoul(host.substr(pct + 1)));
                host.resize(pct);
            }
            ::inet_pton(AF_INET6, host.c_str(), addr.data());
        } else {
            ::inet_pton(AF_INET, host.c_str(), addr.data());
        }
    };
    end(local, id.localAddr, id.localPort, id.localScope);
    end(remote, id.remoteAddr, id.remotePort, id.remoteScope);
    id.inode = inode;
    return id;
}

} // namespace hl::test
