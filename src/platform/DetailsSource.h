#pragma once

#include "platform/ProcessDetails.h"
#include "platform/SocketDetails.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hl {

// Where the details of one connection come from, each fact read fresh. Safe to call from any
// thread; calls may take some milliseconds.
class IDetailsSource {
public:
    virtual ~IDetailsSource() = default;
    virtual ProcessDetails Process(uint32_t pid) = 0;
    virtual std::optional<SocketDetails> Socket(const SocketTuple& tuple) = 0;
    virtual std::optional<std::string> UserName(uint32_t uid) = 0;
    // The name of a network interface ("lo", "eth0"); nullopt for an index without one.
    virtual std::optional<std::string> InterfaceName(uint32_t index) = 0;
};

} // namespace hl
