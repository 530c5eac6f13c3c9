#include "inventory/Columns.h"

#include "inventory/CloseTarget.h"
#include "inventory/ListRow.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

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

// Each kind of row shows what it always showed: a TCP row of the table with owners every
// cell, a UDP row no remote end (even where the socket is connected), a row of the plain
// table only its protocol and local address.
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
        {"ConnectedUdpShowsNoRemoteEnd",
         Record(IpProtocol::Udp, TableForm::WithOwners, V6("::1"), 53, V6("::2"), 999, 0, 7),
         {"UDPv6", "7", "sshd", "::1", "53", "", "", ""}},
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
