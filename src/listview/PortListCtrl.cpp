#include "listview/PortListCtrl.h"

#include "inventory/CsvFormat.h"
#include "listview/AddressNames.h"
#include "listview/ChangeColors.h"
#include "listview/ColumnSorter.h"
#include "listview/ColumnWidths.h"
#include "listview/FlatHeaderCtrl.h"
#include "listview/TextWidths.h"
#include "listview/UiListOps.h"
#include "resources/MenuBuilder.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <unordered_set>

namespace hl {
namespace {

// Rows inserted while a refresh streams in are shown at this pace.
constexpr int kFrameMs = 16;

} // namespace

namespace {

// The columns that widen to show their widest text.
std::vector<int> FollowingColumns() {
    std::vector<int> columns;
    for (size_t column = 0; column < kColumns.size(); ++column) {
        if (kColumns[column].followsText) {
            columns.push_back(static_cast<int>(column));
        }
    }
    return columns;
}

// Records of the same connection hash alike.
struct ConnectionHash {
    size_t operator()(const ConnectionRecord& r) const {
        size_t h = static_cast<size_t>(r.protocol) * 31 + r.localPort;
        h = h * 1000003u + r.remotePort;
        for (const IpAddress* a : {&r.local, &r.remote}) {
            h = h * 31 + static_cast<size_t>(a->family);
            h = h * 31 + a->scopeId;
            for (const uint8_t byte : a->bytes) {
                h = h * 131 + byte;
            }
        }
        return h;
    }
};
struct SameConnection {
    bool operator()(const ConnectionRecord& a, const ConnectionRecord& b) const {
        return a.SameConnection(b);
    }
};

} // namespace

CPortListCtrl::CPortListCtrl(QWidget* parent)
    : QTableView(parent), m_ops(std::make_shared<UiListOps>(m_pump.Queue(), this, m_shape)),
      m_columnFit(FollowingColumns()) {
    setModel(&m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::StyledPanel);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(std::max(fontMetrics().height(), 16) + 2);

    // The flat header replaces the view's own; the view owns it from here on.
    m_wndHeader = new CFlatHeaderCtrl(this);
    setHorizontalHeader(m_wndHeader);
    QHeaderView* columns = m_wndHeader;
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    AttachHeader(columns);

    // A right click on a scroll bar shows no menu, neither the popup nor a scroll menu.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { TakeFocusOnScroll(); });
    }

    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(kFrameMs);
    connect(&m_publishTimer, &QTimer::timeout, this, [this] { Publish(); });
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(0);
    connect(&m_filterTimer, &QTimer::timeout, this, [this] { FilterSlice(); });
    connect(m_wndHeader, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_bSettingWidth) {
            return;
        }
        m_columnFit.SetUserWidth(column);
        if (column >= 0 && static_cast<size_t>(column) < m_userWidth.size()) {
            m_userWidth[static_cast<size_t>(column)] = 1;
            m_ownWidth[static_cast<size_t>(column)] = width;
        }
        // A width the user gives the last column is its own; the others' change
        // what the last one needs to reach the edge.
        if (column == m_nStretchColumn) {
            m_nStretchBase = width;
        }
        QTimer::singleShot(0, this, [this] { StretchLastColumn(); });
        emit columnsChanged();
    });
    connect(m_wndHeader, &QHeaderView::sectionMoved, this, [this] {
        StretchLastColumn();
        emit columnsChanged();
    });
}

CPortListCtrl::~CPortListCtrl() {
    // First of all: no worker may reach this object any more.
    m_pump.Close();
    m_publishTimer.stop();
    m_filterTimer.stop();
    m_model.SetAddressNames(nullptr);
    setModel(nullptr);
}

std::shared_ptr<IListOps> CPortListCtrl::ThreadSafeOps() const {
    return m_ops;
}

// ---- list operations

int CPortListCtrl::InsertItem(const std::string& text, int image) {
    const int row = m_model.InsertItem(text, image);
    SchedulePublish();
    return row;
}

int CPortListCtrl::InsertFilledItem(const RowTexts& cells, int image) {
    const int row = m_model.InsertFilledItem(cells, image);
    if (row >= 0) {
        NoteRowTexts(m_model.Cells(row));
    }
    SchedulePublish();
    return row;
}

