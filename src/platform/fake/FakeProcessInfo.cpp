/*
 * Answers every lookup from the public maps and optionals; only Snapshot and ListedDetails take
 * the mutex, to count their calls.
 */
#include "platform/fake/FakeProcessInfo.h"

namespace hl {

std::optional<std::string> FakeProcessInfo::SystemDir() {
    return systemDir;
}

std::optional<int> FakeProcessInfo::OsMajorVersion() {
    return osMajor;
}

bool FakeProcessInfo::Snapshot(std::vector<ProcessEntry>& out) {
    std::lock_guard lock(m_mutex);
    ++m_snapshots;
    // Cleared before the check, so a failed snapshot leaves the list empty; the map yields
    // ascending pid order.
    out.clear();
    if (!snapshotOk) {
        return false;
    }
    for (const auto& [pid, name] : processes) {
        out.push_back({pid, name});
    }
    return true;
}

std::optional<std::string> FakeProcessInfo::ExeBaseName(uint32_t pid) {
    auto it = processes.find(pid);
    // Only the presence of the pid in unopenable counts, so a pid mapped to false still fails.
    if (it == processes.end() || unopenable.count(pid) != 0) {
        return std::nullopt;
    }
    return it->second;
}

ProcessDetails FakeProcessInfo::ListedDetails(uint32_t pid) {
    std::lock_guard lock(m_mutex);
    ++m_details;
    const auto it = details.find(pid);
    // A pid without an entry gets default-constructed details.
    return it == details.end() ? ProcessDetails{} : it->second;
}

std::optional<std::string> FakeProcessInfo::UserName(uint32_t uid) {
    const auto it = users.find(uid);
    return it == users.end() ? std::nullopt : std::optional(it->second);
}

int FakeProcessInfo::DetailsCount() const {
    std::lock_guard lock(m_mutex);
    return m_details;
}

int FakeProcessInfo::SnapshotCount() const {
    std::lock_guard lock(m_mutex);
    return m_snapshots;
}

} // namespace hl
