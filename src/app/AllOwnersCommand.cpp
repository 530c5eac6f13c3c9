#include "app/AllOwnersCommand.h"

#include "uithread/UiCallQueue.h"

#include <system_error>
#include <thread>

namespace hl {

AllOwnersCommand::AllOwnersCommand(std::shared_ptr<AllOwnersSystem> system,
                                   std::shared_ptr<UiCallQueue> queue,
                                   std::shared_ptr<IMessageBox> boxes,
                                   std::function<void()> refresh)
    : m_system(std::move(system)), m_queue(std::move(queue)), m_boxes(std::move(boxes)),
      m_refresh(std::move(refresh)) {
    // Called on a refresh's thread; the box comes from the UI thread, once per lost helper.
    m_system->SetOnLost([queue = m_queue, boxes = m_boxes](const HelperResult& result) {
        queue->Call([&] { boxes->Show(LostText(result), kAppTitle, MessageIcon::Information); });
    });
}

void AllOwnersCommand::Run() {
    if (m_system->Enabled()) {
        m_refresh();
        return;
    }
    if (m_starting->exchange(true)) {
        return; // the first command's authentication is still open
    }
    // The thread holds only shared state: when the window has gone, its queue is closed and
    // nothing of the window is touched.
    auto work = [system = m_system, queue = m_queue, boxes = m_boxes, starting = m_starting,
                 refresh = m_refresh] {
        const HelperResult result = system->Enable();
        queue->Call([&] {
            starting->store(false);
            if (result.ok()) {
                refresh();
            } else {
                boxes->Show(StartFailureText(result), kAppTitle, MessageIcon::Information);
            }
        });
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        m_starting->store(false);
        m_boxes->Show("The owners of other users' connections cannot be shown: no thread to "
                      "start the helper",
                      kAppTitle, MessageIcon::Information);
    }
}

std::string AllOwnersCommand::StartFailureText(const HelperResult& result) {
    switch (result.status) {
    case HelperStatus::Cancelled:
        return "Authentication was cancelled: the owners of other users' connections stay "
               "hidden.";
    case HelperStatus::Refused:
        return "Not authorised to see the owners of other users' connections.\n" + result.detail;
    default:
        return "The owners of other users' connections cannot be shown.\n" + result.detail;
    }
}

std::string AllOwnersCommand::LostText(const HelperResult& result) {
    std::string text = "The helper that showed every owner has ended: the owners of other "
                       "users' connections are hidden again.";
    // pkexec's or the helper's own words, when there are any beyond the plain end.
    if (!result.detail.empty() && result.detail != "the helper ended") {
        text += "\n" + result.detail;
    }
    return text;
}

} // namespace hl
