#pragma once

#include "platform/Connection.h"
#include "workers/PendingRefresh.h"
#include "workers/RefreshNotes.h"
#include "workers/RefreshWatch.h"
#include "workers/WorkerContext.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace hl {

// Starts refreshes of one connection list; the main window keeps one and calls Start for
// every refresh request (start-up, Refresh commands, timer ticks, the end of the Settings
// dialog). Start returns at once and never waits for a worker or a lock.
//
// At most one refresh waits behind the running one: a request made while one is already
// waiting starts no thread but hands its settings to the waiting refresh (the newest win).
// Every refresh empties the list and refills it whole, so the list ends with the rows of the
// last refresh that ran, read with the settings of the last request.
class RefreshStarter {
public:
    // `notes`, when given, hears from every refresh what the user should know about its rows.
    explicit RefreshStarter(WorkerContext context, std::shared_ptr<IRefreshNotes> notes = nullptr);

    // `watch`, when set, compares every refresh with the one before it.
    void SetWatch(std::shared_ptr<RefreshWatch> watch) { m_watch = std::move(watch); }

    // The costlier facts every refresh from now on reads too, for the columns on show (see
    // ColumnsNeed); a refresh waiting or starting takes the newest.
    void SetRecordFacts(RecordFacts facts) { m_facts->store(facts); }

    // showTcp and showUdp are the current ShowTCP and ShowUDP settings; exactly 1 means on.
    // False only when no worker thread could be created; the request is dropped then.
    bool Start(int32_t showTcp, int32_t showUdp);

private:
    WorkerContext m_context;
    std::shared_ptr<PendingRefresh> m_pending;
    std::shared_ptr<IRefreshNotes> m_notes;
    std::shared_ptr<RefreshWatch> m_watch;
    std::shared_ptr<std::atomic<RecordFacts>> m_facts;
};

} // namespace hl
