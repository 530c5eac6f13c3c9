// The window's side of watching what changes: the highlight colours on light and dark
// palettes, and the choices kept in the layout profile.

#include "app/AppProfile.h"
#include "app/ChangeColors.h"
#include "app/WatchPreferences.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace hl {
namespace {

QPalette Palette(QColor base, QColor text) {
    QPalette p;
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    return p;
}

TEST(ChangeColors, ReadableAndDistinctOnLightAndDarkPalettes) {
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {
        {"light", Palette(Qt::white, Qt::black)},
        {"dark", Palette(QColor(0x23, 0x26, 0x29), QColor(0xef, 0xf0, 0xf1))},
        {"light base, grey text", Palette(QColor(0xf5, 0xf5, 0xf5), QColor(0x80, 0x80, 0x80))},
        {"dark base, dim text", Palette(QColor(0x10, 0x10, 0x10), QColor(0x60, 0x60, 0x60))},
    };
    for (const auto& [name, palette] : palettes) {
        const QColor base = palette.color(QPalette::Base);
        std::vector<QColor> seen;
        for (const RowChange change : {RowChange::Opened, RowChange::State, RowChange::Vanished}) {
            const ChangeColors c = ChangeColorsFor(change, palette);
            ASSERT_TRUE(c.background.isValid()) << name;
            EXPECT_GE(ContrastRatio(c.text, c.background), 4.5)
                << name << ": text must stay readable on the highlight " << int(change);
            // The shade belongs to the palette: light on light, dark on dark.
            EXPECT_LT(ContrastRatio(c.background, base), ContrastRatio(c.background, c.text))
                << name << ": the highlight must not glare out of the list " << int(change);
            EXPECT_NE(c.background, base) << name;
            for (const QColor& other : seen) {
                EXPECT_NE(c.background, other) << name;
            }
            seen.push_back(c.background);
        }
        // Hues: green for opened, yellow for a state change, red for vanished.
        EXPECT_NEAR(ChangeColorsFor(RowChange::Opened, palette).background.hslHue(), 130, 25);
        EXPECT_NEAR(ChangeColorsFor(RowChange::State, palette).background.hslHue(), 50, 15);
        const int red = ChangeColorsFor(RowChange::Vanished, palette).background.hslHue();
        EXPECT_TRUE(red <= 10 || red >= 340) << name << " " << red;
        EXPECT_FALSE(ChangeColorsFor(RowChange::None, palette).background.isValid());
    }
}

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WatchPreferences, KeptInTheLayoutProfileBesideTheOtherLines) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/harborlight.ini";
    std::ofstream(path) << "[Settings]\nLayout=CAAAAAAA\n";
    CAppProfile profile(path);

    EXPECT_EQ(WatchPreferences::Load(&profile), WatchPreferences{})
        << "highlighting on, log and alerts off when nothing is stored";
    EXPECT_EQ(WatchPreferences::Load(nullptr), WatchPreferences{});

    WatchPreferences chosen;
    chosen.highlightChanges = false;
    chosen.logChanges = true;
    chosen.changeLogPath = "/var/tmp/my changes.csv";
    chosen.notifyNewListeners = true;
    ASSERT_TRUE(chosen.Save(&profile));
    EXPECT_EQ(WatchPreferences::Load(&profile), chosen);
    EXPECT_NE(Read(path).find("Layout=CAAAAAAA\n"), std::string::npos);

    // Damaged or foreign values fall back to the defaults, one by one.
    std::ofstream(path) << "[Settings]\nHighlightChanges=yes\nLogChanges=1\n"
                           "ChangeLog=relative/changes.csv\nNotifyNewListeners=2\n";
    WatchPreferences expected;
    expected.logChanges = true;
    EXPECT_EQ(WatchPreferences::Load(&profile), expected);
}

} // namespace
} // namespace hl
