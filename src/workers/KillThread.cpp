#include "workers/KillThread.h"

#include "inventory/ConnectionReader.h"
#include "inventory/Messages.h"
#include "workers/Locks.h"

namespace hl {

CKillThread::CKillThread(WorkerContext context)
    : m_pList(std::move(context.list)), m_system(std::move(context.system)),
      m_trace(std::move(context.trace)), m_messageBox(std::move(context.messageBox)),
      m_elevated(std::move(context.elevated)) {}

int CKillThread::Run() {
    std::lock_guard lock(CloseLock());
    if (!m_system || !m_trace) {
        return 0;
    }
    CloseOutcome outcome;
    if (!m_target) {
        outcome.failure = CloseFailure::NoTarget;
    } else if (SystemView view = m_system->OpenView(); !view) {
        outcome.failure = CloseFailure::TableUnreadable;
    } else {
        ConnectionReader reader(*view.ipHelper, *view.processes, *m_trace, m_target->Family(),
                                IpProtocol::Tcp);
        outcome = reader.TryClose(*m_target);
    }
    if (outcome.failure == CloseFailure::NotPermitted && m_elevated && outcome.connection) {
        // The helper can close it with administrator rights, once the user agrees (and then
        // authenticates, unless the helper runs already). A No, or a question that cannot be
        // asked because the window is closing, leaves it at that.
        if (!m_messageBox ||
            m_messageBox->Ask(kCloseNeedsAdminQuestion, kAppTitle) != BoxAnswer::Yes) {
            return 0;
        }
        outcome = OutcomeOfElevatedClose(m_elevated->CloseConnection(*outcome.connection));
    }
    if (m_messageBox) {
        // Returns when the user has dismissed the result box.
        m_messageBox->Show(CloseOutcomeText(outcome), kAppTitle, MessageIcon::Information);
    }
    if (outcome.Closed() && m_pList) {
        // Refreshes, sorts and earlier closes may have moved the row since the command read
        // it: the list removes row m_nItem if it still is the connection's row, else the
        // first row that is, else none, in one step.
        m_pList->DeleteTcpRow(m_nItem, *m_target);
    }
    return 0;
}

} // namespace hl
