#include "helper/AllOwnersSystem.h"

#include "helper/OwnersView.h"

namespace hl {

AllOwnersSystem::AllOwnersSystem(std::shared_ptr<ISystem> own, HelperLaunch launch,
                                 std::string procRoot)
    : m_own(std::move(own)), m_launch(std::move(launch)), m_procRoot(std::move(procRoot)) {}

void AllOwnersSystem::SetOnLost(std::function<void(const HelperResult&)> onLost) {
    const std::lock_guard lock(m_mutex);
    m_onLost = std::move(onLost);
}

HelperResult AllOwnersSystem::Enable() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_client) {
            return {};
        }
    }
    // The start may wait minutes for the user: no lock is held meanwhile, so that refreshes
    // go on with the window's own view.
    auto client = std::make_unique<HelperClient>();
    const HelperResult started = client->Start(m_launch);
    if (started.ok()) {
        const std::lock_guard lock(m_mutex);
        if (!m_client) {
            m_client = std::move(client);
        }
    }
    return started;
}

bool AllOwnersSystem::Enabled() const {
    const std::lock_guard lock(m_mutex);
    return m_client != nullptr;
}

SystemView AllOwnersSystem::OpenView() {
    std::function<void(const HelperResult&)> tell;
    HelperResult lost;
    {
        // One refresh at a time asks the helper; the others wait for its answer's turn.
        const std::lock_guard lock(m_mutex);
        if (m_client) {
            HelperOwners owners;
            lost = m_client->Owners(owners);
            if (lost.ok()) {
                return ViewWithOwners(std::move(owners.walk), m_procRoot);
            }
            // A helper that answered but could not read the processes stays for the next
            // refresh; one that is gone is let go.
            if (lost.status != HelperStatus::Failed) {
                m_client.reset();
                tell = m_onLost;
            }
        }
    }
    if (tell) {
        tell(lost);
    }
    return m_own->OpenView();
}

} // namespace hl
