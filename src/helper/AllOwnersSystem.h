#pragma once

#include "helper/HelperClient.h"
#include "platform/System.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace hl {

// The system as the window reads it: its own view until the user asks for every owner; from
// then on each view takes the owners and process names from the privileged helper, which
// stays running for the rest of the session (one authentication). When the helper ends or
// fails, the views go back to the window's own, and `onLost` hears of it once.
// Thread-safe: refreshes open views on their worker threads while the window starts it.
class AllOwnersSystem : public ISystem {
public:
    AllOwnersSystem(std::shared_ptr<ISystem> own, HelperLaunch launch,
                    std::string procRoot = "/proc");

    // Called on a refresh's thread when the helper was lost, with why.
    void SetOnLost(std::function<void(const HelperResult&)> onLost);

    // Starts the helper and waits for it (while the user authenticates): call it off the UI
    // thread. Ok when it runs (or ran already).
    HelperResult Enable();
    bool Enabled() const;

    SystemView OpenView() override;

private:
    std::shared_ptr<ISystem> m_own;
    HelperLaunch m_launch;
    std::string m_procRoot;
    mutable std::mutex m_mutex;
    std::unique_ptr<HelperClient> m_client; // set while the helper serves the views
    std::function<void(const HelperResult&)> m_onLost;
};

} // namespace hl
