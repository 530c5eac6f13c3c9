#pragma once

#include "inventory/CloseTarget.h"
#include "inventory/ListRow.h"

#include <functional>
#include <string>

namespace hl {

// The row DeleteTcpRow removes from a list of `count` rows, `recordOf(r)` being the record of
// row r: row `hint` when it is a row of `target`'s connection, else the first row that is; -1
// when none is. A row without a record is no connection's row.
int FindTcpRow(int hint, const CloseTarget& target, int count,
               const std::function<const std::optional<ConnectionRecord>&(int row)>& recordOf);

// The operations the readers and workers use on the connection list. Every call is carried
// out completely before it returns. Each implementation says which threads may call it; the
// handle that workers hold is safe from any thread and, once the list is gone, fails every
// call at once (-1, false or empty text).
class IListOps {
public:
    virtual ~IListOps() = default;

    // Inserts a row at index 0 with `text` in column 0 (image kNoImage: text only) and item
    // data 0; returns the new row's index, or -1 on failure.
    virtual int InsertItem(const std::string& text, int image) = 0;
    virtual bool SetItemText(int row, int column, const std::string& text) = 0;
    virtual bool DeleteAllItems() = 0;
    // Removes one row; the rows below move up by one.
    virtual bool DeleteItem(int row) = 0;
    // The first selected row, -1 when none is.
    virtual int GetFirstSelected() = 0;
    // The whole text of one cell; empty for a cell that does not exist.
    virtual std::string GetItemText(int row, int column) = 0;
    virtual int GetItemCount() = 0;
    // Removes the row of a closed connection in one step: row `row` when it still is the
    // row of `target`'s connection, otherwise the first such row, otherwise none (see
    // FindTcpRow). Returns
    // the index of the removed row, -1 when none was removed. No other operation runs
    // between the look and the removal, so a refill meanwhile cannot make it remove the row
    // of another connection.
    virtual int DeleteTcpRow(int row, const CloseTarget& target) = 0;
    // Replaces every row by `rows` (bottom row first) in one step: the list ends as
    // DeleteAllItems followed by inserting each row at the top would leave it, without the
    // moment in between, and with the item data of `rows`. The rows it held come back in
    // `rows`, so that the caller frees them on its own thread. False (and `rows` still holding
    // the caller's rows, though perhaps sorted for the list) when the list is gone.
    // Rows marked RowChange::Vanished stand for connections gone since the refresh before.
    // They are for the eye only: a list that shows rows keeps them in their places for one
    // refresh, and no list operation sees them (they are not counted, read, exported or
    // closed); a list that shows nothing drops them.
    virtual bool ReplaceAllItems(ListRows& rows) = 0;
    // False once the list is gone, when every operation fails at once; a worker then need
    // not do the work its operations were for.
    virtual bool Alive() { return true; }

    // Inserts a row at index 0 and writes its non-empty cells from 1 on in column order. The
    // result is the same as InsertItem followed by one SetItemText per such cell; a list
    // whose calls are expensive (a round trip to another thread) does it as one call.
    virtual int InsertFilledItem(const RowTexts& cells, int image);
    // Inserts the row of a connection at index 0: its record and the cells made from it. A
    // list that keeps no records inserts the cells alone.
    virtual int InsertConnection(const ConnectionRecord& record, const RowTexts& cells, int image);
    // A hint before a run of inserts: about `count` more rows are coming, so a list that keeps
    // its rows in one block may make room for them at once. Changes nothing a caller sees.
    virtual void ExpectRows(size_t count) { (void)count; }
};

} // namespace hl
