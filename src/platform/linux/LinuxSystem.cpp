/*
 * Builds each view around one new ProcessScan, shared by the socket helper, the process info and
 * the two callbacks, so one refresh walks the processes once.
 */
#include "platform/linux/LinuxSystem.h"

#include "platform/linux/LinuxIpHelper.h"
#include "platform/linux/LinuxProcessInfo.h"
#include "platform/linux/ProcessScan.h"

#include <unistd.h>

namespace hl {

LinuxSystem::LinuxSystem(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

LinuxSystem::~LinuxSystem() = default;

SystemView LinuxSystem::OpenView() {
    auto scan = std::make_shared<ProcessScan>(m_procRoot);
    SystemView view;
    auto ipHelper = std::make_unique<LinuxIpHelper>(m_procRoot, scan);
    // The traffic setting is read when the view is made, so a later change reaches only later
    // views.
    ipHelper->SetReadTraffic(m_bTraffic);
    view.ipHelper = std::move(ipHelper);
    view.processes = std::make_unique<LinuxProcessInfo>(m_procRoot, scan);
    // The callbacks hold the scan by shared_ptr, so the scan lives as long as the view keeps them.
    view.descriptorShortage = [scan] { return scan->DescriptorError(); };
    // Root sees every owner; anyone else is told how many stayed hidden.
    if (::geteuid() != 0) {
        view.hiddenOwners = [scan] { return scan->HiddenOwners(); };
    }
    return view;
}

} // namespace hl
