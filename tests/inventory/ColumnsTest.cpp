#include "inventory/Columns.h"

#include "inventory/CloseTarget.h"
#include "inventory/ListRow.h"
#include "inventory/RowFormat.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace hl {
namespace {

IpAddress V4(const char* text) {
    return IpAddress::V4(inet_addr(text));
}

IpAddress V6(const char* text, uint32_t scope = 0) {
    std::array<uint8_t, 16> bytes{};
    inet_pton(AF_INET6, text, bytes.data());
    return IpAddress::V6(bytes, scope);
}

ConnectionRecord Record(IpProtocol protocol, TableForm form, IpAddress local, uint16_t localPort,
                        IpAddress remote, uint16_t remotePort, uint32_t state, uint32_t pid) {
    ConnectionRecord r;
    r.protocol = protocol;
    r.form = form;
    r.local = local;
    r.localPort = localPort;
    r.remote = remote;
    r.remotePort = remotePort;
    r.state = state;
    r.pid = pid;
    r.process = std::make_shared<const ProcessFacts>(ProcessFacts{pid, "sshd"});
    return r;
}

struct TextCase {
    const char* name;
    ConnectionRecord record;
    RowTexts texts;
};

// Each kind of row shows its cells: a TCP row of the table with owners every cell, a UDP row
// no state, and a remote end only where the socket is connected to a peer, a row of the
// plain table only its protocol and local address.
TEST(Columns, EachKindOfRowShowsItsCells) {
    const TextCase cases[] = {
        {"OwnedTcp",
         Record(IpProtocol::Tcp, TableForm::WithOwners, V4("10.0.0.1"), 22, V4("10.0.0.9"), 5000, 5,
                812),
         {"TCP", "812", "sshd", "10.0.0.1", "22", "10.0.0.9", "5000", "ESTABLISHED"}},
        {"OwnedTcp6LinkLocal",
         Record(IpProtocol::Tcp, TableForm::WithOwners, V6("fe80::1", 4242), 22, V6("::1"), 1, 2,
                0),
         {"TCPv6", "0", "sshd", "fe80::1%4242", "22", "::1", "1", "LISTEN"}},
        // Connected UDP sockets used to show no remote end, as if they had none.
        {"ConnectedUdpShowsItsRemoteEnd",
         Record(IpProtocol::Udp, TableForm::WithOwners, V6("::1"), 53, V6("::2"), 999, 0, 7),
         {"UDPv6", "7", "sshd", "::1", "53", "::2", "999", ""}},
        {"UnconnectedUdpShowsNoRemoteEnd",
         Record(IpProtocol::Udp, TableForm::WithOwners, V6("::1"), 53, V6("::"), 0, 0, 7),
         {"UDPv6", "7", "sshd", "::1", "53", "", "", ""}},
        {"ConnectedUdpOfThePlainTable",
         Record(IpProtocol::Udp, TableForm::Plain, V4("127.0.0.1"), 53, V4("127.0.0.1"), 999, 0, 0),
         {"UDP", "", "", "127.0.0.1", "", "", "", ""}},
        {"PidBeyondInt32IsShownSigned",
         Record(IpProtocol::Udp, TableForm::WithOwners, V4("0.0.0.0"), 68, V4("0.0.0.0"), 0, 0,
                0xFFFFFFFFu),
         {"UDP", "-1", "sshd", "0.0.0.0", "68", "", "", ""}},
        {"PlainTcp",
         Record(IpProtocol::Tcp, TableForm::Plain, V4("127.0.0.1"), 80, V4("127.0.0.1"), 40000, 5,
                0),
         {"TCP", "", "", "127.0.0.1", "", "", "", ""}},
        {"UnknownState",
         Record(IpProtocol::Tcp, TableForm::WithOwners, V4("1.2.3.4"), 1, V4("5.6.7.8"), 2, 99, 1),
         {"TCP", "1", "sshd", "1.2.3.4", "1", "5.6.7.8", "2", "UNKNOWN"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t column = 0; column < kColumns.size(); ++column) {
            EXPECT_EQ(kColumns[column].text(c.record), c.texts[column]) << kColumns[column].heading;
            // A number column sorts by the number its cell shows (0 for an empty cell), as a
            // text read as a number would.
            if (kColumns[column].number != nullptr) {
                const std::string& text = c.texts[column];
                EXPECT_EQ(kColumns[column].number(c.record),
                          text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr))
                    << kColumns[column].heading;
            }
        }
        // Without process facts the name cell is empty; nothing else changes.
        ConnectionRecord nameless = c.record;
        nameless.process.reset();
        EXPECT_EQ(ProcessNameText(nameless), "");
    }
}

// A column without a sort kind, with the wrong number maker for its kind, or without its text
// cannot be in the table: a missing heading or sort kind does not compile, and the program's
// table is complete.
TEST(Columns, ATableMissingAFactOfAColumnIsRefused) {
    EXPECT_TRUE(ColumnsComplete(kColumns));
    constexpr ColumnSpec good{"X",   10,   SortKind::Text, ProtocolText, nullptr, CsvField::AsIs,
                              false, false};
    EXPECT_TRUE(ColumnsComplete(std::array{good}));
    constexpr auto with = [](ColumnSpec c) { return ColumnsComplete(std::array{good, c}); };
    ColumnSpec noSort = good;
    noSort.sort = SortKind{};
    EXPECT_FALSE(with(noSort));
    ColumnSpec numberWithoutMaker = good;
    numberWithoutMaker.sort = SortKind::Number;
    EXPECT_FALSE(with(numberWithoutMaker));
    ColumnSpec textWithMaker = good;
    textWithMaker.number = PidNumber;
    EXPECT_FALSE(with(textWithMaker));
    ColumnSpec noText = good;
    noText.text = nullptr;
    EXPECT_FALSE(with(noText));
    ColumnSpec noHeading = good;
    noHeading.heading = "";
    EXPECT_FALSE(with(noHeading));
    EXPECT_EQ(FindColumn(-1), nullptr);
    EXPECT_EQ(FindColumn(kColumnCount), nullptr);
    EXPECT_STREQ(FindColumn(kColState)->heading, "Connection State");
}

struct OptionalCase {
    const char* name;
    ConnectionRecord record;
    // user, path, cmdline, started, inode, iface, sent, received, sendrate, recvrate, rtt
    std::array<const char*, 11> texts;
    // The export's fields of sent, received, sendrate, recvrate.
    std::array<const char*, 4> exported;
};

// The optional columns show a fact only where the record holds it: process details that a
// read gathered, traffic the kernel counted (rates once a refresh before was seen), a bound
// interface. Sizes are rounded on screen and whole in the export and as numbers.
TEST(Columns, OptionalColumnsShowOnlyFactsTheRecordHolds) {
    ConnectionRecord full = Record(IpProtocol::Tcp, TableForm::WithOwners, V4("10.0.0.1"), 22,
                                   V4("10.0.0.9"), 5000, 5, 812);
    ProcessFacts facts{812, "sshd"};
    facts.detailsRead = true;
    facts.user = "alice";
    facts.exePath = "/usr/sbin/sshd";
    facts.commandLine = "sshd: alice [priv]";
    facts.startTime = 0;
    full.process = std::make_shared<const ProcessFacts>(facts);
    full.inode = 123456789012ull;
    full.interfaceIndex = 1;
    std::memcpy(full.interfaceName.data(), "lo", 3);
    full.traffic = {true, 1536, 20 * 1024 * 1024 + 1, 12500, true, 1023, 1048576};

    ConnectionRecord notAsked = full; // the read was not asked for the details or traffic
    notAsked.process = std::make_shared<const ProcessFacts>(ProcessFacts{812, "sshd"});
    notAsked.traffic = {};
    ConnectionRecord noRates = full;
    noRates.traffic.rateKnown = false;
    ConnectionRecord ifaceGone = full; // bound to an interface that went before it was named
    ifaceGone.interfaceIndex = 7;
    ifaceGone.interfaceName = {};
    ConnectionRecord plain = full;
    plain.form = TableForm::Plain;
    ConnectionRecord timeWait = full;
    timeWait.inode = 0;
    timeWait.interfaceIndex = 0;
    timeWait.traffic = {};

    setenv("TZ", "UTC", 1);
    tzset();
    const OptionalCase cases[] = {
        {"AllFacts",
         full,
         {"alice", "/usr/sbin/sshd", "sshd: alice [priv]", "1970-01-01 00:00:00", "123456789012",
          "lo", "1.5 KiB", "20.0 MiB", "1023 B/s", "1.0 MiB/s", "12.500"},
         {"1536", "20971521", "1023", "1048576"}},
        {"NothingAsked",
         notAsked,
         {"", "", "", "", "123456789012", "lo", "", "", "", "", ""},
         {"", "", "", ""}},
        {"FirstRefreshHasNoRates",
         noRates,
         {"alice", "/usr/sbin/sshd", "sshd: alice [priv]", "1970-01-01 00:00:00", "123456789012",
          "lo", "1.5 KiB", "20.0 MiB", "", "", "12.500"},
         {"1536", "20971521", "", ""}},
        {"InterfaceGoneShowsItsIndex",
         ifaceGone,
         {"alice", "/usr/sbin/sshd", "sshd: alice [priv]", "1970-01-01 00:00:00", "123456789012",
          "7", "1.5 KiB", "20.0 MiB", "1023 B/s", "1.0 MiB/s", "12.500"},
         {"1536", "20971521", "1023", "1048576"}},
        {"PlainTableShowsNone",
         plain,
         {"", "", "", "", "", "", "", "", "", "", ""},
         {"", "", "", ""}},
        {"TimeWaitHasNoInodeNorTraffic",
         timeWait,
         {"alice", "/usr/sbin/sshd", "sshd: alice [priv]", "1970-01-01 00:00:00", "", "", "", "",
          "", "", ""},
         {"", "", "", ""}},
    };
    const char* keys[] = {"user", "path",     "cmdline",  "started",  "inode", "iface",
                          "sent", "received", "sendrate", "recvrate", "rtt"};
    for (const OptionalCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < std::size(keys); ++i) {
            const std::optional<size_t> index = ColumnIndexOfKey(keys[i]);
            ASSERT_TRUE(index) << keys[i];
            const ColumnSpec& column = kAllColumns[*index];
            EXPECT_FALSE(column.shownByDefault) << keys[i];
            EXPECT_EQ(column.text(c.record), c.texts[i]) << keys[i];
            if (i >= 6 && i < 10) {
                EXPECT_EQ(ExportText(column, c.record), c.exported[i - 6]) << keys[i];
                // A size sorts by its exact number.
                const std::string whole = c.exported[i - 6];
                EXPECT_EQ(column.number(c.record), whole.empty() ? 0.0 : std::stod(whole))
                    << keys[i];
            } else {
                EXPECT_EQ(ExportText(column, c.record), c.texts[i]) << keys[i];
            }
        }
    }
    const ColumnSpec& rtt = kAllColumns[*ColumnIndexOfKey("rtt")];
    EXPECT_EQ(rtt.number(full), 12.5);
    const ColumnSpec& inode = kAllColumns[*ColumnIndexOfKey("inode")];
    EXPECT_EQ(inode.number(full), 123456789012.0);
}

