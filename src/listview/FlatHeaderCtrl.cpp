/*
 * Draws a flat horizontal header over a QHeaderView and runs column dragging itself. Section data
 * is read from the model into HeaderItem records whose format bits drive the layout of image,
 * label and bitmap, with etched dividers, a frame, a sort arrow and a drop marker drawn around
 * them. A press caches a hit test (item, visual order, divider or heading) that stays fixed until
 * the release; moving past the drag distance starts a drag announced by beginDrag, moves a
 * floating window and the drop slot, and the release emits endDrag and reorders the sections.
 * Resizing and clicks go on through Qt's own handlers.
 */
#include "listview/FlatHeaderCtrl.h"

#include "listview/BufferDC.h"
#include "listview/HeaderDragWnd.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <new>

namespace hl {
namespace {

// Vertical centring in whole pixels: the part's top for a part `height` high.
int CentredTop(const QRect& rect, int height) {
    // Rect top 0, height 20, part 16: (0 + 0 + 20) / 2 - 8 = 2.
    return (rect.top() + rect.top() + rect.height()) / 2 - height / 2;
}

bool Fits(int left, int right, int width) {
    // There must be some room, and at least `width` of it.
    return right - left > 0 && right - left >= width;
}

QSize LogicalSize(const QPixmap& pixmap) {
    // A pixmap of 32 by 32 device pixels at ratio 2 lays out as 16 by 16.
    return pixmap.deviceIndependentSize().toSize();
}

} // namespace

CFlatHeaderCtrl::CFlatHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The colours are cached here and reread by changeEvent on each palette change.
    ReadColors();
    // Qt's own dragging of sections stays off: the header drags columns itself.
    setSectionsMovable(false);
    // Every exposed pixel is painted by paintEvent, so nothing is erased before it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves with no button held would not arrive, and the hit cache and divider
    // cursor would not follow the pointer.
    viewport()->setMouseTracking(true);
}

CFlatHeaderCtrl::~CFlatHeaderCtrl() {
    // The floating drag window is destroyed here, before the header's members and base.
    m_pFloatWnd.reset();
}

void CFlatHeaderCtrl::ReadColors() {
    const QPalette& colors = palette();
    m_crLight = colors.color(QPalette::Light);
    m_crDark = colors.color(QPalette::Dark);
    m_crFace = colors.color(QPalette::Button);
    m_crLabel = colors.color(QPalette::ButtonText);
}

void CFlatHeaderCtrl::changeEvent(QEvent* event) {
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        ReadColors();
    }
}

// ---- items

HeaderItem CFlatHeaderCtrl::ReadItem(int index, unsigned mask) const {
    // The returned mask repeats what was asked, or is 0 when there is no model or the index is out
    // of range; fields not asked for keep their defaults.
    HeaderItem item;
    item.mask = mask;
    const QAbstractItemModel* data = model();
    if (data == nullptr || index < 0 || index >= count()) {
        item.mask = 0;
        return item;
    }
    if (mask & HDI_WIDTH) {
        item.width = sectionSize(index);
    }
    if (mask & HDI_ORDER) {
        item.order = visualIndex(index);
    }
    // Text, icon and bitmap are fetched whatever the mask says, because the format bits below
    // depend on whether each one is valid.
    const QVariant text = data->headerData(index, orientation(), Qt::DisplayRole);
    if (mask & HDI_TEXT) {
        item.text = text.toString().left(kHeaderTextMax);
    }
    const QVariant icon = data->headerData(index, orientation(), Qt::DecorationRole);
    if (mask & HDI_IMAGE) {
        // A QPixmap is used as it is, and a QIcon is rendered at the style's small icon size and
        // the widget's pixel ratio; any other type leaves the image null.
        if (icon.canConvert<QPixmap>() && icon.userType() == QMetaType::QPixmap) {
            item.image = icon.value<QPixmap>();
        } else if (icon.userType() == QMetaType::QIcon) {
            const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
            item.image = icon.value<QIcon>().pixmap(QSize(side, side), devicePixelRatioF());
        }
    }
    const QVariant bitmap = data->headerData(index, orientation(), kHeaderBitmapRole);
    if (mask & HDI_BITMAP) {
        item.bitmap = bitmap.value<QPixmap>();
    }
    if (mask & HDI_FORMAT) {
        const QVariant align = data->headerData(index, orientation(), Qt::TextAlignmentRole);
        const Qt::Alignment alignment =
            align.isValid() ? Qt::Alignment(align.toInt()) : defaultAlignment();
        // Horizontal centring wins over right: AlignRight | AlignHCenter gives HDF_CENTER.
        int format = (alignment & Qt::AlignHCenter) ? HDF_CENTER
                     : (alignment & Qt::AlignRight) ? HDF_RIGHT
                                                    : HDF_LEFT;
        if (text.isValid()) {
            format |= HDF_STRING;
        }
        if (icon.isValid()) {
            format |= HDF_IMAGE;
        }
        if (bitmap.isValid()) {
            format |= HDF_BITMAP;
        }
        // Extra format bits from the model (such as HDF_BITMAP_ON_RIGHT) are OR'd in; an absent
        // value reads as 0 and adds nothing.
        format |= data->headerData(index, orientation(), kHeaderFormatRole).toInt();
        item.format = format;
    }
    return item;
}

