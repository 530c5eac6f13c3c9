#pragma once

#include <cstdint>

namespace hl {

// How a row of the list differs from the refresh before, for highlighting.
enum class RowChange : uint8_t {
    None,
    Opened,   // new since the refresh before
    State,    // its TCP state changed
    Vanished, // gone: shown for one more refresh, then dropped
};

} // namespace hl
