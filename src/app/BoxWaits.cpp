/*
 * Each wait is a map entry guarded by one mutex. Begin adds it empty, FinishAnswer fills it and
 * wakes every waiter, and WaitAnswer blocks until it is filled or Close runs, then erases it.
 * Finish and Wait map a bool onto Yes and NotShown.
 */
#include "app/BoxWaits.h"

namespace hl {

uint64_t BoxWaits::Begin() {
    std::lock_guard lock(m_mutex);
    if (m_bClosed) {
        return 0;
    }
    // Numbers start at 1, so 0 is free to mean closed.
    const uint64_t wait = m_nNext++;
    m_waits.emplace(wait, std::nullopt);
    return wait;
}

void BoxWaits::Finish(uint64_t wait, bool result) {
    FinishAnswer(wait, result ? BoxAnswer::Yes : BoxAnswer::NotShown);
}

bool BoxWaits::Wait(uint64_t wait) {
    return WaitAnswer(wait) != BoxAnswer::NotShown;
}

void BoxWaits::FinishAnswer(uint64_t wait, BoxAnswer answer) {
    std::lock_guard lock(m_mutex);
    const auto found = m_waits.find(wait);
    // Only the first answer counts; an unknown or already erased wait is ignored.
    if (found != m_waits.end() && !found->second) {
        found->second = answer;
        m_changed.notify_all();
    }
}

BoxAnswer BoxWaits::WaitAnswer(uint64_t wait) {
    std::unique_lock lock(m_mutex);
    const auto found = m_waits.find(wait);
    if (found == m_waits.end()) {
        return BoxAnswer::NotShown;
    }
    m_changed.wait(lock, [&] { return m_bClosed || found->second.has_value(); });
    const BoxAnswer answer = found->second.value_or(BoxAnswer::NotShown);
    // After the entry is erased, a second Wait on the same number returns NotShown at once.
    m_waits.erase(found);
    return answer;
}

void BoxWaits::Close() {
    std::lock_guard lock(m_mutex);
    m_bClosed = true;
    m_changed.notify_all();
}

bool BoxWaits::Closed() const {
    std::lock_guard lock(m_mutex);
    return m_bClosed;
}

} // namespace hl
