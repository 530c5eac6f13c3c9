/*
 * Turns the static menu tables into Qt menus. Each item that is not a separator becomes a QAction
 * whose data holds its command id, so CommandIdOf can map a triggered action back to that id.
 */
#include "resources/MenuBuilder.h"

#include <QAction>
#include <QKeySequence>

namespace hl {
namespace {

void AddItems(QMenu& menu, const MenuPopup& popup) {
    for (const MenuItem& item : popup.items) {
        if (item.IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        if (item.shortcut != nullptr) {
            // The shortcut is in QKeySequence's portable form, such as "Ctrl+Shift+E".
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        }
    }
}

} // namespace

std::unique_ptr<QMenu> BuildPopupMenu(const MenuPopup& popup, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(QString::fromUtf8(popup.text), parent);
    AddItems(*menu, popup);
    return menu;
}

// An unknown id returns false and leaves the bar as it was.
bool FillMenuBar(QMenuBar& bar, int menuId) {
    const MenuResource* resource = FindMenu(menuId);
    if (resource == nullptr) {
        return false;
    }
    for (const MenuPopup& popup : resource->popups) {
        // The bar takes ownership of the popups it is given as children.
        QMenu* menu = bar.addMenu(QString::fromUtf8(popup.text));
        AddItems(*menu, popup);
    }
    return true;
}

int CommandIdOf(const QAction* action) {
    // 0 stands for no command, the same id a separator has.
    if (action == nullptr || action->isSeparator()) {
        return 0;
    }
    bool ok = false;
    const int id = action->data().toInt(&ok);
    // ok stays false when the data is not an int, giving 0.
    return ok ? id : 0;
}

} // namespace hl