QRect CFlatHeaderCtrl::ItemRect(int index) const {
    if (index < 0 || index >= count() || isSectionHidden(index)) {
        return {};
    }
    // In viewport coordinates, over the viewport's full height; empty for hidden or unknown
    // sections.
    return QRect(sectionViewportPosition(index), 0, sectionSize(index), viewport()->height());
}

HeaderHitInfo CFlatHeaderCtrl::HitTest(const QPoint& viewportPos) const {
    HeaderHitInfo info;
    info.pt = viewportPos;
    if (!viewport()->rect().contains(viewportPos)) {
        return info; // outside the header: no flags of the header's own
    }
    const int x = viewportPos.x();
    // A negative index means the point is past the last section.
    int visual = visualIndexAt(x);
    if (visual < 0) {
        info.flags = HHT_NOWHERE;
        return info;
    }
    const int index = logicalIndex(visual);
    const int left = sectionViewportPosition(index);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    // The same divider zones as Qt's own resizing uses, so a press marks a divider exactly
    // when Qt starts resizing the section.
    int divided = -1;
    // With left 100, size 80 and grip 4, x from 177 on marks this section's divider, and x up to
    // 103 marks the nearest visible section to the left (none for the first).
    if (x > left + sectionSize(index) - grip) {
        divided = index;
    } else if (x < left + grip) {
        while (--visual >= 0) {
            const int before = logicalIndex(visual);
            if (!isSectionHidden(before)) {
                divided = before;
                break;
            }
        }
    }
    // A divider of a section that is not user-resizable counts as the heading itself.
    if (divided >= 0 && sectionResizeMode(divided) == QHeaderView::Interactive) {
        info.flags = HHT_ONDIVIDER;
        info.item = divided;
    } else {
        info.flags = HHT_ONHEADER;
        info.item = index;
    }
    return info;
}

std::vector<int> CFlatHeaderCtrl::GetOrderArray() const {
    std::vector<int> order(static_cast<size_t>(count()));
    for (int position = 0; position < count(); ++position) {
        // Indexed by visual position, holding the logical index shown there.
        order[static_cast<size_t>(position)] = logicalIndex(position);
    }
    return order;
}

void CFlatHeaderCtrl::SetOrderArray(const std::vector<int>& order) {
    for (int position = 0; position < static_cast<int>(order.size()) && position < count();
         ++position) {
        // Each step puts order[position] at position; moving from a later position shifts only the
        // sections after position, so earlier places stay fixed. Unknown indices (visualIndex -1)
        // are skipped, and entries beyond count() are ignored.
        const int from = visualIndex(order[static_cast<size_t>(position)]);
        if (from >= 0 && from != position) {
            moveSection(from, position);
        }
    }
}

// ---- painting