int CPortListCtrl::InsertConnection(const ConnectionRecord& record, const RowTexts& cells,
                                    int image) {
    const int row = m_model.InsertConnection(record, cells, image);
    if (row >= 0) {
        NoteRowTexts(m_model.Cells(row));
    }
    SchedulePublish();
    return row;
}

const std::optional<ConnectionRecord>& CPortListCtrl::GetItemRecord(int row) const {
    static const std::optional<ConnectionRecord> kNone;
    return row >= 0 && row < m_model.GetItemCount() ? m_model.Record(row) : kNone;
}

bool CPortListCtrl::SetItemText(int row, int column, const std::string& text) {
    const bool set = m_model.SetItemText(row, column, text);
    const ColumnSpec* columnSpec = FindColumn(column);
    if (set && columnSpec != nullptr && columnSpec->followsText) {
        NoteCellText(column, text);
        SchedulePublish();
    }
    return set;
}

bool CPortListCtrl::DeleteAllItems() {
    m_publishTimer.stop();
    return m_model.DeleteAllItems();
}

bool CPortListCtrl::DeleteItem(int row) {
    return m_model.DeleteItem(row);
}

int CPortListCtrl::DeleteTcpRow(int row, const CloseTarget& target) {
    return m_model.DeleteTcpRow(row, target);
}

bool CPortListCtrl::ReplaceAllItems(ListRows& rows) {
    PreparedRows prepared = m_shape->Prepare(rows);
    return ReplacePreparedItems(rows, prepared);
}

// The rows come sorted, tested and measured for the list's choices when they were prepared;
// what changed since (a click on a heading, a new filter, another font) is done here.
bool CPortListCtrl::ReplacePreparedItems(ListRows& rows, PreparedRows& prepared) {
    if (m_model.Shows(rows)) {
        emit rowsReplaced();
        return true;
    }
    m_publishTimer.stop();
    const ViewPlace place = TakePlace();
    const bool sorted = prepared.sortVersion == m_shape->SortVersion();
    const bool tested = prepared.filtered && prepared.filterVersion == m_shape->FilterVersion();
    m_model.ReplaceRows(rows,
                        sorted && tested ? std::move(prepared.matchBySlot) : std::vector<char>());
    if (!sorted) {
        // A column the user sorted by stays sorted: the new rows take their sorted places.
        ApplySort();
    }
    NotePreparedWidths(prepared);
    if (m_bFitPending) {
        FitColumns();
    }
    RestorePlace(place);
    emit rowsReplaced();
    return true;
}

void CPortListCtrl::NotePreparedWidths(const PreparedRows& prepared) {
    if (!m_textWidths || !prepared.widthsMeasured ||
        prepared.widthsVersion != m_shape->WidthsVersion()) {
        for (const ListRow& row : m_model.Slots()) {
            NoteRowTexts(row.cells);
        }
        return;
    }
    for (size_t column = 0; column < kColumns.size(); ++column) {
        if (kColumns[column].followsText && prepared.widestAscii[column] > 0 &&
            m_columnFit.NoteCellWidth(static_cast<int>(column),
                                      prepared.widestAscii[column] + m_nCellMargin)) {
            m_bFitPending = true;
        }
    }
    for (const auto& [column, text] : prepared.otherTexts) {
        NoteCellText(column, text);
    }
}

CPortListCtrl::ViewPlace CPortListCtrl::TakePlace() const {
    ViewPlace place;
    place.horizontal = horizontalScrollBar()->value();
    place.vertical = verticalScrollBar()->value();
    if (const int top = m_model.ListRowOf(rowAt(0)); top >= 0) {
        place.top = m_model.Record(top);
    }
    if (const QItemSelectionModel* selection = selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows()) {
            if (const int row = m_model.ListRowOf(index.row()); row >= 0) {
                if (const auto& record = m_model.Record(row)) {
                    place.selected.push_back(*record);
                }
            }
        }
        const QModelIndex current = selection->currentIndex();
        if (const int row = m_model.ListRowOf(current.row()); current.isValid() && row >= 0) {
            place.current = m_model.Record(row);
            place.currentColumn = current.column();
        }
    }
    return place;
}

