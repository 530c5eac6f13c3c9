#pragma once

#include <chrono>
#include <string>

namespace hl {

// The toolkit splits large fills of a paint over the threads of its global pool and waits
// for them to finish; a pool thread that could not be created would hold that paint, and
// with it the window, for ever. This starts the pool's one thread before anything is
// painted and keeps it for the program's life, so that no paint depends on a thread being
// created later. False, with the reason in `error`, when no thread could be started within
// `wait`: the window must not be shown then.
bool KeepOnePaintThread(std::chrono::milliseconds wait, std::string& error);

} // namespace hl
