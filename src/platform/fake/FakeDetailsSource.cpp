/*
 * Answers detail questions from the public map and the one stored socket answer, under one mutex.
 * A socket question is recorded and then blocks while the hold flag is set.
 */
#include "platform/fake/FakeDetailsSource.h"

namespace hl {

ProcessDetails FakeDetailsSource::Process(uint32_t pid) {
    std::lock_guard lock(m_mutex);
    const auto it = processes.find(pid);
    return it != processes.end() ? it->second : ProcessDetails{};
}

std::optional<SocketDetails> FakeDetailsSource::Socket(const SocketTuple& tuple) {
    std::unique_lock lock(m_mutex);
    m_asked.push_back(tuple);
    // The tuple is recorded before the wait, so a test sees the question while it is still held;
    // the wait releases the mutex meanwhile.
    m_released.wait(lock, [this] { return !m_bHeld; });
    return socket;
}

std::optional<std::string> FakeDetailsSource::UserName(uint32_t uid) {
    return uid == 1000 ? std::optional<std::string>("alice") : std::nullopt;
}

std::optional<std::string> FakeDetailsSource::InterfaceName(uint32_t index) {
    return index == 1 ? std::optional<std::string>("lo") : std::nullopt;
}

std::vector<SocketTuple> FakeDetailsSource::Asked() {
    std::lock_guard lock(m_mutex);
    return m_asked;
}

void FakeDetailsSource::Hold() {
    std::lock_guard lock(m_mutex);
    m_bHeld = true;
}

void FakeDetailsSource::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_bHeld = false;
    }
    // Notifying after the lock is dropped lets the woken callers take the mutex at once.
    m_released.notify_all();
}

} // namespace hl
