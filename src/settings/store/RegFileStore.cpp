#include "settings/store/RegFileStore.h"

#include "platform/ErrorCodes.h"
#include "platform/FileReplacer.h"
#include "platform/UniqueFd.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/RegularFile.h"
#include "platform/linux/UserFolders.h"
#include "settings/store/RegFileFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hl {

namespace {

constexpr unsigned kFolderMode = 0700;
// Damaged files kept beside the settings file; older ones are removed.
constexpr size_t kKeptDamagedCopies = 10;
constexpr const char* kDamagedSuffix = ".damaged";

uint32_t LastError() {
    return ErrorFromErrno(errno);
}

// Reads the settings file in the open folder `dir`: not through a symlink (which reads as no
// file and is replaced by the next write), never waiting for a FIFO's writer. A file larger
// than the limit is there but damaged. Anything else that is no regular file fails with
// kErrorAccessDenied.
uint32_t ReadFile(int dir, RegularFile& file) {
    const int error =
        ReadRegularFile(dir, RegFileStore::kFileName, RegFileStore::kMaxFileSize, file);
    if (error == 0) {
        return kErrorSuccess;
    }
    return error == EACCES ? kErrorAccessDenied : ErrorFromErrno(error);
}

// Whether the text read is to be parsed: a missing file reads as an empty document, one that
// could not be read whole (too large) as a damaged one.
bool Parseable(const RegularFile& file) {
    return file.exists && !file.tooLarge;
}

// mkdir -p: creates every missing folder of `path`.
uint32_t MakeFolders(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') {
            continue;
        }
        std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return LastError();
        }
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return LastError();
    }
    return S_ISDIR(info.st_mode) ? kErrorSuccess : kErrorAccessDenied;
}

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// The home folder from $HOME, else from the password database.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        return home;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

// The number of a damaged copy's name: 1 for "settings.reg.damaged", n for
// "settings.reg.<n>.damaged"; 0 for any other name.
uint64_t DamagedNumber(std::string_view name) {
    const std::string_view base = RegFileStore::kFileName;
    if (name.size() < base.size() + std::string_view(kDamagedSuffix).size() ||
        !name.starts_with(base) || !name.ends_with(kDamagedSuffix)) {
        return 0;
    }
    name.remove_prefix(base.size());
    name.remove_suffix(std::string_view(kDamagedSuffix).size());
    if (name.empty()) {
        return 1;
    }
    if (name.size() < 2 || name.size() > 19 || name[0] != '.' || name[1] == '0') {
        return 0;
    }
    uint64_t number = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    return number >= 2 ? number : 0;
}

std::string DamagedName(uint64_t number) {
    return std::string(RegFileStore::kFileName) +
           (number == 1 ? std::string() : "." + std::to_string(number)) + kDamagedSuffix;
}

// The numbers of the damaged copies in the folder, ascending.
std::vector<uint64_t> DamagedNumbers(int dir) {
    std::vector<uint64_t> numbers;
    const int listed = ::dup(dir);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return numbers;
    }
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (const uint64_t number = DamagedNumber(entry->d_name)) {
            numbers.push_back(number);
        }
    }
    ::closedir(entries);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

uint32_t LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return LastError();
        }
    }
    return kErrorSuccess;
}

// Keys whose path is longer than this are dropped from a file too large to be written back.
constexpr size_t kMaxKeptKeyPath = 2048;

void PruneDeepKeys(RegKeyNode& node, size_t pathLength) {
    std::vector<std::string> names;
    for (const RegKeyNode& child : node.Children()) {
        names.push_back(child.Name());
    }
    for (const std::string& name : names) {
        const size_t length = pathLength + 1 + name.size();
        if (length > kMaxKeptKeyPath) {
            node.RemoveChild(name);
        } else if (RegKeyNode* child = node.FindChild(name)) {
            PruneDeepKeys(*child, length);
        }
    }
}

void PruneDeepKeys(RegDocument& document) {
    for (const RegRoot root : {kHkeyClassesRoot, kHkeyCurrentUser, kHkeyLocalMachine, kHkeyUsers}) {
        if (RegKeyNode* node = document.FindKey(root, {})) {
            PruneDeepKeys(*node, 0);
        }
    }
}

} // namespace

