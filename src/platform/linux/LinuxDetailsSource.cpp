/*
 * Answers socket questions through sock_diag and turns interface indexes into names.
 */
#include "platform/linux/LinuxDetailsSource.h"

#include "platform/linux/SocketDetailsQuery.h"

#include <net/if.h>

namespace hl {

std::optional<SocketDetails> LinuxDetailsSource::Socket(const SocketTuple& tuple) {
    return QuerySocketDetails(tuple);
}

std::optional<std::string> LinuxDetailsSource::InterfaceName(uint32_t index) {
    char name[IF_NAMESIZE] = {};
    // Index 0 is refused without a system call.
    if (index == 0 || ::if_indextoname(index, name) == nullptr) {
        return std::nullopt;
    }
    return std::string(name);
}

} // namespace hl
