/*
 * Wraps each PosixFiles step so that the one named by failAt fails with a chosen errno. Every call
 * is first appended to calls, and the other steps pass through to the real files.
 */
#include "platform/fake/FailingFiles.h"

#include <cerrno>

namespace hl {

// errno is set only when the step fails, so a passing step leaves errno to the real call.
bool FailingFiles::Fails(Step step, int error) {
    if (failAt != step) {
        return false;
    }
    errno = error;
    return true;
}

bool FailingFiles::MakeFolders(const std::string& path, mode_t mode) {
    calls.push_back("MakeFolders " + path);
    // The short-circuit means a refused step never reaches the real filesystem, so no folder is
    // made.
    return !Fails(Step::MakeFolders, EACCES) && PosixFiles::MakeFolders(path, mode);
}

UniqueFd FailingFiles::OpenFolder(const std::string& path) {
    calls.push_back("OpenFolder " + path);
    return Fails(Step::OpenFolder, EACCES) ? UniqueFd() : PosixFiles::OpenFolder(path);
}

UniqueFd FailingFiles::CreateNew(int folder, const std::string& name, mode_t mode) {
    calls.push_back("CreateNew");
    return Fails(Step::CreateNew, EACCES) ? UniqueFd() : PosixFiles::CreateNew(folder, name, mode);
}

ssize_t FailingFiles::Write(int fd, const char* data, size_t size) {
    calls.push_back("Write");
    if (failAt == Step::Write) {
        // The first half goes out; the rest finds the disk full.
        if (size > 1) {
            // With size 10, five bytes are written before ENOSPC is reported; a one-byte write
            // writes nothing.
            PosixFiles::Write(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    }
    return PosixFiles::Write(fd, data, size);
}

bool FailingFiles::Sync(int fd) {
    calls.push_back("Sync");
    return !Fails(Step::Sync, EIO) && PosixFiles::Sync(fd);
}

bool FailingFiles::Close(UniqueFd fd) {
    calls.push_back("Close");
    if (failAt == Step::Close) {
        // The descriptor is really closed before the error is reported, so the failure leaks no
        // descriptor.
        PosixFiles::Close(std::move(fd));
        errno = EIO;
        return false;
    }
    return PosixFiles::Close(std::move(fd));
}

bool FailingFiles::Rename(int folder, const std::string& from, const std::string& to) {
    calls.push_back("Rename");
    return !Fails(Step::Rename, EACCES) && PosixFiles::Rename(folder, from, to);
}

bool FailingFiles::Remove(int folder, const std::string& name) {
    calls.push_back("Remove");
    // No step makes Remove fail; it always passes through.
    return PosixFiles::Remove(folder, name);
}

} // namespace hl
