#include "app/CommandLine.h"
#include "app/PaintThreads.h"
#include "app/PortsApp.h"
#include "platform/Heap.h"
#include "resources/Icons.h"
#include "resources/ResourceIds.h"
#include "resources/Strings.h"

#include <QApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // Writing to a standard output whose reader has gone fails with EPIPE instead of ending
    // the program.
    std::signal(SIGPIPE, SIG_IGN);
    // One heap arena for every thread, which keeps what it frees: the rows one refresh frees
    // serve the next one, and the resident size holds steady. With a second arena a worker
    // lands in either one, and in time both keep a refresh's worth of free memory.
    hl::LimitHeapArenas(1);
    hl::KeepFreedHeap();

    // --help before the toolkit starts, so that it works without a display.
    if (hl::ParseCommandLine(argc, argv).help) {
        std::fputs(hl::Usage(), stdout);
        return 0;
    }
    // One paint helper thread for the program's life, started before anything is painted:
    // a paint never waits for a thread that could not be created. Without it, or without
    // room for the toolkit's own threads, the window would freeze at its first large paint
    // or before it is shown, so the program ends here, saying why; at once, since a pool
    // holding a thread that never started would hold up the program's end too.
    std::string threadError;
    if (!hl::KeepOnePaintThread(std::chrono::seconds(10), threadError)) {
        std::fprintf(stderr, "harborlight: cannot start a thread: %s\n", threadError.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    QApplication application(argc, argv);
    // The desktop entry's id: the window, the tray and the menu entry share its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(hl::kDesktopId));
    QGuiApplication::setWindowIcon(hl::LoadIconResource(hl::IDR_MAINFRAME));
    // What the toolkit has not taken is ours.
    const hl::CommandLine options = hl::ParseCommandLine(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "harborlight: unknown option %s\n", options.error.c_str());
        std::fputs(hl::Usage(), stderr);
        return 2;
    }
    hl::CPortsApp app(options);
    return app.InitInstance() ? application.exec() : app.ExitCode();
}
