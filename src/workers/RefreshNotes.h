#pragma once

#include <string>

namespace hl {

// Where a refresh tells the window what the user should know about the rows it read: the
// trouble in a line of text, or an empty text when the refresh read everything it could.
// Called on the worker's thread after the rows have been handed over.
class IRefreshNotes {
public:
    virtual ~IRefreshNotes() = default;
    virtual void AfterRefresh(const std::string& trouble) = 0;
};

} // namespace hl
