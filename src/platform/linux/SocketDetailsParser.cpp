/*
 * Turns the reply buffers of a sock_diag dump into SocketDetails records. ParseSocketDetailsReply
 * walks the netlink messages of one buffer and copies each inet_diag_msg's ends, uid, inode and
 * interface into a record. It then walks the rtattr list after the message and hands a TCP
 * socket's INET_DIAG_INFO payload to ParseTcpInfo through ReadTcpInfo. Every read goes through
 * Read after a length check against what remains, so no offset needs any alignment.
 */
#include "platform/linux/SocketDetailsQuery.h"
#include "platform/linux/TcpInfoParser.h"

#include <cstddef>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/tcp.h>
#include <netinet/in.h>

namespace hl {
namespace {

// Copies sizeof(T) bytes at offset into a value-initialised T; each caller here first checks that
// offset plus sizeof(T) fits in bytes.
template <typename T> T Read(std::span<const std::byte> bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The tcp_info facts the details window shows, read as the traffic columns read them.
void ReadTcpInfo(std::span<const std::byte> info, SocketDetails& details) {
    const TcpInfoFacts facts = ParseTcpInfo(info);
    // A payload too short for ParseTcpInfo leaves details as they were, with hasTcpInfo still
    // false.
    if (!facts.known) {
        return;
    }
    details.hasTcpInfo = true;
    details.retransmitting = facts.retransmitting;
    details.rttMicros = facts.rttMicros;
    details.rttVarMicros = facts.rttVarMicros;
    details.congestionWindow = facts.congestionWindow;
    details.totalRetransmits = facts.totalRetransmits;
    details.bytesSent = facts.bytesSent;
    details.bytesReceived = facts.bytesReceived;
}

} // namespace

bool ParseSocketDetailsReply(std::span<const std::byte> bytes, bool tcp,
                             std::vector<SocketDetails>& out) {
    size_t off = 0;
    // off never passes bytes.size() (the step check below keeps it there), so this subtraction
    // cannot wrap.
    while (bytes.size() - off >= sizeof(nlmsghdr)) {
        const auto hdr = Read<nlmsghdr>(bytes, off);
        // A length below a header or past the buffer ends this buffer as not done, so the caller
        // reads the next one.
        if (hdr.nlmsg_len < sizeof(nlmsghdr) || hdr.nlmsg_len > bytes.size() - off) {
            return false;
        }
        // Both end markers end the reply; an error is reported the same way as done.
        if (hdr.nlmsg_type == NLMSG_DONE || hdr.nlmsg_type == NLMSG_ERROR) {
            return true;
        }
        const auto message = bytes.subspan(off, hdr.nlmsg_len);
        // NLMSG_LENGTH(0) is the aligned header size (16 bytes), where the inet_diag_msg starts.
        const size_t payload = NLMSG_LENGTH(0);
        if (message.size() >= payload + sizeof(inet_diag_msg)) {
            const auto msg = Read<inet_diag_msg>(message, payload);
            if (msg.idiag_family == AF_INET || msg.idiag_family == AF_INET6) {
                SocketDetails details;
                details.tuple.family = msg.idiag_family == AF_INET ? 4 : 6;
                details.tuple.tcp = tcp;
                // IPv4 fills only the first 4 bytes of each address, IPv6 all 16; the rest keep
                // SocketDetails' defaults.
                const size_t size = msg.idiag_family == AF_INET ? 4 : 16;
                std::memcpy(details.tuple.local.data(), msg.id.idiag_src, size);
                std::memcpy(details.tuple.remote.data(), msg.id.idiag_dst, size);
                // The message holds ports in network order: bytes 0x01 0xBB become 443.
                details.tuple.localPort = ntohs(msg.id.idiag_sport);
                details.tuple.remotePort = ntohs(msg.id.idiag_dport);
                details.uid = msg.idiag_uid;
                details.inode = msg.idiag_inode;
                details.interfaceIndex = msg.id.idiag_if;
                // Attributes start after the inet_diag_msg rounded up to 4 bytes.
                size_t at = payload + NLMSG_ALIGN(sizeof(inet_diag_msg));
                while (at + sizeof(rtattr) <= message.size()) {
                    const auto attr = Read<rtattr>(message, at);
                    // A bad attribute length ends only the attribute walk; the record is still
                    // kept.
                    if (attr.rta_len < sizeof(rtattr) || attr.rta_len > message.size() - at) {
                        break;
                    }
                    if (attr.rta_type == INET_DIAG_INFO && tcp) {
                        ReadTcpInfo(
                            message.subspan(at + RTA_LENGTH(0), attr.rta_len - RTA_LENGTH(0)),
                            details);
                    }
                    // RTA_ALIGN rounds up to 4: an rta_len of 6 steps 8. A step past the end fails
                    // the loop test.
                    at += RTA_ALIGN(attr.rta_len);
                }
                out.push_back(details);
            }
        }
        // An unpadded last message can align past the buffer's end; that ends the buffer as not
        // done.
        const size_t step = NLMSG_ALIGN(hdr.nlmsg_len);
        if (step > bytes.size() - off) {
            return false;
        }
        off += step;
    }
    return false;
}

} // namespace hl
