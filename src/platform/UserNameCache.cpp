/*
 * Serves login names from a map guarded by one mutex, calling the lookup only when a uid is not
 * yet in the map.
 */
#include "platform/UserNameCache.h"

namespace hl {

std::optional<std::string> UserNameCache::Name(uint32_t uid) {
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_names.find(uid); it != m_names.end()) {
            return it->second;
        }
    }
    // Two threads may both miss on the same uid and both look it up, but emplace keeps the first
    // name stored.
    std::optional<std::string> name = m_lookup(uid);
    std::lock_guard lock(m_mutex);
    // At the limit the whole map is dropped, not one entry.
    if (m_names.size() >= kMaxEntries) {
        m_names.clear();
    }
    m_names.emplace(uid, name);
    return name;
}

} // namespace hl
