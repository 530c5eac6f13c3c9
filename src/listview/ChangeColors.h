#pragma once

#include "inventory/RowChange.h"

#include <QColor>
#include <QPalette>

namespace hl {

// The colours of highlighted rows: green for opened, yellow for a changed state, red for
// vanished, each as a background with a text colour that stays readable on it. On a dark
// palette (a dark base colour) the backgrounds are dark shades, on a light one light shades,
// so that a highlighted row never glares out of its list nor hides its text.
struct ChangeColors {
    QColor background;
    QColor text;
};

// The colours of a change on `palette`; nothing (invalid colours) for RowChange::None.
ChangeColors ChangeColorsFor(RowChange change, const QPalette& palette);

// The contrast ratio of two colours as WCAG defines it (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace hl
