/*
 * Checks the compiled-in resource tables and the Qt objects built from them. Menus are flattened
 * to text lines twice, once from the MenuResource table and once from the QMenuBar that
 * FillMenuBar fills, and both must equal the same expected list, so the table and the builder have
 * to agree line for line. Dialog templates, controls, icons, toolbars and bitmaps are looked up by
 * id and checked for exact sizes, positions and pixels, while an id found in no table must give a
 * null, false, empty or zero result. DialogUnits conversion is checked against worked pixel values
 * and against font size.
 */
#include "resources/DialogTemplate.h"
#include "resources/DialogUnits.h"
#include "resources/Icons.h"
#include "resources/MenuBuilder.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/Toolbars.h"

#include <QApplication>
#include <QKeySequence>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hl {
namespace {

// A menu as text: popups in brackets, items as "id text", separators as "-".
std::vector<std::string> Flatten(const MenuResource& menu) {
    std::vector<std::string> lines;
    for (const MenuPopup& popup : menu.popups) {
        lines.push_back(std::string("[") + popup.text + "]");
        for (const MenuItem& item : popup.items) {
            // A separator prints as "-" alone. Any other item prints as its id and text, with a
            // bracketed shortcut only when it has one, so an item without a shortcut carries no
            // trailing space.
            lines.push_back(item.IsSeparator() ? "-"
                                               : std::to_string(item.id) + " " + item.text +
                                                     (item.shortcut != nullptr
                                                          ? std::string(" [") + item.shortcut + "]"
                                                          : std::string()));
        }
    }
    return lines;
}

// One test parameter: name gives the instantiated test its suffix, id is looked up with FindMenu
// and FillMenuBar, and lines is the expected flattened text.
struct MenuCase {
    const char* name;
    int id;
    std::vector<std::string> lines;
};

// Texts keep their ampersands as written, as in "[&Tools]", so both tests compare mnemonic markers
// too.
const std::vector<MenuCase> kMenus = {
    {"Main",
     131,
     {"[File]",
      "32792 Export to File [Ctrl+E]",
      "-",
      "32774 Exit [Ctrl+Q]",
      "-",
      "32800 Export As... [Ctrl+Shift+E]",
      "-",
      "32903 Log Changes...",
      "[Action]",
      "32780 Refresh Now [F5]",
      "-",
      "32793 Close Connection",
      "-",
      "32788 Start Monitoring",
      "32789 Stop Monitoring",
      "-",
      "32840 Show All Owners",
      "-",
      "32841 Terminate Process... [Ctrl+T]",
      "[View]",
      "32901 Highlight Changes",
      "32902 Notify on New Listeners",
      "-",
      "32910 Resolve Addresses",
      "32911 Columns",
      "[&Tools]",
      "32785 &Settings...",
      "[Help]",
      "32779 Contents [F1]",
      "32777 About..."}},
    {"Tray", 137, {"[my tray]", "32782 Refresh", "32783 Show", "-", "32781 Exit"}},
    {"ListPopup",
     141,
     {"[Popup]", "32784 Refresh List", "-", "32791 Close Connection", "-", "32812 Copy [Ctrl+C]",
      "32813 Properties... [Alt+Return]", "-", "32842 Terminate Process... [Ctrl+T]"}},
};

class MenuResources : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuResources, HoldExactlyTheQuotedItems) {
    const MenuResource* menu = FindMenu(GetParam().id);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Flatten(*menu), GetParam().lines);
}

// The Qt menus built from them carry the same texts, ids and separators.
TEST_P(MenuResources, BuildQtMenusWithTheirIds) {
    const MenuResource* menu = FindMenu(GetParam().id);
    ASSERT_NE(menu, nullptr);
    QMenuBar bar;
    ASSERT_TRUE(FillMenuBar(bar, GetParam().id));
    std::vector<std::string> lines;
    for (QAction* popup : bar.actions()) {
        lines.push_back("[" + popup->text().toStdString() + "]");
        // popup->menu() is used unchecked, so every top-level action FillMenuBar adds must carry a
        // submenu.
        for (QAction* item : popup->menu()->actions()) {
            std::string line = item->isSeparator() ? "-"
                                                   : std::to_string(CommandIdOf(item)) + " " +
                                                         item->text().toStdString();
            // PortableText gives a fixed spelling such as "Ctrl+Shift+E" whatever the locale, so
            // it can match the resource's shortcut string.
            if (!item->shortcut().isEmpty()) {
                line += " [" + item->shortcut().toString(QKeySequence::PortableText).toStdString() +
                        "]";
            }
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, GetParam().lines);
}

// Tests are named after MenuCase::name, for example HoldExactlyTheQuotedItems/Main.
INSTANTIATE_TEST_SUITE_P(All, MenuResources, testing::ValuesIn(kMenus),
                         [](const auto& info) { return std::string(info.param.name); });

// 999 is used throughout as an id that no table holds.
TEST(Resources, UnknownIdsFindNothing) {
    EXPECT_EQ(FindMenu(999), nullptr);
    EXPECT_EQ(FindDialogTemplate(999), nullptr);
    QMenuBar bar;
    EXPECT_FALSE(FillMenuBar(bar, 999));
    EXPECT_TRUE(LoadIconResource(999).isNull());
    EXPECT_TRUE(LoadIconPixmap(999, 16).isNull());
    EXPECT_EQ(CommandIdOf(nullptr), 0);
}

TEST(Resources, MainDialogTemplate) {
    const DialogTemplate* dialog = FindDialogTemplate(IDD_PORTS_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "Harborlight Scanner");
    EXPECT_EQ(dialog->menuId, IDR_MAIN_MENU);
    EXPECT_EQ(dialog->rect.cx, 328);
    EXPECT_EQ(dialog->rect.cy, 238);
    const DialogControl* list = FindControl(*dialog, IDC_PORT_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, ControlKind::ListView);
    // Dialog-unit rectangle as x, y, cx, cy, not pixels.
    EXPECT_EQ((std::vector{list->rect.x, list->rect.y, list->rect.cx, list->rect.cy}),
              (std::vector{5, 37, 317, 183}));
    const DialogControl* line = FindControl(*dialog, IDC_SEPARATOR);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->kind, ControlKind::EtchedLine);
    EXPECT_EQ((std::vector{line->rect.x, line->rect.y, line->rect.cx, line->rect.cy}),
              (std::vector{0, 31, 328, 1}));
}

