/*
 * Adapts a bottom-first row store to Qt item views. List operations address rows by list row, with
 * 0 at the top, while views see only published rows and, while a filter is set, only the rows it
 * accepted. Insertions append to the store without telling the views, and Publish() announces them
 * all in one batch; sorting, filtering and dropping vanished rows call Publish() first, so their
 * bookkeeping covers every slot. Unfiltered, view row r is slot m_nPublished-1-r. Filtered,
 * m_shown lists the shown slots top first and m_viewOfSlot inverts it, and both must be kept in
 * step with m_match whenever slots move.
 */
#include "listview/PortListModel.h"

#include "inventory/RowColumns.h"
#include "listview/AddressNames.h"

#include <algorithm>

namespace hl {

PortListModel::PortListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The row is stored unpublished with only the protocol column set, and views see it after the next
// Publish().
int PortListModel::InsertItem(const std::string& text, int image) {
    Row row;
    row.cells.Set(kColProtocol, text);
    row.image = image;
    return m_rows.InsertTop(std::move(row));
}

int PortListModel::InsertFilledItem(const RowTexts& cells, int image) {
    Row row;
    row.cells = cells;
    row.image = image;
    return m_rows.InsertTop(std::move(row));
}

// This is the only insertion that attaches a record, which data() needs for optional columns,
// exact-size tooltips and host names.
int PortListModel::InsertConnection(const ConnectionRecord& record, const RowTexts& cells,
                                    int image) {
    Row row;
    row.record = record;
    row.cells = cells;
    row.image = image;
    return m_rows.InsertTop(std::move(row));
}

// Only the stored text changes: while filtering, the row is not re-tested, so it stays shown or
// hidden. An unpublished or hidden row, or a column the views lack, gets no dataChanged.
bool PortListModel::SetItemText(int row, int column, const std::string& text) {
    if (!m_rows.ValidCell(row, column)) {
        return false;
    }
    m_rows.SetText(row, column, text);
    const int viewRow = ViewRowOf(row);
    if (viewRow >= 0 && column < ColumnCount()) {
        const QModelIndex cell = index(viewRow, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
    return true;
}

// The generation moves so that work done in steps on the old rows can tell they are gone.
bool PortListModel::DeleteAllItems() {
    beginResetModel();
    m_rows.Clear();
    m_nPublished = 0;
    m_nVanishedShown = 0;
    ++m_nGeneration;
    m_match.clear();
    m_shown.clear();
    m_viewOfSlot.clear();
    endResetModel();
    return true;
}

bool PortListModel::DeleteItem(int row) {
    if (!m_rows.Valid(row)) {
        return false;
    }
    ++m_nGeneration;
    const size_t slot = m_rows.Slot(row);
    const bool published = static_cast<int>(slot) < m_nPublished;
    const int viewRow = ViewRowOf(row);
    // The slots above the removed one move down by one.
    const auto dropSlot = [this, slot] {
        if (!Filtering()) {
            return;
        }
        if (slot < m_match.size()) {
            m_match.erase(m_match.begin() + static_cast<std::ptrdiff_t>(slot));
        }
        std::erase(m_shown, static_cast<int>(slot));
        for (int& shown : m_shown) {
            if (shown > static_cast<int>(slot)) {
                --shown;
            }
        }
    };
    // A row the views do not show (unpublished, or hidden by the filter) needs no removal signal,
    // and it leaves the published count only if it was inside it.
    if (viewRow < 0) {
        m_rows.Erase(row);
        if (published) {
            --m_nPublished;
        }
        dropSlot();
        RebuildViewOfSlot();
        return true;
    }
    // A shown row is always published, so the count drops unconditionally; the bookkeeping changes
    // between begin and end so the views resume on a consistent model.
    beginRemoveRows(QModelIndex(), viewRow, viewRow);
    m_rows.Erase(row);
    --m_nPublished;
    dropSlot();
    RebuildViewOfSlot();
    endRemoveRows();
    return true;
}

// Returns what FindTcp returned, and deletes only when that is a row (non-negative).
int PortListModel::DeleteTcpRow(int row, const CloseTarget& target) {
    const int found = m_rows.FindTcp(row, target);
    if (found >= 0) {
        DeleteItem(found);
    }
    return found;
}

// Stored columns come from the cells; other columns of a valid row are made from the row by
// RowText, and an invalid row gives an empty string.
std::string PortListModel::GetItemText(int row, int column) const {
    if (m_rows.ValidCell(row, column)) {
        return std::string(m_rows.At(row).cells[column]);
    }
    return m_rows.Valid(row) ? RowText(m_rows.At(row), column) : std::string();
}

bool PortListModel::SetItemData(int row, std::intptr_t data) {
    if (!m_rows.Valid(row)) {
        return false;
    }
    m_rows.At(row).data = data;
    return true;
}

std::intptr_t PortListModel::GetItemData(int row) const {
    return m_rows.Valid(row) ? m_rows.At(row).data : 0;
}

// An invalid row reads as kNoImage, just as GetItemData reads it as 0.
int PortListModel::GetImage(int row) const {
    return m_rows.Valid(row) ? m_rows.At(row).image : kNoImage;
}

void PortListModel::SortItems(const ItemDataOrder& before, const RowOrder& rowBefore) {
    // Publishing first makes every slot a view row, so the single layout change below covers all
    // of them.
    Publish();
    ListRows& stored = m_rows.Slots();
    const size_t count = stored.size();
    if (count < 2) {
        return;
    }
    // The list's rows, top first, as slots; sorted by their item data, which is copied out
    // once, so that the comparisons do not reach into the large rows.
    std::vector<size_t> live;
    live.reserve(count);
    std::vector<std::intptr_t> data(count);
    // Walking from the top slot down yields `live` top first, and stable_sort keeps that order for
    // equal data; vanished rows are left out because they have no item data of their own.
    for (size_t slot = count; slot-- > 0;) {
        data[slot] = stored[slot].data;
        if (stored[slot].change != RowChange::Vanished) {
            live.push_back(slot);
        }
    }
    std::stable_sort(live.begin(), live.end(),
                     [&](size_t a, size_t b) { return before(data[a], data[b]); });
    // order[r] = the slot of the row that ends at view row r of the unfiltered list.
    const std::vector<size_t> order =
        live.size() == count ? std::move(live) : PlaceVanished(std::move(live), rowBefore);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    ++m_nGeneration;
    // Every row is published; the new slot of each old slot.
    std::vector<size_t> newSlotOf(count);
    for (size_t row = 0; row < count; ++row) {
        newSlotOf[order[row]] = count - 1 - row;
    }
    // The old slot of each view row, for the persistent indexes below.
    const QModelIndexList from = persistentIndexList();
    std::vector<size_t> oldSlotOfIndex;
    oldSlotOfIndex.reserve(from.size());
    // An index past the shown rows gets the sentinel `count` and becomes invalid below.
    for (const QModelIndex& index : from) {
        oldSlotOfIndex.push_back(index.row() < ShownCount() ? SlotOfView(index.row()) : count);
    }
    ListRows sorted;
    sorted.reserve(count);
    // Built bottom first, so sorted[0] takes the slot that ends at the last view row.
    for (size_t row = count; row-- > 0;) {
        sorted.push_back(std::move(stored[order[row]]));
    }
    m_rows.Swap(sorted);
    // The test results follow their rows to the new slots, so nothing is re-tested by a sort.
    if (Filtering()) {
        std::vector<char> match(count, 0);
        for (size_t slot = 0; slot < count && slot < m_match.size(); ++slot) {
            match[newSlotOf[slot]] = m_match[slot];
        }
        m_match = std::move(match);
        RebuildShown();
    }

    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const size_t oldSlot = oldSlotOfIndex[static_cast<size_t>(i)];
        if (oldSlot >= count) {
            to.push_back(QModelIndex());
            continue;
        }
        const size_t newSlot = newSlotOf[oldSlot];
        // Filtered, the new view row is looked up in m_viewOfSlot, which RebuildShown has just
        // rebuilt.
        const int newRow =
            Filtering() ? m_viewOfSlot[newSlot] : static_cast<int>(count - 1 - newSlot);
        to.push_back(newRow >= 0 ? this->index(newRow, from[i].column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Gives each vanished slot a position p meaning just before liveOrder[p]; a p equal to
// liveOrder.size() puts it at the bottom.
std::vector<size_t> PortListModel::PlaceVanished(std::vector<size_t> liveOrder,
                                                 const RowOrder& rowBefore) const {
    const ListRows& stored = m_rows.Slots();
    // The vanished rows, top first, each with the list row (slot) that stood above it.
    constexpr size_t kTop = static_cast<size_t>(-1);
    std::vector<std::pair<size_t, size_t>> vanished; // (slot above, own slot)
    size_t above = kTop;
    // On this top-down walk, `above` holds the nearest live slot higher in the list, or kTop while
    // no live row has been seen yet.
    for (size_t slot = stored.size(); slot-- > 0;) {
        if (stored[slot].change == RowChange::Vanished) {
            vanished.emplace_back(above, slot);
        } else {
            above = slot;
        }
    }
    // Where each goes: before the live row at that position of liveOrder.
    std::vector<std::pair<size_t, size_t>> at; // (position, own slot)
    at.reserve(vanished.size());
    // upper_bound places a vanished row after every live row it ties with under rowBefore.
    if (rowBefore) {
        for (const auto& [unused, slot] : vanished) {
            const auto place =
                std::upper_bound(liveOrder.begin(), liveOrder.end(), slot, [&](size_t a, size_t b) {
                    return rowBefore(stored[a], stored[b]);
                });
            at.emplace_back(static_cast<size_t>(place - liveOrder.begin()), slot);
        }
    } else {
        // Without rowBefore, a vanished row follows the live row that was above it, wherever that
        // row was sorted to. For example, if live rows sort to {B,A} and V was under A, V gets A's
        // position plus 1, which is 2, the bottom.
        std::vector<size_t> positionOf(stored.size(), 0);
        for (size_t position = 0; position < liveOrder.size(); ++position) {
            positionOf[liveOrder[position]] = position;
        }
        for (const auto& [slotAbove, slot] : vanished) {
            at.emplace_back(slotAbove == kTop ? 0 : positionOf[slotAbove] + 1, slot);
        }
    }
    // The sort is stable, so vanished rows that share a position keep their top-first order.
    std::stable_sort(at.begin(), at.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> order;
    order.reserve(stored.size());
    size_t next = 0;
    // Position runs one past the end so that rows placed at the bottom are emitted; at each
    // position the vanished rows come before the live one.
    for (size_t position = 0; position <= liveOrder.size(); ++position) {
        for (; next < at.size() && at[next].first == position; ++next) {
            order.push_back(at[next].second);
        }
        if (position < liveOrder.size()) {
            order.push_back(liveOrder[position]);
        }
    }
    return order;
}

bool PortListModel::Shows(const ListRows& rows) const {
    // This is true only with nothing unpublished and no vanished rows, when the slots equal `rows`
    // element by element.
    return Unpublished() == 0 && m_rows.VanishedCount() == 0 && m_rows.Slots() == rows;
}

// The swap hands the previous rows back through `rows`, and every new row counts as published at
// once, without Publish(). A matchBySlot of another length is ignored and each row is tested.
void PortListModel::ReplaceRows(ListRows& rows, std::vector<char> matchBySlot) {
    beginResetModel();
    m_rows.Swap(rows);
    m_nPublished = m_rows.SlotCount();
    ++m_nGeneration;
    if (Filtering()) {
        if (matchBySlot.size() == static_cast<size_t>(m_nPublished)) {
            m_match = std::move(matchBySlot);
            RebuildShown();
        } else {
            TestAllRows();
        }
    }
    endResetModel();
}

void PortListModel::DropVanished() {
    if (m_rows.VanishedCount() == 0) {
        return;
    }
    // Publishing first makes m_match, while filtering, cover every slot, so the compacted results
    // line up with the compacted slots.
    Publish();
    beginResetModel();
    ListRows& stored = m_rows.Slots();
    std::vector<char> match;
    if (Filtering()) {
        for (size_t slot = 0; slot < stored.size() && slot < m_match.size(); ++slot) {
            if (stored[slot].change != RowChange::Vanished) {
                match.push_back(m_match[slot]);
            }
        }
    }
    // The slots are erased directly, so the store is reindexed before the count is read from it.
    std::erase_if(stored, [](const ListRow& row) { return row.change == RowChange::Vanished; });
    m_rows.Reindex();
    m_nPublished = m_rows.SlotCount();
    ++m_nGeneration;
    if (Filtering()) {
        m_match = std::move(match);
        // Padding with 0 hides any slot that had no stored result.
        m_match.resize(stored.size(), 0);
        RebuildShown();
    }
    endResetModel();
}

void PortListModel::SetRowFilter(RowPredicate matches) {
    SetRowFilter(std::move(matches), {});
}

void PortListModel::SetRowFilter(RowPredicate matches, std::vector<char> matchBySlot) {
    // Publishing first lets the given results or TestAllRows cover every slot. An empty predicate
    // clears all filter bookkeeping, so the views show every published row.
    Publish();
    beginResetModel();
    m_filter = std::move(matches);
    if (Filtering()) {
        if (matchBySlot.size() == static_cast<size_t>(m_nPublished)) {
            m_match = std::move(matchBySlot);
            RebuildShown();
        } else {
            TestAllRows();
        }
    } else {
        m_match.clear();
        m_shown.clear();
        m_viewOfSlot.clear();
    }
    endResetModel();
}

// Only published slots are tested here; slots added later are tested by Publish().
void PortListModel::TestAllRows() {
    const ListRows& stored = m_rows.Slots();
    m_match.assign(static_cast<size_t>(m_nPublished), 0);
    for (size_t slot = 0; slot < m_match.size(); ++slot) {
        m_match[slot] = m_filter(stored[slot]) ? 1 : 0;
    }
    RebuildShown();
}

void PortListModel::RebuildShown() {
    m_shown.clear();
    m_nVanishedShown = 0;
    const ListRows& stored = m_rows.Slots();
    // Walking slots from the top down puts m_shown in view order, and vanished rows shown are
    // counted for VanishedCount().
    for (size_t slot = m_match.size(); slot-- > 0;) {
        if (m_match[slot]) {
            m_shown.push_back(static_cast<int>(slot));
            if (slot < stored.size() && stored[slot].change == RowChange::Vanished) {
                ++m_nVanishedShown;
            }
        }
    }
    RebuildViewOfSlot();
}

void PortListModel::RebuildViewOfSlot() {
    if (!Filtering()) {
        m_viewOfSlot.clear();
        return;
    }
    // Sized to every slot, unpublished ones included, so that ViewRowOf can index any slot; slots
    // not shown read -1.
    m_viewOfSlot.assign(static_cast<size_t>(m_rows.SlotCount()), -1);
    for (size_t view = 0; view < m_shown.size(); ++view) {
        m_viewOfSlot[static_cast<size_t>(m_shown[view])] = static_cast<int>(view);
    }
}

// Unfiltered, slot 0 is the bottom: with 5 published rows, view row 0 is slot 4 and view row 4 is
// slot 0. The view row is not range-checked here.
size_t PortListModel::SlotOfView(int viewRow) const {
    return Filtering() ? static_cast<size_t>(m_shown[static_cast<size_t>(viewRow)])
                       : static_cast<size_t>(m_nPublished - 1 - viewRow);
}

// data() reads m_looks on each call, so a change shows only after this dataChanged over every
// cell.
void PortListModel::SetHighlight(bool on, std::array<ChangeLook, 4> looks) {
    m_bHighlight = on;
    m_looks = looks;
    const int rows = rowCount();
    if (rows > 0 && ColumnCount() > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

void PortListModel::SetAddressNames(CAddressNames* names) {
    // Setting the same source again sends no update.
    if (names == m_pNames) {
        return;
    }
    m_pNames = names;
    AddressNamesChanged();
}

void PortListModel::AddressNamesChanged() {
    const int rows = rowCount();
    if (rows > 0 && ColumnCount() > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount() - 1),
                         {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

// Accepts positions 0..count and caps the number of columns at the size of kAllColumns.
int PortListModel::InsertColumn(int column, const QString& heading) {
    if (column < 0 || column > ColumnCount() ||
        ColumnCount() >= static_cast<int>(kAllColumns.size())) {
        return -1;
    }
    beginInsertColumns(QModelIndex(), column, column);
    m_headings.insert(m_headings.begin() + column, heading);
    endInsertColumns();
    return column;
}

QString PortListModel::ColumnHeading(int column) const {
    if (column < 0 || column >= ColumnCount()) {
        return {};
    }
    return m_headings[static_cast<size_t>(column)];
}

// Only column 0 draws images, so only that column is refreshed.
void PortListModel::SetImages(std::vector<QPixmap> images) {
    m_images = std::move(images);
    if (rowCount() > 0 && ColumnCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
    }
}

void PortListModel::Publish() {
    const int pending = Unpublished();
    if (pending <= 0) {
        return;
    }
    // Unfiltered, the new slots are the top view rows 0..pending-1.
    if (!Filtering()) {
        beginInsertRows(QModelIndex(), 0, pending - 1);
        m_nPublished = m_rows.SlotCount();
        endInsertRows();
        return;
    }
    // The new rows stand above every published one: those that match go on top.
    const ListRows& stored = m_rows.Slots();
    std::vector<int> shownNew;
    // m_match grows to every slot, and new slots are tested top down, so shownNew is in view order
    // and goes in front of the older shown rows.
    m_match.resize(stored.size(), 0);
    for (size_t slot = stored.size(); slot-- > static_cast<size_t>(m_nPublished);) {
        m_match[slot] = m_filter(stored[slot]) ? 1 : 0;
        if (m_match[slot]) {
            shownNew.push_back(static_cast<int>(slot));
        }
    }
    // When no new row matched, the views are unchanged, but m_viewOfSlot must still grow to cover
    // the new slots.
    if (shownNew.empty()) {
        m_nPublished = m_rows.SlotCount();
        RebuildViewOfSlot();
        return;
    }
    beginInsertRows(QModelIndex(), 0, static_cast<int>(shownNew.size()) - 1);
    m_nPublished = m_rows.SlotCount();
    m_shown.insert(m_shown.begin(), shownNew.begin(), shownNew.end());
    RebuildViewOfSlot();
    endInsertRows();
}

int PortListModel::ViewRowOf(int row) const {
    if (!m_rows.Valid(row)) {
        return -1;
    }
    const size_t slot = m_rows.Slot(row);
    // Unpublished rows have a slot at or above m_nPublished and report -1 even when they would
    // match.
    if (static_cast<int>(slot) >= m_nPublished) {
        return -1;
    }
    if (Filtering()) {
        return slot < m_viewOfSlot.size() ? m_viewOfSlot[slot] : -1;
    }
    return m_nPublished - 1 - static_cast<int>(slot);
}

int PortListModel::ListRowOf(int viewRow) const {
    // ShownCount bounds the view row before SlotOfView, which does not check it.
    if (viewRow < 0 || viewRow >= ShownCount()) {
        return -1;
    }
    return m_rows.RowOfSlot(SlotOfView(viewRow)); // -1 for a vanished row
}

int PortListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return ShownCount();
}

int PortListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant PortListModel::data(const QModelIndex& index, int role) const {
    // This guard keeps SlotOfView within the shown rows.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount()) {
        return {};
    }
    // View row r is the r-th shown row from the top.
    const Row& row = m_rows.Slots()[SlotOfView(index.row())];
    switch (role) {
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // m_looks is indexed by the RowChange value, and RowChange::None never reaches it.
        if (!m_bHighlight || row.change == RowChange::None) {
            return {};
        }
        const ChangeLook& look = m_looks[static_cast<size_t>(row.change)];
        const QColor& colour = role == Qt::BackgroundRole ? look.background : look.text;
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // An optional column's text is made from the record when it is drawn.
        std::string made;
        std::string_view text;
        // Columns below kColumnCount are stored cells; higher ones are made on each call from the
        // row and kept in `made`, so `text` does not outlive them.
        if (index.column() < kColumnCount) {
            text = row.cells[static_cast<size_t>(index.column())];
        } else {
            made = RowText(row, index.column());
            text = made;
        }
        if (text.empty()) {
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        }
        // Cell texts are bytes; names that are not valid UTF-8 show replacement characters.
        QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // A size shown rounded ("1.5 KiB") has its exact number of bytes in its tooltip.
        if (role == Qt::ToolTipRole && row.record &&
            static_cast<size_t>(index.column()) < kAllColumns.size()) {
            // This applies only to rows with a record and to whole-number columns, and a key
            // ending in "rate" reads as bytes per second. This return also skips the host-name
            // lookup below.
            const ColumnSpec& columnSpec = kAllColumns[static_cast<size_t>(index.column())];
            if (columnSpec.csv == CsvField::WholeNumber) {
                const bool rate =
                    columnSpec.key != nullptr && std::string_view(columnSpec.key).ends_with("rate");
                return shown + QStringLiteral(" (") +
                       QString::fromStdString(ExportText(columnSpec, *row.record)) +
                       (rate ? QStringLiteral(" bytes per second)") : QStringLiteral(" bytes)"));
            }
        }
        // A named address shows the name in the cell and the name with the address in the tooltip;
        // until NameOf yields a name, the address text is shown.
        if (m_pNames != nullptr && row.record) {
            const IpAddress* address = CAddressNames::AddressOfCell(*row.record, index.column());
            if (address != nullptr) {
                if (const std::optional<std::string> name = m_pNames->NameOf(*address)) {
                    const QString host =
                        QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size()));
                    return role == Qt::DisplayRole
                               ? host
                               : host + QStringLiteral(" (") + shown + QStringLiteral(")");
                }
            }
        }
        return shown;
    }
    case Qt::DecorationRole:
        // Only column 0 is decorated, and only when the row's image index falls inside m_images.
        if (index.column() == 0 && row.image >= 0 &&
            static_cast<size_t>(row.image) < m_images.size()) {
            return m_images[static_cast<size_t>(row.image)];
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant PortListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers have no data, so the views number no rows.
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return ColumnHeading(section);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags PortListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace hl
