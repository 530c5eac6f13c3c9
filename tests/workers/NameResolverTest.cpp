#include "workers/NameResolver.h"

#include "platform/linux/SystemNameLookup.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace hl {
namespace {

using namespace std::chrono_literals;

// Counts the answers that arrived, so a test waits on them and not on the clock.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;

    NameResolver::Arrived Callback() {
        return [this](const HostAddress&) {
            std::lock_guard lock(mutex);
            ++count;
            cv.notify_all();
        };
    }
    bool WaitFor(int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 30s, [&] { return count >= n; });
    }
};

HostAddress V4(const char* text) {
    return HostAddress::V4(inet_addr(text));
}

// Names from /etc/hosts: the machines have no DNS, and 127.0.0.1 is "localhost" in every
// hosts file this runs on.
TEST(WorkerNameResolverTest, NamesLoopbackFromTheHostsFileOffTheCallersThread) {
    Arrivals arrivals;
    NameResolver resolver(std::make_shared<SystemNameLookup>(), arrivals.Callback());

    const HostAddress named = V4("127.0.0.1");
    const HostAddress unnamed = V4("127.0.0.99");
    // The first ask only queues the lookups.
    EXPECT_EQ(resolver.Name(named).state, NameResolver::State::Pending);
    EXPECT_EQ(resolver.Name(unnamed).state, NameResolver::State::Pending);
    ASSERT_TRUE(arrivals.WaitFor(2));

    const NameResolver::Answer answer = resolver.Name(named);
    EXPECT_EQ(answer.state, NameResolver::State::Named);
    EXPECT_EQ(answer.name, "localhost");
    EXPECT_EQ(resolver.Name(unnamed).state, NameResolver::State::NoName);
    // Answers come from the cache: no further lookups.
    EXPECT_EQ(arrivals.count, 2);
}

// A lookup that blocks until the test lets it go, counting the lookups it was asked.
class GatedLookup : public INameLookup {
public:
    std::optional<std::string> NameOf(const HostAddress&) override {
        std::unique_lock lock(m_mutex);
        ++m_nCalls;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_bOpen; });
        return "host";
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }
    bool WaitForCalls(int n) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, 30s, [&] { return m_nCalls >= n; });
    }
    int Calls() {
        std::lock_guard lock(m_mutex);
        return m_nCalls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nCalls = 0;
    bool m_bOpen = false;
};

TEST(WorkerNameResolverTest, AsksOnceWhileALookupHangsAndNeverBlocksTheCaller) {
    auto lookup = std::make_shared<GatedLookup>();
    Arrivals arrivals;
    NameResolver resolver(lookup, arrivals.Callback(), 1);
    const HostAddress address = V4("10.1.2.3");

    EXPECT_EQ(resolver.Name(address).state, NameResolver::State::Pending);
    ASSERT_TRUE(lookup->WaitForCalls(1));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(resolver.Name(address).state, NameResolver::State::Pending);
    }
    // The wildcard names no host and is never looked up.
    EXPECT_EQ(resolver.Name(V4("0.0.0.0")).state, NameResolver::State::NoName);
    EXPECT_EQ(resolver.Name(HostAddress::V6({})).state, NameResolver::State::NoName);

    lookup->Open();
    ASSERT_TRUE(arrivals.WaitFor(1));
    EXPECT_EQ(resolver.Name(address).name, "host");
    EXPECT_EQ(lookup->Calls(), 1);
}

TEST(WorkerNameResolverTest, EndsWithoutWaitingForAHangingLookupAndCallsBackNoMore) {
    auto lookup = std::make_shared<GatedLookup>();
    std::atomic<int> calls{0};
    {
        NameResolver resolver(
            lookup, [&calls](const HostAddress&) { ++calls; }, 1);
        resolver.Name(V4("10.1.2.3"));
        resolver.Name(V4("10.1.2.4"));
        ASSERT_TRUE(lookup->WaitForCalls(1));
    } // returns while the lookup still hangs
    lookup->Open();
    // The freed thread finishes its lookup, drops the answer and ends without calling back
    // or starting the queued one.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(lookup->Calls(), 1);
}

} // namespace
} // namespace hl
