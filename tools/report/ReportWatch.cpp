/*
 * Runs the report's watch mode. It wires a Linux system source, optional tracing to standard error
 * and the report's filter into hl::RunWatch. For every refresh, the source opens a fresh system
 * view and fills a memory list with every table. It hands the rows over as watch rows. The lambdas
 * capture locals by reference, and they stay valid because hl::RunWatch returns before those
 * locals end.
 */
#include "report/ReportWatch.h"

#include "inventory/MemoryList.h"
#include "inventory/TableFill.h"
#include "platform/linux/LinuxSystem.h"
#include "report/ReportRows.h"
#include "watch/WatchLoop.h"

#include <cstdio>

namespace hl::report {

int RunWatch(const Options& options, const ConnectionFilter& filter) {
    LinuxSystem system;
    StreamTraceSink traceSink(stderr);
    NullTraceSink noTrace;
    ITraceSink& trace = options.trace ? static_cast<ITraceSink&>(traceSink) : noTrace;
    const ReportRows rows(options, filter, SystemUserNames());

    WatchOptions watch;
    watch.intervalSeconds = *options.watchSeconds;
    if (!filter.Empty()) {
        // Uses the same Values as the report, so a watch line shows only when the report would
        // list its row.
        watch.filter = [&](const WatchRow& row) { return rows.Values(row.row).has_value(); };
    }
    const WatchSource source = [&](std::vector<WatchRow>& out) {
        const SystemView view = system.OpenView();
        // A view that cannot be opened makes this refresh fail instead of giving an empty list.
        if (!view) {
            return false;
        }
        MemoryList list;
        // Both protocols of both families, as the report lists them.
        FillTables(list, *view.ipHelper, *view.processes, trace, 1, 1);
        if (options.trace) {
            // Ends the trace output of this read so the next read's trace starts on its own line.
            std::fputs("\n", stderr);
        }
        out = WatchRowsOf(list.TakeRows());
        return true;
    };
    return hl::RunWatch(watch, source, stdout);
}

} // namespace hl::report
