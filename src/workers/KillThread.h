#pragma once

#include "inventory/CloseTarget.h"
#include "workers/WorkerContext.h"
#include "workers/WorkerThread.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace hl {

// Closes one established TCP connection of either family, named by the record of its list
// row (or by its remote address and local port alone), under the close lock, and removes
// that row after a successful close. The result box is shown while the lock is held, so the
// boxes of two close workers never stand on screen at once; a failure says its reason below
// the error text. A row that names no connection (no target) ends in the error box. A close
// that the system does not permit is offered to the privileged helper, when there is one:
// the worker asks whether to authenticate and, on Yes, closes through the helper.
class CKillThread : public CWorkerThread {
public:
    explicit CKillThread(WorkerContext context);

    std::shared_ptr<IListOps> m_pList;
    std::optional<CloseTarget> m_target;
    int32_t m_nItem = 0; // the row's index when the command ran; it may be stale by now

protected:
    int Run() override;

private:
    std::shared_ptr<ISystem> m_system;
    std::shared_ptr<ITraceSink> m_trace;
    std::shared_ptr<IMessageBox> m_messageBox;
    std::shared_ptr<IElevatedActions> m_elevated;
};

} // namespace hl
