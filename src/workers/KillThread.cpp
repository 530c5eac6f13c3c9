#include "workers/KillThread.h"

#include "inventory/ConnectionReader.h"
#include "inventory/Messages.h"
#include "workers/Locks.h"

namespace hl {

CKillThread::CKillThread(WorkerContext context)
    : m_pList(std::move(context.list)), m_system(std::move(context.system)),
      m_trace(std::move(context.trace)), m_messageBox(std::move(context.messageBox)) {}

int CKillThread::Run() {
    std::lock_guard lock(CloseLock());
    if (!m_system || !m_trace) {
        return 0;
    }
    SystemView view = m_system->OpenView();
    if (!view || !m_target) {
        if (m_messageBox) {
            m_messageBox->Show(kCloseFailedText, kAppTitle, MessageIcon::Information);
        }
        return 0;
    }
    ConnectionReader reader(*view.ipHelper, *view.processes, *m_trace, m_target->Family(),
                            IpProtocol::Tcp);
    // Returns when the user has dismissed the result box.
    const bool closed = reader.Close(*m_target, m_messageBox.get());
    if (closed && m_pList) {
        // Refreshes, sorts and earlier closes may have moved the row since the command read
        // it: the list removes row m_nItem if it still is the connection's row, else the
        // first row that is, else none, in one step.
        m_pList->DeleteTcpRow(m_nItem, *m_target);
    }
    return 0;
}

} // namespace hl
