#include "app/ListExport.h"

#include "platform/FileReplacer.h"

#include <sys/stat.h>

namespace hl {
namespace {

// A data folder made for the export is the user's own.
constexpr mode_t kDataFolderMode = 0700;

} // namespace

ExportResult ListExport::Write(const std::string& csv) const {
    FileReplacer replacer(m_files);
    ExportResult result;
    for (const std::string* folder : {&m_location.ExecutableFolder(), &m_location.DataFolder()}) {
        if (folder->empty() ||
            (folder == &m_location.ExecutableFolder() && !m_location.ExportToExecutableFolder())) {
            continue;
        }
        if (folder == &m_location.DataFolder() && !m_files.MakeFolders(*folder, kDataFolderMode)) {
            continue;
        }
        // Only a folder of the user's own, checked now: never a shared one such as /tmp, where
        // another user's file of the name may wait to be opened in its place.
        const UniqueFd dir = m_files.OpenFolder(*folder);
        if (!dir) {
            continue;
        }
        // What exports killed before their rename left behind.
        replacer.RemoveStale(dir.Get(), ExportLocation::kFileName);
        if (replacer.ReplaceIn(dir.Get(), ExportLocation::kFileName, csv) ==
            ReplaceResult::Replaced) {
            result.path = *folder + ExportLocation::kFileName;
            result.written = true;
            return result;
        }
        // Not replaced here (a file of another user's that may not be renamed over, a full
        // disk): the previous file stays, and the next folder is tried.
    }
    return result;
}

ExportResult ListExport::WriteTo(const std::string& csv, const std::string& path) const {
    ExportResult result;
    result.path = path;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return result;
    }
    // The user chose the folder: a shared one is fine, as the file is never written in place
    // (another user's file of the name cannot be renamed over there).
    const UniqueFd dir = m_files.OpenChosenFolder(slash == 0 ? "/" : path.substr(0, slash));
    result.written = dir && FileReplacer(m_files).ReplaceIn(dir.Get(), path.substr(slash + 1),
                                                            csv) == ReplaceResult::Replaced;
    return result;
}

} // namespace hl
