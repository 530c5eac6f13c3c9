#include "helper/AllOwnersSystem.h"

#include "helper/OwnersView.h"

namespace hl {
namespace {

bool IsLoss(const HelperResult& result) {
    // A helper that answered but could not do the request stays; one that is gone is let go.
    return !result.ok() && result.status != HelperStatus::Failed;
}

} // namespace

AllOwnersSystem::AllOwnersSystem(std::shared_ptr<ISystem> own, HelperLaunch launch,
                                 std::string procRoot)
    : m_own(std::move(own)), m_launch(std::move(launch)), m_procRoot(std::move(procRoot)) {}

void AllOwnersSystem::SetOnLost(std::function<void(const HelperResult&)> onLost) {
    const std::lock_guard lock(m_mutex);
    m_onLost = std::move(onLost);
}

HelperResult AllOwnersSystem::EnsureStarted() {
    // The start may wait minutes for the user: only other starts wait meanwhile (and then use
    // the helper this one started); refreshes go on with the window's own view.
    const std::lock_guard start(m_startMutex);
    {
        const std::lock_guard lock(m_mutex);
        if (m_client) {
            return {};
        }
    }
    auto client = std::make_unique<HelperClient>();
    const HelperResult started = client->Start(m_launch);
    if (started.ok()) {
        const std::lock_guard lock(m_mutex);
        m_client = std::move(client);
    }
    return started;
}

HelperResult AllOwnersSystem::Enable() {
    const HelperResult started = EnsureStarted();
    if (started.ok()) {
        const std::lock_guard lock(m_mutex);
        m_bOwnersWanted = true;
    }
    return started;
}

bool AllOwnersSystem::Enabled() const {
    const std::lock_guard lock(m_mutex);
    return m_client != nullptr && m_bOwnersWanted;
}

bool AllOwnersSystem::HelperRunning() const {
    const std::lock_guard lock(m_mutex);
    return m_client != nullptr;
}

SystemView AllOwnersSystem::OpenView() {
    std::function<void(const HelperResult&)> tell;
    HelperResult lost;
    {
        // One refresh at a time asks the helper; the others wait for its answer's turn.
        const std::lock_guard lock(m_mutex);
        if (m_client && m_bOwnersWanted) {
            HelperOwners owners;
            lost = m_client->Owners(owners);
            if (lost.ok()) {
                return ViewWithOwners(std::move(owners.walk), m_procRoot);
            }
            if (IsLoss(lost)) {
                m_client.reset();
                m_bOwnersWanted = false;
                tell = m_onLost;
            }
        }
    }
    if (tell) {
        tell(lost);
    }
    return m_own->OpenView();
}

template <typename Request> HelperResult AllOwnersSystem::Ask(Request&& request) {
    if (HelperResult started = EnsureStarted(); !started.ok()) {
        return started;
    }
    const std::lock_guard lock(m_mutex);
    if (!m_client) {
        // Lost to a refresh between the start and this request.
        return {HelperStatus::Gone, 0, "the helper ended"};
    }
    HelperResult result = request(*m_client);
    if (IsLoss(result)) {
        // The caller says it; should the user have asked for every owner, the views fall
        // back to the window's own as they do after any loss.
        m_client.reset();
        m_bOwnersWanted = false;
    }
    return result;
}

HelperResult AllOwnersSystem::CloseConnection(const ConnectionRecord& connection) {
    const CloseRequest tuple = connection.Family() == IpFamily::V4
                                   ? CloseRequest(RowOf<TcpRow>(connection))
                                   : CloseRequest(RowOf<Tcp6Row>(connection));
    return Ask([&](HelperClient& client) { return client.Close(tuple); });
}

HelperResult AllOwnersSystem::SignalProcess(uint32_t pid, HelperSignal signal) {
    return Ask([&](HelperClient& client) { return client.Signal(pid, signal); });
}

} // namespace hl
