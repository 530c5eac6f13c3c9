#pragma once

#include "inventory/CloseTarget.h"
#include "workers/WorkerContext.h"

#include <cstdint>
#include <optional>

namespace hl {

// Starts close workers for one connection list; the Close Connection command calls Start
// with the target of the selected row (CloseTarget::OfRow) and its index, after checking
// that the row is a TCP row; the worker then closes exactly that connection. A target with
// only its remote address and local port closes the first established connection with them;
// no target ends in the error box. Start returns at once; the worker shows the result box
// later and removes the row when the close succeeded. Close workers run one after the other.
class KillStarter {
public:
    explicit KillStarter(WorkerContext context) : m_context(std::move(context)) {}

    // False only when no worker thread could be created; nothing is closed then.
    bool Start(const std::optional<CloseTarget>& target, int32_t item);

private:
    WorkerContext m_context;
};

} // namespace hl