void CFlatHeaderCtrl::paintEvent(QPaintEvent* event) {
    QPainter target(viewport());
    CBufferDC buffer(target, event->rect());
    PaintHeader(buffer.Painter(), event->rect());
}

void CFlatHeaderCtrl::PaintHeader(QPainter& painter, const QRect& clip) {
    if (!clip.isValid()) {
        return;
    }
    const QRect client = viewport()->rect();
    // With WA_OpaquePaintEvent set, this fill is the only background the exposed area gets.
    painter.fillRect(clip, m_crFace);
    const int n = count();
    painter.save();
    painter.setFont(font());
    painter.setPen(m_crLabel);
    painter.setBackground(m_crFace);

    // QRect::right() is one pixel short of left + width, hence the explicit sum.
    const int clipRight = clip.left() + clip.width(); // exclusive, as item rectangles are
    int total = 0;
    // Walks visual positions; total sums the widths of all visible sections, painted or not, so
    // the frame spans them all.
    for (int i = 0; i < n; ++i) {
        const int idx = logicalIndex(i);
        if (isSectionHidden(idx)) {
            continue;
        }
        const HeaderItem item =
            ReadItem(idx, HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE);
        const QRect rc = ItemRect(idx);
        const int right = rc.left() + rc.width();
        // Sections wholly outside the clip are skipped, but their widths still count.
        if (!(right < clip.left() || rc.left() > clipRight)) {
            QRect inner = rc.adjusted(m_nGap, 0, -m_nGap, 0);
            if (idx == m_nSortColumn) {
                const QRect mark = SortMarkRect(rc);
                if (!mark.isEmpty()) {
                    DrawSortMark(painter, mark);
                    // The label area then ends one gap plus one pixel before the arrow.
                    inner.setRight(mark.left() - m_nGap - 1);
                }
            }
            PaintItem(painter, inner, item);
            // Only a left press on the heading itself (not on a divider) of this same section
            // shows as pressed.
            if ((m_nButtonFlags & Qt::LeftButton) && idx == m_nItemAtCursor &&
                (m_hitInfo.flags & HHT_ONHEADER)) {
                // The pressed look: the whole item inverted.
                painter.save();
                // Filling black under NotDestination inverts every pixel of the section.
                painter.setCompositionMode(QPainter::RasterOp_NotDestination);
                painter.fillRect(rc, Qt::black);
                painter.restore();
            }
            // Visual positions below the last get an etched divider inset 2 pixels top and bottom:
            // a 24-pixel section gets a 20-pixel line, dark at right - 1 and light at right.
            if (i < n - 1) {
                const int height = (rc.top() + rc.height() - 2) - (rc.top() + 2);
                if (height > 0) {
                    painter.fillRect(QRect(right - 1, rc.top() + 2, 1, height), m_crDark);
                    painter.fillRect(QRect(right, rc.top() + 2, 1, height), m_crLight);
                }
            }
        }
        total += item.width;
    }
    if (n > 0 && total > 0) {
        // The frame starts where the first heading starts, so it scrolls with the columns.
        DrawFrame(painter,
                  QRect(client.left() - offset(), client.top(), total + 1, client.height()));
    }
    if (m_nDropSlot >= 0 && n > 0) {
        // Drawn last, over the headings and frame.
        DrawDropMarker(painter, n);
    }
    painter.restore();
}

void CFlatHeaderCtrl::DrawFrame(QPainter& painter, const QRect& rect) const {
    const int x = rect.left();
    const int y = rect.top();
    const int cx = rect.width();
    const int cy = rect.height();
    // Light top and left edges and dark right and bottom edges; the dark ones run the full length
    // and cover the corners.
    painter.fillRect(QRect(x, y, cx - 1, 1), m_crLight);
    painter.fillRect(QRect(x, y, 1, cy - 1), m_crLight);
    painter.fillRect(QRect(x + cx - 1, y, 1, cy), m_crDark);
    painter.fillRect(QRect(x, y + cy - 1, cx, 1), m_crDark);
}

