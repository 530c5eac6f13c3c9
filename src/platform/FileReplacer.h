#pragma once

#include "platform/Files.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace hl {

enum class ReplaceResult {
    Replaced,   // the file now holds the new bytes
    NotCreated, // nothing could be created in the folder; nothing was changed
    WriteFailed // writing failed after the create; the previous file is unchanged
};

// How the new file is to be made.
struct ReplaceOptions {
    // Its permission bits, set exactly; unset: 0666 less the umask.
    std::optional<mode_t> mode;
    // The user and group to give it (a file written by root for the user who ran sudo);
    // unset: the effective user's.
    std::optional<uid_t> ownerUid;
    gid_t ownerGid = 0;
};

// Replaces one file whole or not at all, the one way every file of the program is saved (the
// settings, the layout profile, the export): the bytes go to a new temporary file
// ".<name>.<8 random letters>" in the same folder, which is flushed and then renamed over the
// file, and the folder is flushed after. Whoever opens the file sees either the previous or
// the complete new content, and a symlink at the file's name is replaced by the new file
// instead of being followed. Nothing is created through a symlink.
//
// A writer holds a lock on its temporary file until the rename, so the temporary files of
// writers that were killed can be told from those being written and removed (RemoveStale).
class FileReplacer {
public:
    explicit FileReplacer(IFiles& files) : m_files(files) {}

    // In the folder at `folder` (opened as IFiles::OpenFolder does).
    ReplaceResult Replace(const std::string& folder, const std::string& name,
                          std::string_view bytes, const ReplaceOptions& options = {});
    // In an open folder.
    ReplaceResult ReplaceIn(int folder, const std::string& name, std::string_view bytes,
                            const ReplaceOptions& options = {});

    // Removes the temporary files that killed writers of `name` left in the folder: those
    // that no writer holds. A file being written is left alone.
    void RemoveStale(int folder, const std::string& name);

    // The errno of the step that failed last.
    int LastError() const { return m_error; }

    // Whether `entry` is the name of a temporary file for `name`.
    static bool IsTemporaryName(const std::string& entry, const std::string& name);

private:
    // A fresh temporary file in the folder, its name and the locked handle that marks it as
    // being written; invalid when none can be created.
    UniqueFd CreateTemporary(int folder, const std::string& name, mode_t mode,
                             std::string& tempName, UniqueFd& held);
    bool WriteAll(int fd, std::string_view bytes);
    ReplaceResult Fail(ReplaceResult result);

    IFiles& m_files;
    int m_error = 0;
};

} // namespace hl
