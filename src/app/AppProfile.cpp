#include "app/AppProfile.h"

#include "app/IniText.h"
#include "app/LayoutRecord.h"
#include "platform/FileReplacer.h"
#include "platform/UniqueFd.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/RegularFile.h"
#include "platform/linux/UserFolders.h"
#include "settings/store/RegFileStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

// A profile larger than this is not one this program wrote: it is neither read nor replaced.
constexpr size_t kMaxProfileSize = 4u << 20;

// Reads `name` in the open folder `dir`. Only a regular file of at most the limit is read; a
// missing file is an empty one, and so is a symlink, which is not followed: a write replaces
// the link itself.
bool ReadProfile(int dir, const std::string& name, RegularFile& file) {
    const int error = ReadRegularFile(dir, name, kMaxProfileSize, file);
    if (file.link) {
        file = RegularFile();
        return true;
    }
    return error == 0 && !file.tooLarge;
}

// The profile's folder and file name; false for a path without both.
bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return false;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

} // namespace

CAppProfile::CAppProfile(std::string path) : m_path(std::move(path)) {}

std::string CAppProfile::DefaultPath() {
    // Beside the settings file, under the same rules for whose folder it may be.
    const std::string folder = RegFileStore::DefaultFolder();
    return folder.empty() ? std::string() : folder + "/harborlight.ini";
}

std::optional<std::string> CAppProfile::GetString(const std::string& section,
                                                  const std::string& entry) const {
    std::string folder;
    std::string name;
    if (!SplitPath(m_path, folder, name)) {
        return std::nullopt;
    }
    // The folder and the file are looked at afresh at every use: a link planted since the
    // last one is not followed.
    const UniqueFd dir = OpenOwnFolder(folder);
    RegularFile file;
    if (!dir || !ReadProfile(dir.Get(), name, file) || !file.exists) {
        return std::nullopt;
    }
    return IniText::Get(file.text, section, entry);
}

bool CAppProfile::WriteString(const std::string& section, const std::string& entry,
                              const std::string& value) {
    std::string folder;
    std::string name;
    if (!SplitPath(m_path, folder, name)) {
        return false;
    }
    PosixFiles files;
    if (!files.MakeFolders(folder, 0700)) {
        return false;
    }
    // Every step below works in this one folder, checked now to be the user's own.
    const UniqueFd dir = files.OpenFolder(folder);
    if (!dir) {
        return false;
    }
    // Two programs saving at once each keep the other's entries.
    const std::string lockName = name + ".lock";
    const UniqueFd lock = OpenLockFile(dir.Get(), lockName);
    if (!lock) {
        return false;
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    RegularFile file;
    if (!ReadProfile(dir.Get(), name, file)) {
        return false; // a FIFO, a folder or a file too large to be ours stays as it is
    }
    const std::string text = IniText::Set(file.text, section, entry, value);
    if (file.exists && text == file.text) {
        return true;
    }
    // The fixed temporary name of earlier versions: only lock holders wrote it.
    files.Remove(dir.Get(), name + ".tmp");
    FileReplacer replacer(files);
    replacer.RemoveStale(dir.Get(), name);
    ReplaceOptions options;
    options.mode = ReplacementFileMode(file.exists, file.mode);
    return replacer.ReplaceIn(dir.Get(), name, text, options) == ReplaceResult::Replaced;
}

std::optional<std::vector<uint8_t>> CAppProfile::GetBinary(const std::string& section,
                                                           const std::string& entry) const {
    const std::optional<std::string> text = GetString(section, entry);
    if (!text.has_value() || text->empty()) {
        return std::nullopt;
    }
    return FromLetters(*text);
}

bool CAppProfile::WriteBinary(const std::string& section, const std::string& entry,
                              const std::vector<uint8_t>& bytes) {
    return WriteString(section, entry, ToLetters(bytes));
}

} // namespace hl
