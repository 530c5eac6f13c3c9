#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <string>

namespace hl {

// What a folder holds under one name, as the program's own files are read before they are
// replaced (the settings, the layout profile).
struct RegularFile {
    bool exists = false;   // a regular file is there
    bool tooLarge = false; // it is larger than the limit; `text` is then empty
    bool link = false;     // a symlink is there (not followed: the result is EACCES)
    unsigned mode = 0;     // its permission bits
    std::string text;
};

// Reads `name` in the open folder `dir` without following a symlink and without waiting (a
// FIFO's writer is never waited for). A missing name reads as no file; anything that is not a
// regular file (a symlink, a FIFO, a device, a folder) gives EACCES. 0 on success, else the
// errno.
int ReadRegularFile(int dir, const std::string& name, size_t maxSize, RegularFile& file);

// Opens (creating it 0600 when missing) the lock file `name` in the open folder `dir`, locked
// by nobody yet. Anything else of that name (a folder, a FIFO, a symlink, left by anyone)
// would stop every later change: it is moved aside to "<name>.damaged" ("<name>.2.damaged"
// and so on, never over another file) and a lock file made anew. Invalid with errno set when
// that fails too.
UniqueFd OpenLockFile(int dir, const std::string& name);

} // namespace hl
