#include "report/ReportRows.h"

#include "inventory/ProcessNames.h"
#include "inventory/TrafficText.h"

#include <charconv>

namespace hl::report {
namespace {

bool IsProcessField(Field field) {
    return field == Field::User || field == Field::Path || field == Field::CommandLine ||
           field == Field::Started;
}

template <typename T> T NumberOr(std::string_view text, T fallback) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value
                                                                                  : fallback;
}

} // namespace

ReportRows::ReportRows(const Options& options, const ConnectionFilter& filter,
                       const ProcessDetailsReader& processes)
    : m_options(options), m_filter(filter), m_processes(processes) {
    // Plain words of the filter look in the written columns only, so the process is read for
    // the chosen columns and for user: terms.
    m_bNeedsProcess = filter.UsesUser();
    for (const Field field : options.columns) {
        m_bNeedsProcess = m_bNeedsProcess || IsProcessField(field);
    }
}

const ReportRows::ProcessText& ReportRows::ProcessOf(uint32_t pid) {
    if (const auto it = m_byPid.find(pid); it != m_byPid.end()) {
        return it->second;
    }
    ProcessText text;
    if (pid != 0) {
        const ProcessDetails details = m_processes.Read(pid);
        text.uid = details.uid;
        if (details.uid) {
            auto named = m_userNames.find(*details.uid);
            if (named == m_userNames.end()) {
                named =
                    m_userNames
                        .emplace(*details.uid,
                                 UserNameOf(*details.uid).value_or(std::to_string(*details.uid)))
                        .first;
            }
            text.user = named->second;
        }
        text.path = CProcessNames::MakeSafe(details.exePath.value_or(""));
        text.commandLine = CProcessNames::MakeSafe(details.commandLine.value_or(""));
        text.started = details.startTime ? FormatLocalTime(*details.startTime) : "";
    }
    return m_byPid.emplace(pid, std::move(text)).first->second;
}

// A TCP connection's traffic fact; empty where the kernel gave none (TIME_WAIT, UDP).
static std::string TrafficText(Field field, const ListRow& row) {
    if (!row.record || !row.record->traffic.known) {
        return {};
    }
    const TcpTraffic& t = row.record->traffic;
    switch (field) {
    case Field::Sent:
        return FormatBytes(t.bytesSent);
    case Field::Received:
        return FormatBytes(t.bytesReceived);
    case Field::SendRate:
        return t.rateKnown ? FormatBytes(t.sendPerSecond) : std::string();
    case Field::ReceiveRate:
        return t.rateKnown ? FormatBytes(t.receivePerSecond) : std::string();
    case Field::Rtt:
        return FormatRttMillis(t.rttMicros);
    default:
        return {};
    }
}

std::string ReportRows::Text(Field field, const ListRow& row, const ProcessText* process) const {
    switch (field) {
    case Field::Protocol:
        return std::string(row.cells[kColProtocol]);
    case Field::Pid:
        return std::string(row.cells[kColPid]);
    case Field::Name:
        return std::string(row.cells[kColProcessName]);
    case Field::LocalAddress:
        return std::string(row.cells[kColLocalAddress]);
    case Field::LocalPort:
        return std::string(row.cells[kColLocalPort]);
    case Field::RemoteAddress:
        return std::string(row.cells[kColRemoteAddress]);
    case Field::RemotePort:
        return std::string(row.cells[kColRemotePort]);
    case Field::State:
        return std::string(row.cells[kColState]);
    case Field::User:
        return process ? process->user : std::string();
    case Field::Path:
        return process ? process->path : std::string();
    case Field::CommandLine:
        return process ? process->commandLine : std::string();
    case Field::Started:
        return process ? process->started : std::string();
    case Field::Inode:
    case Field::Interface:
        return {};
    case Field::Sent:
    case Field::Received:
    case Field::SendRate:
    case Field::ReceiveRate:
    case Field::Rtt:
        return TrafficText(field, row);
    }
    return {};
}

std::optional<std::vector<std::string>> ReportRows::Values(const ListRow& row) {
    const std::string_view pidText = row.cells[kColPid];
    const int64_t pid = pidText.empty() ? -1 : NumberOr<int64_t>(pidText, -1);
    const ProcessText* process =
        m_bNeedsProcess && pid > 0 ? &ProcessOf(static_cast<uint32_t>(pid)) : nullptr;

    std::vector<std::string> values;
    values.reserve(m_options.columns.size());
    for (const Field field : m_options.columns) {
        values.push_back(Text(field, row, process));
    }
    if (m_filter.Empty()) {
        return values;
    }
    std::vector<std::string_view> shown(values.begin(), values.end());
    FilterRow facts;
    facts.shown = shown;
    facts.protocol = row.cells[kColProtocol];
    facts.processName = row.cells[kColProcessName];
    facts.state = row.cells[kColState];
    facts.localAddress = row.cells[kColLocalAddress];
    facts.remoteAddress = row.cells[kColRemoteAddress];
    facts.pid = pid;
    facts.localPort = NumberOr<int32_t>(row.cells[kColLocalPort], -1);
    facts.remotePort = NumberOr<int32_t>(row.cells[kColRemotePort], -1);
    if (process) {
        facts.user = process->user;
        facts.uid = process->uid ? static_cast<int64_t>(*process->uid) : -1;
    }
    if (!m_filter.Matches(facts)) {
        return std::nullopt;
    }
    return values;
}

} // namespace hl::report