// Every column of the whole table is complete and found by its key; the stored columns are
// the eight shown by default, and a set of columns asks a read for just the facts it shows.
TEST(Columns, TheWholeTableIsCompleteKeyedAndSaysWhatItNeeds) {
    EXPECT_TRUE(ColumnsComplete(kAllColumns));
    ASSERT_EQ(kColumns.size(), 8u);
    for (size_t i = 0; i < kAllColumns.size(); ++i) {
        EXPECT_EQ(ColumnIndexOfKey(kAllColumns[i].key), i) << kAllColumns[i].heading;
        EXPECT_EQ(kAllColumns[i].shownByDefault, i < kColumns.size()) << kAllColumns[i].heading;
    }
    EXPECT_EQ(ColumnIndexOfKey(""), std::nullopt);
    EXPECT_EQ(ColumnIndexOfKey("PID"), std::nullopt);

    const auto need = [](std::vector<const char*> keys) {
        std::vector<size_t> columns;
        for (const char* key : keys) {
            columns.push_back(ColumnIndexOfKey(key).value_or(999));
        }
        return ColumnsNeed(columns);
    };
    EXPECT_EQ(
        need({"protocol", "pid", "name", "laddr", "lport", "raddr", "rport", "state", "inode"}),
        RecordFacts::None);
    EXPECT_EQ(need({"cmdline"}), RecordFacts::Process);
    EXPECT_EQ(need({"rtt", "pid"}), RecordFacts::Traffic);
    EXPECT_EQ(need({"sendrate", "started", "iface"}),
              RecordFacts::Traffic | RecordFacts::Process | RecordFacts::Interface);
    EXPECT_EQ(need({"nonesuch"}), RecordFacts::None);
}

