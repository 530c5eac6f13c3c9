// What the list tells about a row's connection comes from the row's record, never from its
// cell texts.

#include "listview/PortListCtrl.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <optional>

namespace hl {
namespace {

// The socket and owner that Properties... asks about: from the record, whatever the cells
// show (a row of the plain table shows no ports, a scoped address carries its interface).
TEST(PortListRecord, TheSocketAndPidOfARowAreTheRecords) {
    CPortListCtrl list;
    for (int column = 0; column < kColumnCount; ++column) {
        list.InsertColumn(column, QStringLiteral("c"), LVCFMT_LEFT, 60);
    }
    std::array<uint8_t, 16> linkLocal{0xfe, 0x80};
    linkLocal[15] = 1;

    ConnectionRecord plain;
    plain.form = TableForm::Plain;
    plain.pid = 99; // a plain row names no owner, whatever the record holds
    plain.local = IpAddress::V4(htonl(INADDR_LOOPBACK));
    plain.localPort = 631;
    plain.remote = IpAddress::V4(htonl(0x0A000001));
    plain.remotePort = 50000;
    RowTexts plainCells;
    plainCells[kColProtocol] = "TCP";
    plainCells[kColLocalAddress] = "127.0.0.1";

    ConnectionRecord udp6;
    udp6.protocol = IpProtocol::Udp;
    udp6.pid = 4242;
    udp6.local = IpAddress::V6(linkLocal, 2);
    udp6.localPort = 546;
    udp6.remote = IpAddress::V6({});
    RowTexts udpCells;
    udpCells[kColProtocol] = "UDPv6";
    udpCells[kColPid] = "4242";
    udpCells[kColLocalAddress] = "fe80::1%eth0"; // what no address parser reads back whole
    udpCells[kColLocalPort] = "546";

    // Inserted at the top: the UDP row ends first.
    list.InsertConnection(plain, plainCells, 0);
    list.InsertConnection(udp6, udpCells, 1);
    list.InsertFilledItem(udpCells, 1); // texts only: no connection

    const std::optional<SocketTuple> none = list.GetItemSocket(0);
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(list.GetItemPid(0), 0u);

    const std::optional<SocketTuple> u = list.GetItemSocket(1);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->family, 6);
    EXPECT_FALSE(u->tcp);
    EXPECT_EQ(u->local, linkLocal);
    EXPECT_EQ(u->localPort, 546);
    EXPECT_EQ(u->remotePort, 0);
    EXPECT_EQ(list.GetItemPid(1), 4242u);

    const std::optional<SocketTuple> t = list.GetItemSocket(2);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->family, 4);
    EXPECT_TRUE(t->tcp);
    EXPECT_EQ(t->localPort, 631);
    EXPECT_EQ(t->remotePort, 50000);
    EXPECT_EQ(IpAddress::V4(htonl(0x0A000001)).bytes, t->remote);
    EXPECT_EQ(list.GetItemPid(2), 0u);

    EXPECT_FALSE(list.GetItemSocket(3).has_value());
    EXPECT_FALSE(list.GetItemSocket(-1).has_value());
}

} // namespace
} // namespace hl
