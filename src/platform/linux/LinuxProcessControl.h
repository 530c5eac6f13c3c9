#pragma once

#include "platform/ProcessControl.h"

#include <string>

namespace hl {

// The processes below a proc root (`/proc`, or a fixture tree), signalled with kill(2).
class LinuxProcessControl : public IProcessControl {
public:
    explicit LinuxProcessControl(std::string procRoot = "/proc");

    std::optional<ProcessIdentity> Identify(uint32_t pid) override;
    bool Running(const ProcessIdentity& process) override;
    int Signal(uint32_t pid, HelperSignal signal) override;
    uint32_t OwnUid() const override;

private:
    std::string m_procRoot;
};

} // namespace hl
