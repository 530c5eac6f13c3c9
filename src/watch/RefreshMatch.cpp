#include "watch/RefreshMatch.h"

#include <unordered_map>

namespace hl {

RefreshMatch MatchRefreshes(std::span<const ConnectionId> previous,
                            std::span<const ConnectionId> current) {
    constexpr int32_t kNone = -1;
    RefreshMatch match;
    match.previousOf.assign(current.size(), kNone);

    // The older sockets chained by the hash of their ends: head per hash, next per socket.
    std::unordered_map<size_t, int32_t> head;
    head.reserve(previous.size());
    std::vector<int32_t> next(previous.size(), kNone);
    // Chains are built from the back so that each lists its sockets in their order.
    for (size_t j = previous.size(); j-- > 0;) {
        auto [it, inserted] = head.try_emplace(previous[j].HashOfEnds(), static_cast<int32_t>(j));
        if (!inserted) {
            next[j] = it->second;
            it->second = static_cast<int32_t>(j);
        }
    }
    std::vector<bool> taken(previous.size(), false);
    std::vector<size_t> hashes(current.size());
    for (size_t i = 0; i < current.size(); ++i) {
        hashes[i] = current[i].HashOfEnds();
    }

    // Two passes, so that a socket whose inode is unknown cannot take the partner of one that
    // shows the same inode in both refreshes.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < current.size(); ++i) {
            if (match.previousOf[i] != kNone) {
                continue;
            }
            const ConnectionId& id = current[i];
            if (pass == 0 && id.inode == 0) {
                continue;
            }
            const auto found = head.find(hashes[i]);
            if (found == head.end()) {
                continue;
            }
            for (int32_t j = found->second; j != kNone; j = next[j]) {
                if (taken[j]) {
                    continue;
                }
                const ConnectionId& old = previous[j];
                const bool same =
                    pass == 0 ? id.SameEnds(old) && old.inode == id.inode : id.SameSocket(old);
                if (same) {
                    taken[j] = true;
                    match.previousOf[i] = j;
                    break;
                }
            }
        }
    }
    for (size_t j = 0; j < previous.size(); ++j) {
        if (!taken[j]) {
            match.vanished.push_back(static_cast<uint32_t>(j));
        }
    }
    return match;
}

} // namespace hl
