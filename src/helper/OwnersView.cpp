#include "helper/OwnersView.h"

#include "platform/linux/LinuxIpHelper.h"
#include "platform/linux/LinuxProcessInfo.h"

#include <memory>

namespace hl {

SystemView ViewWithOwners(ProcessWalk walk, const std::string& procRoot) {
    auto scan = std::make_shared<ProcessScan>(std::move(walk));
    SystemView view;
    view.ipHelper = std::make_unique<LinuxIpHelper>(procRoot, scan);
    view.processes = std::make_unique<LinuxProcessInfo>(procRoot, std::move(scan));
    return view;
}

} // namespace hl
