#pragma once

#include "inventory/ListRow.h"

namespace hl::report {

// The rows of a later read with each connection's rates since an earlier one, `seconds`
// before: a connection is paired with its earlier row by its identity (never its texts); one
// not there before, or without counters in either read, has no rate.
void SetRates(const ListRows& before, ListRows& after, double seconds);

} // namespace hl::report
