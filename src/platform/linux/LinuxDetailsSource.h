#pragma once

#include "platform/DetailsSource.h"
#include "platform/linux/ProcessDetailsReader.h"

namespace hl {

// The details of this machine's connections: proc root, sock_diag, the user database and
// the interface names.
class LinuxDetailsSource : public IDetailsSource {
public:
    explicit LinuxDetailsSource(std::string procRoot = "/proc")
        : m_processes(std::move(procRoot)) {}
    ProcessDetails Process(uint32_t pid) override { return m_processes.Read(pid); }
    std::optional<SocketDetails> Socket(const SocketTuple& tuple) override;
    std::optional<std::string> UserName(uint32_t uid) override { return UserNameOf(uid); }
    std::optional<std::string> InterfaceName(uint32_t index) override;

private:
    ProcessDetailsReader m_processes;
};

} // namespace hl
