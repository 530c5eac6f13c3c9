/*
 * Creates a suspended close worker, hands it the target and the row index, and resumes it.
 */
#include "workers/KillStarter.h"

#include "workers/KillThread.h"

namespace hl {

bool KillStarter::Start(const std::optional<CloseTarget>& target, int32_t item) {
    auto worker = CWorkerThread::CreateSuspended<CKillThread>(m_context);
    // The fields are set while the thread is suspended, before Resume lets it run.
    worker->m_target = target;
    worker->m_nItem = item;
    return CWorkerThread::Resume(std::move(worker));
}

} // namespace hl
