/*
 * Picks highlight colours for changed rows and measures colour contrast: each channel is
 * linearised, weighted into a luminance, and two luminances give the ratio used for the text
 * check.
 */
#include "listview/ChangeColors.h"

#include <algorithm>
#include <cmath>

namespace hl {
namespace {

double Channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The brighter luminance always goes on top, so the result is at least 1; black on white gives
    // (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ChangeColors ChangeColorsFor(RowChange change, const QPalette& palette) {
    // The palette counts as dark when its base colour's luminance is below 0.2, and that picks the
    // shade set below.
    const bool dark = Luminance(palette.color(QPalette::Base)) < 0.2;
    QColor background;
    switch (change) {
    case RowChange::None:
        return {};
    case RowChange::Opened:
        background = dark ? QColor(0x1e, 0x55, 0x2a) : QColor(0xc6, 0xef, 0xce);
        break;
    case RowChange::State:
        background = dark ? QColor(0x5e, 0x4e, 0x00) : QColor(0xff, 0xeb, 0x9c);
        break;
    case RowChange::Vanished:
        background = dark ? QColor(0x70, 0x1f, 0x24) : QColor(0xff, 0xc7, 0xce);
        break;
    }
    // The palette's own text colour where it reads well on the shade, else black or white.
    QColor text = palette.color(QPalette::Text);
    if (ContrastRatio(text, background) < 4.5) {
        // On a tie, black wins.
        text = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
                   ? QColor(Qt::black)
                   : QColor(Qt::white);
    }
    return {background, text};
}

} // namespace hl
