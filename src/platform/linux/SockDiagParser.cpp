/*
 * Decodes NETLINK_SOCK_DIAG replies one datagram at a time. It walks the netlink messages in the
 * buffer, turns each inet_diag_msg of the wanted family into a ConnectionRecord, and stops at
 * NLMSG_DONE or NLMSG_ERROR. When neither is seen, the result keeps its initial status and the
 * caller receives the next datagram. The row-form overloads parse through the same record path and
 * convert back to network byte order. ParseNetlinkAck picks the error code out of an
 * acknowledgement.
 */
#include "platform/linux/SockDiagParser.h"

#include "platform/linux/ProcNetParser.h"
#include "platform/linux/TcpInfoParser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <optional>
#include <sys/socket.h>

namespace hl {
namespace {

// Payloads are cut at NLMSG_HDRLEN while the header is copied with sizeof(nlmsghdr), so the two
// must agree.
static_assert(NLMSG_HDRLEN == sizeof(nlmsghdr));

// Walks the messages of a buffer; fn(header, payload) returns false to stop.
template <typename Fn> void ForEachMessage(std::span<const std::byte> bytes, Fn&& fn) {
    size_t off = 0;
    while (bytes.size() - off >= sizeof(nlmsghdr)) {
        nlmsghdr hdr;
        // Copying the header out avoids a misaligned read from the byte buffer.
        std::memcpy(&hdr, bytes.data() + off, sizeof hdr);
        // A length shorter than the header, or running past the buffer, ends the walk instead of
        // reading out of bounds.
        if (hdr.nlmsg_len < sizeof(nlmsghdr) || hdr.nlmsg_len > bytes.size() - off) {
            return; // a length that cannot be trusted: nothing after it can be found
        }
        // nlmsg_len covers the header, whose size is NLMSG_HDRLEN
        const auto payload = bytes.subspan(off + NLMSG_HDRLEN, hdr.nlmsg_len - NLMSG_HDRLEN);
        if (!fn(hdr, payload)) {
            return;
        }
        // Messages are padded to 4 bytes, so a message with nlmsg_len 21 advances the walk by 24.
        // When the padding would run past the buffer, the walk ends.
        const size_t step = NLMSG_ALIGN(hdr.nlmsg_len);
        if (step > bytes.size() - off) {
            return;
        }
        off += step;
    }
}

// The errno value of an NLMSG_ERROR payload; EPROTO when it is too short to hold one, or when
// its code is INT_MIN, which names no errno and has no positive counterpart.
int ErrorOf(std::span<const std::byte> payload) {
    int code = 0;
    if (payload.size() < sizeof code) {
        return EPROTO;
    }
    std::memcpy(&code, payload.data(), sizeof code);
    // Negating INT_MIN would overflow.
    if (code == std::numeric_limits<int>::min()) {
        return EPROTO;
    }
    // The kernel sends a negative errno, and 0 is an acknowledgement; a positive code is taken as
    // it is.
    return code < 0 ? -code : code;
}

bool IsLinkLocal(const std::array<uint8_t, 16>& b) {
    // The multicast test accepts scope nibbles 0, 1 and 2.
    const bool unicast = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;   // fe80::/10
    const bool multicast = b[0] == 0xFF && (b[1] & 0x0F) <= 0x02; // ff?1, ff?2
    return unicast || multicast;
}

// Only a link-local IPv6 address keeps the interface index as its scope; IPv4 takes the first word
// alone.
IpAddress AddressOf(IpFamily family, const __be32 (&words)[4], uint32_t ifIndex) {
    if (family == IpFamily::V4) {
        return IpAddress::V4(words[0]);
    }
    std::array<uint8_t, 16> bytes;
    std::memcpy(bytes.data(), words, bytes.size());
    return IpAddress::V6(bytes, IsLinkLocal(bytes) ? ifIndex : 0);
}

} // namespace

DiagParseResult ParseSockDiagReply(std::span<const std::byte> bytes, IpFamily family,
                                   IpProtocol protocol, std::vector<ConnectionRecord>& out) {
    const uint8_t wanted = family == IpFamily::V4 ? AF_INET : AF_INET6;
    DiagParseResult result;
    ForEachMessage(bytes, [&](const nlmsghdr& hdr, std::span<const std::byte> payload) {
        switch (hdr.nlmsg_type) {
        case NLMSG_DONE:
            result.status = DiagStatus::Done;
            return false;
        case NLMSG_ERROR:
            result.status = DiagStatus::Error;
            result.error = ErrorOf(payload);
            if (result.error == 0) {
                result.error = EPROTO; // an acknowledgement is no answer to a dump
            }
            return false;
        case SOCK_DIAG_BY_FAMILY: {
            inet_diag_msg msg;
            // A payload too short for inet_diag_msg is skipped, and the walk goes on.
            if (payload.size() < sizeof msg) {
                return true;
            }
            std::memcpy(&msg, payload.data(), sizeof msg);
            if (msg.idiag_family != wanted) {
                return true;
            }
            ConnectionRecord& r = out.emplace_back();
            r.protocol = protocol;
            r.form = TableForm::WithOwners;
            // UDP records get state 0, whatever the kernel reports.
            r.state = protocol == IpProtocol::Tcp ? TcpStateFromLinux(msg.idiag_state) : 0;
            r.local = AddressOf(family, msg.id.idiag_src, msg.id.idiag_if);
            r.remote = AddressOf(family, msg.id.idiag_dst, msg.id.idiag_if);
            r.localPort = ntohs(msg.id.idiag_sport);
            r.remotePort = ntohs(msg.id.idiag_dport);
            r.inode = msg.idiag_inode;
            r.uid = OwnerUidFromLinux(protocol, msg.idiag_state, msg.idiag_inode, msg.idiag_uid);
            r.interfaceIndex = msg.id.idiag_if;
            if (protocol == IpProtocol::Tcp) {
                // The attributes, tcp_info among them, follow the aligned inet_diag_msg.
                r.traffic = ParseTcpInfoAttributes(payload.subspan(NLMSG_ALIGN(sizeof msg)));
            }
            return true;
        }
        default:
            return true;
        }
    });
    return result;
}

namespace {

// The socket forms keep the message's state for either protocol, as the row forms did.
template <typename Socket>
DiagParseResult ParseInto(std::span<const std::byte> bytes, IpFamily family,
                          std::vector<Socket>& out) {
    std::vector<ConnectionRecord> records;
    // Passing Tcp makes every record carry the converted state, so a UDP dump through these
    // overloads keeps its states too.
    const DiagParseResult result = ParseSockDiagReply(bytes, family, IpProtocol::Tcp, records);
    for (const ConnectionRecord& r : records) {
        Socket s;
        s.state = r.state;
        // The IPv6 row form is recognised by an address with `bytes`.
        if constexpr (requires { s.localAddr.bytes; }) {
            s.localAddr = Ip6Addr{r.local.bytes, r.local.scopeId};
            s.remoteAddr = Ip6Addr{r.remote.bytes, r.remote.scopeId};
        } else {
            s.localAddr = r.local.V4NetworkOrder();
            s.remoteAddr = r.remote.V4NetworkOrder();
        }
        // Ports go back to network order, and the inode is narrowed to 32 bits.
        s.localPort = htons(r.localPort);
        s.remotePort = htons(r.remotePort);
        s.inode = static_cast<uint32_t>(r.inode);
        out.push_back(s);
    }
    return result;
}

} // namespace

DiagParseResult ParseSockDiagReply(std::span<const std::byte> bytes, std::vector<DiagSocket>& out) {
    return ParseInto(bytes, IpFamily::V4, out);
}

DiagParseResult ParseSockDiagReply(std::span<const std::byte> bytes,
                                   std::vector<DiagSocket6>& out) {
    return ParseInto(bytes, IpFamily::V6, out);
}

int ParseNetlinkAck(std::span<const std::byte> bytes) {
    // -1 means no NLMSG_ERROR in this buffer, and SendDestroy then reads another datagram.
    // Otherwise the result is 0 for success or a positive errno.
    int result = -1;
    ForEachMessage(bytes, [&](const nlmsghdr& hdr, std::span<const std::byte> payload) {
        if (hdr.nlmsg_type != NLMSG_ERROR) {
            return true;
        }
        result = ErrorOf(payload);
        return false;
    });
    return result;
}

} // namespace hl
