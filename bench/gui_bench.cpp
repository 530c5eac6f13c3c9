// gui_bench: how long a refresh takes to fill the main window's list, and the longest time
// the UI thread is kept from its events meanwhile, on the machine's real socket tables.
//
//   gui_bench [--runs R] [--no-highlight] [--sort COLUMN] [--filter TEXT] [--traffic]
//             [--resolve]
//
// Opens the main window (on whatever Qt platform is set; offscreen works), lets the first
// refresh finish, then times R refreshes: from the request until the worker has ended and
// the view shows every row. A 1 ms timer on the UI thread measures the longest gap between
// its ticks while a refresh runs. For comparison it also times the same table reads into an
// in-memory list on this thread (the work of the headless report without its start-up and
// output). --sort clicks the heading of a column (by index) once before the timed refreshes,
// so that every refresh's rows take their sorted places; --filter types a filter into the
// filter box, so that every refresh's rows are tested against it; --traffic shows the traffic
// columns (Sent, Received, Send Rate, Receive Rate, RTT), so that every refresh reads the TCP
// connections' counters too. --resolve times every run twice, once with View > Resolve
// Addresses off and once with it on (loopback addresses are named from /etc/hosts), in turn
// first and second, and adds the medians with names, in wall time and in the process's CPU
// time (which other loads on the machine do not swell), and their ratios to those without.
// Prints one line on stdout:
//
//   rows=... fill_ms=... max_stall_ms=... memory_fill_ms=... max_busy_ms=...
//       [resolve_fill_ms=... resolve_ratio=... cpu_ms=... resolve_cpu_ms=... resolve_cpu_ratio=...]
//
// Before each timed refresh the benchmark opens a loopback listener and closes the one before,
// so that, as on a busy machine, every refresh finds a change and replaces the rows.
// (medians over the runs, max_stall_ms the maximum). max_busy_ms is the most CPU time the UI
// thread itself used between two ticks: on a machine that other work keeps busy, a gap
// between ticks also holds the time the UI thread waited for a processor, which this does not. The
// settings of the window go to a temporary folder.

