/*
 * Implements IFiles with direct POSIX calls. Most report failure as false, an empty UniqueFd or a
 * negative size, leaving errno as the call set it or as a step sets it itself. File calls take an
 * open folder descriptor and resolve names inside it through the *at calls; CreateNew and
 * OpenToLock refuse a final symlink with O_NOFOLLOW.
 */
#include "platform/linux/PosixFiles.h"

#include "platform/linux/UserFolders.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    // stat follows symlinks, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool PosixFiles::MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        // An empty path gives ENOENT, as mkdir would.
        errno = ENOENT;
        return false;
    }
    // Every prefix that ends before a '/', then the whole path.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // The search starts at 1 so that a leading '/' gives no empty prefix: "/a/b" makes "/a",
        // then "/a/b". EEXIST is accepted so that existing folders pass.
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        return false;
    }
    // The last mkdir's EEXIST can also come from a non-folder of that name; ENOTDIR tells that
    // case apart.
    if (!IsFolder(path)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

UniqueFd PosixFiles::OpenFolder(const std::string& path) {
    return OpenFolderToWrite(path);
}

UniqueFd PosixFiles::OpenChosenFolder(const std::string& path) {
    return OpenOwnFolder(path);
}

UniqueFd PosixFiles::CreateNew(int folder, const std::string& name, mode_t mode) {
    // O_EXCL fails with EEXIST when the name exists, so an existing file is never opened or
    // truncated.
    return UniqueFd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool PosixFiles::SetMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode) == 0;
}

bool PosixFiles::SetOwner(int fd, uid_t uid, gid_t gid) {
    return ::fchown(fd, uid, gid) == 0;
}

UniqueFd PosixFiles::OpenToLock(int folder, const std::string& name) {
    // O_NONBLOCK keeps the open from blocking on a FIFO. Anything that is not a regular file is
    // then refused with EACCES.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd && (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))) {
        errno = EACCES;
        return UniqueFd();
    }
    return fd;
}

bool PosixFiles::TryLock(int fd) {
    // With LOCK_NB, a lock held elsewhere fails at once instead of waiting; only EINTR is retried.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool PosixFiles::SameLinkedFile(int fd, int other) {
    struct stat a {};
    struct stat b {};
    // Same device and inode means the same file. st_nlink > 0 also requires that it still has a
    // name, so a file removed since it was opened fails.
    return ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino && a.st_nlink > 0;
}

std::vector<std::string> PosixFiles::Names(int folder) {
    std::vector<std::string> names;
    // "." is opened anew so that fdopendir owns its own descriptor and closedir leaves the
    // caller's folder open.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        // fdopendir failed, so the descriptor is still this function's to close.
        if (listed >= 0) {
            ::close(listed);
        }
        return names;
    }
    // Names come in readdir order, unsorted; a folder that cannot be listed gives an empty list.
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(entries);
    return names;
}

ssize_t PosixFiles::Write(int fd, const char* data, size_t size) {
    ssize_t written = 0;
    do {
        // Only EINTR is retried; a short write is returned as is.
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    return written;
}

bool PosixFiles::Sync(int fd) {
    return ::fsync(fd) == 0;
}

bool PosixFiles::Close(UniqueFd fd) {
    // Release hands the descriptor to close so that UniqueFd does not close it a second time, and
    // close's own result is reported.
    return ::close(fd.Release()) == 0;
}

bool PosixFiles::Rename(int folder, const std::string& from, const std::string& to) {
    // Both names are in the same folder; renameat replaces an existing `to`.
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

bool PosixFiles::Remove(int folder, const std::string& name) {
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

} // namespace hl