// One pass over the new rows finds the rows of the kept connections; a connection that shows
// twice is found at each of its rows.
void CPortListCtrl::RestorePlace(const ViewPlace& place) {
    const int count = m_model.ShownCount();
    const int columns = m_model.ColumnCount();
    int top = -1;
    int current = -1;
    QItemSelection selected;
    int runStart = -1;
    const auto endRun = [&](int end) {
        if (runStart >= 0 && columns > 0) {
            selected.select(m_model.index(runStart, 0), m_model.index(end - 1, columns - 1));
        }
        runStart = -1;
    };
    // Many selected connections are looked up by a hash of what names them.
    constexpr size_t kFewSelected = 8;
    std::unordered_set<ConnectionRecord, ConnectionHash, SameConnection> many;
    if (place.selected.size() > kFewSelected) {
        many.insert(place.selected.begin(), place.selected.end());
    }
    const bool anySelected = !place.selected.empty();
    const auto same = [](const std::optional<ConnectionRecord>& kept,
                         const std::optional<ConnectionRecord>& record) {
        return kept && kept->SameConnection(*record);
    };
    // By view row: with a filter on, only the rows shown can be selected or on top.
    for (int viewRow = 0; viewRow < count; ++viewRow) {
        const int row = viewRow;
        const ListRow& shown = m_model.ShownRow(viewRow);
        if (shown.change == RowChange::Vanished) {
            endRun(row); // never kept selected
            continue;
        }
        const std::optional<ConnectionRecord>& record = shown.record;
        if (!record) {
            endRun(row);
            continue;
        }
        if (top < 0 && same(place.top, record)) {
            top = row;
        }
        if (current < 0 && same(place.current, record)) {
            current = row;
        }
        const bool isSelected =
            anySelected && (many.empty() ? std::any_of(place.selected.begin(), place.selected.end(),
                                                       [&record](const ConnectionRecord& kept) {
                                                           return kept.SameConnection(*record);
                                                       })
                                         : many.count(*record) > 0);
        if (isSelected && runStart < 0) {
            runStart = row;
        } else if (!isSelected) {
            endRun(row);
        }
    }
    endRun(count);

    // The layout that the reset asked for happens now, so that it cannot undo the scroll
    // positions set below.
    executeDelayedItemsLayout();
    if (QItemSelectionModel* selection = selectionModel()) {
        if (current >= 0 && columns > 0) {
            selection->setCurrentIndex(
                m_model.index(current, std::clamp(place.currentColumn, 0, columns - 1)),
                QItemSelectionModel::NoUpdate);
        }
        if (!selected.isEmpty()) {
            selection->select(selected, QItemSelectionModel::ClearAndSelect);
        }
    }
    if (top >= 0 && columns > 0) {
        scrollTo(m_model.index(top, 0), QAbstractItemView::PositionAtTop);
    } else {
        verticalScrollBar()->setValue(place.vertical);
    }
    horizontalScrollBar()->setValue(place.horizontal);
}

int CPortListCtrl::GetFirstSelected() {
    return FirstSelectedRow();
}

int CPortListCtrl::FirstSelectedRow() const {
    const QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr) {
        return -1;
    }
    int first = -1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (first < 0 || range.top() < first) {
            first = range.top();
        }
    }
    return first < 0 ? -1 : m_model.ListRowOf(first);
}

std::string CPortListCtrl::GetItemText(int row, int column) {
    return m_model.GetItemText(row, column);
}

int CPortListCtrl::GetItemCount() {
    return m_model.GetItemCount();
}

void CPortListCtrl::SchedulePublish() {
    if (!m_publishTimer.isActive()) {
        m_publishTimer.start();
    }
}

void CPortListCtrl::Publish() {
    m_model.Publish();
    if (m_bFitPending) {
        FitColumns();
    }
}

void CPortListCtrl::NoteRowTexts(const RowCells& cells) {
    for (size_t column = 0; column < kColumns.size(); ++column) {
        if (kColumns[column].followsText) {
            NoteCellText(static_cast<int>(column), cells[column]);
        }
    }
}

void CPortListCtrl::NoteCellText(int column, std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (!m_textWidths) {
        m_textWidths = std::make_unique<CTextWidths>(font());
        m_nCellMargin = TextColumnWidth(QStringLiteral("0")) - m_textWidths->Width("0");
        // The refresh workers measure the texts of their rows with the same widths.
        m_shape->SetAdvances(FollowingColumns(),
                             std::make_shared<const AsciiAdvances>(m_textWidths->AllAdvances()));
    }
    if (m_columnFit.NoteCellWidth(column, m_textWidths->Width(text) + m_nCellMargin)) {
        m_bFitPending = true;
    }
}

