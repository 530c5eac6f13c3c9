#pragma once

#include "helper/HelperClient.h"
#include "platform/ElevatedActions.h"
#include "platform/System.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace hl {

// The system as the window reads it, and what the window does with administrator rights.
// The privileged helper is started on the first need (the user authenticates once) and serves
// the rest of the session: every owner for the views once the user asked for them (Show All
// Owners), closes and signals whenever asked. When the helper ends or fails, the views go back
// to the window's own, and `onLost` hears of it once; a close or signal that finds it gone says
// so in its own result.
// Thread-safe: refreshes open views on their worker threads while the window starts it.
class AllOwnersSystem : public ISystem, public IElevatedActions {
public:
    AllOwnersSystem(std::shared_ptr<ISystem> own, HelperLaunch launch,
                    std::string procRoot = "/proc");

    // Called on a refresh's thread when the helper was lost, with why.
    void SetOnLost(std::function<void(const HelperResult&)> onLost);

    // Starts the helper if it does not run and waits for it (while the user authenticates),
    // then takes every view's owners from it: call it off the UI thread. Ok when it runs.
    HelperResult Enable();
    // Whether the views take their owners from the helper.
    bool Enabled() const;
    // Whether the helper runs (for owners, closes or signals).
    bool HelperRunning() const;

    SystemView OpenView() override;

    HelperResult CloseConnection(const ConnectionRecord& connection) override;
    HelperResult SignalProcess(uint32_t pid, HelperSignal signal) override;

private:
    // Starts the helper unless it runs; one start at a time, the others wait for its outcome.
    HelperResult EnsureStarted();
    // One request to the running helper; a helper that is gone is let go.
    template <typename Request> HelperResult Ask(Request&& request);

    std::shared_ptr<ISystem> m_own;
    HelperLaunch m_launch;
    std::string m_procRoot;
    std::mutex m_startMutex; // held while a start waits for the user
    mutable std::mutex m_mutex;
    std::unique_ptr<HelperClient> m_client; // set while the helper runs
    bool m_bOwnersWanted = false;           // the user asked for every owner
    std::function<void(const HelperResult&)> m_onLost;
};

} // namespace hl
