#pragma once

#include "inventory/ListOps.h"
#include "listview/ColumnFit.h"
#include "listview/ImageList.h"
#include "listview/ListShape.h"
#include "listview/PortListModel.h"
#include "platform/NameLookup.h"
#include "platform/SocketDetails.h"
#include "uithread/UiCallPump.h"

#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHeaderView;

namespace hl {

class CAddressNames;
class CFlatHeaderCtrl;
class CTextWidths;
class UiListOps;

// Extended styles of the list (the bits of the report-style list view they stand for).
inline constexpr uint32_t LVS_EX_GRIDLINES = 0x01;
inline constexpr uint32_t LVS_EX_HEADERDRAGDROP = 0x10;
inline constexpr uint32_t LVS_EX_FULLROWSELECT = 0x20;
// Column formats.
inline constexpr int LVCFMT_LEFT = 0;

// The connection list: a report-style table of rows, each a connection's record with a text
// cell per column, an image and an item data value, on a model of its own.
//
// A left click on a column heading sorts the rows by that column (again on the same column:
// the other way round), as text or as numbers by the column, shows the first row of the new
// order, and marks the heading with an arrow for the direction. The sort stays: the rows of
// every later replacement take their sorted places. Until the first click the rows keep the
// order they were given in.
// A right click in the list or on its headings shows the popup menu, whose two commands go
// to the main window through commandPosted (Copy is done here). Delete drops every selected
// row from the display; Ctrl+C copies them; Alt+Enter asks for the first one's Properties. While
// the list has the focus it keeps every key: Tab, Enter and Escape act on the list and never on the
// dialog around it.
//
// It is also the list the workers fill. Its own list operations are for the UI thread; a
// worker holds ThreadSafeOps(), which carries each operation to the UI thread and waits for
// it, and which CloseOperations() (or the list's end) cuts off. While rows stream in, the view
// is told about them at most once per frame.
class CPortListCtrl : public QTableView, public IListOps {
    Q_OBJECT
public:
    explicit CPortListCtrl(QWidget* parent = nullptr);
    ~CPortListCtrl() override;

    // IListOps, UI thread only.
    int InsertItem(const std::string& text, int image) override;
    bool SetItemText(int row, int column, const std::string& text) override;
    bool DeleteAllItems() override;
    bool DeleteItem(int row) override;
    int GetFirstSelected() override;
    std::string GetItemText(int row, int column) override;
    int GetItemCount() override;
    int DeleteTcpRow(int row, const CloseTarget& target) override;
    // Nothing at all happens to the view when `rows` are the rows it shows. Otherwise one
    // reset, after which the selected connections (the same connection by their records), the
    // current one and the top row's connection are found again; where the top row's
    // connection is gone, the scroll offsets stay. Rows without a record name no connection
    // and are not found again. Vanished rows are shown in their places, for the eye only.
    bool ReplaceAllItems(ListRows& rows) override;
    // The same with the rows made ready by Shape().Prepare (on any thread): what was prepared
    // for the list's choices of now is not done again.
    bool ReplacePreparedItems(ListRows& rows, PreparedRows& prepared);
    int InsertFilledItem(const RowTexts& cells, int image) override;
    int InsertConnection(const ConnectionRecord& record, const RowTexts& cells, int image) override;

    // The list operations for worker threads, safe to keep after the list is destroyed.
    std::shared_ptr<IListOps> ThreadSafeOps() const;
    // The list's sort, filter and text widths for workers that make rows ready for it.
    const std::shared_ptr<ListShape>& Shape() const { return m_shape; }
    // Cuts the workers off: fails every waiting and every later operation of ThreadSafeOps()
    // at once (done when the list is destroyed; the owner does it earlier, when its window
    // closes).
    void CloseOperations() { m_pump.Close(); }