void CPortListCtrl::FitColumns() {
    m_bFitPending = false;
    // The columns that follow their text may grow by what the list's width leaves beside all
    // columns at their least widths. A vertical scroll bar that is not there yet is counted
    // as there, so that its coming with more rows does not push the last column out of sight.
    const std::vector<CColumnFit::Width> fitted = m_columnFit.Widths(0);
    int64_t others = 0;
    for (int column = 0; column < GetColumnCount(); ++column) {
        const bool follows = std::any_of(fitted.begin(), fitted.end(), [column](const auto& fit) {
            return fit.column == column;
        });
        if (!follows) {
            others += GetColumnWidth(column);
        }
    }
    int room = viewport()->width();
    if (!verticalScrollBar()->isVisible()) {
        room -= verticalScrollBar()->sizeHint().width();
    }
    const int64_t free = room - others - m_columnFit.ProgramWidthSum();
    for (const CColumnFit::Width& fit :
         m_columnFit.Widths(static_cast<int>(std::clamp<int64_t>(free, 0, INT32_MAX)))) {
        if (GetColumnWidth(fit.column) != fit.width) {
            ResizeSection(fit.column, fit.width);
        }
    }
    StretchLastColumn();
}

void CPortListCtrl::ResizeSection(int column, int width) {
    m_bSettingWidth = true;
    horizontalHeader()->resizeSection(column, width);
    m_bSettingWidth = false;
}

void CPortListCtrl::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitColumns();
}

// The viewport narrows when the vertical scroll bar comes: the last column follows.
bool CPortListCtrl::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        StretchLastColumn();
    }
    return handled;
}

// The last column in display order reaches to the list's right edge, so that a wide (say,
// maximised) window shows no empty strip beside the columns; it keeps its own width where
// the columns fill the list already. Its own width is what GetColumnWidth reports.
void CPortListCtrl::StretchLastColumn() {
    const QHeaderView* header = horizontalHeader();
    int last = -1;
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) {
            last = logical;
            break;
        }
    }
    if (m_nStretchColumn >= 0 && m_nStretchColumn != last) {
        // Another column is last now (the columns were moved): this one gets its width back.
        const int column = m_nStretchColumn;
        m_nStretchColumn = -1;
        ResizeSection(column, m_nStretchBase);
    }
    if (last < 0) {
        return;
    }
    const int own = last == m_nStretchColumn ? m_nStretchBase : header->sectionSize(last);
    const int others = header->length() - header->sectionSize(last);
    const int width = std::max(own, viewport()->width() - others);
    m_nStretchColumn = last;
    m_nStretchBase = own;
    if (header->sectionSize(last) != width) {
        ResizeSection(last, width);
    }
}

void CPortListCtrl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_textWidths.reset();
        m_shape->SetAdvances({}, nullptr);
    }
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_model.Highlighting()) {
        SetHighlightChanges(true);
    }
}

void CPortListCtrl::SetHighlightChanges(bool on) {
    std::array<PortListModel::ChangeLook, 4> looks;
    for (const RowChange change : {RowChange::Opened, RowChange::State, RowChange::Vanished}) {
        const ChangeColors colours = ChangeColorsFor(change, palette());
        looks[static_cast<size_t>(change)] = {colours.background, colours.text};
    }
    m_model.SetHighlight(on, looks);
    if (!on) {
        m_model.DropVanished();
    }
}

void CPortListCtrl::SetResolveAddresses(bool on) {
    if (on && !m_pNames && m_nameLookup) {
        m_pNames = std::make_unique<CAddressNames>(m_nameLookup);
        connect(m_pNames.get(), &CAddressNames::namesArrived, this,
                [this] { m_model.AddressNamesChanged(); });
    }
    // Switched off, the names found stay known for the next time.
    m_model.SetAddressNames(on ? m_pNames.get() : nullptr);
}

bool CPortListCtrl::FirstSelectedIsVanished() const {
    const QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr) {
        return false;
    }
    int first = -1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (first < 0 || range.top() < first) {
            first = range.top();
        }
    }
    return first >= 0 && m_model.IsVanishedViewRow(first);
}

