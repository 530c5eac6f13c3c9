#pragma once

#include <chrono>
#include <string>

namespace hl {

// The toolkit splits large fills of a paint over the threads of its global pool and waits
// for them to finish; a pool thread that could not be created would hold that paint, and
// with it the window, for ever. This starts the pool's one thread before anything is
// painted and keeps it for the program's life, so that no paint depends on a thread being
// created later. The toolkit's own threads (the display's event reader, the D-Bus manager),
// which it waits for without end when they cannot start, must find room beside it too.
// False, with the reason in `error`, when any of that could not be started within `wait`:
// the window must not be shown then.
bool KeepOnePaintThread(std::chrono::milliseconds wait, std::string& error);

// Whether `count` more threads can run at the same time (started, then ended at once); the
// system's reason in `error` when not.
bool HasRoomForThreads(int count, std::string& error);

} // namespace hl
