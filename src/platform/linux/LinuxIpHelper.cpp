#include "platform/linux/LinuxIpHelper.h"

#include "platform/ErrorCodes.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcNetParser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unordered_map>

namespace hl {

void NameInterfaces(std::vector<ConnectionRecord>& rows) {
    // Few sockets are bound to a device, and those mostly to the same few: one lookup each.
    std::unordered_map<uint32_t, std::array<char, 16>> names;
    for (ConnectionRecord& row : rows) {
        if (row.interfaceIndex == 0) {
            continue;
        }
        auto [it, added] = names.try_emplace(row.interfaceIndex);
        if (added) {
            char name[IF_NAMESIZE] = {};
            if (::if_indextoname(row.interfaceIndex, name) != nullptr) {
                static_assert(sizeof name <= std::tuple_size_v<std::array<char, 16>>);
                std::memcpy(it->second.data(), name, sizeof name);
                it->second.back() = '\0';
            }
        }
        row.interfaceName = it->second;
    }
}

LinuxIpHelper::LinuxIpHelper(std::string procRoot, std::shared_ptr<ProcessScan> scan)
    : m_procRoot(std::move(procRoot)),
      m_scan(scan ? std::move(scan) : std::make_shared<ProcessScan>(m_procRoot)) {}

uint32_t LinuxIpHelper::ReadNetFile(const char* name, std::string& text) const {
    const UniqueFd root = OpenDirAt(AT_FDCWD, m_procRoot.c_str());
    if (!root) {
        return ErrorFromErrno(errno);
    }
    // <root>/net is a link to the reading process's own net directory in a real proc tree,
    // so only the file itself is opened without following links.
    if (!ReadWholeFileAt(root.Get(), name, text)) {
        return ErrorFromErrno(errno);
    }
    return kErrorSuccess;
}

uint32_t LinuxIpHelper::ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) {
    return query.form == TableForm::Plain ? ReadPlain(query, rows) : ReadOwned(query, rows);
}

uint32_t LinuxIpHelper::ReadPlain(const TableQuery& query, std::vector<ConnectionRecord>& rows) {
    rows.clear();
    const bool v4 = query.family == IpFamily::V4;
    const char* name = query.protocol == IpProtocol::Tcp ? (v4 ? "net/tcp" : "net/tcp6")
                                                         : (v4 ? "net/udp" : "net/udp6");
    std::string text;
    if (const uint32_t err = ReadNetFile(name, text); err != kErrorSuccess) {
        return err;
    }
    rows = ParseProcNet(text, query.family, query.protocol);
    SortTable(rows);
    return kErrorSuccess;
}

uint32_t LinuxIpHelper::ReadOwned(const TableQuery& query, std::vector<ConnectionRecord>& rows) {
    // Room for the whole table at once: a vector grown step by step touches twice its memory.
    rows.clear();
    std::string sockstat;
    if (ReadNetFile(query.family == IpFamily::V4 ? "net/sockstat" : "net/sockstat6", sockstat) ==
        kErrorSuccess) {
        constexpr size_t kMostRoomMade = size_t{1} << 20;
        rows.reserve(std::min(
            SocketCountFromSockstat(sockstat, query.family, query.protocol).value_or(0) + 16,
            kMostRoomMade));
    }
    const bool traffic = m_bTraffic || Has(query.facts, RecordFacts::Traffic);
    if (const uint32_t err = m_diag.Dump(query.family, query.protocol, rows, traffic);
        err != kErrorSuccess) {
        return err;
    }
    if (Has(query.facts, RecordFacts::Interface)) {
        NameInterfaces(rows);
    }
    // A root that cannot be read leaves the map empty: every row then has owner 0.
    const InodePidMap& owners = m_scan->Get().owners;
    size_t hidden = 0;
    for (ConnectionRecord& row : rows) {
        row.pid = owners.Find(row.inode);
        hidden += row.inode != 0 && row.pid == 0 ? 1 : 0;
    }
    m_scan->AddHiddenOwners(hidden);
    SortTable(rows);
    return kErrorSuccess;
}

uint32_t LinuxIpHelper::DeleteConnection(const ConnectionRecord& row) {
    if (row.protocol != IpProtocol::Tcp || row.state != kTcpStateDeleteTcb) {
        return kErrorInvalidParameter;
    }
    return m_diag.Destroy(row);
}

} // namespace hl