// IPv4 addresses are written by hand, as inet_ntop writes them: every value of every byte,
// and a spread of whole addresses.
TEST(Columns, Ipv4AddressTextsAreInetNtopsTexts) {
    const auto ntop = [](uint32_t networkOrder) {
        char text[INET_ADDRSTRLEN] = {};
        in_addr a{};
        a.s_addr = networkOrder;
        inet_ntop(AF_INET, &a, text, sizeof text);
        return std::string(text);
    };
    for (uint32_t value = 0; value < 256; ++value) {
        for (const int shift : {0, 8, 16, 24}) {
            const uint32_t address = (value << shift) | 0x01020304u;
            ASSERT_EQ(FormatAddress(address), ntop(address)) << address;
        }
    }
    for (uint64_t address = 0; address <= 0xFFFFFFFFull; address += 0x10000FFFull) {
        ASSERT_EQ(FormatAddress(static_cast<uint32_t>(address)),
                  ntop(static_cast<uint32_t>(address)));
    }
    EXPECT_EQ(LocalAddressText(Record(IpProtocol::Udp, TableForm::Plain, V4("10.200.3.45"), 1,
                                      V4("0.0.0.0"), 0, 0, 0)),
              "10.200.3.45");
}

struct TargetCase {
    const char* name;
    std::optional<ConnectionRecord> row;
    bool closable;
};