void CFlatHeaderCtrl::DrawDropMarker(QPainter& painter, int count) const {
    int x = 0;
    if (m_nDropSlot < count) {
        // Slots below count sit one pixel left of the section at that visual position; slot count
        // sits at the last section's right end.
        x = ItemRect(logicalIndex(m_nDropSlot)).left() - 1;
    } else {
        const QRect last = ItemRect(logicalIndex(count - 1));
        x = last.left() + last.width();
    }
    const int bottom = viewport()->height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_crDropMark, 1));
    painter.setBrush(m_crDropMark);
    painter.drawPolygon(
        QPolygon({QPoint(x - 4, bottom - 1), QPoint(x, bottom - 5), QPoint(x + 4, bottom - 1)}));
    // The same 9-pixel-wide triangle at each edge, both pointing into the header.
    painter.drawPolygon(QPolygon({QPoint(x - 4, 0), QPoint(x, 4), QPoint(x + 4, 0)}));
    painter.restore();
}

void CFlatHeaderCtrl::SetSortMark(int column, bool ascending) {
    // No repaint when nothing changes.
    if (column == m_nSortColumn && ascending == m_bSortAscending) {
        return;
    }
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    viewport()->update();
}

// An arrow as wide as the font is high, half as high, at the right end of the heading and
// centred on its height; nothing when the heading is too narrow to show it beside a letter.
QRect CFlatHeaderCtrl::SortMarkRect(const QRect& itemRect) const {
    // Forced odd so the apex has a middle pixel: a font 15 high gives 10 | 1 = 11 wide and 6 high,
    // and a font 9 high gives the minimum 7.
    const int width = std::max(7, (fontMetrics().height() * 2 / 3) | 1);
    const int height = width / 2 + 1;
    const int right = itemRect.left() + itemRect.width() - m_nGap;
    const int left = right - width;
    // The arrow needs room for the left gap and one average character before it.
    if (left < itemRect.left() + m_nGap + fontMetrics().averageCharWidth()) {
        return {};
    }
    return QRect(left, itemRect.top() + (itemRect.height() - height) / 2, width, height);
}

// Drawn etched, as the frame is: the lit sides in the light colour, the shaded ones dark.
void CFlatHeaderCtrl::DrawSortMark(QPainter& painter, const QRect& rect) const {
    const int l = rect.left();
    const int r = rect.left() + rect.width() - 1;
    const int t = rect.top();
    const int b = rect.top() + rect.height() - 1;
    const int mid = l + rect.width() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_bSortAscending) { // apex up: the left slope shaded, the right slope and base lit
        painter.setPen(m_crDark);
        painter.drawLine(mid, t, l, b);
        painter.setPen(m_crLight);
        painter.drawLine(mid, t, r, b);
        painter.drawLine(l, b, r, b);
    } else { // apex down: the top and the left slope shaded, the right slope lit
        painter.setPen(m_crDark);
        painter.drawLine(l, t, r, t);
        painter.drawLine(l, t, mid, b);
        painter.setPen(m_crLight);
        painter.drawLine(r, t, mid, b);
    }
    painter.restore();
}