#include "app/FilterBox.h"
#include "app/ListFinder.h"
#include "app/PortsDlg.h"
#include "app/WatchController.h"
#include "inventory/Columns.h"
#include "inventory/MemoryList.h"
#include "inventory/TableFill.h"
#include "listview/FlatHeaderCtrl.h"
#include "platform/Heap.h"
#include "platform/linux/LinuxSystem.h"
#include "resources/ResourceIds.h"
#include "workers/WorkerThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// No notification area, no documents: the benchmark needs neither.
class NoShell : public hl::IShell {
public:
    bool HasNotificationArea() const override { return false; }
    bool NotifyIcon(hl::NotifyIconMessage, const hl::NotifyIconData&) override { return false; }
    bool OpenUrl(const QUrl&) override { return false; }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The CPU time of the whole process (every thread) so far.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Refresh {
    double fillMs = 0;
    double cpuMs = 0; // of the process, from the request to the rows shown
    double maxStallMs = 0;
    double maxBusyMs = 0;
    int rows = 0;
    bool finished = false;
};

// Runs `start`, then handles events until the list is full and no worker is left.
Refresh TimeRefresh(hl::CPortsDlg& dlg, const std::function<void()>& start) {
    Refresh result;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    Clock::time_point lastTick;
    double lastCpu = 0;
    const Clock::time_point begin = Clock::now();
    const double cpuBegin = CpuMs();
    bool replaced = false;
    const QMetaObject::Connection replacement = QObject::connect(
        &dlg.List(), &hl::CPortListCtrl::rowsReplaced, &loop, [&] { replaced = true; });
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        result.maxStallMs = std::max(result.maxStallMs, Ms(now - lastTick));
        lastTick = now;
        const double cpu = ThreadCpuMs();
        result.maxBusyMs = std::max(result.maxBusyMs, cpu - lastCpu);
        lastCpu = cpu;
        hl::CPortListCtrl& list = dlg.List();
        // Done when the worker has handed its rows over and the view shows them all (a filter
        // being shown as well).
        if (replaced && hl::CWorkerThread::LiveCount() == 0 && !list.FilterPending() &&
            list.Model().Unpublished() == 0) {
            result.fillMs = Ms(now - begin);
            result.cpuMs = CpuMs() - cpuBegin;
            result.rows = list.GetItemCount();
            result.finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    lastTick = Clock::now();
    lastCpu = ThreadCpuMs();
    ticker.start();
    start();
    loop.exec();
    QObject::disconnect(replacement);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // The heap as the window sets it up, before any thread is made.
    hl::LimitHeapArenas(1);
    hl::KeepFreedHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int runs = 5;
    bool highlight = true; // the window's default
    int sortColumn = -1;
    const char* filter = nullptr;
    bool traffic = false;
    bool resolve = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-highlight") == 0) {
            highlight = false;
        } else if (std::strcmp(argv[i], "--sort") == 0 && i + 1 < argc) {
            sortColumn = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            filter = argv[++i];
        } else if (std::strcmp(argv[i], "--traffic") == 0) {
            traffic = true;
        } else if (std::strcmp(argv[i], "--resolve") == 0) {
            resolve = true;
        } else {
            std::fprintf(stderr, "usage: gui_bench [--runs R] [--no-highlight] [--sort COLUMN] "
                                 "[--filter TEXT] [--traffic] [--resolve]\n");
            return 2;
        }
    }
    if (runs <= 0) {
        std::fprintf(stderr, "gui_bench: --runs must be positive\n");
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir config;
    if (!config.isValid()) {
        std::fprintf(stderr, "gui_bench: no temporary folder\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    auto system = std::make_shared<hl::LinuxSystem>();
    NoShell shell;
    hl::PortsDlgServices services;
    services.shell = &shell;
    services.system = system;
    services.trace = std::make_shared<hl::NullTraceSink>();
    hl::CPortsDlg dlg(std::move(services));

    // The first refresh comes with the window; it warms the caches and is not counted.
    const Refresh first = TimeRefresh(dlg, [&] { dlg.Create(); });
    if (!first.finished) {
        std::fprintf(stderr, "gui_bench: the first refresh did not finish\n");
        return 1;
    }
    if (!highlight) {
        dlg.Watch().OnHighlightChanges(); // on by default: this turns it off
    }
    if (traffic) {
        for (const char* key : {"sent", "received", "sendrate", "recvrate", "rtt"}) {
            const std::optional<size_t> column = hl::ColumnIndexOfKey(key);
            if (!column || !dlg.List().ShowColumn(static_cast<int>(*column), true)) {
                std::fprintf(stderr, "gui_bench: no column %s\n", key);
                return 1;
            }
        }
        // Showing them asked for a refresh that reads the counters: it is not counted.
        TimeRefresh(dlg, [] {});
    }
    if (sortColumn >= 0) {
        if (sortColumn >= dlg.List().GetColumnCount()) {
            std::fprintf(stderr, "gui_bench: no column %d\n", sortColumn);
            return 2;
        }
        emit dlg.List().Header().sectionClicked(sortColumn);
    }
    if (filter != nullptr && dlg.Finder() != nullptr) {
        dlg.Finder()->Box().setText(QString::fromLocal8Bit(filter));
        QElapsedTimer waited;
        waited.start();
        while (dlg.List().FilterPending() && waited.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        std::fprintf(stderr, "gui_bench: filter shows %d of %d rows\n",
                     dlg.List().GetVisibleRowCount(), dlg.List().GetItemCount());
    }

    std::vector<double> fills;
    std::vector<double> cpus;
    std::vector<double> resolveFills;
    std::vector<double> resolveCpus;
    std::vector<double> memoryFills;
    double maxStall = 0;
    double maxBusy = 0;
    int rows = 0;
    int listener = -1;
    // A new loopback listener in place of the one before.
    const auto changeListener = [&listener] {
        const int opened = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (opened < 0 ||
            bind(opened, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0 ||
            listen(opened, 1) != 0) {
            std::fprintf(stderr, "gui_bench: no loopback listener\n");
            return false;
        }
        if (listener >= 0) {
            close(listener);
        }
        listener = opened;
        return true;
    };
    for (int run = 0; run < runs; ++run) {
        // The same refresh with names on, before the one without in every other run and after
        // it in the others, so that neither always follows the in-memory read below.
        const auto timeNamed = [&] {
            if (!changeListener()) {
                return false;
            }
            dlg.OnCommand(hl::ID_VIEW_RESOLVE_ADDRESSES);
            const Refresh named = TimeRefresh(dlg, [&] { dlg.StartRefresh(); });
            dlg.OnCommand(hl::ID_VIEW_RESOLVE_ADDRESSES);
            if (!named.finished) {
                std::fprintf(stderr, "gui_bench: refresh %d with names did not finish\n", run + 1);
                return false;
            }
            resolveFills.push_back(named.fillMs);
            resolveCpus.push_back(named.cpuMs);
            maxStall = std::max(maxStall, named.maxStallMs);
            maxBusy = std::max(maxBusy, named.maxBusyMs);
            std::fprintf(stderr, "gui_bench: run %d with names: %.1f ms (cpu %.1f ms)\n", run + 1,
                         named.fillMs, named.cpuMs);
            return true;
        };
        if (resolve && run % 2 == 0 && !timeNamed()) {
            return 1;
        }
        if (!changeListener()) {
            return 1;
        }
        const Refresh refresh = TimeRefresh(dlg, [&] { dlg.StartRefresh(); });
        if (!refresh.finished) {
            std::fprintf(stderr, "gui_bench: refresh %d did not finish\n", run + 1);
            return 1;
        }
        fills.push_back(refresh.fillMs);
        cpus.push_back(refresh.cpuMs);
        maxStall = std::max(maxStall, refresh.maxStallMs);
        maxBusy = std::max(maxBusy, refresh.maxBusyMs);
        rows = refresh.rows;
        if (resolve && run % 2 == 1 && !timeNamed()) {
            return 1;
        }

        hl::NullTraceSink trace;
        hl::MemoryList memory;
        const Clock::time_point begin = Clock::now();
        const hl::SystemView view = system->OpenView();
        hl::FillTables(memory, *view.ipHelper, *view.processes, trace, 1, 1);
        memoryFills.push_back(Ms(Clock::now() - begin));
        std::fprintf(stderr,
                     "gui_bench: run %d: %d rows in %.1f ms (stall %.1f ms, busy %.1f ms), memory "
                     "%.1f ms\n",
                     run + 1, refresh.rows, refresh.fillMs, refresh.maxStallMs, refresh.maxBusyMs,
                     memoryFills.back());
    }
    if (listener >= 0) {
        close(listener);
    }
    dlg.EndDialog(0);
    std::printf("rows=%d fill_ms=%.1f max_stall_ms=%.1f memory_fill_ms=%.1f max_busy_ms=%.1f", rows,
                Median(fills), maxStall, Median(memoryFills), maxBusy);
    if (resolve) {
        std::printf(" resolve_fill_ms=%.1f resolve_ratio=%.3f cpu_ms=%.1f resolve_cpu_ms=%.1f "
                    "resolve_cpu_ratio=%.3f",
                    Median(resolveFills), Median(resolveFills) / std::max(0.001, Median(fills)),
                    Median(cpus), Median(resolveCpus),
                    Median(resolveCpus) / std::max(0.001, Median(cpus)));
    }
    std::printf("\n");
    return 0;
}
