/*
 * Appends change lines to a CSV file that is reopened on every call through an opened folder
 * descriptor. Before writing, Append checks what it opened, rotates the file to "<name>.1" when it
 * would grow past the limit, and writes a header into an empty file. The header, a newline that
 * ends a torn line, and the new lines all go out in one buffer. The default path comes from
 * XDG_STATE_HOME or the home folder, and then passes through OwnUserFolder.
 */
#include "watch/ChangeLogFile.h"

#include "platform/linux/PosixFiles.h"
#include "platform/linux/UserFolders.h"
#include "watch/ChangeLine.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// Opens `name` in `folder` for appending, as the class comment says; invalid with errno set
// when it may not be written.
UniqueFd OpenLog(int folder, const std::string& name, struct stat& info) {
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    UniqueFd fd(::openat(folder, name.c_str(),
                         O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd) {
        return fd;
    }
    if (::fstat(fd.Get(), &info) != 0) {
        return UniqueFd();
    }
    // The check is made on the opened descriptor, so a FIFO, a device, another user's file or a
    // file with a second hard link is refused with EPERM.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) {
        errno = EPERM;
        return UniqueFd();
    }
    return fd;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            // On a short write the loop goes on with the rest of the data. EAGAIN is retried
            // because the descriptor is non-blocking.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

ChangeLogFile::ChangeLogFile(std::string path, uint64_t rotateBytes)
    : m_path(std::move(path)), m_rotateBytes(rotateBytes) {}

int ChangeLogFile::Append(std::string_view lines) {
    const size_t slash = m_path.rfind('/');
    // A folder part and a name are both needed, so "changes.csv" and "/logs/" give EINVAL.
    if (slash == std::string::npos || slash + 1 == m_path.size()) {
        return EINVAL;
    }
    // "/c.csv" gives the folder "/"; "/a/b/c.csv" gives "/a/b" and "c.csv".
    const std::string folderPath = slash == 0 ? std::string("/") : m_path.substr(0, slash);
    const std::string name = m_path.substr(slash + 1);
    PosixFiles files;
    if (!files.MakeFolders(folderPath, 0700)) {
        return errno;
    }
    const UniqueFd folder = files.OpenFolder(folderPath);
    if (!folder) {
        return errno;
    }
    struct stat info {};
    UniqueFd fd = OpenLog(folder.Get(), name, info);
    if (!fd) {
        return errno;
    }
    // An empty file is never rotated, so a batch larger than the limit still lands in a file.
    if (info.st_size > 0 && static_cast<uint64_t>(info.st_size) + lines.size() > m_rotateBytes) {
        // The older copy is replaced; a symlink of that name is replaced, never followed.
        if (::renameat(folder.Get(), name.c_str(), folder.Get(), (name + ".1").c_str()) != 0) {
            return errno;
        }
        // After the rename the name is free, so this opens a new, empty file, and its size of 0
        // brings in the header below.
        fd = OpenLog(folder.Get(), name, info);
        if (!fd) {
            return errno;
        }
    }
    std::string text;
    if (info.st_size == 0) {
        text.append(kChangeLogHeader);
        text.push_back('\n');
    } else {
        char last = '\n';
        // pread reads the last byte without moving the append position.
        if (::pread(fd.Get(), &last, 1, info.st_size - 1) == 1 && last != '\n') {
            text.push_back('\n'); // the end of a line torn by a crash
        }
    }
    text.append(lines);
    if (!WriteAll(fd.Get(), text)) {
        return errno;
    }
    return 0;
}

std::string ChangeLogFile::DefaultPathFor(const char* xdgStateHome, const char* home) {
    std::string folder;
    if (IsAbsolute(xdgStateHome)) {
        folder = std::string(xdgStateHome) + "/harborlight";
    } else if (IsAbsolute(home)) {
        folder = std::string(home) + "/.local/state/harborlight";
    }
    folder = OwnUserFolder(folder, OwnHomeFolder(), ".local/state", "harborlight", "change log");
    return folder.empty() ? folder : folder + "/changes.csv";
}

std::string ChangeLogFile::DefaultPath() {
    const char* home = std::getenv("HOME");
    std::string own;
    // `own` keeps the looked-up home alive while `home` points into it.
    if (!IsAbsolute(home)) {
        own = OwnHomeFolder();
        home = own.c_str();
    }
    return DefaultPathFor(std::getenv("XDG_STATE_HOME"), home);
}

} // namespace hl
