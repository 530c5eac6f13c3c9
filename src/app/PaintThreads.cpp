#include "app/PaintThreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace hl {
namespace {

// Small: the fills need little stack, and a tight address-space limit has room for it.
constexpr int kPaintStackBytes = 512 * 1024;
// The threads the toolkit starts for itself and waits for, never to return when they cannot
// start: the X11 event reader and the D-Bus connection manager.
constexpr int kToolkitThreads = 2;

} // namespace

bool KeepOnePaintThread(std::chrono::milliseconds wait, std::string& error) {
    // A thread of our own first: its failure carries the system's reason, and nothing has
    // been given to the pool yet that it could hold on to.
    try {
        std::thread([] {}).join();
    } catch (const std::system_error& failure) {
        error = failure.code().message();
        return false;
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setStackSize(kPaintStackBytes);
    pool->setExpiryTimeout(-1); // the thread never ends while the program runs
    // Shared, so that a thread that starts after the wait has ended touches nothing gone.
    auto ran = std::make_shared<QSemaphore>();
    pool->start([ran] { ran->release(); });
    if (!ran->tryAcquire(1, static_cast<int>(wait.count()))) {
        error = "the paint thread did not start";
        return false;
    }
    return HasRoomForThreads(kToolkitThreads, error);
}

bool HasRoomForThreads(int count, std::string& error) {
    // All of them at once, as the toolkit keeps its threads: each waits until the last one
    // has started (or failed to).
    std::mutex mutex;
    std::condition_variable allThere;
    bool release = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        try {
            threads.emplace_back([&] {
                std::unique_lock lock(mutex);
                allThere.wait(lock, [&] { return release; });
            });
        } catch (const std::system_error& failure) {
            error = failure.code().message();
            break;
        }
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    allThere.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return static_cast<int>(threads.size()) == count;
}

} // namespace hl
