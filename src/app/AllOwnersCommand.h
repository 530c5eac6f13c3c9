#pragma once

#include "helper/AllOwnersSystem.h"
#include "platform/MessageBox.h"

#include <atomic>
#include <functional>
#include <memory>

namespace hl {

class UiCallQueue;

// Action > Show All Owners: starts the privileged helper on a thread of its own (pkexec asks
// the desktop's agent for authentication meanwhile, the window stays usable), then refreshes,
// so that every later refresh shows other users' owners. A refused or cancelled start, and a
// helper that ends later in the session, are said once in a box; the window goes on with what
// it sees itself.
class AllOwnersCommand {
public:
    // `refresh` runs on the UI thread once the helper runs; boxes are shown through `boxes`.
    AllOwnersCommand(std::shared_ptr<AllOwnersSystem> system, std::shared_ptr<UiCallQueue> queue,
                     std::shared_ptr<IMessageBox> boxes, std::function<void()> refresh);

    // The menu command, on the UI thread; returns at once.
    void Run();
    // True while a start waits for the helper (and the user).
    bool Starting() const { return m_starting->load(); }

    // What the user is told when the helper could not start or was lost.
    static std::string StartFailureText(const HelperResult& result);
    static std::string LostText(const HelperResult& result);

private:
    std::shared_ptr<AllOwnersSystem> m_system;
    std::shared_ptr<UiCallQueue> m_queue;
    std::shared_ptr<IMessageBox> m_boxes;
    std::function<void()> m_refresh;
    std::shared_ptr<std::atomic<bool>> m_starting = std::make_shared<std::atomic<bool>>(false);
};

} // namespace hl
