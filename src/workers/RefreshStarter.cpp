/*
 * Start first offers the settings to the shared pending slot. Only when no refresh is waiting does
 * it build a suspended CRefreshThread, give it the slot, notes, watch and facts, and resume it;
 * the worker then reads the newest settings from the slot once it holds the refresh lock.
 */
#include "workers/RefreshStarter.h"

#include "workers/RefreshThread.h"

namespace hl {

RefreshStarter::RefreshStarter(WorkerContext context, std::shared_ptr<IRefreshNotes> notes)
    : m_context(std::move(context)), m_pending(std::make_shared<PendingRefresh>()),
      m_notes(std::move(notes)),
      m_facts(std::make_shared<std::atomic<RecordFacts>>(RecordFacts::None)) {}

bool RefreshStarter::Start(int32_t showTcp, int32_t showUdp) {
    if (!m_pending->Offer(showTcp, showUdp)) {
        return true; // the waiting refresh will use these settings
    }
    auto worker = CWorkerThread::CreateSuspended<CRefreshThread>(m_context);
    worker->m_bShowTcp = showTcp;
    worker->m_bShowUdp = showUdp;
    worker->m_pPending = m_pending;
    worker->m_pNotes = m_notes;
    worker->m_pWatch = m_watch;
    worker->m_pFacts = m_facts;
    if (!CWorkerThread::Resume(std::move(worker))) {
        // The offer is taken back so that later requests do not hand their settings to a refresh
        // that will never run.
        m_pending->Withdraw();
        return false;
    }
    return true;
}

} // namespace hl
