#include "platform/UniqueFd.h"
#include "platform/linux/SocketDetailsQuery.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hl {
namespace {

using namespace std::chrono_literals;

SocketTuple TupleOf(int fd, bool tcp) {
    sockaddr_in local{}, remote{};
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    len = sizeof remote;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &len);
    SocketTuple tuple;
    tuple.tcp = tcp;
    std::memcpy(tuple.local.data(), &local.sin_addr, 4);
    std::memcpy(tuple.remote.data(), &remote.sin_addr, 4);
    tuple.localPort = ntohs(local.sin_port);
    tuple.remotePort = ntohs(remote.sin_port);
    return tuple;
}

uint64_t InodeOf(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return st.st_ino;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A real loopback connection carrying 1000 bytes: each end's details name its socket, its
// user and the bytes it moved.
TEST(SocketDetailsTest, ReadsAConnectionsTcpFactsFresh) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = Loopback(0);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.Get(), 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&addr), &len);
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    UniqueFd server(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    const std::string data(1000, 'x');
    ASSERT_EQ(::send(client.Get(), data.data(), data.size(), 0), 1000);
    char buf[1000];
    size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = ::recv(server.Get(), buf + got, sizeof buf - got, 0);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }

    // The acknowledgement of the data reaches the sender's counters shortly after.
    std::optional<SocketDetails> sender;
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
        sender = QuerySocketDetails(TupleOf(client.Get(), true));
        if (!sender || !sender->bytesSent || *sender->bytesSent >= 1000) {
            break;
        }
    }
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->inode, InodeOf(client.Get()));
    EXPECT_EQ(sender->uid, ::getuid());
    ASSERT_TRUE(sender->hasTcpInfo);
    EXPECT_GT(sender->congestionWindow, 0u);
    EXPECT_EQ(sender->totalRetransmits, 0u);
    // Kernels since 4.1 count the bytes, the acknowledged SYN as one more: the details show
    // the data alone, as the traffic columns do.
    if (sender->bytesSent) {
        EXPECT_EQ(*sender->bytesSent, 1000u);
    }

    const auto receiver = QuerySocketDetails(TupleOf(server.Get(), true));
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->inode, InodeOf(server.Get()));
    if (receiver->bytesReceived) {
        EXPECT_GE(*receiver->bytesReceived, 1000u);
        EXPECT_LE(*receiver->bytesReceived, 1001u);
    }

    // Closed: no such socket any more.
    const SocketTuple gone = TupleOf(client.Get(), true);
    client.Reset();
    server.Reset();
    std::optional<SocketDetails> after = QuerySocketDetails(gone);
    EXPECT_TRUE(!after || !after->hasTcpInfo || after->inode == 0); // TIME_WAIT at most
}

// A connected UDP socket has a remote end in the kernel's table; the details find it by it.
TEST(SocketDetailsTest, FindsAConnectedUdpSocketByBothEnds) {
    UniqueFd a(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    UniqueFd b(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = Loopback(0);
    ASSERT_EQ(::bind(b.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(b.Get(), reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(::connect(a.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const SocketTuple tuple = TupleOf(a.Get(), false);
    ASSERT_NE(tuple.remotePort, 0);
    const auto details = QuerySocketDetails(tuple);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->inode, InodeOf(a.Get()));
    EXPECT_FALSE(details->hasTcpInfo);
}

// One reply message made by hand: header, inet_diag_msg, and a tcp_info attribute of a given
// length.
std::vector<std::byte> Message(size_t infoLength) {
    inet_diag_msg msg{};
    msg.idiag_family = AF_INET;
    msg.id.idiag_sport = htons(8080);
    msg.idiag_uid = 1000;
    msg.idiag_inode = 4242;
    tcp_info info{};
    info.tcpi_snd_cwnd = 10;
    info.tcpi_total_retrans = 3;
    info.tcpi_bytes_acked = 77;
    const size_t attrLength = RTA_LENGTH(infoLength);
    const size_t total = NLMSG_LENGTH(NLMSG_ALIGN(sizeof msg) + RTA_ALIGN(attrLength));
    std::vector<std::byte> bytes(NLMSG_ALIGN(total));
    nlmsghdr hdr{};
    hdr.nlmsg_len = static_cast<uint32_t>(total);
    hdr.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    std::memcpy(bytes.data(), &hdr, sizeof hdr);
    std::memcpy(bytes.data() + NLMSG_LENGTH(0), &msg, sizeof msg);
    rtattr attr{};
    attr.rta_len = static_cast<unsigned short>(attrLength);
    attr.rta_type = INET_DIAG_INFO;
    const size_t at = NLMSG_LENGTH(0) + NLMSG_ALIGN(sizeof msg);
    std::memcpy(bytes.data() + at, &attr, sizeof attr);
    std::memcpy(bytes.data() + at + RTA_LENGTH(0), &info, std::min(infoLength, sizeof info));
    return bytes;
}

TEST(SocketDetailsTest, ParsesOnlyWhatAShortOrCutReplyHolds) {
    std::vector<SocketDetails> out;
    ParseSocketDetailsReply(Message(sizeof(tcp_info)), true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].tuple.localPort, 8080);
    EXPECT_EQ(out[0].uid, 1000u);
    EXPECT_EQ(out[0].inode, 4242u);
    EXPECT_EQ(out[0].congestionWindow, 10u);
    EXPECT_EQ(out[0].totalRetransmits, 3u);
    // The kernel's 77 acknowledged bytes include the SYN, which is no data. This expected 77
    // before, the SYN counted as sent, so that the details window showed one byte more than
    // the traffic columns for the same connection; it is 76.
    EXPECT_EQ(out[0].bytesSent, 76u);

    // An older kernel's tcp_info, ending before the byte counters.
    out.clear();
    ParseSocketDetailsReply(Message(offsetof(tcp_info, tcpi_pacing_rate)), true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].hasTcpInfo);
    EXPECT_EQ(out[0].totalRetransmits, 3u);
    EXPECT_FALSE(out[0].bytesSent);

    // Every cut of the buffer: no read outside it, and a message cut short is not taken.
    const std::vector<std::byte> whole = Message(sizeof(tcp_info));
    for (size_t size = 0; size < whole.size(); ++size) {
        out.clear();
        const std::vector<std::byte> cut(whole.begin(), whole.begin() + size);
        ParseSocketDetailsReply(cut, true, out);
        EXPECT_TRUE(out.empty()) << size;
    }
}

} // namespace
} // namespace hl
