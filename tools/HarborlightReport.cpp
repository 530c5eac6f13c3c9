// harborlight-report: the machine's IPv4 and IPv6 TCP connections and UDP endpoints with their
// owning processes, read once and written to standard output for scripts (see --help).

#include "inventory/MemoryList.h"
#include "inventory/TableFill.h"
#include "report/PrivilegedActions.h"
#include "report/ReportOptions.h"
#include "report/ReportRows.h"
#include "report/ReportTraffic.h"
#include "report/ReportWatch.h"
#include "report/ReportWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <unistd.h>

namespace {

void Fail(const std::string& why) {
    std::fprintf(stderr, "harborlight-report: %s\n", why.c_str());
}

[[noreturn]] void OutOfMemory() {
    // Nothing here may allocate. The newline ends a trace line cut short.
    static constexpr char kMessage[] = "\nharborlight-report: out of memory\n";
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(1);
}

} // namespace

int main(int argc, char** argv) {
    using namespace hl;
    // Out of memory, even an exception may find no room: the report ends with its message
    // instead of an abort.
    std::set_new_handler(OutOfMemory);
    const report::ParsedOptions parsed =
        report::ParseOptions(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (!parsed.options) {
        std::fprintf(stderr, "harborlight-report: %s\nTry 'harborlight-report --help'.\n",
                     parsed.error.c_str());
        return 2;
    }
    const report::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(report::UsageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::string filterError;
    const auto filter = ConnectionFilter::Parse(options.filter, filterError);
    if (!filter) {
        std::fprintf(stderr, "harborlight-report: --filter: %s\n", filterError.c_str());
        return 2;
    }
    if (options.watchSeconds) {
        return report::RunWatch(options, *filter);
    }

    if (options.close) {
        return report::Finish(
            report::CloseConnection(*options.close, ::geteuid() == 0, report::ReportLaunch()));
    }
    report::Outcome outcome;
    const SystemView view = report::OpenReportView(options.allOwners, ::geteuid() == 0,
                                                   report::ReportLaunch(), outcome);
    if (!view) {
        return report::Finish(outcome);
    }

    MemoryList list;
    StreamTraceSink traceSink(stderr);
    NullTraceSink noTrace;
    ITraceSink& trace = options.trace ? static_cast<ITraceSink&>(traceSink) : noTrace;

    // The facts of the chosen columns beyond the eight (process details, traffic, interface
    // names) are read only when asked for.
    const RecordFacts facts = report::FactsNeeded(options);
    // Both protocols of both families, UDP read first: the TCP rows end above the UDP rows.
    FillTables(list, *view.ipHelper, *view.processes, trace, 1, 1, facts);
    if (options.trace) {
        std::fputs("\n", stderr);
    }
    ListRows taken = list.TakeRows();
    if (report::NeedsRates(options)) {
        // Rates need a second read: the rows written are those of the second.
        constexpr double kRateSeconds = 1.0;
        ::usleep(static_cast<useconds_t>(kRateSeconds * 1e6));
        const SystemView later = report::OpenReportView(options.allOwners, ::geteuid() == 0,
                                                        report::ReportLaunch(), outcome);
        if (!later) {
            return report::Finish(outcome);
        }
        FillTables(list, *later.ipHelper, *later.processes, trace, 1, 1, facts);
        ListRows second = list.TakeRows();
        report::SetRates(taken, second, kRateSeconds);
        taken = std::move(second);
    }

    const report::ReportRows rows(options, *filter, report::SystemUserNames());
    report::ReportWriter writer(options);
    // Written in pieces of a fixed size: one text of the whole report would be touched twice
    // over as it grows, which a report of tens of thousands of rows feels.
    constexpr size_t kPiece = 64 * 1024;
    std::string out;
    out.reserve(kPiece + 4096);
    bool written = true;
    const auto write = [&out, &written] {
        written = written && std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
        out.clear();
    };
    errno = 0;
    writer.Begin(out);
    // Stored bottom row first: written from the top.
    for (auto it = taken.rbegin(); it != taken.rend() && written; ++it) {
        if (const auto values = rows.Values(*it)) {
            writer.Row(out, *values);
            if (out.size() >= kPiece) {
                write();
            }
        }
    }
    writer.End(out);
    write();
    if (!written || std::fflush(stdout) != 0) {
        const int error = errno;
        Fail(std::string("cannot write the report: ") +
             (error != 0 ? std::strerror(error) : "write error"));
        return 1;
    }
    // The rows are all there, but some owners went unknown that could have been found.
    if (const int shortage = view.DescriptorShortage(); shortage != 0) {
        Fail(DescriptorShortageText(shortage));
        return 1;
    }
    return 0;
}