    // UI thread only from here on.
    int InsertColumn(int column, const QString& heading, int format, int width);
    int GetColumnCount() const { return m_model.ColumnCount(); }
    QString GetColumnHeading(int column) const { return m_model.ColumnHeading(column); }
    int GetColumnWidth(int column) const;
    // Sets a column's width. The address columns take it as their least width: they grow
    // beyond it to show their widest text whole as far as the list has room beside the other
    // columns, until the user resizes them.
    bool SetColumnWidth(int column, int width);
    // The narrowest column width that shows `text` in a cell without cutting it (the cell's
    // margins and the grid line included).
    int TextColumnWidth(const QString& text) const;
    // The small images, drawn in column 0 by each row's image index.
    void SetImageList(const ImageList& images);
    // Sets the extended styles given in mask (all of them when mask is 0) to those of style;
    // returns the previous styles.
    uint32_t SetExtendedStyle(uint32_t style, uint32_t mask = 0);
    uint32_t GetExtendedStyle() const { return m_nExtendedStyle; }
    bool SetItemData(int row, std::intptr_t data);
    std::intptr_t GetItemData(int row) const { return m_model.GetItemData(row); }
    // The connection a row shows; empty for a row written only as texts, or no row.
    const std::optional<ConnectionRecord>& GetItemRecord(int row) const;
    int GetItemImage(int row) const { return m_model.GetImage(row); }
    // Shows the rows inserted so far at once instead of at the next frame.
    void FlushUpdates() { Publish(); }
    // Rows of the list the view shows; lags GetItemCount() by at most one frame while rows
    // stream in. Vanished rows, shown for the eye only, are not counted.
    int GetVisibleRowCount() const { return m_model.rowCount() - m_model.VanishedCount(); }

    PortListModel& Model() { return m_model; }
    // Draws rows opened, changed or vanished since the refresh before in the colours of
    // ChangeColorsFor, chosen anew when the palette changes.
    void SetHighlightChanges(bool on);
    bool HighlightChanges() const { return m_model.Highlighting(); }
    // Whether the first selected row of the view is a vanished row (which names no row of
    // the list).
    bool FirstSelectedIsVanished() const;
    // Host names in the address cells (View > Resolve Addresses), looked up through `lookup`
    // on threads of their own: a cell shows its address until its name has arrived, and its
    // tooltip both. The stored texts, the sort, the export and the copy keep the addresses.
    void SetNameLookup(std::shared_ptr<INameLookup> lookup) { m_nameLookup = std::move(lookup); }
    void SetResolveAddresses(bool on);
    bool ResolveAddresses() const { return m_model.AddressNames() != nullptr; }
    // The flat column header that draws the headings and lets the user drag columns.
    CFlatHeaderCtrl& Header() const { return *m_wndHeader; }

    // Filtering: the view shows only the rows `matches` accepts (an empty predicate: all);
    // the list operations still see every row, and rows that come later are tested as they
    // come. A refresh worker tests its rows with `matches` on its own thread before it hands
    // them over, so the predicate must be safe to call from any thread. FilterRows tests the rows
    // in slices of a few milliseconds between events and shows the result in one step
    // (filterApplied()); a newer call replaces one still running. FilterRowsNow does it all at
    // once.
    using RowPredicate = PortListModel::RowPredicate;
    void FilterRows(RowPredicate matches);
    void FilterRowsNow(RowPredicate matches);
    bool FilterPending() const { return static_cast<bool>(m_pendingFilter); }
    bool Filtering() const { return m_model.Filtering(); }
    // The longest a slice of filtering holds the UI thread (and the rows tested at once).
    static constexpr std::chrono::milliseconds kFilterSlice{6};

    // Reorders the rows by `before`, a strict weak order on their item data (rows it holds
    // equal keep their order); the view is updated once.
    void SortItems(const PortListModel::ItemDataOrder& before);
    // The list row under a point of the viewport among the rows on screen, or -1; the
    // column under it through `column` (0 when no row is hit).
    int HitTestCell(const QPoint& point, int* column = nullptr) const;
    // The column of the last sort (-1 before the first) and its direction.
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }
    // The socket a row shows (protocol, family and both ends), for asking the kernel about it;
    // nullopt for a row that names none. The owner's pid, 0 when unknown.
    std::optional<SocketTuple> GetItemSocket(int row) const;
    uint32_t GetItemPid(int row) const;
    // The selected rows (list rows) from the top; Ctrl+C and the popup's Copy put them on the
    // clipboard as the export writes them, without its header line.
    std::vector<int> SelectedRows() const;
    std::string SelectedRowsCsv() const;
    void CopySelection();
    // The rows the view shows (a filter's rows only; never a vanished row), top to bottom, as
    // the export writes them: the header line, then one line per row, the eight columns and
    // after them the optional columns on show.
    std::string ShownRowsCsv();

    // Optional columns: hidden until the user shows them (the header's context menu, View >
    // Columns); the eight columns are always shown. Column indexes are those of kAllColumns.
    bool IsColumnShown(int column) const;
    // Shows or hides an optional column; false (nothing changed) for one of the eight or an
    // index that names no column. A column shown again has the width it had.
    bool ShowColumn(int column, bool shown);
    // The optional columns on show, in table order.
    std::vector<size_t> ShownOptionalColumns() const;
    // Adds to `menu` a checkable item per optional column, in table order, that shows or
    // hides it (each carries ID_VIEW_COLUMN_FIRST plus the column's index).
    void AddColumnItems(QMenu& menu);
    // Whether the user has resized a column (its width is then the user's, not the table's).
    bool IsUserColumnWidth(int column) const;
    // Gives a column a width as if the user had dragged it there (a width kept from an
    // earlier start): no fitting to its texts any more.
    bool SetUserColumnWidth(int column, int width);

