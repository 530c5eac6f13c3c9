#pragma once

#include "inventory/ConnectionFilter.h"
#include "inventory/ListRow.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace hl {

// What the filter looks at in one row of the list. A connection's row gives the facts of its
// record: its owner's pid (none for a row of the plain table), both ports (a UDP endpoint
// without a peer has no remote port), the address texts and the owner's user. A row written
// only as texts gives what its cells show, numbers read from them. Holds the texts it makes,
// so it lives as long as the facts are used.
class RowFilterFacts {
public:
    // A user's name for a uid; asked only when the filter looks at users.
    using UserNames = std::function<std::string(uint32_t uid)>;

    // `shown`: the texts that plain words look in. The address texts are made only with
    // `addresses`, the user's name only with `users` (a filter that does not ask for them
    // costs nothing for them).
    RowFilterFacts(const ListRow& row, std::span<const std::string_view> shown, bool addresses,
                   const UserNames* users);
    RowFilterFacts(const RowFilterFacts&) = delete;
    RowFilterFacts& operator=(const RowFilterFacts&) = delete;

    const FilterRow& Facts() const { return m_facts; }

private:
    FilterRow m_facts;
    std::string m_protocol;
    std::string m_state;
    std::string m_local;
    std::string m_remote;
    std::string m_user;
};

} // namespace hl
