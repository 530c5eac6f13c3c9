#pragma once

#include "platform/IpHelper.h"
#include "platform/linux/ProcessScan.h"
#include "platform/linux/SockDiagClient.h"

#include <memory>
#include <string>
#include <string_view>

namespace hl {

// The IPv4 and IPv6 socket tables of the running system. The plain tables come from
// <procRoot>/net/tcp, /udp, /tcp6 and /udp6; the tables with owners from a sock_diag dump joined
// with the descriptors of the processes below procRoot. The owners come from `scan`, which the
// first table with owners makes and its later ones share (and so do the process names of the
// same refresh, see LinuxSystem::OpenView); without a scan the object makes one of its own.
// Names each record's bound interface (its interfaceName) from its interfaceIndex; an index
// without an interface (gone since) leaves the name empty.
void NameInterfaces(std::vector<ConnectionRecord>& rows);

class LinuxIpHelper : public IIpHelper {
public:
    explicit LinuxIpHelper(std::string procRoot, std::shared_ptr<ProcessScan> scan = nullptr);

    // Whether the tables with owners always read each TCP connection's traffic counters (a
    // query can also ask for them with RecordFacts::Traffic).
    void SetReadTraffic(bool on) { m_bTraffic = on; }

    // The plain tables from <procRoot>/net; the tables with owners from sock_diag (its error
    // code when sock_diag cannot be used), every socket's pid found by its inode.
    uint32_t ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) override;
    // 87 unless the record is a TCP one in state 12; otherwise the result of destroying the
    // socket with the record's four-tuple.
    uint32_t DeleteConnection(const ConnectionRecord& row) override;

private:
    uint32_t ReadNetFile(const char* name, std::string& text) const;
    uint32_t ReadPlain(const TableQuery& query, std::vector<ConnectionRecord>& rows);
    uint32_t ReadOwned(const TableQuery& query, std::vector<ConnectionRecord>& rows);
    std::string m_procRoot;
    SockDiagClient m_diag;
    bool m_bTraffic = false;
    std::shared_ptr<ProcessScan> m_scan;
};

} // namespace hl