RegFileStore::RegFileStore() : RegFileStore(DefaultFolder()) {}

RegFileStore::RegFileStore(std::string folder) : m_folder(std::move(folder)) {
    while (m_folder.size() > 1 && m_folder.back() == '/') {
        m_folder.pop_back();
    }
}

std::string RegFileStore::DefaultFolder() {
    return DefaultFolderFor(std::getenv("XDG_CONFIG_HOME"), HomeFolder(), OwnHomeFolder());
}

std::string RegFileStore::DefaultFolderFor(const char* xdgConfigHome, const std::string& home,
                                           const std::string& ownHome) {
    std::string chosen;
    if (IsAbsolute(xdgConfigHome)) {
        chosen = std::string(xdgConfigHome) + "/harborlight";
    } else if (IsAbsolute(home.c_str())) {
        chosen = home + "/.config/harborlight";
    }
    return OwnUserFolder(chosen, ownHome, ".config", "harborlight", "settings");
}

std::string RegFileStore::FilePath() const {
    return Path("");
}

std::string RegFileStore::Path(const std::string& suffix) const {
    return m_folder + "/" + kFileName + suffix;
}

uint32_t RegFileStore::Load(RegDocument& document, bool* damaged) const {
    std::shared_ptr<const RegDocument> shared;
    const uint32_t result = Snapshot(shared, damaged);
    document = shared ? *shared : RegDocument();
    return result;
}

uint32_t RegFileStore::Snapshot(std::shared_ptr<const RegDocument>& document, bool* damaged) const {
    document.reset();
    if (damaged != nullptr) {
        *damaged = false;
    }
    if (m_folder.empty()) {
        return kErrorFileNotFound;
    }
    // Read at every use without following a link of another user to the folder or any link
    // at the file; a folder that is not there yet holds no settings.
    const UniqueFd dir = OpenOwnFolder(m_folder);
    if (!dir) {
        if (errno != ENOENT) {
            return LastError();
        }
        document = std::make_shared<const RegDocument>();
        return kErrorSuccess;
    }
    RegularFile file;
    const uint32_t result = ReadFile(dir.Get(), file);
    if (result != kErrorSuccess) {
        return result;
    }
    bool isDamaged = file.exists && file.tooLarge;
    document =
        Parseable(file) ? Parsed(file.text, isDamaged) : std::make_shared<const RegDocument>();
    if (damaged != nullptr) {
        *damaged = isDamaged;
    }
    return kErrorSuccess;
}

// The file is read whole every time; only a text that differs from the last one is parsed
// again, so a change by anyone is seen at once while an unchanged file is parsed only once.
std::shared_ptr<const RegDocument> RegFileStore::Parsed(std::string& text, bool& damaged) const {
    std::lock_guard lock(m_parsed->mutex);
    if (!m_parsed->document || m_parsed->text != text) {
        auto document = std::make_shared<RegDocument>();
        m_parsed->damaged = !ParseRegFile(text, *document);
        if (m_parsed->damaged) {
            *document = RegDocument();
        }
        m_parsed->document = std::move(document);
        m_parsed->text = std::move(text);
    }
    damaged = m_parsed->damaged;
    return m_parsed->document;
}

uint32_t RegFileStore::Read(std::shared_ptr<const RegDocument>& document) {
    return Snapshot(document);
}

uint32_t RegFileStore::Update(const Change& change) {
    if (m_folder.empty()) {
        return kErrorFileNotFound;
    }
    bool changeFailed = false;
    const uint32_t result = Store(change, changeFailed);
    // A refused change (a key that is not there) is an answer; the file not being written is
    // a failure to be told.
    if (result != kErrorSuccess && !changeFailed && m_writeFailed) {
        m_writeFailed(result);
    }
    return result;
}