// ---- UI thread

int CPortListCtrl::InsertColumn(int column, const QString& heading, int format, int width) {
    (void)format; // every column of the list is left-aligned
    const int inserted = m_model.InsertColumn(column, heading);
    if (inserted >= 0) {
        m_userWidth.insert(m_userWidth.begin() + inserted, 0);
        m_ownWidth.insert(m_ownWidth.begin() + inserted, width);
        SetColumnWidth(inserted, width);
    }
    return inserted;
}

int CPortListCtrl::GetColumnWidth(int column) const {
    if (column < 0 || column >= GetColumnCount()) {
        return 0;
    }
    if (column == m_nStretchColumn) {
        return m_nStretchBase;
    }
    return horizontalHeader()->sectionSize(column);
}

bool CPortListCtrl::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount() || width < 0) {
        return false;
    }
    m_columnFit.SetProgramWidth(column, width);
    if (static_cast<size_t>(column) < m_userWidth.size()) {
        m_userWidth[static_cast<size_t>(column)] = 0;
        m_ownWidth[static_cast<size_t>(column)] = width;
    }
    if (column == m_nStretchColumn) {
        m_nStretchBase = width;
    }
    ResizeSection(column, width);
    StretchLastColumn();
    return true;
}

bool CPortListCtrl::IsUserColumnWidth(int column) const {
    return column >= 0 && static_cast<size_t>(column) < m_userWidth.size() &&
           m_userWidth[static_cast<size_t>(column)] != 0;
}

bool CPortListCtrl::SetUserColumnWidth(int column, int width) {
    if (!SetColumnWidth(column, width)) {
        return false;
    }
    m_columnFit.SetUserWidth(column);
    m_userWidth[static_cast<size_t>(column)] = 1;
    return true;
}

// ---- optional columns

bool CPortListCtrl::IsColumnShown(int column) const {
    return column >= 0 && column < GetColumnCount() && !isColumnHidden(column);
}

bool CPortListCtrl::ShowColumn(int column, bool shown) {
    if (column < kColumnCount || column >= GetColumnCount()) {
        return false;
    }
    if (IsColumnShown(column) == shown) {
        return true;
    }
    // Hiding and showing resize the section: no width of the user's.
    m_bSettingWidth = true;
    setColumnHidden(column, !shown);
    m_bSettingWidth = false;
    if (shown) {
        // The header does not keep a hidden column's width through the insertion of others.
        ResizeSection(column, m_ownWidth[static_cast<size_t>(column)]);
    }
    StretchLastColumn();
    emit columnsChanged();
    return true;
}

std::vector<size_t> CPortListCtrl::ShownOptionalColumns() const {
    std::vector<size_t> shown;
    for (int column = kColumnCount; column < GetColumnCount(); ++column) {
        if (IsColumnShown(column)) {
            shown.push_back(static_cast<size_t>(column));
        }
    }
    return shown;
}

void CPortListCtrl::AddColumnItems(QMenu& menu) {
    for (int column = kColumnCount; column < GetColumnCount(); ++column) {
        QAction* item = menu.addAction(GetColumnHeading(column));
        item->setData(ID_VIEW_COLUMN_FIRST + column);
        item->setCheckable(true);
        item->setChecked(IsColumnShown(column));
        connect(item, &QAction::toggled, this,
                [this, column](bool checked) { ShowColumn(column, checked); });
    }
}

std::string CPortListCtrl::ShownRowsCsv() {
    Publish();
    const std::vector<size_t> extra = ShownOptionalColumns();
    std::string csv = CsvHeaderLine(extra);
    const int count = m_model.ShownCount();
    for (int viewRow = 0; viewRow < count; ++viewRow) {
        if (m_model.IsVanishedViewRow(viewRow)) {
            continue;
        }
        if (const int row = m_model.ListRowOf(viewRow); row >= 0) {
            AppendCsvLine(csv, m_model.RowAt(row), extra);
        }
    }
    return csv;
}

int CPortListCtrl::TextColumnWidth(const QString& text) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    const int cell =
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
    // Room for the grid line, which the view draws inside the column.
    return cell + 1;
}

