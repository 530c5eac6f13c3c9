#pragma once

#include "platform/NameLookup.h"

namespace hl {

// Host names from the system's resolver (getnameinfo: /etc/hosts, DNS, ... as nsswitch.conf
// says). Only names: an address the resolver knows no name for gives nullopt, never its text.
class SystemNameLookup : public INameLookup {
public:
    std::optional<std::string> NameOf(const HostAddress& address) override;
};

} // namespace hl
