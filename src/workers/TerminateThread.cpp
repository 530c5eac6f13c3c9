/*
 * Ends a process from a worker thread. Run identifies the process, asks the user to confirm, sends
 * SIGTERM through Send and polls with WaitForEnd for the grace time; if the process is still
 * running, it offers SIGKILL. Send signals directly only when the process's uid is the program's
 * own, and turns to the elevated helper when that is not allowed. Every failure is shown in a
 * message box and ends the run.
 */
#include "workers/TerminateThread.h"

#include "inventory/Messages.h"

#include <cerrno>
#include <cstring>
#include <thread>

namespace hl {
namespace {

// With the default 3000 ms grace, WaitForEnd checks about 60 times before it gives up.
constexpr std::chrono::milliseconds kPollInterval{50};

// Why a signal was not sent, on the line below the failure's first line.
std::string SignalFailureReason(const HelperResult& result) {
    // A Failed result with a permission error gets the not-permitted text rather than the system's
    // wording. Ok, Gone and Timeout fall through to the helper-ended text.
    switch (result.status) {
    case HelperStatus::Failed:
        if (result.err == EPERM || result.err == EACCES) {
            return kSignalNotPermittedText;
        }
        return std::strerror(result.err);
    case HelperStatus::Cancelled:
        return kSignalCancelledText;
    case HelperStatus::Refused:
        return std::string(kSignalRefusedText) + "\n" + result.detail;
    case HelperStatus::NoHelper:
        return std::string(kNoHelperText) + "\n" + result.detail;
    case HelperStatus::Ok:
    case HelperStatus::Gone:
    case HelperStatus::Timeout:
        break;
    }
    return kHelperEndedText;
}

} // namespace

CTerminateThread::CTerminateThread(std::shared_ptr<IProcessControl> control,
                                   std::shared_ptr<IElevatedActions> elevated,
                                   std::shared_ptr<IMessageBox> messageBox)
    : m_control(std::move(control)), m_elevated(std::move(elevated)),
      m_messageBox(std::move(messageBox)) {}

void CTerminateThread::Tell(const std::string& text) {
    if (m_messageBox) {
        m_messageBox->Show(text, kAppTitle, MessageIcon::Information);
    }
}

int CTerminateThread::Run() {
    if (!m_control || !m_messageBox || m_nPid == 0) {
        return 0;
    }
    // Pid 1 is refused before it is identified or the user is asked.
    if (m_nPid == 1) {
        Tell(kTerminateInitText);
        return 0;
    }
    // Every later Running check and signal uses the identity taken here, not the bare pid.
    const std::optional<ProcessIdentity> process = m_control->Identify(m_nPid);
    if (!process) {
        Tell(ProcessEndedText(m_nPid));
        return 0;
    }
    if (m_messageBox->Ask(TerminateQuestionText(m_nPid, m_strName, process->user), kAppTitle) !=
        BoxAnswer::Yes) {
        return 0;
    }
    // The user may have taken a while: a process that ended meanwhile is not signalled, nor
    // a new one that was given its pid.
    if (!m_control->Running(*process)) {
        Tell(ProcessEndedText(m_nPid));
        return 0;
    }
    if (!Send(*process, HelperSignal::Term)) {
        return 0;
    }
    if (!WaitForEnd(*process)) {
        // The grace time is rounded up to whole seconds for the question: 2500 ms shows as 3, and
        // 3000 ms also shows as 3.
        const int seconds = static_cast<int>((m_grace.count() + 999) / 1000);
        if (m_messageBox->Ask(KillQuestionText(m_nPid, m_strName, seconds), kAppTitle) !=
            BoxAnswer::Yes) {
            return 0;
        }
        // If the process ended while the kill question was open, no SIGKILL is sent and the run
        // still counts as ended.
        if (m_control->Running(*process)) {
            if (!Send(*process, HelperSignal::Kill)) {
                return 0;
            }
            if (!WaitForEnd(*process)) {
                Tell(StillRunningText(m_nPid));
                return 0;
            }
        }
    }
    // onEnded is reached only when the process was seen to end; a refusal or a failed signal
    // returns before this point.
    if (m_onEnded) {
        m_onEnded();
    }
    return 0;
}

bool CTerminateThread::Send(const ProcessIdentity& process, HelperSignal signal) {
    // Starting at EPERM sends a process of another user straight to the helper, as if the direct
    // signal had been refused.
    int err = EPERM;
    if (process.uid == m_control->OwnUid()) {
        err = m_control->Signal(process.pid, signal);
        if (err == 0) {
            return true;
        }
        // ESRCH means the process ended between the check and the signal.
        if (err == ESRCH) {
            Tell(ProcessEndedText(process.pid));
            return false;
        }
    }
    // With no helper, or with a direct error other than a permission error, this Failed result
    // carries the direct errno into the message.
    HelperResult result{HelperStatus::Failed, err, {}};
    if ((err == EPERM || err == EACCES) && m_elevated) {
        result = m_elevated->SignalProcess(process.pid, signal);
        if (result.ok()) {
            return true;
        }
        if (result.status == HelperStatus::Failed && result.err == ESRCH) {
            Tell(ProcessEndedText(process.pid));
            return false;
        }
    }
    Tell(SignalFailedText(process.pid) + "\n" + SignalFailureReason(result));
    return false;
}

bool CTerminateThread::WaitForEnd(const ProcessIdentity& process) {
    // The deadline is fixed once on the steady clock, so a Running check that takes long does not
    // lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + m_grace;
    for (;;) {
        if (!m_control->Running(process)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace hl
