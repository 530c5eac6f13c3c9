#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hl {

// A change log on disk: CSV lines appended to one file, which starts with the header line and,
// once it would grow past a size limit, is renamed to "<name>.1" (replacing the older copy)
// and begun anew.
//
// Every Append opens the file afresh, so a log that someone moved or removed is started again,
// and writes its lines in one write: what Append returned is in the file even if the program
// is killed right after. The file is opened without following a symlink, must be a regular
// file of the effective user with no other link, and is made 0600 when new (an existing file
// keeps its mode). A line torn by a crash in the middle of a write is ended before new lines
// follow it.
class ChangeLogFile {
public:
    static constexpr uint64_t kDefaultRotateBytes = 10ull * 1024 * 1024;

    explicit ChangeLogFile(std::string path, uint64_t rotateBytes = kDefaultRotateBytes);

    // Appends whole lines (each ended by LF). Missing folders above the file are made (0700).
    // 0 on success, otherwise an errno value (ELOOP for a symlink, EPERM for a file that is
    // not the user's own regular file); the file is then left as it was.
    int Append(std::string_view lines);

    const std::string& Path() const { return m_path; }

    // $XDG_STATE_HOME/harborlight/changes.csv (XDG_STATE_HOME defaulting to ~/.local/state);
    // for root, never in another user's folder. Empty when no home folder is known.
    static std::string DefaultPath();
    // The same from given values, for tests.
    static std::string DefaultPathFor(const char* xdgStateHome, const char* home);

private:
    std::string m_path;
    uint64_t m_rotateBytes;
};

} // namespace hl
