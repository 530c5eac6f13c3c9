#include "app/PortsApp.h"

#include "app/AppProfile.h"
#include "app/ExitSignals.h"
#include "app/PortsDlg.h"
#include "app/QtShell.h"
#include "app/SingleInstance.h"
#include "helper/AllOwnersSystem.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PosixFiles.h"
#include "resources/ResourceIds.h"
#include "settings/store/RegFileStore.h"
#include "workers/WorkerThread.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace hl {
namespace {

constexpr std::chrono::seconds kWorkerEndBound{10};
constexpr std::chrono::seconds kSignalGrace{10};

// Trace lines are debug output: on standard output, a line at a time, only when asked for.
std::shared_ptr<ITraceSink> MakeTraceSink(bool trace) {
    if (!trace) {
        return std::make_shared<NullTraceSink>();
    }
    return std::make_shared<StreamTraceSink>(stdout, true);
}

// What one window is unique for: its settings folder and the display it shows on.
std::string InstanceKey(const std::string& profilePath) {
    std::string key = profilePath + '\n' + QGuiApplication::platformName().toStdString();
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        if (const char* value = std::getenv(variable); value != nullptr) {
            key += '\n' + std::string(variable) + '=' + value;
        }
    }
    return key;
}

} // namespace

bool CPortsApp::InitInstance() {
    // Hiding the window in the tray must not end the program; the dialog's end does.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::string profilePath = CAppProfile::DefaultPath();
    SingleInstance instance(SingleInstance::DefaultFolder(), InstanceKey(profilePath));
    switch (instance.Claim()) {
    case SingleInstance::Role::Handed:
        return false; // the running window shows itself
    case SingleInstance::Role::NoAnswer:
        std::fprintf(stderr,
                     "harborlight: a window is already running but does not answer "
                     "(%s); not starting a second one\n",
                     instance.SocketPath().c_str());
        m_nExitCode = 1;
        return false;
    case SingleInstance::Role::First:
    case SingleInstance::Role::Alone:
        break;
    }

    QtShell shell;
    PortsDlgServices services;
    services.shell = &shell;
    services.trace = MakeTraceSink(m_options.trace);
    services.registry = std::make_shared<RegFileStore>();
    services.files = std::make_shared<PosixFiles>();
    services.exportLocation = ExportLocation::ForThisProcess();
    services.programDir = services.exportLocation.ExecutableFolder();
    if (::geteuid() == 0) {
        services.system = std::make_shared<LinuxSystem>();
    } else {
        // Not root: the owners of other users' sockets come from the privileged helper once
        // the user asks for them (the desktop's agent asks for authentication).
        HelperLaunch launch;
        launch.helperPath = FindHelper(services.programDir);
        services.allOwners =
            std::make_shared<AllOwnersSystem>(std::make_shared<LinuxSystem>(), launch);
        services.system = services.allOwners;
    }
    services.profile = std::make_shared<CAppProfile>(profilePath);
    services.fileChooser = std::make_shared<QtFileChooser>();

    CPortsDlg dialog(std::move(services));
    // A later start of the program brings this window back, from the tray too.
    QObject::connect(&instance, &SingleInstance::showRequested, &dialog, &CPortsDlg::BringToFront);
    // A termination signal ends the program as File > Exit does.
    // Should the window be stuck, the signal still ends the program after a grace period.
    const ExitSignals exitSignals([&dialog](int) { dialog.OnCommand(ID_FILE_EXIT); }, kSignalGrace);
    dialog.DoModal();
    // The window has cut the workers off, so a running one only finishes its table read;
    // letting it end keeps its trace lines whole and nothing runs while the program unwinds.
    CWorkerThread::WaitUntilNoneLive(kWorkerEndBound);
    std::fflush(stdout);
    return false;
}

} // namespace hl