uint32_t RegFileStore::Store(const Change& change, bool& changeFailed) {
    uint32_t result = MakeFolders(m_folder);
    if (result != kErrorSuccess) {
        return result;
    }
    // Every step below works in this one folder, checked now to be the user's own.
    const UniqueFd dir = OpenFolderToWrite(m_folder);
    if (!dir) {
        return LastError();
    }
    const UniqueFd lock = OpenLockFile(dir.Get(), std::string(kFileName) + ".lock");
    if (!lock) {
        return LastError();
    }
    result = LockExclusive(lock.Get());
    if (result != kErrorSuccess) {
        return result;
    }
    // The fixed temporary name of earlier versions: only lock holders wrote it, so it is a
    // killed writer's. A folder of that name stands in nobody's way and is left.
    ::unlinkat(dir.Get(), (std::string(kFileName) + ".tmp").c_str(), 0);

    RegularFile file;
    result = ReadFile(dir.Get(), file);
    if (result != kErrorSuccess) {
        return result; // a FIFO or the like stays where it is, untouched
    }
    bool damaged = file.exists && file.tooLarge;
    RegDocument document;
    if (Parseable(file)) {
        document = *Parsed(file.text, damaged);
    }
    const RegDocument before = document;
    bool changed = false;
    result = change(document, changed);
    if (result != kErrorSuccess || !changed) {
        changeFailed = result != kErrorSuccess;
        return result;
    }
    std::string text = WriteRegFile(document);
    if (text.size() > kMaxFileSize) {
        // A file that could not even be written back unchanged is as unusable as a damaged
        // one: it goes aside, and the change is made to what is left of it without the keys
        // nested too deep to be written (no key this program uses comes near). A change that
        // only makes a good file too large is refused.
        if (damaged || WriteRegFile(before).size() <= kMaxFileSize) {
            return kErrorNotEnoughMemory;
        }
        damaged = true;
        document = before;
        PruneDeepKeys(document);
        bool changedPruned = false;
        result = change(document, changedPruned);
        if (result != kErrorSuccess) {
            changeFailed = true;
            return result;
        }
        text = WriteRegFile(document);
        if (text.size() > kMaxFileSize) {
            return kErrorNotEnoughMemory;
        }
    }
    if (damaged) {
        result = MoveDamagedAside(dir.Get());
        if (result != kErrorSuccess) {
            return result;
        }
    }
    return Replace(dir.Get(), text, ReplacementFileMode(file.exists, file.mode));
}

// Gives the damaged file a second name, numbered above every copy there is; the rename in
// Replace then takes the main name away from it, so its bytes stay under the new name only.
// Of the copies, the newest kKeptDamagedCopies are kept.
uint32_t RegFileStore::MoveDamagedAside(int dir) const {
    std::vector<uint64_t> numbers = DamagedNumbers(dir);
    uint64_t number = numbers.empty() ? 1 : numbers.back() + 1;
    bool moved = false;
    for (int attempt = 0; attempt < 16 && !moved; ++attempt, ++number) {
        const std::string target = DamagedName(number);
        if (::linkat(dir, kFileName, dir, target.c_str(), 0) == 0) {
            moved = true;
        } else if (errno != EEXIST) {
            // A file system without hard links: move the file itself, never over another one.
            if (::renameat2(dir, kFileName, dir, target.c_str(), RENAME_NOREPLACE) == 0) {
                moved = true;
            } else if (errno != EEXIST) {
                return LastError();
            }
        }
        if (moved) {
            numbers.push_back(number);
        }
    }
    if (!moved) {
        return kErrorAccessDenied;
    }
    // Old copies never make a write fail: one that cannot be removed is left.
    for (size_t i = 0; i + kKeptDamagedCopies < numbers.size(); ++i) {
        ::unlinkat(dir, DamagedName(numbers[i]).c_str(), 0);
    }
    return kErrorSuccess;
}

// Replaces the file whole through the program's one way of replacing a file, so that it is
// at every moment either the old or the new one.
uint32_t RegFileStore::Replace(int dir, const std::string& text, unsigned mode) const {
    PosixFiles files;
    FileReplacer replacer(files);
    // Lock holders only write here, so any temporary file of the settings is a killed writer's.
    replacer.RemoveStale(dir, kFileName);
    ReplaceOptions options;
    options.mode = mode;
    if (replacer.ReplaceIn(dir, kFileName, text, options) != ReplaceResult::Replaced) {
        return ErrorFromErrno(replacer.LastError());
    }
    return kErrorSuccess;
}

} // namespace hl
