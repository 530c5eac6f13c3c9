#pragma once

#include "platform/DetailsSource.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace hl {

// Details from fixed facts: the processes by pid, one socket answer for every tuple, uid 1000
// named "alice", interface 1 named "lo". Records the sockets asked for. While held (Hold()),
// every socket question waits until Release(), so a test can close a window mid-read.
class FakeDetailsSource : public IDetailsSource {
public:
    std::map<uint32_t, ProcessDetails> processes;
    std::optional<SocketDetails> socket;

    ProcessDetails Process(uint32_t pid) override;
    std::optional<SocketDetails> Socket(const SocketTuple& tuple) override;
    std::optional<std::string> UserName(uint32_t uid) override;
    std::optional<std::string> InterfaceName(uint32_t index) override;

    std::vector<SocketTuple> Asked();
    void Hold();
    void Release();

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_bHeld = false;
    std::vector<SocketTuple> m_asked;
};

} // namespace hl
