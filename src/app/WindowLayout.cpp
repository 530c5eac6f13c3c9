/*
 * Converts between a widget's geometry and a saved placement record: flags, a show command, and a
 * normal rectangle with exclusive right and bottom edges. It also fits a saved rectangle back onto
 * the current screens. ApplyPlacement gives FitIntoWorkArea the available geometry of every
 * screen; the fit picks the work area with the largest overlap, then shrinks and clamps the framed
 * rectangle into it. KeepFrameInWorkArea repeats the fit once the window is visible and its real
 * frame margins are known. Where CanPlaceWindows is false, only the size is applied.
 */
#include "app/WindowLayout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>

namespace hl {
namespace {

// For example, QRect(10, 20, 100, 50) becomes {10, 20, 110, 70}.
PlacementRect ToPlacement(const QRect& rect) {
    // Right and bottom lie just outside the rectangle.
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

} // namespace

LayoutRecord CaptureLayout(const QWidget& window) {
    LayoutRecord record;
    // Without a primary screen the screen size keeps the record's defaults.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        record.screenWidth = primary->geometry().width();
        record.screenHeight = primary->geometry().height();
    }
    WindowPlacement& placement = record.placement;
    const Qt::WindowStates state = window.windowState();
    const bool maximised = (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
    const bool minimised = (state & Qt::WindowMinimized) != 0;
    placement.flags = maximised ? WPF_RESTORETOMAXIMIZED : 0;
    placement.showCmd = minimised ? SW_SHOWMINIMIZED : maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // normalGeometry keeps the restored rectangle of a maximised or minimised window; it is empty
    // if the window was never in the normal state, hence the fallback.
    QRect normal = (maximised || minimised) ? window.normalGeometry() : window.geometry();
    if (normal.isEmpty()) {
        normal = window.geometry();
    }
    placement.normalPosition = ToPlacement(normal);
    // A window that was never shown has no placement to report.
    if (window.windowHandle() == nullptr) {
        // A length of 0 makes ApplyPlacement reject the record, since it requires
        // kPlacementLength.
        placement.length = 0;
    }
    return record;
}

QRect FitIntoWorkArea(const PlacementRect& rect, const QList<QRect>& workAreas,
                      const QRect& primary, const QMargins& frame) {
    // 64-bit throughout: a saved left of INT32_MIN or a size of 40000 must neither wrap nor
    // overflow on the way into the work area.
    if (static_cast<int64_t>(rect.right) <= rect.left ||
        static_cast<int64_t>(rect.bottom) <= rect.top) {
        return {};
    }
    // Frame margins grow the client rectangle to the outer frame: {100, 100, 900, 700} with
    // margins left 1, top 30, right 1, bottom 1 gives left 99, top 70, width 802, height 631.
    const int64_t left = int64_t{rect.left} - frame.left();
    const int64_t top = int64_t{rect.top} - frame.top();
    const int64_t width = int64_t{rect.right} + frame.right() - left;
    const int64_t height = int64_t{rect.bottom} + frame.bottom() - top;
    // The primary area is used when no work area overlaps.
    QRect area = primary;
    int64_t best = 0;
    for (const QRect& work : workAreas) {
        const int64_t overlapX = std::min<int64_t>(left + width, work.x() + int64_t{work.width()}) -
                                 std::max<int64_t>(left, work.x());
        const int64_t overlapY =
            std::min<int64_t>(top + height, work.y() + int64_t{work.height()}) -
            std::max<int64_t>(top, work.y());
        // The largest overlap area wins, and on a tie the earlier screen is kept.
        if (overlapX > 0 && overlapY > 0 && overlapX * overlapY > best) {
            best = overlapX * overlapY;
            area = work;
        }
    }
    if (area.isEmpty()) {
        return {};
    }
    const int64_t fittedWidth = std::min<int64_t>(width, area.width());
    const int64_t fittedHeight = std::min<int64_t>(height, area.height());
    // Size is capped first, then position: a width of 802 at left 1500 in area (0, 0, 1920, 1040)
    // clamps x to 1118.
    const int64_t x = std::clamp<int64_t>(left, area.x(), area.x() + area.width() - fittedWidth);
    const int64_t y = std::clamp<int64_t>(top, area.y(), area.y() + area.height() - fittedHeight);
    const QRect fitted(static_cast<int>(x), static_cast<int>(y), static_cast<int>(fittedWidth),
                       static_cast<int>(fittedHeight));
    // Removing the frame again gives client geometry; an area smaller than the frame yields an
    // empty result, which callers read as "no fit".
    const QRect inner = fitted.marginsRemoved(frame);
    return inner.isEmpty() ? QRect() : inner;
}

void KeepFrameInWorkArea(QWidget& window) {
    const QWindow* handle = window.windowHandle();
    // Only a visible window in the normal state is adjusted, because the window manager sizes
    // maximised, full-screen and minimised windows.
    if (handle == nullptr || !window.isVisible() ||
        (window.windowState() &
         (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) != 0) {
        return;
    }
    const QScreen* screen = handle->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect work = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (work.isEmpty() || work.contains(frame)) {
        return;
    }
    const QRect inner = window.geometry();
    // The current screen's work area serves both as the only candidate and as the fallback.
    const QRect fitted = FitIntoWorkArea(ToPlacement(inner), {work}, work, handle->frameMargins());
    // Geometry is set only when the fit actually moves or resizes the window.
    if (!fitted.isEmpty() && fitted != inner) {
        window.setGeometry(fitted);
    }
}

bool CanPlaceWindows() {
    // Wayland platform names start with "wayland", and clients there cannot position their own
    // windows.
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

bool ApplyPlacement(QWidget& window, const WindowPlacement& placement) {
    if (placement.length != kPlacementLength) {
        return false;
    }
    QList<QRect> workAreas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        workAreas.push_back(screen->availableGeometry());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary != nullptr ? primary->availableGeometry() : QRect();
    // The frame the window has so far: none on X11 before the window manager has framed it
    // (KeepFrameInWorkArea sees to it then).
    const QWindow* handle = window.windowHandle();
    const QRect fitted = FitIntoWorkArea(placement.normalPosition, workAreas, primaryArea,
                                         handle != nullptr ? handle->frameMargins() : QMargins());
    if (fitted.isEmpty()) {
        return false;
    }
    if (!CanPlaceWindows()) {
        // Only the size is applied; the position is left to the compositor.
        window.resize(fitted.size()); // the compositor places the window
        return true;
    }
    window.setGeometry(fitted);
    return true;
}

} // namespace hl
