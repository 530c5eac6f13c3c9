#include "inventory/Columns.h"

#include "inventory/ListRow.h"
#include "inventory/RowFormat.h"
#include "inventory/TcpTable.h"
#include "inventory/TrafficText.h"
#include "platform/ProcessDetails.h"

#include <cstdio>

namespace hl {
namespace {

bool Owned(const ConnectionRecord& r) {
    return r.form == TableForm::WithOwners;
}

bool OwnedTcp(const ConnectionRecord& r) {
    return Owned(r) && r.protocol == IpProtocol::Tcp;
}

// A row with a remote end on show: a TCP connection of the table with owners, or a UDP socket
// of that table connected to a peer (a DNS client, a QUIC connection). An unconnected UDP
// socket's remote end is the wildcard with port 0, which shows as nothing.
bool ShowsRemote(const ConnectionRecord& r) {
    return OwnedTcp(r) || (Owned(r) && r.remotePort != 0);
}

// The process facts of an owned row, where its details were read.
const ProcessFacts* Details(const ConnectionRecord& r) {
    return Owned(r) && r.process && r.process->detailsRead ? r.process.get() : nullptr;
}

const TcpTraffic* Traffic(const ConnectionRecord& r) {
    return Owned(r) && r.traffic.known ? &r.traffic : nullptr;
}

const TcpTraffic* Rates(const ConnectionRecord& r) {
    const TcpTraffic* t = Traffic(r);
    return t != nullptr && t->rateKnown ? t : nullptr;
}

} // namespace

static_assert(kColumns.size() == kColumnCount);

std::string ProtocolText(const ConnectionRecord& r) {
    const bool v6 = r.Family() == IpFamily::V6;
    if (r.protocol == IpProtocol::Tcp) {
        return v6 ? "TCPv6" : "TCP";
    }
    return v6 ? "UDPv6" : "UDP";
}

std::string PidText(const ConnectionRecord& r) {
    return Owned(r) ? FormatPid(r.pid) : std::string();
}

std::string ProcessNameText(const ConnectionRecord& r) {
    return Owned(r) && r.process ? r.process->name : std::string();
}

std::string LocalAddressText(const ConnectionRecord& r) {
    return FormatAddress(r.local);
}

std::string LocalPortText(const ConnectionRecord& r) {
    return Owned(r) ? std::to_string(r.localPort) : std::string();
}

std::string RemoteAddressText(const ConnectionRecord& r) {
    return ShowsRemote(r) ? FormatAddress(r.remote) : std::string();
}

std::string RemotePortText(const ConnectionRecord& r) {
    return ShowsRemote(r) ? std::to_string(r.remotePort) : std::string();
}

std::string StateText(const ConnectionRecord& r) {
    return OwnedTcp(r) ? CTcpTable::GetStateName(r.state) : std::string();
}

// A PID is shown as a signed number, and sorts as the number shown.
double PidNumber(const ConnectionRecord& r) {
    return Owned(r) ? static_cast<double>(static_cast<int32_t>(r.pid)) : 0;
}

double LocalPortNumber(const ConnectionRecord& r) {
    return Owned(r) ? r.localPort : 0;
}

double RemotePortNumber(const ConnectionRecord& r) {
    return ShowsRemote(r) ? r.remotePort : 0;
}

std::string UserText(const ConnectionRecord& r) {
    const ProcessFacts* p = Details(r);
    return p ? p->user : std::string();
}

std::string ProcessPathText(const ConnectionRecord& r) {
    const ProcessFacts* p = Details(r);
    return p ? p->exePath : std::string();
}

std::string CommandLineText(const ConnectionRecord& r) {
    const ProcessFacts* p = Details(r);
    return p ? p->commandLine : std::string();
}

std::string ProcessStartedText(const ConnectionRecord& r) {
    const ProcessFacts* p = Details(r);
    return p && p->startTime ? FormatLocalTime(*p->startTime) : std::string();
}

std::string InodeText(const ConnectionRecord& r) {
    return Owned(r) && r.inode != 0 ? std::to_string(r.inode) : std::string();
}

double InodeNumber(const ConnectionRecord& r) {
    return Owned(r) ? static_cast<double>(r.inode) : 0;
}

// The interface's name where it was read; its index where the interface went meanwhile.
std::string InterfaceText(const ConnectionRecord& r) {
    if (!Owned(r) || r.interfaceIndex == 0) {
        return {};
    }
    const size_t length = std::char_traits<char>::length(r.interfaceName.data());
    if (r.interfaceName.back() == '\0' && length > 0) {
        return std::string(r.interfaceName.data(), length);
    }
    return std::to_string(r.interfaceIndex);
}

std::string SentText(const ConnectionRecord& r) {
    const TcpTraffic* t = Traffic(r);
    return t ? FormatSize(t->bytesSent) : std::string();
}

std::string ReceivedText(const ConnectionRecord& r) {
    const TcpTraffic* t = Traffic(r);
    return t ? FormatSize(t->bytesReceived) : std::string();
}

std::string SendRateText(const ConnectionRecord& r) {
    const TcpTraffic* t = Rates(r);
    return t ? FormatRate(t->sendPerSecond) : std::string();
}

std::string ReceiveRateText(const ConnectionRecord& r) {
    const TcpTraffic* t = Rates(r);
    return t ? FormatRate(t->receivePerSecond) : std::string();
}

std::string RttText(const ConnectionRecord& r) {
    const TcpTraffic* t = Traffic(r);
    return t ? FormatRttMillis(t->rttMicros) : std::string();
}

double SentNumber(const ConnectionRecord& r) {
    const TcpTraffic* t = Traffic(r);
    return t ? static_cast<double>(t->bytesSent) : 0;
}

double ReceivedNumber(const ConnectionRecord& r) {
    const TcpTraffic* t = Traffic(r);
    return t ? static_cast<double>(t->bytesReceived) : 0;
}

double SendRateNumber(const ConnectionRecord& r) {
    const TcpTraffic* t = Rates(r);
    return t ? static_cast<double>(t->sendPerSecond) : 0;
}

double ReceiveRateNumber(const ConnectionRecord& r) {
    const TcpTraffic* t = Rates(r);
    return t ? static_cast<double>(t->receivePerSecond) : 0;
}

double RttNumber(const ConnectionRecord& r) {
    const TcpTraffic* t = Traffic(r);
    return t ? t->rttMicros / 1000.0 : 0;
}

std::optional<size_t> ColumnIndexOfKey(std::string_view key) {
    for (size_t i = 0; i < kAllColumns.size(); ++i) {
        if (key == kAllColumns[i].key) {
            return i;
        }
    }
    return std::nullopt;
}

std::string HeadingOf(std::string_view key) {
    const std::optional<size_t> index = ColumnIndexOfKey(key);
    return index ? kAllColumns[*index].heading : "";
}

RecordFacts ColumnsNeed(std::span<const size_t> columns) {
    RecordFacts needs = RecordFacts::None;
    for (const size_t column : columns) {
        if (column < kAllColumns.size()) {
            needs |= kAllColumns[column].needs;
        }
    }
    return needs;
}

std::string ExportText(const ColumnSpec& column, const ConnectionRecord& record) {
    std::string text = column.text(record);
    if (column.csv == CsvField::WholeNumber && !text.empty() && column.number != nullptr) {
        char whole[32];
        std::snprintf(whole, sizeof whole, "%.0f", column.number(record));
        text = whole;
    }
    return text;
}

const ColumnSpec* FindColumn(int column) {
    if (column < 0 || static_cast<size_t>(column) >= kColumns.size()) {
        return nullptr;
    }
    return &kColumns[static_cast<size_t>(column)];
}

} // namespace hl