// Lays out the parts from the left, moving x past each one drawn by its width plus the gap and
// pulling r in for a bitmap placed at the right end. With rect 0 to 100, a 16-wide image and gap
// 4, a left label starts at 20. The result is always 0.
int CFlatHeaderCtrl::PaintItem(QPainter& painter, QRect rect, HeaderItem item) {
    const int g = m_nGap;
    int x = rect.left();
    int r = rect.left() + rect.width();
    int w = 0;
    switch (item.format & HDF_JUSTIFYMASK) {
    case HDF_LEFT:
        // Left: image, then label, then the bitmap right-aligned in what remains.
        if ((w = PaintImage(painter, x, r, rect, item, false)) > 0) {
            x += w + g;
        }
        if ((w = PaintLabel(painter, x, r, rect, item, HDF_LEFT)) > 0) {
            x += w + g;
        }
        PaintBitmap(painter, x, r, rect, item, true);
        break;
    case HDF_CENTER:
        // Centre: image at the left, bitmap at the right, and the label centred between them.
        if ((w = PaintImage(painter, x, r, rect, item, false)) > 0) {
            x += w + g;
        }
        if ((w = PaintBitmap(painter, x, r, rect, item, true)) > 0) {
            r -= w + g;
        }
        PaintLabel(painter, x, r, rect, item, HDF_CENTER);
        break;
    case HDF_RIGHT:
        // Right: the bitmap goes first unless HDF_BITMAP_ON_RIGHT moves it to the right end; the
        // label is right-aligned last.
        if (!(item.format & HDF_BITMAP_ON_RIGHT) &&
            (w = PaintBitmap(painter, x, r, rect, item, false)) > 0) {
            x += w + g;
        }
        if ((w = PaintImage(painter, x, r, rect, item, false)) > 0) {
            x += w + g;
        }
        if ((item.format & HDF_BITMAP_ON_RIGHT) &&
            (w = PaintBitmap(painter, x, r, rect, item, true)) > 0) {
            r -= w + g;
        }
        PaintLabel(painter, x, r, rect, item, HDF_RIGHT);
        break;
    default:
        break; // no justification of its own: nothing is drawn
    }
    return 0;
}

int CFlatHeaderCtrl::PaintImage(QPainter& painter, int left, int right, const QRect& rect,
                                const HeaderItem& item, bool placeRight) const {
    if (!(item.format & HDF_IMAGE) || item.image.isNull()) {
        return 0;
    }
    const QSize size = LogicalSize(item.image);
    // A part that does not fit is left out entirely, not clipped, and takes no space.
    if (!Fits(left, right, size.width())) {
        return 0;
    }
    const int x = placeRight ? right - size.width() : left;
    painter.drawPixmap(x, CentredTop(rect, size.height()), item.image);
    return size.width();
}

int CFlatHeaderCtrl::PaintBitmap(QPainter& painter, int left, int right, const QRect& rect,
                                 const HeaderItem& item, bool placeRight) const {
    if (!(item.format & HDF_BITMAP) || item.bitmap.isNull()) {
        return 0;
    }
    const QSize size = LogicalSize(item.bitmap);
    if (!Fits(left, right, size.width())) {
        return 0;
    }
    const int x = placeRight ? right - size.width() : left;
    painter.drawPixmap(x, CentredTop(rect, size.height()), item.bitmap);
    return size.width();
}

int CFlatHeaderCtrl::PaintLabel(QPainter& painter, int left, int right, const QRect& rect,
                                const HeaderItem& item, int justify) const {
    const int width = right - left;
    // A label needs HDI_TEXT in the mask and HDF_STRING in the format.
    if (width <= 0 || !(item.mask & HDI_TEXT) || !(item.format & HDF_STRING)) {
        return 0;
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const int measured = metrics.horizontalAdvance(item.text);
    const Qt::Alignment align = justify == HDF_RIGHT    ? Qt::AlignRight
                                : justify == HDF_CENTER ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
    painter.drawText(QRect(left, rect.top(), width, rect.height()),
                     int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                     metrics.elidedText(item.text, Qt::ElideRight, width));
    // A label elided to fit still reports the whole width given to it.
    const int drawn = std::min(measured, width);
    return drawn > 0 ? drawn : 0;
}

// ---- the mouse

void CFlatHeaderCtrl::RefreshHitCache(const QPoint& viewportPos) {
    m_hitInfo = HitTest(viewportPos);
    m_nItemAtCursor = m_hitInfo.item;
    if (m_nItemAtCursor >= 0) {
        // With no item under the pointer, the previous order is kept.
        m_nOrderAtCursor = visualIndex(m_nItemAtCursor);
    }
}

bool CFlatHeaderCtrl::RecordPress(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The cache follows the pointer until a button goes down and stays as it was at the
    // press until the release.
    if (!(m_nButtonFlags & Qt::LeftButton)) {
        RefreshHitCache(pos);
    }
    // buttons() here already holds the pressed button, so later moves see the left button down.
    m_nButtonFlags = event->buttons();
    m_ptButton = pos;
    if (m_nItemAtCursor < 0) {
        return false;
    }
    // The order is read too, so drag handlers get the column's visual position.
    m_pressedItem = ReadItem(m_nItemAtCursor, HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_BITMAP |
                                                  HDI_IMAGE | HDI_ORDER);
    if (m_hitInfo.flags & HHT_ONHEADER) {
        viewport()->update(ItemRect(m_nItemAtCursor));
    }
    if (m_hitInfo.flags & HHT_ONDIVIDER) {
        // Later moves then go straight to Qt's resizing.
        m_bSizing = true;
    }
    return true;
}

void CFlatHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        RecordPress(event);
    }
    // Qt always sees the press as well, so its own resize start and section press handling run.
    QHeaderView::mousePressEvent(event);
}

void CFlatHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: the header's state as for any press, then Qt's
    // own handling (a double click on a divider fits the column to its contents).
    if (event->button() == Qt::LeftButton) {
        RecordPress(event);
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void CFlatHeaderCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!(m_nButtonFlags & Qt::LeftButton)) {
        RefreshHitCache(pos);
        // Qt's header shows the resize cursor over a divider; its move handling is not
        // reached here, so the header sets it.
        if (m_hitInfo.flags & HHT_ONDIVIDER) {
            viewport()->setCursor(Qt::SplitHCursor);
        } else {
            viewport()->unsetCursor();
        }
        return;
    }
    if (m_nItemAtCursor < 0) {
        return;
    }
    // The order of the tests below matters: resizing goes to Qt before anything else, and a press
    // on a divider never starts a drag.
    if (m_bSizing) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    if (!(m_hitInfo.flags & HHT_ONHEADER)) {
        return;
    }
    if (m_bMovingColumn) {
        MoveDrag(pos, event->globalPosition().toPoint());
        return;
    }
    if (!m_bDragDrop) {
        return;
    }
    const int cx = QApplication::startDragDistance();
    const int cy = cx;
    // A press at (50, 10) with a drag distance of 10 gives the box from (40, 0) to (59, 19); a
    // move to x 60 starts the drag.
    const QRect box(QPoint(m_ptButton.x() - cx, m_ptButton.y() - cy),
                    QPoint(m_ptButton.x() + cx - 1, m_ptButton.y() + cy - 1));
    if (box.contains(pos)) {
        return;
    }
    StartDrag();
}

void CFlatHeaderCtrl::StartDrag() {
    HeaderDragEvent begin{m_nItemAtCursor, 0, &m_pressedItem, false};
    // Receivers see the event during the emit and may set vetoed, which is read right after.
    emit beginDrag(&begin);
    if (!begin.vetoed) {
        auto window = std::make_unique<CHeaderDragWnd>();
        const QRect item = ItemRect(m_nItemAtCursor);
        // The window is placed over the heading in global coordinates.
        window->Open(QRect(viewport()->mapToGlobal(item.topLeft()), item.size()), this);
        m_pFloatWnd = std::move(window);
    }
    // A refused start still runs as a drag until the release, without a window or marker.
    viewport()->grabMouse();
    m_bMovingColumn = true;
}

int CFlatHeaderCtrl::SlotAt(const QPoint& viewportPos) const {
    const HeaderHitInfo hit = HitTest(viewportPos);
    // -1 when the point is over no section.
    if (hit.item < 0) {
        return -1;
    }
    const QRect rc = ItemRect(hit.item);
    const int middle = (rc.left() + rc.left() + rc.width()) / 2;
    // With left 100 and width 80 the middle is 140: x 150 gives the slot after the section, and x
    // 130 gives the slot before it.
    return visualIndex(hit.item) + (viewportPos.x() > middle ? 1 : 0);
}

