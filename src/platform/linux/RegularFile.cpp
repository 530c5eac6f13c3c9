/*
 * Reads one name in an open folder as a regular file, without following a symlink or blocking, and
 * reports what is there through RegularFile plus an errno-style result. It also opens a lock file,
 * moving aside anything unusable that holds its name and then trying once more. Both work relative
 * to a folder descriptor, so the caller's folder stays fixed while names are looked up in it.
 */
#include "platform/linux/RegularFile.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {

int ReadRegularFile(int dir, const std::string& name, size_t maxSize, RegularFile& file) {
    // Reset first, so no field from an earlier call survives an early return.
    file = RegularFile();
    UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        // O_NOFOLLOW makes openat fail with ELOOP on a symlink, which is reported as a link with
        // EACCES.
        if (errno == ELOOP) {
            file.link = true;
            return EACCES;
        }
        // A missing name is success with `exists` false; any other open error is returned as is.
        return errno == ENOENT ? 0 : errno;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return EACCES;
    }
    file.exists = true;
    file.mode = info.st_mode & 07777;
    // The size check comes before any reading, so a file already over the limit is never read.
    if (static_cast<uint64_t>(info.st_size) > maxSize) {
        file.tooLarge = true;
        return 0;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            file.text.clear();
            return error;
        }
        if (n == 0) {
            return 0;
        }
        // The file may grow after fstat, so the limit is checked again as data arrives. With
        // maxSize 100, a size of 80 at fstat and 120 bytes actually read gives tooLarge with empty
        // text.
        if (file.text.size() + static_cast<size_t>(n) > maxSize) {
            file.text.clear();
            file.tooLarge = true;
            return 0;
        }
        file.text.append(buffer, static_cast<size_t>(n));
    }
}

namespace {

// Tries "<name>.damaged", then "<name>.2.damaged" through "<name>.16.damaged". RENAME_NOREPLACE
// turns an existing target into EEXIST, which moves on to the next number; any other error, or all
// 16 taken, gives false.
bool MoveAside(int dir, const std::string& name) {
    for (int number = 1; number <= 16; ++number) {
        const std::string target =
            name + (number == 1 ? std::string() : "." + std::to_string(number)) + ".damaged";
        if (::renameat2(dir, name.c_str(), dir, target.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

} // namespace

UniqueFd OpenLockFile(int dir, const std::string& name) {
    // The second attempt runs only after a successful MoveAside; a failure on it is returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd lock(::openat(dir, name.c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        struct stat info {};
        if (lock && ::fstat(lock.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
            return lock;
        }
        // Not a regular file (a FIFO opens, a folder or a link does not); a lock file that is
        // only closed to this user is another user's business and stays.
        const bool opened = lock.Valid();
        // A descriptor that opened but is not a regular file has no errno of its own, so EACCES is
        // reported.
        const int error = opened ? EACCES : errno;
        lock.Reset();
        const bool unusable = opened || error == EISDIR || error == ELOOP || error == ENXIO;
        if (!unusable || attempt > 0 || !MoveAside(dir, name)) {
            // errno is set after Reset, so the caller sees the open error rather than anything
            // closing the descriptor left.
            errno = error;
            return UniqueFd();
        }
    }
    return UniqueFd();
}

} // namespace hl
