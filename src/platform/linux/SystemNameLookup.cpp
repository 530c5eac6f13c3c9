/*
 * Looks up the host name of an IPv4 or IPv6 address by building the matching sockaddr in a zeroed
 * sockaddr_storage and asking getnameinfo.
 */
#include "platform/linux/SystemNameLookup.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace hl {

std::optional<std::string> SystemNameLookup::NameOf(const HostAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Any family other than 4 is built as IPv6.
    if (address.family == 4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        std::memcpy(&in->sin_addr, address.bytes.data(), 4);
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
        // The scope id tells getnameinfo which interface a link-local address belongs to.
        in6->sin6_scope_id = address.scopeId;
        length = sizeof(sockaddr_in6);
    }
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes getnameinfo fail rather than return the numeric text; no service is asked
    // for.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0) {
        return std::nullopt;
    }
    return std::string(host);
}

} // namespace hl
