/*
 * Runs one background thread that appends posted text to the change log file. Post queues text
 * under the mutex and wakes the thread. Run joins everything queued into one batch and writes it
 * with the lock released. Drain waits until the queue is empty and no write is under way.
 */
#include "watch/ChangeLogWriter.h"

namespace hl {

ChangeLogWriter::ChangeLogWriter(ChangeLogFile file, ErrorHandler onError)
    : m_file(std::move(file)), m_onError(std::move(onError)), m_thread([this] { Run(); }) {}

ChangeLogWriter::~ChangeLogWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Run returns only once the queue is empty, so text still queued is written before join
    // returns.
    m_wake.notify_one();
    m_thread.join();
}

void ChangeLogWriter::Post(std::string lines) {
    if (lines.empty()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(lines));
    }
    m_wake.notify_one();
}

void ChangeLogWriter::Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void ChangeLogWriter::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, and everything is written
        }
        // Whatever queued up while the disk was busy goes out in one write.
        std::string batch;
        while (!m_queue.empty()) {
            batch += m_queue.front();
            m_queue.pop_front();
        }
        // m_busy keeps Drain waiting while this batch is written unlocked, even though the queue
        // is already empty.
        m_busy = true;
        lock.unlock();
        const int error = m_file.Append(batch);
        if (error != 0 && m_onError) {
            m_onError(error, m_file.Path());
        }
        lock.lock();
        m_busy = false;
        if (m_queue.empty()) {
            m_idle.notify_all();
        }
    }
}

} // namespace hl
