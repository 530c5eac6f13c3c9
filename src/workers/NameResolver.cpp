#include "workers/NameResolver.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace hl {

struct NameResolver::Shared {
    std::shared_ptr<INameLookup> lookup;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<HostAddress> queue;
    std::set<HostAddress> asked; // queued or running
    std::map<HostAddress, std::optional<std::string>> cache;
    bool stop = false;
    bool started = false;
    // Held while the callback runs, so that the destructor can wait for a running one and
    // then take it away.
    std::mutex arrivedMutex;
    Arrived arrived;

    static void Run(const std::shared_ptr<Shared>& self);
};

void NameResolver::Shared::Run(const std::shared_ptr<Shared>& self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
        self->wake.wait(lock, [&] { return self->stop || !self->queue.empty(); });
        if (self->stop) {
            return;
        }
        // The newest request first: it is for what is on screen now, while older ones may be
        // for rows scrolled past.
        const HostAddress address = self->queue.back();
        self->queue.pop_back();
        lock.unlock();
        std::optional<std::string> name = self->lookup->NameOf(address);
        lock.lock();
        if (self->stop) {
            return;
        }
        if (self->cache.size() >= kMaxCached) {
            self->cache.clear();
        }
        self->cache[address] = std::move(name);
        self->asked.erase(address);
        lock.unlock();
        {
            std::lock_guard arrivedLock(self->arrivedMutex);
            if (self->arrived) {
                self->arrived(address);
            }
        }
        lock.lock();
    }
}

NameResolver::NameResolver(std::shared_ptr<INameLookup> lookup, Arrived arrived, int threads)
    : m_shared(std::make_shared<Shared>()), m_nThreads(threads < 1 ? 1 : threads) {
    m_shared->lookup = std::move(lookup);
    m_shared->arrived = std::move(arrived);
}

NameResolver::~NameResolver() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->queue.clear();
    }
    m_shared->wake.notify_all();
    std::lock_guard arrivedLock(m_shared->arrivedMutex);
    m_shared->arrived = nullptr;
}

NameResolver::Answer NameResolver::Name(const HostAddress& address) {
    if (address.IsAny()) {
        return {State::NoName, {}};
    }
    std::unique_lock lock(m_shared->mutex);
    if (const auto it = m_shared->cache.find(address); it != m_shared->cache.end()) {
        return it->second ? Answer{State::Named, *it->second} : Answer{State::NoName, {}};
    }
    if (m_shared->asked.contains(address) || m_shared->queue.size() >= kMaxQueued) {
        return {};
    }
    if (!m_shared->started) {
        for (int i = 0; i < m_nThreads; ++i) {
            // Detached: a thread inside a slow lookup must not hold up the owner's end; it
            // keeps the shared state alive and ends when it sees the stop.
            try {
                std::thread([shared = m_shared] { Shared::Run(shared); }).detach();
                m_shared->started = true;
            } catch (const std::system_error&) {
                break; // the threads made so far serve; with none, the next request tries again
            }
        }
        if (!m_shared->started) {
            return {};
        }
    }
    m_shared->asked.insert(address);
    m_shared->queue.push_back(address);
    lock.unlock();
    m_shared->wake.notify_one();
    return {};
}

} // namespace hl
