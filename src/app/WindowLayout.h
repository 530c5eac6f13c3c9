#pragma once

#include "app/LayoutRecord.h"

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

namespace hl {

// The window's layout record now: the primary screen's size, and the placement with the
// window's normal rectangle (the one it has, or returns to, when neither maximised nor
// minimised). The rectangle is the window's own, inside the window manager's frame, which
// X11 window managers draw and which the program cannot size before the window is mapped.
LayoutRecord CaptureLayout(const QWidget& window);

// Applies the placement's normal rectangle to a window that is not shown yet, fitted into
// the work area of the screen it lies on most (FitIntoWorkArea): position and size where the
// desktop lets a program place its windows, the size only where it does not (Wayland). False,
// with nothing applied, for a placement of another length or an empty rectangle.
bool ApplyPlacement(QWidget& window, const WindowPlacement& placement);

// `rect` fitted into a work area, as a window is placed on a desktop: the work area that
// `rect` overlaps most (the first of equal ones; `primary` when it overlaps none) bounds its
// size, and the rectangle is then moved, as little as it takes, to lie wholly inside it. The
// rectangle's fields may hold any 32-bit values; an empty rectangle gives an empty one.
// With a frame, it is the framed rectangle that is fitted, and `rect` stays inside it.
QRect FitIntoWorkArea(const PlacementRect& rect, const QList<QRect>& workAreas,
                      const QRect& primary, const QMargins& frame = QMargins());

// Moves and, where it must, shrinks a shown window whose frame reaches out of the work area
// of its screen (the window manager's frame is known only once the window is shown). A
// maximised or full-screen window is left alone.
void KeepFrameInWorkArea(QWidget& window);

// Whether the desktop lets a program position its windows (not on Wayland).
bool CanPlaceWindows();

} // namespace hl