void CPortListCtrl::SetImageList(const ImageList& images) {
    m_model.SetImages(images.Images());
    if (images.ImageSize().isValid()) {
        setIconSize(images.ImageSize());
    }
}

uint32_t CPortListCtrl::SetExtendedStyle(uint32_t style, uint32_t mask) {
    const uint32_t previous = m_nExtendedStyle;
    const uint32_t bits = mask == 0 ? ~0u : mask;
    m_nExtendedStyle = (previous & ~bits) | (style & bits);
    setShowGrid((m_nExtendedStyle & LVS_EX_GRIDLINES) != 0);
    m_wndHeader->SetDragDrop((m_nExtendedStyle & LVS_EX_HEADERDRAGDROP) != 0);
    setSelectionBehavior((m_nExtendedStyle & LVS_EX_FULLROWSELECT) != 0
                             ? QAbstractItemView::SelectRows
                             : QAbstractItemView::SelectItems);
    return previous;
}

bool CPortListCtrl::SetItemData(int row, std::intptr_t data) {
    return m_model.SetItemData(row, data);
}

void CPortListCtrl::SortItems(const PortListModel::ItemDataOrder& before) {
    m_publishTimer.stop();
    // The vanished rows, which have no item data of their own, take their places by the
    // user's sort.
    PortListModel::RowOrder rowBefore;
    if (m_nSortColumn >= 0) {
        rowBefore = [sort = ListSort{m_nSortColumn, m_bSortAscending}](
                        const ListRow& a, const ListRow& b) { return RowBefore(a, b, sort); };
    }
    m_model.SortItems(before, rowBefore);
}

// ---- filtering

void CPortListCtrl::FilterRows(RowPredicate matches) {
    m_filterTimer.stop();
    m_pendingFilter = std::move(matches);
    m_pendingMatches.clear();
    if (!m_pendingFilter) {
        SetModelFilter(nullptr);
        emit filterApplied();
        return;
    }
    Publish();
    m_nFilterGeneration = m_model.Generation();
    m_filterTimer.start();
}

void CPortListCtrl::FilterRowsNow(RowPredicate matches) {
    m_filterTimer.stop();
    m_pendingFilter = nullptr;
    m_pendingMatches.clear();
    SetModelFilter(std::move(matches));
    emit filterApplied();
}

void CPortListCtrl::SetModelFilter(RowPredicate matches, std::vector<char> matchBySlot) {
    m_shape->SetFilter(matches);
    m_model.SetRowFilter(std::move(matches), std::move(matchBySlot));
}

// One slice of a filter pass: rows are tested until the slice's time is up, then the rest
// waits for the next turn of the event loop, so typing and painting go on meanwhile. The
// rows that changed since the pass began make it start again.
void CPortListCtrl::FilterSlice() {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + kFilterSlice;
    if (m_model.Generation() != m_nFilterGeneration ||
        m_pendingMatches.size() > m_model.Slots().size()) {
        m_pendingMatches.clear();
        m_nFilterGeneration = m_model.Generation();
    }
    Publish();
    const ListRows& rows = m_model.Slots();
    size_t slot = m_pendingMatches.size();
    m_pendingMatches.resize(rows.size());
    while (slot < rows.size()) {
        const size_t end = std::min(rows.size(), slot + 256);
        for (; slot < end; ++slot) {
            m_pendingMatches[slot] = m_pendingFilter(rows[slot]) ? 1 : 0;
        }
        if (slot < rows.size() && Clock::now() >= until) {
            m_pendingMatches.resize(slot);
            m_filterTimer.start();
            return;
        }
    }
    const ViewPlace place = TakePlace();
    SetModelFilter(std::move(m_pendingFilter), std::move(m_pendingMatches));
    m_pendingFilter = nullptr;
    m_pendingMatches.clear();
    RestorePlace(place);
    emit filterApplied();
}

// ---- the header

