#pragma once

#include "platform/IpHelper.h"
#include "platform/ProcessInfo.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace hl {

// What one refresh or one close reads: the socket tables and the processes. The two may share
// what they learn (one walk of the processes gives both the socket owners and the names), and
// every table of the view is served by it; a new view starts afresh.
struct SystemView {
    std::unique_ptr<IIpHelper> ipHelper;
    std::unique_ptr<IProcessInfo> processes;
    // EMFILE or ENFILE once reading the view ran out of file descriptors, so that owners and
    // names it could have found are missing; 0 otherwise. Empty for a view that cannot run
    // short.
    std::function<int()> descriptorShortage;

    int DescriptorShortage() const { return descriptorShortage ? descriptorShortage() : 0; }

    // How many sockets of the tables read so far have an owner this process may not see (a
    // process of another user). Empty for a view that sees every owner.
    std::function<size_t()> hiddenOwners;

    size_t HiddenOwners() const { return hiddenOwners ? hiddenOwners() : 0; }

    explicit operator bool() const { return ipHelper && processes; }
};

// What the user is told when a view ran short of file descriptors (`error` is EMFILE or
// ENFILE): the rows are there, but the owners of some of them are shown as unknown.
inline std::string DescriptorShortageText(int error) {
    return std::string("Some owners are unknown: ") + std::strerror(error) +
           " (raise the limit of open files)";
}

// What the user is told when a view could not see the owners of `count` sockets.
inline std::string HiddenOwnersText(size_t count) {
    return std::to_string(count) + (count == 1 ? " connection of another user: owner hidden"
                                               : " connections of other users: owners hidden");
}

// The system services the inventory reads from, chosen where objects are built: the real
// ones in the program, fakes in tests.
class ISystem {
public:
    virtual ~ISystem() = default;
    virtual SystemView OpenView() = 0;
};

} // namespace hl