    // The popup menu while it is shown (or was last shown), else nullptr.
    QMenu* PopupMenu() const { return m_pPopup.get(); }

    // The width column 1 gets when Delete leaves this many rows or fewer.
    static constexpr int kFewRows = 11;
    static constexpr int kFewRowsPidWidth = 315;

signals:
    // A command of the popup menu for the main window (the Refresh List and Close Connection
    // ids); the receiver should carry it out after the menu has gone, as a posted command.
    void commandPosted(int id);
    // A refresh's rows have been handed over (ReplaceAllItems), changed or not.
    void rowsReplaced();
    // A filter's rows are shown (FilterRows, FilterRowsNow).
    void filterApplied();
    // The user showed or hid a column, moved one or resized one.
    void columnsChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The header: its click sorts, it selects nothing.
    void AttachHeader(QHeaderView* header);
    void OnHeaderItemClick(int column);
    // Sorts the rows by the column and direction of the user's last sort, if any.
    void ApplySort();
    // Filters the model's rows and tells the workers.
    void SetModelFilter(RowPredicate matches, std::vector<char> matchBySlot = {});
    // Takes the widths of the texts of the rows as a refresh has measured them, or measures
    // every row's texts here when it has not.
    void NotePreparedWidths(const PreparedRows& prepared);
    void OnContextMenu(const QPoint& globalPos);
    void OnPopupCommand(int id);
    void OnDeleteKey();
    void FilterSlice();
    void TakeFocusOnScroll();
    // The list's client area (rows and heading strip) in global coordinates.
    QRect ClientRectOnScreen() const;
    // Selects and focuses one row, leaving the selection of the others as it is.
    void SelectAndFocus(int viewRow);

    int FirstSelectedRow() const;
    void SchedulePublish();
    // Shows the rows inserted so far, and widens the address columns for them.
    void Publish();
    // Notes the width a cell of a column that follows its text needs for its text.
    void NoteCellText(int column, std::string_view text);
    void NoteRowTexts(const RowCells& cells);
    // Gives the address columns the widths that fit their widest text in the room there is.
    void FitColumns();
    void ResizeSection(int column, int width);
    void StretchLastColumn();

    // Where the user is in the list: the connections selected, the current one and the one
    // in the top row, and the scroll offsets; a replacement's new rows take it over.
    struct ViewPlace {
        std::vector<ConnectionRecord> selected;
        std::optional<ConnectionRecord> current;
        int currentColumn = 0;
        std::optional<ConnectionRecord> top;
        int vertical = 0;
        int horizontal = 0;
    };
    ViewPlace TakePlace() const;
    void RestorePlace(const ViewPlace& place);

    PortListModel m_model;
    CFlatHeaderCtrl* m_wndHeader = nullptr; // a child of the view, which owns it
    UiCallPump m_pump;
    std::shared_ptr<ListShape> m_shape = std::make_shared<ListShape>();
    std::shared_ptr<UiListOps> m_ops;
    QTimer m_publishTimer;
    QTimer m_filterTimer;
    RowPredicate m_pendingFilter;       // the filter being tested, while FilterRows runs
    std::vector<char> m_pendingMatches; // its results so far, by slot
    uint64_t m_nFilterGeneration = 0;   // the rows' generation its results are for
    CColumnFit m_columnFit;
    std::unique_ptr<CTextWidths> m_textWidths; // of the list's font, made on first use
    int m_nCellMargin = 0;                     // what a cell adds to its text's width
    bool m_bFitPending = false;                // a cell needs more than before
    bool m_bSettingWidth = false;              // the list itself resizes a column
    int m_nStretchColumn = -1;                 // the column stretched to the edge, or -1
    int m_nStretchBase = 0;                    // its own width, without the stretch
    uint32_t m_nExtendedStyle = 0;
    std::vector<char> m_userWidth; // by column: the user has resized it
    // By column: its own width (the program's or the user's, without a stretch), which a
    // column shown again takes back.
    std::vector<int> m_ownWidth;

    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    int m_nLastClickRow = -1; // the row last re-selected by the left-button handling
    std::unique_ptr<QMenu> m_pPopup;
    std::shared_ptr<INameLookup> m_nameLookup;
    std::unique_ptr<CAddressNames> m_pNames; // made when names are first asked for
};

} // namespace hl
