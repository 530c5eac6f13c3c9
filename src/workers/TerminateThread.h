#pragma once

#include "platform/ElevatedActions.h"
#include "platform/MessageBox.h"
#include "platform/ProcessControl.h"
#include "workers/WorkerThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hl {

// Ends one process on a thread of its own, so that the window never waits for the user or
// for the process: asks for confirmation (pid, name, user), sends SIGTERM, and when the process
// still runs after the grace time, offers to kill it (SIGKILL). The program's own processes
// are signalled directly; those of other users, or one that refuses the program, through the
// privileged helper (which asks the user to authenticate, once a session). Pid 0 names no
// process and pid 1 is never signalled. `onEnded` runs once the process has ended.
class CTerminateThread : public CWorkerThread {
public:
    CTerminateThread(std::shared_ptr<IProcessControl> control,
                     std::shared_ptr<IElevatedActions> elevated,
                     std::shared_ptr<IMessageBox> messageBox);

    uint32_t m_nPid = 0;
    std::string m_strName; // the process name the list shows
    std::chrono::milliseconds m_grace{3000};
    std::function<void()> m_onEnded;

protected:
    int Run() override;

private:
    // Sends the signal as the process's owner allows: directly or through the helper.
    // True when sent; otherwise the user has been told why.
    bool Send(const ProcessIdentity& process, HelperSignal signal);
    // Waits up to the grace time for the process to end; true when it did.
    bool WaitForEnd(const ProcessIdentity& process);
    void Tell(const std::string& text);

    std::shared_ptr<IProcessControl> m_control;
    std::shared_ptr<IElevatedActions> m_elevated;
    std::shared_ptr<IMessageBox> m_messageBox;
};

} // namespace hl
