#include "app/PaintThreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>
#include <system_error>
#include <thread>

namespace hl {
namespace {

// Small: the fills need little stack, and a tight address-space limit has room for it.
constexpr int kPaintStackBytes = 512 * 1024;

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
    return true;
}

} // namespace hl