void CPortListCtrl::AttachHeader(QHeaderView* header) {
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    // A press on a heading selects nothing: the view's own wiring would select the column.
    disconnect(header, SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
    disconnect(header, SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
    // The header reports clicks of the left button only.
    connect(header, &QHeaderView::sectionClicked, this, &CPortListCtrl::OnHeaderItemClick);
}

void CPortListCtrl::OnHeaderItemClick(int column) {
    if (column < 0 || column >= GetColumnCount()) {
        return;
    }
    m_bSortAscending = column == m_nSortColumn ? !m_bSortAscending : true;
    m_nSortColumn = column;
    m_shape->SetSort({m_nSortColumn, m_bSortAscending});
    m_wndHeader->SetSortMark(column, m_bSortAscending);
    ApplySort();
    // The new order is read from its start.
    if (m_model.rowCount() > 0) {
        scrollToTop();
    }
}

void CPortListCtrl::ApplySort() {
    if (m_nSortColumn < 0 || m_nSortColumn >= GetColumnCount()) {
        return;
    }
    // Everything below runs on the UI thread without handling events, so no worker's list
    // operation comes between the reading of the texts and the restoring of the item data.
    CColumnSorter sorter(this, m_nSortColumn);
    sorter.Sort(m_bSortAscending, CColumnSorter::SortKindOf(m_nSortColumn));
}

// ---- hit test and the left button

int CPortListCtrl::HitTestCell(const QPoint& point, int* column) const {
    if (column != nullptr) {
        *column = 0;
    }
    const int rows = m_model.rowCount();
    const int top = rowAt(0);
    if (top < 0 || rows == 0) {
        return -1;
    }
    const int perPage = viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize());
    const int last = std::min(top + perPage, rows - 1);
    const QHeaderView* header = horizontalHeader();
    const int left = -horizontalOffset();
    const int right = left + header->length();
    for (int viewRow = top; viewRow <= last; ++viewRow) {
        const int y = rowViewportPosition(viewRow);
        if (point.y() < y || point.y() >= y + rowHeight(viewRow) || point.x() < left ||
            point.x() > right) {
            continue;
        }
        int x = left;
        for (int position = 0; position < header->count(); ++position) {
            const int logical = header->logicalIndex(position);
            const int width = header->isSectionHidden(logical) ? 0 : columnWidth(logical);
            if (x <= point.x() && point.x() <= x + width) {
                if (column != nullptr) {
                    *column = logical;
                }
                return m_model.ListRowOf(viewRow);
            }
            x += width;
        }
    }
    return -1;
}

void CPortListCtrl::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int row = HitTestCell(event->position().toPoint());
    if (row < 0) {
        return;
    }
    // Ctrl and Shift make the selection as the view makes it: adding, taking away, a range.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        m_nLastClickRow = row;
        return;
    }
    const int viewRow = m_model.ViewRowOf(row);
    if (currentIndex().row() != viewRow) {
        SelectAndFocus(viewRow);
        return;
    }
    if ((m_nExtendedStyle & LVS_EX_FULLROWSELECT) != 0 && row != m_nLastClickRow) {
        m_nLastClickRow = row;
        SelectAndFocus(viewRow);
    }
}

void CPortListCtrl::SelectAndFocus(int viewRow) {
    QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr || viewRow < 0) {
        return;
    }
    const int column = std::max(0, currentIndex().column());
    const QModelIndex index = m_model.index(viewRow, column);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// ---- the popup menu

QRect CPortListCtrl::ClientRectOnScreen() const {
    QRect client = viewport()->geometry();
    const QHeaderView* header = horizontalHeader();
    if (header->isVisible()) {
        client = client.united(header->geometry());
    }
    return QRect(mapToGlobal(client.topLeft()), client.size());
}

// Right clicks on the rows arrive here; a keyboard request gets the default handling, which
// shows nothing.
void CPortListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QTableView::contextMenuEvent(event);
        return;
    }
    OnContextMenu(event->globalPos());
    event->accept();
}

void CPortListCtrl::OnContextMenu(const QPoint& globalPos) {
    if (!ClientRectOnScreen().contains(globalPos)) {
        return;
    }
    const MenuResource* menu = FindMenu(IDR_LIST_POPUP);
    if (menu == nullptr || menu->popups.empty()) {
        return;
    }
    m_pPopup = BuildPopupMenu(menu->popups.front());
    // A row without a process (pid 0: the owner is not known) has nothing to terminate.
    for (QAction* action : m_pPopup->actions()) {
        if (CommandIdOf(action) == ID_POPUP_TERMINATE_PROCESS) {
            action->setEnabled(GetItemPid(GetFirstSelected()) != 0);
        }
    }
    // On the headings, the popup's items are followed by the optional columns to show.
    const QHeaderView* header = horizontalHeader();
    if (header->isVisible() &&
        QRect(header->mapToGlobal(QPoint(0, 0)), header->size()).contains(globalPos)) {
        m_pPopup->addSeparator();
        AddColumnItems(*m_pPopup);
    }
    connect(m_pPopup.get(), &QMenu::triggered, this,
            [this](QAction* action) { OnPopupCommand(CommandIdOf(action)); });
    m_pPopup->popup(globalPos);
}

