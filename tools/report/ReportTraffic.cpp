/*
 * Gives each connection in a later read its send and receive rates since an earlier read. Both
 * reads' records are reduced to identities, and MatchRefreshes pairs each new identity with an
 * earlier one. Each paired record then gets the rate between its two traffic counters.
 */
#include "report/ReportTraffic.h"

#include "watch/ChangeFeed.h"
#include "watch/RefreshMatch.h"
#include "watch/TrafficRates.h"

namespace hl::report {

void SetRates(const ListRows& before, ListRows& after, double seconds) {
    std::vector<ConnectionId> was;
    std::vector<size_t> wasSlot;
    // Rows without a record are skipped, and the slot arrays keep each identity's index back into
    // its rows.
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].record) {
            was.push_back(IdOf(*before[i].record));
            wasSlot.push_back(i);
        }
    }
    std::vector<ConnectionId> now;
    std::vector<size_t> nowSlot;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i].record) {
            now.push_back(IdOf(*after[i].record));
            nowSlot.push_back(i);
        }
    }
    const RefreshMatch match = MatchRefreshes(was, now);
    for (size_t k = 0; k < now.size(); ++k) {
        // The index into `was` of this connection's earlier identity, or negative when it is new.
        const int32_t j = match.previousOf[k];
        if (j < 0) {
            continue;
        }
        TcpTraffic& traffic = after[nowSlot[k]].record->traffic;
        const auto rate =
            RateBetween(before[wasSlot[static_cast<size_t>(j)]].record->traffic, traffic, seconds);
        // When no rate can be computed, the row's traffic is left as read, including rateKnown.
        if (rate) {
            traffic.rateKnown = true;
            traffic.sendPerSecond = rate->sendPerSecond;
            traffic.receivePerSecond = rate->receivePerSecond;
        }
    }
}

} // namespace hl::report
