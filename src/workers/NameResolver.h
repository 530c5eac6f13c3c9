#pragma once

#include "platform/NameLookup.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hl {

// Host names for addresses, looked up on a small pool of worker threads and kept in a cache,
// so that no caller ever waits for the resolver.
//
// Name() answers at once from the cache; an address not asked for before is queued and its
// answer reported through the callback, on a pool thread, when it arrives. The newest request
// is looked up first. The pool's threads
// start on the first request. The object may go while lookups are still running: their
// threads end on their own afterwards and never call the callback again once the destructor
// has returned.
class NameResolver {
public:
    // Called on a pool thread after each finished lookup, named or not.
    using Arrived = std::function<void(const HostAddress&)>;

    static constexpr int kThreads = 3;
    // Addresses waiting at once; further requests are not queued (they are asked for again
    // when the caller next wants them).
    static constexpr size_t kMaxQueued = 4096;
    // Cached answers; when full, the cache starts again.
    static constexpr size_t kMaxCached = 65536;

    NameResolver(std::shared_ptr<INameLookup> lookup, Arrived arrived, int threads = kThreads);
    ~NameResolver();
    NameResolver(const NameResolver&) = delete;
    NameResolver& operator=(const NameResolver&) = delete;

    enum class State { Pending, Named, NoName };
    struct Answer {
        State state = State::Pending;
        std::string name; // for Named
    };
    // The cached answer; a Pending answer has queued a lookup unless one is already queued
    // or running. The wildcard address has no name and is never looked up.
    Answer Name(const HostAddress& address);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int m_nThreads;
};

} // namespace hl
