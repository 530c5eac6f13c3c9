#include "workers/RefreshThread.h"

#include "inventory/MemoryList.h"
#include "inventory/TableFill.h"
#include "platform/Heap.h"
#include "workers/Locks.h"

#include <ctime>

namespace hl {
namespace {

// Freeing this many rows of a list that has shrunk is worth handing their pages back to the
// system.
constexpr size_t kLargeRows = 1000;

} // namespace

CRefreshThread::CRefreshThread(WorkerContext context)
    : m_pList(std::move(context.list)), m_system(std::move(context.system)),
      m_trace(std::move(context.trace)) {}

int CRefreshThread::Run() {
    std::lock_guard lock(RefreshLock());
    if (m_pPending) {
        m_pPending->Take(m_bShowTcp, m_bShowUdp);
    }
    Refill();
    return 0;
}

void CRefreshThread::Refill() {
    if (!m_pList || !m_system || !m_trace) {
        return;
    }
    // A list that is gone (its window has closed) gets no rows: reading the tables for it
    // would only waste the time the program needs to end.
    if (!m_pList->Alive()) {
        return;
    }
    // The refresh empties and fills a list of its own, which answers every operation as the
    // list on screen would, and then hands the finished rows over in one call: the list on
    // screen never stands empty, and no row costs a trip to the UI thread.
    ListRows finished;
    std::string trouble;
    {
        MemoryList rows;
        rows.DeleteAllItems();
        // One view of the tables for the whole refresh.
        if (SystemView view = m_system->OpenView()) {
            const RecordFacts facts = m_pFacts ? m_pFacts->load() : RecordFacts::None;
            FillTables(rows, *view.ipHelper, *view.processes, *m_trace, m_bShowTcp, m_bShowUdp,
                       facts);
            if (const int shortage = view.DescriptorShortage(); shortage != 0) {
                trouble = DescriptorShortageText(shortage);
            }
            if (const size_t hidden = view.HiddenOwners(); hidden != 0) {
                trouble += (trouble.empty() ? "" : "; ") + HiddenOwnersText(hidden);
            }
        }
        finished = rows.TakeRows();
    }
    const size_t made = finished.size();
    if (m_pWatch) {
        m_pWatch->Compare(finished, std::time(nullptr));
    }
    m_pList->ReplaceAllItems(finished);
    if (m_pNotes) {
        m_pNotes->AfterRefresh(trouble);
    }
    // `finished` now holds the rows that were shown before: they are freed here, off the UI
    // thread. Their memory stays in the heap for the next refresh, unless the list has shrunk
    // to less than half of them: then it goes back to the system.
    const size_t replaced = finished.size();
    finished = ListRows();
    if (replaced >= kLargeRows && made < replaced / 2) {
        ReleaseFreeHeap();
    }
}

} // namespace hl
