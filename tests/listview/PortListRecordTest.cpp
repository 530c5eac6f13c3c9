// What the list tells about a row's connection comes from the row's record, never from its
// cell texts.

#include "QtTestSupport.h"
#include "listview/PortListCtrl.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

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

// A name lookup that answers only once the test lets it, and notes the threads it ran on.
class HeldLookup : public INameLookup {
public:
    std::optional<std::string> NameOf(const HostAddress& address) override {
        std::unique_lock lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
        m_cv.wait(lock, [this] { return m_bOpen; });
        if (address == HostAddress::V4(htonl(0x0A010203))) {
            return "db.example";
        }
        return std::nullopt;
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
    std::vector<std::thread::id> m_threads;
};

// Resolved addresses: the address shows until its name arrives from a thread of the
// resolver's, then the name, with both in the tooltip; the row's texts (sort, export, copy)
// keep the address, and switching off shows the addresses again.
TEST(PortListRecord, AddressCellsShowHostNamesOnceTheyArrive) {
    auto lookup = std::make_shared<HeldLookup>();
    CPortListCtrl list;
    for (int column = 0; column < kColumnCount; ++column) {
        list.InsertColumn(column, QStringLiteral("c"), LVCFMT_LEFT, 60);
    }
    list.SetNameLookup(lookup);
    ConnectionRecord record;
    record.local = IpAddress::V4(htonl(INADDR_LOOPBACK));
    record.localPort = 5432;
    record.remote = IpAddress::V4(htonl(0x0A010203));
    record.remotePort = 40000;
    RowTexts cells;
    cells[kColProtocol] = "TCP";
    cells[kColLocalAddress] = "127.0.0.1";
    cells[kColRemoteAddress] = "10.1.2.3";
    list.InsertConnection(record, cells, 0);
    list.FlushUpdates();
    const QModelIndex remote = list.Model().index(0, kColRemoteAddress);
    const QModelIndex local = list.Model().index(0, kColLocalAddress);

    list.SetResolveAddresses(true);
    EXPECT_TRUE(list.ResolveAddresses());
    EXPECT_EQ(remote.data().toString(), "10.1.2.3") << "the address until its name arrives";
    ASSERT_TRUE(test::PumpUntil([&] { return lookup->Threads().size() >= 1; }));
    lookup->Open();
    ASSERT_TRUE(test::PumpUntil([&] { return remote.data().toString() == "db.example"; }));
    EXPECT_EQ(remote.data(Qt::ToolTipRole).toString(), "db.example (10.1.2.3)");
    (void)local.data(); // asks for the local one too, which has no name
    ASSERT_TRUE(test::PumpUntil([&] { return lookup->Threads().size() >= 2; }));
    for (const std::thread::id id : lookup->Threads()) {
        EXPECT_NE(id, std::this_thread::get_id()) << "never looked up on the UI thread";
    }
    EXPECT_EQ(local.data().toString(), "127.0.0.1");
    EXPECT_EQ(local.data(Qt::ToolTipRole).toString(), "127.0.0.1");
    EXPECT_EQ(list.GetItemText(0, kColRemoteAddress), "10.1.2.3");
    list.selectAll();
    EXPECT_EQ(list.SelectedRowsCsv(), "TCP,,,127.0.0.1,,10.1.2.3,,\r\n");

    list.SetResolveAddresses(false);
    EXPECT_FALSE(list.ResolveAddresses());
    EXPECT_EQ(remote.data().toString(), "10.1.2.3");
}

} // namespace
} // namespace hl