void CFlatHeaderCtrl::MoveDrag(const QPoint& viewportPos, const QPoint& globalPos) {
    if (!m_pFloatWnd) {
        return;
    }
    const int w = m_pFloatWnd->width();
    const int h = m_pFloatWnd->height();
    // Centres the window on the pointer; >> 1 halves the size.
    m_pFloatWnd->move(globalPos.x() - (w >> 1), globalPos.y() - (h >> 1));
    if (!m_pFloatWnd->isVisible()) {
        m_pFloatWnd->show();
    }
    m_pFloatWnd->raise();

    int slot = SlotAt(viewportPos);
    // Both slots touch the dragged column itself: a column at visual 2 makes slots 2 and 3 give
    // -1.
    if (slot == m_nOrderAtCursor || slot == m_nOrderAtCursor + 1) {
        slot = -1; // dropping there would not move the column
    }
    if (slot != m_nDropSlot) {
        m_nDropSlot = slot;
        viewport()->update();
    }
}

void CFlatHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // Updated before the tests, so the cache follows the pointer again after this release.
    m_nButtonFlags = event->buttons();
    m_ptButton = event->position().toPoint();
    if (m_nItemAtCursor < 0) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // Sizing ends with any left release that had a pressed section.
    m_bSizing = false;
    if (!(m_hitInfo.flags & HHT_ONHEADER)) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    if (m_bMovingColumn) {
        EndDrag();
        // A drag is no click: Qt's release handling ends its press state but would report a
        // click when the drag ends over the heading it began on, so its signals are held.
        const QSignalBlocker noClick(this);
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // Repaints the section to clear its pressed look.
    viewport()->update(ItemRect(m_nItemAtCursor));
    QHeaderView::mouseReleaseEvent(event);
}

void CFlatHeaderCtrl::EndDrag() {
    HeaderDragEvent end{m_nItemAtCursor, 0, &m_pressedItem, false};
    emit endDrag(&end);
    if (!end.vetoed && m_nDropSlot >= 0) {
        // Only an unvetoed drag with a valid drop slot moves the column.
        Reorder();
    }
    m_pFloatWnd.reset();
    // Released only while the viewport still holds the grab.
    if (QWidget::mouseGrabber() == viewport()) {
        viewport()->releaseMouse();
    }
    m_bMovingColumn = false;
    m_nDropSlot = -1;
    // A full repaint clears the drop marker.
    viewport()->update();
}

void CFlatHeaderCtrl::Reorder() {
    const int n = count();
    const int s = m_nOrderAtCursor;
    const int d = m_nDropSlot;
    // d may equal n, meaning a drop after the last column.
    if (s < 0 || s >= n || d < 0 || d > n) {
        return;
    }
    try {
        // Both orders in one allocation: the old one first, then the new one.
        std::vector<int> orders(2 * static_cast<size_t>(n));
        int* old = orders.data();
        int* moved = orders.data() + n;
        for (int p = 0; p < n; ++p) {
            old[p] = logicalIndex(p);
        }
        int j = 0;
        for (int i = 0; i < n; ++i) {
            if (j == s) {
                ++j;
            }
            // When dropping to the right, d - 1 is used because taking the column out shifts later
            // slots left. With n 4, order [a,b,c,d], s 1 and d 3, the result is [a,c,b,d]; with s
            // 2 and d 0, it is [c,a,b,d].
            if ((s < d && i == d - 1) || (s >= d && i == d)) {
                moved[i] = old[s];
            } else {
                moved[i] = old[j++];
            }
        }
        SetOrderArray(std::vector<int>(moved, moved + n));
    } catch (const std::bad_alloc&) {
        // No memory for the orders: the columns stay where they are.
    }
}

int CFlatHeaderCtrl::SetHotDivider(bool byPoint, int value) {
    if (byPoint) {
        const auto bits = static_cast<unsigned>(value);
        // The low 16 bits are global x and the high 16 bits are global y, both read as unsigned.
        const QPoint global(static_cast<int>(bits & 0xFFFFu), static_cast<int>(bits >> 16));
        m_nDropSlot = SlotAt(viewport()->mapFromGlobal(global));
    } else {
        m_nDropSlot = value;
    }
    viewport()->update();
    // The slot set, -1 when the point is over no section; slots next to the dragged column are not
    // filtered here as they are in MoveDrag.
    return m_nDropSlot;
}

} // namespace hl
