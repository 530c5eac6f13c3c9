#pragma once

#include "platform/System.h"
#include "platform/fake/FakeIpHelper.h"
#include "platform/fake/FakeProcessInfo.h"

#include <atomic>

namespace hl {

// Every view it opens forwards to the one scripted table set, so a test scripts `ip` and
// `processes` and watches what the code under test did with them.
class FakeSystem : public ISystem {
public:
    FakeIpHelper ip;
    FakeProcessInfo processes;
    // What every view reports as its descriptor shortage (EMFILE, ENFILE or 0).
    std::atomic<int> descriptorShortage{0};
    // What every view reports as its count of hidden owners; 0: a view that sees them all.
    std::atomic<size_t> hiddenOwners{0};

    SystemView OpenView() override;
};

} // namespace hl
