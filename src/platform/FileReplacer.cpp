#include "platform/FileReplacer.h"

#include <cerrno>
#include <random>

namespace hl {
namespace {

// Tries for a free temporary name before the folder counts as unusable.
constexpr int kTemporaryNameTries = 16;
constexpr size_t kRandomLetters = 8;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

bool FileReplacer::IsTemporaryName(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    if (entry.size() != prefix.size() + kRandomLetters ||
        entry.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

ReplaceResult FileReplacer::Fail(ReplaceResult result) {
    m_error = errno;
    return result;
}

ReplaceResult FileReplacer::Replace(const std::string& folder, const std::string& name,
                                    std::string_view bytes, const ReplaceOptions& options) {
    UniqueFd dir = m_files.OpenFolder(folder);
    if (!dir) {
        return Fail(ReplaceResult::NotCreated);
    }
    return ReplaceIn(dir.Get(), name, bytes, options);
}

ReplaceResult FileReplacer::ReplaceIn(int folder, const std::string& name, std::string_view bytes,
                                      const ReplaceOptions& options) {
    m_error = 0;
    std::string tempName;
    UniqueFd held;
    // With exact bits to come, the file starts private: nobody may open it before they are set.
    UniqueFd file = CreateTemporary(folder, name, options.mode ? 0600 : 0666, tempName, held);
    if (!file) {
        return Fail(ReplaceResult::NotCreated);
    }
    const bool prepared =
        (!options.ownerUid || m_files.SetOwner(file.Get(), *options.ownerUid, options.ownerGid)) &&
        (!options.mode || m_files.SetMode(file.Get(), *options.mode));
    const bool written = prepared && WriteAll(file.Get(), bytes) && m_files.Sync(file.Get()) &&
                         m_files.Close(std::move(file)) && m_files.Rename(folder, tempName, name);
    if (!written) {
        const int error = errno;
        file.Reset();
        m_files.Remove(folder, tempName);
        errno = error;
        return Fail(ReplaceResult::WriteFailed);
    }
    // Makes the rename itself durable where the file system can; the new file is complete
    // either way.
    m_files.Sync(folder);
    return ReplaceResult::Replaced;
}

UniqueFd FileReplacer::CreateTemporary(int folder, const std::string& name, mode_t mode,
                                       std::string& tempName, UniqueFd& held) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        tempName = "." + name + ".";
        for (size_t i = 0; i < kRandomLetters; ++i) {
            tempName.push_back(kLetters[letter(random)]);
        }
        UniqueFd fd = m_files.CreateNew(folder, tempName, mode);
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            return fd;
        }
        // The lock says "being written". A cleaner that took the file between the create and
        // the lock has removed it (or is about to): that name is given up for another.
        held = m_files.OpenToLock(folder, tempName);
        int error = 0;
        if (!held) {
            error = errno == ENOENT ? 0 : errno; // gone already: another name
        } else if (!m_files.TryLock(held.Get())) {
            error = errno == EWOULDBLOCK ? 0 : errno; // a cleaner holds it: another name
        } else if (m_files.SameLinkedFile(fd.Get(), held.Get())) {
            return fd;
        }
        held.Reset();
        if (error != 0) {
            m_files.Remove(folder, tempName);
            errno = error;
            return UniqueFd();
        }
    }
    errno = EEXIST;
    return UniqueFd();
}

void FileReplacer::RemoveStale(int folder, const std::string& name) {
    for (const std::string& entry : m_files.Names(folder)) {
        if (!IsTemporaryName(entry, name)) {
            continue;
        }
        // Held by nobody: its writer is gone. The lock is kept until the name is removed, so
        // a writer that opens it meanwhile sees it go and takes another name.
        const UniqueFd fd = m_files.OpenToLock(folder, entry);
        if (fd && m_files.TryLock(fd.Get())) {
            m_files.Remove(folder, entry);
        }
    }
}

bool FileReplacer::WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = m_files.Write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace hl
