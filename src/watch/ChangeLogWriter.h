#pragma once

#include "watch/ChangeLogFile.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace hl {

// Writes change log lines on a thread of its own, so that neither a refresh nor the window
// waits for the disk. Lines posted are written in the order posted, each batch in one write;
// the destructor writes what is still queued before it returns.
class ChangeLogWriter {
public:
    // `onError(errno, path)` is called on the writer's thread when a batch cannot be
    // written (the batch is then dropped); it may be empty.
    using ErrorHandler = std::function<void(int error, const std::string& path)>;

    explicit ChangeLogWriter(ChangeLogFile file, ErrorHandler onError = {});
    ~ChangeLogWriter();
    ChangeLogWriter(const ChangeLogWriter&) = delete;
    ChangeLogWriter& operator=(const ChangeLogWriter&) = delete;

    // Queues whole lines; returns at once. Empty text is ignored.
    void Post(std::string lines);
    // Blocks until every batch posted so far is written (or failed). For tests and the end.
    void Drain();

    const std::string& Path() const { return m_file.Path(); }

private:
    void Run();

    ChangeLogFile m_file;
    ErrorHandler m_onError;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::string> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace hl
