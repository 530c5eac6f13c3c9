#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hl {

// The file-system calls that replacing a file whole is made of, one per step, so that a test
// can make any one of them fail. Names are relative to a folder opened with OpenFolder. A
// failed call leaves errno set.
class IFiles {
public:
    virtual ~IFiles() = default;

    // Creates the folder and every missing folder above it with `mode`; true when it exists
    // afterwards.
    virtual bool MakeFolders(const std::string& path, mode_t mode) = 0;
    // The folder for the calls below; invalid when it cannot be opened or is not the effective
    // user's to write into (see OpenFolderToWrite: a symlink at `path` is followed only when
    // the link and its folder both belong to the user; the folder must be the user's, the one
    // above it the user's or root's).
    virtual UniqueFd OpenFolder(const std::string& path) = 0;
    // A folder the user chose to write into, shared ones (/tmp) included; a symlink at `path`
    // is followed only as by OpenFolder.
    virtual UniqueFd OpenChosenFolder(const std::string& path) = 0;
    // Creates a new regular file `name` in the folder, write-only, failing when anything of
    // that name exists (a symlink included). Permissions: `mode` less the umask.
    virtual UniqueFd CreateNew(int folder, const std::string& name, mode_t mode = 0666) = 0;
    // Sets the permission bits of an open file exactly (the umask does not apply).
    virtual bool SetMode(int fd, mode_t mode) = 0;
    // Gives an open file to another owner (only root may).
    virtual bool SetOwner(int fd, uid_t uid, gid_t gid) = 0;
    // Opens the regular file `name` in the folder to hold a lock on it: read-only, not through
    // a symlink, never waiting; invalid for anything but a regular file.
    virtual UniqueFd OpenToLock(int folder, const std::string& name) = 0;
    // Takes an exclusive lock on the open file without waiting; false when another open file
    // holds it (errno EWOULDBLOCK) or locking failed. The lock goes with the open file.
    virtual bool TryLock(int fd) = 0;
    // Whether two open files are one file that still has a name in some folder.
    virtual bool SameLinkedFile(int fd, int other) = 0;
    // The names in the folder, "." and ".." left out; empty when it cannot be listed.
    virtual std::vector<std::string> Names(int folder) = 0;
    // Like write(2): the number of bytes written, or -1.
    virtual ssize_t Write(int fd, const char* data, size_t size) = 0;
    virtual bool Sync(int fd) = 0;
    virtual bool Close(UniqueFd fd) = 0;
    // Gives `from` the name `to` in the same folder, replacing whatever had that name; a
    // symlink named `to` is replaced itself, never followed.
    virtual bool Rename(int folder, const std::string& from, const std::string& to) = 0;
    virtual bool Remove(int folder, const std::string& name) = 0;
};

} // namespace hl
