#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace hl {

// Login names by uid, each looked up once: a refresh of tens of thousands of sockets owned by
// a handful of users asks the user database a handful of times. A uid without a name is
// remembered as such too. Safe to call from any thread; a lookup runs outside the lock, so a
// slow user database holds up only the callers asking for that moment's new uids.
class UserNameCache {
public:
    using Lookup = std::function<std::optional<std::string>(uint32_t uid)>;
    explicit UserNameCache(Lookup lookup) : m_lookup(std::move(lookup)) {}

    std::optional<std::string> Name(uint32_t uid);

private:
    // More users than this are not kept: the cache starts over, so that it stays small.
    static constexpr size_t kMaxEntries = 4096;

    Lookup m_lookup;
    std::mutex m_mutex;
    std::unordered_map<uint32_t, std::optional<std::string>> m_names;
};

} // namespace hl
