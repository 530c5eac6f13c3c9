#include "platform/linux/SockDiagClient.h"

#include "platform/ErrorCodes.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace hl {
namespace {

// A dump answers in datagrams of up to 32 KiB each; a larger buffer lets the kernel fill
// each one completely.
constexpr size_t kReceiveBufferSize = 64 * 1024;
// A kernel that stops answering must not hang a refresh.
constexpr time_t kReceiveTimeoutSeconds = 5;

struct Request {
    nlmsghdr hdr;
    inet_diag_req_v2 req;
};

// The states a dump asks for: the real TCP states, ESTABLISHED (1) to NEW_SYN_RECV (12).
// Bit 13 would add the sockets that are only bound (kernels from 6.9 on answer it), which no
// connection table lists; UDP sockets are only ever in states 1 and 7.
constexpr uint32_t kDumpedStates = ((1u << 13) - 1) & ~1u;

UniqueFd OpenDiagSocket() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd) {
        return fd;
    }
    timeval tv{};
    tv.tv_sec = kReceiveTimeoutSeconds;
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        return UniqueFd();
    }
    return fd;
}

uint32_t SendRequest(int fd, const Request& request) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd, &request, sizeof request, 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(sizeof request)) {
            return kErrorSuccess;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        return ErrorFromErrno(sent < 0 ? errno : EIO);
    }
}

// One datagram into buf; its length, or -1 with errno set. A datagram larger than the
// buffer is an error (its tail would be lost).
ssize_t ReceiveOne(int fd, std::byte* buf, size_t size) {
    for (;;) {
        const ssize_t got = ::recv(fd, buf, size, MSG_TRUNC);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got > static_cast<ssize_t>(size)) {
            errno = EMSGSIZE;
            return -1;
        }
        return got;
    }
}

Request MakeRequest(uint16_t type, uint16_t flags, uint8_t family, uint8_t protocol) {
    Request r{};
    r.hdr.nlmsg_len = sizeof r;
    r.hdr.nlmsg_type = type;
    r.hdr.nlmsg_flags = flags;
    r.hdr.nlmsg_seq = 1;
    r.req.sdiag_family = family;
    r.req.sdiag_protocol = protocol;
    r.req.idiag_states = kDumpedStates;
    r.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    r.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return r;
}

uint8_t FamilyNumber(IpFamily family) {
    return family == IpFamily::V4 ? AF_INET : AF_INET6;
}

uint8_t ProtocolNumber(IpProtocol protocol) {
    return protocol == IpProtocol::Tcp ? IPPROTO_TCP : IPPROTO_UDP;
}

uint32_t DumpFamily(IpFamily family, IpProtocol protocol, std::vector<ConnectionRecord>& out,
                    bool traffic) {
    out.clear();
    UniqueFd fd = OpenDiagSocket();
    if (!fd) {
        return ErrorFromErrno(errno);
    }
    Request request = MakeRequest(SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST | NLM_F_DUMP,
                                  FamilyNumber(family), ProtocolNumber(protocol));
    if (traffic && protocol == IpProtocol::Tcp) {
        // Each TCP socket's tcp_info (bytes sent and received, round-trip time) in the same
        // dump: no packet capture and no privilege needed.
        request.req.idiag_ext = 1u << (INET_DIAG_INFO - 1);
    }
    if (const uint32_t err = SendRequest(fd.Get(), request); err != kErrorSuccess) {
        return err;
    }
    // Aligned for the netlink headers the parser copies out of it.
    auto buf = std::make_unique<std::max_align_t[]>(kReceiveBufferSize / sizeof(std::max_align_t));
    auto* bytes = reinterpret_cast<std::byte*>(buf.get());
    for (;;) {
        const ssize_t got = ReceiveOne(fd.Get(), bytes, kReceiveBufferSize);
        if (got < 0) {
            const int err = errno;
            out.clear();
            return ErrorFromErrno(err);
        }
        if (got == 0) {
            out.clear();
            return kErrorGenFailure; // the kernel ended the conversation without an end marker
        }
        const DiagParseResult r =
            ParseSockDiagReply({bytes, static_cast<size_t>(got)}, family, protocol, out);
        if (r.status == DiagStatus::Done) {
            return kErrorSuccess;
        }
        if (r.status == DiagStatus::Error) {
            out.clear();
            return ErrorFromErrno(r.error);
        }
    }
}

// Sends a SOCK_DESTROY request and reads its acknowledgement: 0, or the errno value of the
// failure.
int SendDestroy(const Request& request) {
    UniqueFd fd = OpenDiagSocket();
    if (!fd) {
        return errno;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd.Get(), &request, sizeof request, 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(sizeof request)) {
            break;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        return sent < 0 ? errno : EIO;
    }
    alignas(nlmsghdr) std::byte buf[8192]; // an error echoes the request
    for (;;) {
        const ssize_t got = ReceiveOne(fd.Get(), buf, sizeof buf);
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return EIO;
        }
        const int err = ParseNetlinkAck({buf, static_cast<size_t>(got)});
        if (err >= 0) {
            return err;
        }
        // no acknowledgement in this datagram: read on
    }
}

} // namespace

std::vector<std::byte> SockDiagDumpRequest(uint8_t family, uint8_t protocol) {
    const Request request =
        MakeRequest(SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST | NLM_F_DUMP, family, protocol);
    const auto* bytes = reinterpret_cast<const std::byte*>(&request);
    return {bytes, bytes + sizeof request};
}

uint32_t SockDiagClient::Dump(IpFamily family, IpProtocol protocol,
                              std::vector<ConnectionRecord>& out, bool traffic) {
    return DumpFamily(family, protocol, out, traffic);
}

uint32_t SockDiagClient::Destroy(const ConnectionRecord& tuple) {
    const int err = DestroyErrno(tuple);
    return err == 0 ? kErrorSuccess : ErrorFromErrno(err);
}

int SockDiagClient::DestroyErrno(const ConnectionRecord& tuple) {
    Request request = MakeRequest(SOCK_DESTROY, NLM_F_REQUEST | NLM_F_ACK,
                                  FamilyNumber(tuple.Family()), IPPROTO_TCP);
    // Both families: an IPv4 address fills the first word, the other words stay zero.
    std::memcpy(request.req.id.idiag_src, tuple.local.bytes.data(), 16);
    std::memcpy(request.req.id.idiag_dst, tuple.remote.bytes.data(), 16);
    request.req.id.idiag_sport = htons(tuple.localPort);
    request.req.id.idiag_dport = htons(tuple.remotePort);
    // The kernel matches the interface only when one is given; a link-local pair needs it.
    request.req.id.idiag_if = tuple.local.scopeId != 0 ? tuple.local.scopeId : tuple.remote.scopeId;
    return SendDestroy(request);
}

int SockDiagClient::DestroyErrno(const TcpRow& tuple) {
    return DestroyErrno(RecordOf(tuple));
}

int SockDiagClient::DestroyErrno(const Tcp6Row& tuple) {
    return DestroyErrno(RecordOf(tuple));
}

} // namespace hl
