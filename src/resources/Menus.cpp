/*
 * Holds every menu of the program as constexpr tables. Items form popups, popups form menu
 * resources keyed by the ids of ResourceIds.h, and FindMenu finds one by a linear search. The
 * spans in MenuPopup and MenuResource point into these arrays, which live as long as the program.
 */
#include "resources/Menus.h"

#include "resources/ResourceIds.h"

#include <array>

namespace hl {
namespace {

// kMenuSeparator has id 0, which MenuItem::IsSeparator tests; the items show in this order.
constexpr std::array kFileItems{
    MenuItem{ID_FILE_EXPORT, "Export to File", "Ctrl+E"},
    kMenuSeparator,
    MenuItem{ID_FILE_EXIT, "Exit", "Ctrl+Q"},
    kMenuSeparator,
    MenuItem{ID_FILE_EXPORT_AS, "Export As...", "Ctrl+Shift+E"},
    kMenuSeparator,
    MenuItem{ID_FILE_LOG_CHANGES, "Log Changes..."},
};
constexpr std::array kActionItems{
    MenuItem{ID_ACTION_REFRESH_NOW, "Refresh Now", "F5"},
    kMenuSeparator,
    MenuItem{ID_ACTION_CLOSE_CONNECTION, "Close Connection"},
    kMenuSeparator,
    MenuItem{ID_ACTION_START_MONITORING, "Start Monitoring"},
    MenuItem{ID_ACTION_STOP_MONITORING, "Stop Monitoring"},
    kMenuSeparator,
    MenuItem{ID_ACTION_SHOW_ALL_OWNERS, "Show All Owners"},
    kMenuSeparator,
    MenuItem{ID_ACTION_TERMINATE_PROCESS, "Terminate Process...", "Ctrl+T"},
};
constexpr std::array kViewItems{
    MenuItem{ID_VIEW_HIGHLIGHT_CHANGES, "Highlight Changes"},
    MenuItem{ID_VIEW_NOTIFY_LISTENERS, "Notify on New Listeners"},
    kMenuSeparator,
    MenuItem{ID_VIEW_RESOLVE_ADDRESSES, "Resolve Addresses"},
    MenuItem{ID_VIEW_COLUMNS, "Columns"},
};
// In Qt menu text '&' marks the next letter as the mnemonic and is not shown.
constexpr std::array kToolsItems{
    MenuItem{ID_TOOLS_SETTINGS, "&Settings..."},
};
constexpr std::array kHelpItems{
    MenuItem{ID_HELP_CONTENTS, "Contents", "F1"},
    MenuItem{ID_HELP_ABOUT, "About..."},
};
constexpr std::array kMainPopups{
    MenuPopup{"File", kFileItems}, MenuPopup{"Action", kActionItems},
    MenuPopup{"View", kViewItems}, MenuPopup{"&Tools", kToolsItems},
    MenuPopup{"Help", kHelpItems},
};

constexpr std::array kTrayItems{
    MenuItem{ID_TRAY_REFRESH, "Refresh"},
    MenuItem{ID_TRAY_SHOW, "Show"},
    kMenuSeparator,
    MenuItem{ID_TRAY_EXIT, "Exit"},
};
// A popup menu resource is shown through its first popup, so this is the tray menu's only popup.
constexpr std::array kTrayPopups{MenuPopup{"my tray", kTrayItems}};

constexpr std::array kListItems{
    MenuItem{ID_POPUP_REFRESH_LIST, "Refresh List"},
    kMenuSeparator,
    MenuItem{ID_POPUP_CLOSE_CONNECTION, "Close Connection"},
    kMenuSeparator,
    MenuItem{ID_POPUP_COPY, "Copy", "Ctrl+C"},
    MenuItem{ID_POPUP_PROPERTIES, "Properties...", "Alt+Return"},
    kMenuSeparator,
    MenuItem{ID_POPUP_TERMINATE_PROCESS, "Terminate Process...", "Ctrl+T"},
};
constexpr std::array kListPopups{MenuPopup{"Popup", kListItems}};

// FindMenu returns the first resource with a matching id.
constexpr std::array kMenus{
    MenuResource{IDR_MAIN_MENU, kMainPopups},
    MenuResource{IDR_TRAY_MENU, kTrayPopups},
    MenuResource{IDR_LIST_POPUP, kListPopups},
};

} // namespace

// Returns a pointer into kMenus, valid for the whole run; nullptr when no resource has the id.
const MenuResource* FindMenu(int id) {
    for (const MenuResource& menu : kMenus) {
        if (menu.id == id) {
            return &menu;
        }
    }
    return nullptr;
}

} // namespace hl
