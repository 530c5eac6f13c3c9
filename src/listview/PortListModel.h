#pragma once

#include "inventory/ListOps.h"
#include "inventory/RowStore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace hl {

class CAddressNames;

// The rows of the connection list: the connection's record, its texts, an image index and the
// item data per row,
// and the column headings. UI thread only.
//
// Rows are inserted at the top. They are stored bottom first, so an insertion at the top is
// an append. Rows inserted since the last Publish() exist for the list operations but not yet
// for the views: Publish() shows them all with one insertion, so a refresh that inserts rows
// one by one costs the views one update per Publish() and not one per row.
class PortListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = ListRow;

    explicit PortListModel(QObject* parent = nullptr);

    // The list operations, by list row (0 is the top, unpublished rows included).
    int InsertItem(const std::string& text, int image);
    int InsertFilledItem(const RowTexts& cells, int image);
    int InsertConnection(const ConnectionRecord& record, const RowTexts& cells, int image);
    bool SetItemText(int row, int column, const std::string& text);
    bool DeleteAllItems();
    bool DeleteItem(int row);
    int DeleteTcpRow(int row, const CloseTarget& target);
    // A cell's text: the stored one of the eight columns, or the text an optional column
    // makes from the row's record (see RowText).
    std::string GetItemText(int row, int column) const;
    // The cells of a valid list row.
    const RowCells& Cells(int row) const { return m_rows.At(row).cells; }
    // A valid list row whole.
    const ListRow& RowAt(int row) const { return m_rows.At(row); }
    // The connection of a valid list row; empty for a row written only as texts.
    const std::optional<ConnectionRecord>& Record(int row) const { return m_rows.At(row).record; }
    int GetItemCount() const { return m_rows.Count(); }
    bool SetItemData(int row, std::intptr_t data);
    std::intptr_t GetItemData(int row) const;
    int GetImage(int row) const;
    // Reorders all rows (the unpublished ones are published first) by `before`, a strict
    // weak order on the rows' item data; rows it holds equal keep their order. The views get
    // one layout change, and selection and current row stay with their rows. Vanished rows
    // (which have no item data of their own) are then put where `rowBefore`, an order on the
    // rows themselves that agrees with `before`, places them; without it each stays below the
    // row that was above it.
    using ItemDataOrder = std::function<bool(std::intptr_t, std::intptr_t)>;
    using RowOrder = std::function<bool(const ListRow&, const ListRow&)>;
    void SortItems(const ItemDataOrder& before, const RowOrder& rowBefore = {});
    // Whether `rows` (bottom row first) are the rows the views show now, every row published.
    bool Shows(const ListRows& rows) const;
    // Replaces every row by `rows` (bottom row first), all of them published, with one reset
    // of the views; the rows replaced come back in `rows`. Rows marked vanished are shown in
    // their places (where the filter accepts them) until the next replacement; no list
    // operation sees them. `matchBySlot`, when it holds a result for every row of `rows`, is
    // the filter's result for each, so that the rows need not be tested here.
    void ReplaceRows(ListRows& rows, std::vector<char> matchBySlot = {});
    // Removes the vanished rows from the views.
    void DropVanished();
    // The row at a valid view row (a vanished one included).
    const ListRow& ShownRow(int viewRow) const { return m_rows.Slots()[SlotOfView(viewRow)]; }
    // Whether the views' row is a vanished row.
    bool IsVanishedViewRow(int viewRow) const {
        return viewRow >= 0 && viewRow < ShownCount() &&
               m_rows.Slots()[SlotOfView(viewRow)].change == RowChange::Vanished;
    }
    // The rows the views show (published, and accepted by the filter), the vanished ones
    // among them included.
    int ShownCount() const { return Filtering() ? static_cast<int>(m_shown.size()) : m_nPublished; }
    // The vanished rows among them.
    int VanishedCount() const { return Filtering() ? m_nVanishedShown : m_rows.VanishedCount(); }
    // Draws rows marked opened, changed or vanished in `colours` (background and text per
    // RowChange, index 0 unused); with `on` false every row is drawn plainly.
    struct ChangeLook {
        QColor background;
        QColor text;
    };
    void SetHighlight(bool on, std::array<ChangeLook, 4> looks);
    bool Highlighting() const { return m_bHighlight; }

    // Host names in place of the addresses of the address cells, from `names` (nullptr: the
    // addresses); a cell shows its address until its name has arrived, and its tooltip shows
    // both. Not owned.
    void SetAddressNames(CAddressNames* names);
    CAddressNames* AddressNames() const { return m_pNames; }
    // The views' address cells may show other names now.
    void AddressNamesChanged();

    // Columns: inserted at `column` (0..count), at most one per column of the column table
    // (kAllColumns); returns its index or -1.
    int InsertColumn(int column, const QString& heading);
    int ColumnCount() const { return static_cast<int>(m_headings.size()); }
    QString ColumnHeading(int column) const;
    void SetImages(std::vector<QPixmap> images);

    // Filtering: the views show only the rows `matches` accepts, in their list order; the
    // list operations still see every row. A row is tested when it is published, when the
    // rows are replaced, and when the filter is set; a change of its texts keeps it where it
    // is until then. An empty predicate shows every row.
    using RowPredicate = std::function<bool(const ListRow&)>;
    void SetRowFilter(RowPredicate matches);
    // The same with every row already tested: matchBySlot[i] is the result for Slots()[i] of
    // the rows as they are now (see Generation()); a list of another length is ignored and the
    // rows are tested here.
    void SetRowFilter(RowPredicate matches, std::vector<char> matchBySlot);
    bool Filtering() const { return static_cast<bool>(m_filter); }
    // Changes with every insertion, removal, reordering or replacement of rows, so that work
    // on the rows done in steps can tell that they changed meanwhile.
    uint64_t Generation() const { return m_nGeneration; }
    const ListRows& Slots() const { return m_rows.Slots(); }

    // Shows the rows inserted since the last call to the views.
    void Publish();
    int Unpublished() const { return m_rows.SlotCount() - m_nPublished; }
    // A list row as the views number it, and back; -1 when the row is not shown (yet).
    int ViewRowOf(int row) const;
    int ListRowOf(int viewRow) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The slot of a view row, which must be valid.
    size_t SlotOfView(int viewRow) const;
    // Tests every published row and shows those that match (no view notification).
    void TestAllRows();
    // The order (top first, by slot) that puts the vanished rows among the list's rows,
    // these in `liveOrder` (top first).
    std::vector<size_t> PlaceVanished(std::vector<size_t> liveOrder,
                                      const RowOrder& rowBefore) const;
    void RebuildShown();
    void RebuildViewOfSlot();

    RowStore m_rows;
    int m_nPublished = 0; // slots [0 .. m_nPublished) are known to the views
    uint64_t m_nGeneration = 0;
    // While filtering: the test result of each published slot, the slots shown (view order,
    // top first) and the view row of each slot (-1 when hidden).
    RowPredicate m_filter;
    std::vector<char> m_match;
    std::vector<int> m_shown;
    std::vector<int> m_viewOfSlot;
    CAddressNames* m_pNames = nullptr;
    int m_nVanishedShown = 0; // while filtering: the vanished rows shown
    std::vector<QString> m_headings;
    std::vector<QPixmap> m_images;
    bool m_bHighlight = false;
    std::array<ChangeLook, 4> m_looks;
};

} // namespace hl