void CPortListCtrl::OnPopupCommand(int id) {
    if (id == ID_POPUP_COPY) {
        CopySelection();
    } else if (id == ID_POPUP_REFRESH_LIST || id == ID_POPUP_CLOSE_CONNECTION ||
               id == ID_POPUP_PROPERTIES || id == ID_POPUP_TERMINATE_PROCESS) {
        emit commandPosted(id);
    }
}

std::optional<SocketTuple> CPortListCtrl::GetItemSocket(int row) const {
    const std::optional<ConnectionRecord>& record = GetItemRecord(row);
    if (!record) {
        return std::nullopt; // a row written only as texts names no socket
    }
    SocketTuple tuple;
    tuple.tcp = record->protocol == IpProtocol::Tcp;
    tuple.family = record->Family() == IpFamily::V6 ? 6 : 4;
    tuple.local = record->local.bytes;
    tuple.remote = record->remote.bytes;
    tuple.localPort = record->localPort;
    tuple.remotePort = record->remotePort;
    return tuple;
}

uint32_t CPortListCtrl::GetItemPid(int row) const {
    const std::optional<ConnectionRecord>& record = GetItemRecord(row);
    return record && record->form == TableForm::WithOwners ? record->pid : 0;
}

std::vector<int> CPortListCtrl::SelectedRows() const {
    std::vector<int> rows;
    const QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr) {
        return rows;
    }
    std::vector<int> viewRows;
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int viewRow = range.top(); viewRow <= range.bottom(); ++viewRow) {
            viewRows.push_back(viewRow);
        }
    }
    std::sort(viewRows.begin(), viewRows.end());
    viewRows.erase(std::unique(viewRows.begin(), viewRows.end()), viewRows.end());
    for (const int viewRow : viewRows) {
        if (const int row = m_model.ListRowOf(viewRow); row >= 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::string CPortListCtrl::SelectedRowsCsv() const {
    const std::vector<size_t> extra = ShownOptionalColumns();
    std::string csv;
    for (const int row : SelectedRows()) {
        AppendCsvLine(csv, m_model.RowAt(row), extra);
    }
    return csv;
}

void CPortListCtrl::CopySelection() {
    const std::string csv = SelectedRowsCsv();
    if (!csv.empty()) {
        QGuiApplication::clipboard()->setText(
            QString::fromUtf8(csv.data(), static_cast<qsizetype>(csv.size())));
    }
}

// ---- keys and scrolling

bool CPortListCtrl::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Tab stays in the list instead of moving the focus on.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::ContextMenu: {
        // A right click on the heading strip reaches the view from its header.
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() != QContextMenuEvent::Keyboard) {
            OnContextMenu(menuEvent->globalPos());
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QTableView::event(event);
}

void CPortListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::AltModifier) {
        emit commandPosted(ID_POPUP_PROPERTIES);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        OnDeleteKey();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // The list's own handling, then nothing more: the dialog never sees these keys.
        QTableView::keyPressEvent(event);
        event->accept();
        return;
    default:
        QTableView::keyPressEvent(event);
        return;
    }
}

// Only the displayed row goes; the connection stays and the next refresh lists it again.
void CPortListCtrl::OnDeleteKey() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        return;
    }
    // From the bottom up, so that the rows still to go keep their numbers.
    std::vector<int> bottomUp = rows;
    std::sort(bottomUp.rbegin(), bottomUp.rend());
    for (const int row : bottomUp) {
        m_model.DeleteItem(row);
    }
    if (m_model.GetItemCount() <= kFewRows) {
        SetColumnWidth(kColPid, ScaleColumnWidth(kFewRowsPidWidth, font()));
    }
}

void CPortListCtrl::TakeFocusOnScroll() {
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
    }
}

} // namespace hl
