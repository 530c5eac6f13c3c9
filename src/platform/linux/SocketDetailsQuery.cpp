/*
 * Fetches one socket's details by asking the kernel for a dump of every socket of the tuple's
 * family and protocol. The reply is read buffer by buffer through ParseSocketDetailsReply, keeping
 * the first record whose tuple equals the one asked for. Reading goes on to the end marker after a
 * match.
 */
#include "platform/linux/SocketDetailsQuery.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <vector>

namespace hl {

std::optional<SocketDetails> QuerySocketDetails(const SocketTuple& tuple) {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd) {
        return std::nullopt;
    }
    timeval tv{};
    tv.tv_sec = 5; // a kernel that stops answering must not hold the asker forever
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    struct {
        nlmsghdr hdr;
        inet_diag_req_v2 req;
    } request{};
    request.hdr.nlmsg_len = sizeof request;
    request.hdr.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // NLM_F_DUMP asks for every matching socket; the tuple is picked out here, not by the kernel.
    request.hdr.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.hdr.nlmsg_seq = 1;
    request.req.sdiag_family = tuple.family == 4 ? AF_INET : AF_INET6;
    request.req.sdiag_protocol = tuple.tcp ? IPPROTO_TCP : IPPROTO_UDP;
    request.req.idiag_states = ~0u;
    // Bit n-1 of idiag_ext asks for extension n: INET_DIAG_INFO (2) sets bit 1, value 2.
    request.req.idiag_ext = tuple.tcp ? (1u << (INET_DIAG_INFO - 1)) : 0;
    // A zero nl_pid addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(fd.Get(), &request, sizeof request, 0,
                        reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    // A failed or short send means the kernel was not asked.
    if (sent != static_cast<ssize_t>(sizeof request)) {
        return std::nullopt;
    }

    constexpr size_t kBufferSize = 64 * 1024;
    // An array of max_align_t gives a 64 KiB buffer aligned for any type.
    auto buffer = std::make_unique<std::max_align_t[]>(kBufferSize / sizeof(std::max_align_t));
    auto* bytes = reinterpret_cast<std::byte*>(buffer.get());
    std::vector<SocketDetails> sockets;
    std::optional<SocketDetails> found;
    for (;;) {
        const ssize_t got = ::recv(fd.Get(), bytes, kBufferSize, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // An error, the receive timeout or 0 ends the query with whatever was found so far.
        if (got <= 0) {
            return found;
        }
        // Cleared so that each buffer's records are matched only once.
        sockets.clear();
        const bool done =
            ParseSocketDetailsReply({bytes, static_cast<size_t>(got)}, tuple.tcp, sockets);
        for (const SocketDetails& socket : sockets) {
            // Only the first match is kept; later equal tuples are ignored.
            if (socket.tuple == tuple && !found) {
                found = socket;
            }
        }
        if (done) {
            return found;
        }
    }
}

} // namespace hl
