/*
 * Declares the POSIX-backed IFiles. Calls take a folder descriptor and a name and resolve the name
 * relative to that folder; each UniqueFd result owns the descriptor it returns.
 */
#pragma once

#include "platform/Files.h"

namespace hl {

// The files of the machine, through the POSIX calls.
class PosixFiles : public IFiles {
public:
    bool MakeFolders(const std::string& path, mode_t mode) override;
    UniqueFd OpenFolder(const std::string& path) override;
    UniqueFd OpenChosenFolder(const std::string& path) override;
    // The default 0666 is reduced by the process umask; SetMode can set the exact mode afterwards.
    UniqueFd CreateNew(int folder, const std::string& name, mode_t mode = 0666) override;
    bool SetMode(int fd, mode_t mode) override;
    bool SetOwner(int fd, uid_t uid, gid_t gid) override;
    UniqueFd OpenToLock(int folder, const std::string& name) override;
    bool TryLock(int fd) override;
    bool SameLinkedFile(int fd, int other) override;
    std::vector<std::string> Names(int folder) override;
    ssize_t Write(int fd, const char* data, size_t size) override;
    bool Sync(int fd) override;
    bool Close(UniqueFd fd) override;
    bool Rename(int folder, const std::string& from, const std::string& to) override;
    bool Remove(int folder, const std::string& name) override;
};

} // namespace hl