// Only a TCP row of the table with owners names a connection's four fields.
TEST(CloseTarget, OnlyAnOwnedTcpRowNamesAConnectionToClose) {
    const ConnectionRecord tcp = Record(IpProtocol::Tcp, TableForm::WithOwners, V4("10.0.0.1"), 22,
                                        V4("10.0.0.9"), 5000, 5, 1);
    ConnectionRecord udp = tcp;
    udp.protocol = IpProtocol::Udp;
    ConnectionRecord plain = tcp;
    plain.form = TableForm::Plain;
    const TargetCase cases[] = {
        {"OwnedTcp", tcp, true},
        {"Udp", udp, false},
        {"PlainTable", plain, false},
        {"TextOnlyRow", std::nullopt, false},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CloseTarget> target = CloseTarget::OfRow(c.row);
        ASSERT_EQ(target.has_value(), c.closable);
        if (target) {
            EXPECT_TRUE(target->FourFields());
            EXPECT_TRUE(target->Matches(tcp));
        }
    }
}

// The list compares addresses exactly; a table without scopes is searched leniently.
TEST(CloseTarget, MatchesComparesScopesExactlyUnlessLenient) {
    const ConnectionRecord row = Record(IpProtocol::Tcp, TableForm::WithOwners, V6("fe80::2", 3),
                                        22, V6("fe80::9", 3), 600, 5, 1);
    CloseTarget target = CloseTarget::Of(row);
    EXPECT_TRUE(target.Matches(row));
    ConnectionRecord unscoped = row;
    unscoped.local.scopeId = unscoped.remote.scopeId = 0;
    EXPECT_FALSE(target.Matches(unscoped));
    EXPECT_TRUE(target.Matches(unscoped, true));
    ConnectionRecord otherScope = row;
    otherScope.remote.scopeId = 4;
    EXPECT_FALSE(target.Matches(otherScope, true));
    // The same bytes in the other family are another address.
    ConnectionRecord v4 = row;
    v4.remote.family = IpFamily::V4;
    EXPECT_FALSE(target.Matches(v4, true));
    // Two fields: the local address and remote port do not take part.
    target.remotePort.reset();
    ConnectionRecord otherLocal = row;
    otherLocal.local = V6("fe80::3", 3);
    otherLocal.remotePort = 1;
    EXPECT_TRUE(target.Matches(otherLocal));
}

} // namespace
} // namespace hl