TEST(Resources, DialogUnitsScaleByAQuarterOfTheCharacterWidthAndAnEighthOfItsHeight) {
    // A font 7 pixels wide on average and 13 high, as a common desktop font is.
    const DialogUnits units(7, 13);
    // With bases 7 and 13, x scales by 7/4 and y by 13/8: 5 to 8.75 to 9, 37 to 60.125 to 60, 317
    // to 554.75 to 555, 183 to 297.375 to 297, 328 to 574 and 238 to 386.75 to 387.
    EXPECT_EQ(units.ToPixels({5, 37, 317, 183}), QRect(9, 60, 555, 297));
    EXPECT_EQ(units.ToPixelsX(328), 574);
    EXPECT_EQ(units.ToPixelsY(238), 387);
    // Halves round away from zero.
    EXPECT_EQ(DialogUnits(6, 12).ToPixelsX(1), 2);
    EXPECT_EQ(DialogUnits(6, 12).ToPixelsX(-1), -2);

    // Measured from a font, the units follow its size.
    QFont small = QApplication::font();
    // Only the ordering is asserted, since the measured bases depend on the font the system
    // supplies.
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const DialogUnits fromSmall(small);
    const DialogUnits fromLarge(large);
    EXPECT_GT(fromSmall.BaseX(), 0);
    EXPECT_GT(fromLarge.BaseX(), fromSmall.BaseX());
    EXPECT_GT(fromLarge.BaseY(), fromSmall.BaseY());
}

TEST(Resources, IconsAreCompiledInAtTheirSizes) {
    for (const int size : {16, 32, 48}) {
        // Sizes 16, 32 and 48 are each expected exactly, with an alpha channel.
        const QPixmap image = LoadIconPixmap(IDR_MAINFRAME, size);
        ASSERT_FALSE(image.isNull()) << size;
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
    for (const int id : {IDI_JUNCTION, IDI_COMPUTERS, IDI_JUNCTION2}) {
        EXPECT_EQ(LoadIconPixmap(id, 16).size(), QSize(16, 16)) << id;
    }
    // 138 and 139 carry the same picture, 140 another.
    EXPECT_EQ(LoadIconPixmap(IDI_JUNCTION, 16).toImage(),
              LoadIconPixmap(IDI_JUNCTION2, 16).toImage());
    EXPECT_NE(LoadIconPixmap(IDI_JUNCTION, 16).toImage(),
              LoadIconPixmap(IDI_COMPUTERS, 16).toImage());
    // A size that is not stored is scaled from the nearest larger one.
    EXPECT_EQ(LoadIconPixmap(IDR_MAINFRAME, 24).size(), QSize(24, 24));
}

TEST(Resources, ToolbarAndItsBitmaps) {
    const ToolbarResource* toolbar = FindToolbar(IDR_TOOLBAR);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(QSize(toolbar->imageWidth, toolbar->imageHeight), QSize(24, 24));
    // The nonzero ids are commands of the main menu in the expected order: Refresh Now, Export to
    // File, Close Connection, Settings and About. A zero sits between each pair.
    EXPECT_EQ(std::vector<int>(toolbar->items.begin(), toolbar->items.end()),
              (std::vector{32780, 0, 32792, 0, 32793, 0, 32785, 0, 32777}));
    // A bitmap id is not a toolbar id, so FindToolbar must not match it.
    EXPECT_EQ(FindToolbar(IDB_TOOLBAR_NORMAL), nullptr);

    // Five 24 x 24 pictures side by side, 24 bits per pixel, on magenta; the same at 2x; the
    // hot bitmap like the normal one.
    for (const int scale : {1, 2}) {
        const QImage normal = LoadBitmapResource(IDB_TOOLBAR_NORMAL, scale);
        // 120 is five pictures of 24 pixels; at scale 2 the image is 240 x 48.
        ASSERT_EQ(normal.size(), QSize(120, 24) * scale) << scale;
        EXPECT_EQ(normal.depth(), 24);
        EXPECT_EQ(normal, LoadBitmapResource(IDB_TOOLBAR_HOT, scale));
        for (int picture = 0; picture < 5; ++picture) {
            // Each picture's corner is background.
            EXPECT_EQ(normal.pixel(picture * 24 * scale, 0) & 0xFFFFFF, 0xFF00FFu) << picture;
        }
    }
    // A toolbar id is not a bitmap, and scale 3 is not stored. Unlike icons, bitmaps are not
    // scaled, so both give a null image.
    EXPECT_TRUE(LoadBitmapResource(IDR_TOOLBAR).isNull());
    EXPECT_TRUE(LoadBitmapResource(IDB_TOOLBAR_NORMAL, 3).isNull());
}

} // namespace
} // namespace hl
