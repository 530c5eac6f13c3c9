#pragma once

#include "platform/ProcessInfo.h"
#include "platform/linux/InodePidMap.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hl {

// What one walk of the processes below a proc root found.
struct ProcessWalk {
    bool ok = false;                     // the root could be opened and listed
    InodePidMap owners;                  // the sockets among the processes' descriptors
    std::vector<ProcessEntry> processes; // the named processes, ascending pid
    // EMFILE or ENFILE when the process ran out of file descriptors during the walk: some
    // processes were then left out that could have been read; 0 otherwise.
    int descriptorError = 0;
};

// What a walk reads of each process.
struct WalkParts {
    bool names = true;   // the executable's name: its `exe` link, else the name in `stat`
    bool sockets = true; // the socket links in its `fd` folder
};

// Walks every numeric entry of procRoot once, reading each process's name and descriptors
// where its directory is open. Processes that vanish or cannot be read are left out: of the
// names when neither `exe` nor `stat` can be read, of the owners when `fd` cannot be read.
ProcessWalk WalkProcesses(const char* procRoot, WalkParts parts = {});

// One walk shared by the readers of one refresh or one close: the first to ask makes it,
// everyone later gets what it found. Thread-safe; nothing is read again, so a new scan is
// needed for news.
class ProcessScan {
public:
    explicit ProcessScan(std::string procRoot) : m_procRoot(std::move(procRoot)) {}
    // A scan whose walk was made elsewhere (by the privileged helper): nothing is read.
    explicit ProcessScan(ProcessWalk walk) : m_walk(std::move(walk)) {}

    const ProcessWalk& Get();
    // The walk's descriptorError; 0 when no walk has been made.
    int DescriptorError() const;
    // Sockets with an inode that no walked process holds, as the tables of the view counted
    // them: their owners are processes this one may not inspect (other users').
    void AddHiddenOwners(size_t count) { m_hiddenOwners += count; }
    size_t HiddenOwners() const { return m_hiddenOwners; }

private:
    std::string m_procRoot;
    mutable std::mutex m_mutex;
    std::optional<ProcessWalk> m_walk;
    std::atomic<size_t> m_hiddenOwners{0};
};

} // namespace hl
