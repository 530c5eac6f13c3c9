#pragma once

#include "app/ExportLocation.h"
#include "inventory/CsvFormat.h"
#include "inventory/ListOps.h"
#include "platform/Files.h"

#include <string>

namespace hl {

// The outcome of one export: whether a file now holds the list, and its path (empty when
// nothing was written: no file is ever shown that this export did not write).
struct ExportResult {
    std::string path;
    bool written = false;
};

// Writes the connection list as CSV (see CsvFormat.h) to the export file, replacing it whole
// or not at all (see FileReplacer), and removes the temporary files that killed exports left.
// The executable's folder is tried first; when the file cannot be replaced there (the folder
// is not the user's own, a file there may not be replaced, writing fails), the data folder
// (created when missing). A failure keeps the previous file of that folder.
class ListExport {
public:
    ListExport(IFiles& files, ExportLocation location)
        : m_files(files), m_location(std::move(location)) {}

    ExportResult Write(IListOps& list) const { return Write(ListToCsv(list)); }
    // The same with the export's text made already (see CPortListCtrl::ShownRowsCsv).
    ExportResult Write(const std::string& csv) const;
    // The same file at a path the user chose (a folder that must exist, and a file name);
    // replaced whole or not at all, no other place tried.
    ExportResult WriteTo(IListOps& list, const std::string& path) const {
        return WriteTo(ListToCsv(list), path);
    }
    ExportResult WriteTo(const std::string& csv, const std::string& path) const;

private:
    IFiles& m_files;
    ExportLocation m_location;
};

} // namespace hl
