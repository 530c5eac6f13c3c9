#include "app/ListViewOptions.h"

#include "listview/PortListCtrl.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"

#include <QAction>
#include <QMenuBar>

namespace hl {
namespace {

// The item of a window menu that carries `id`, or nullptr.
QAction* FindItem(QMenuBar* menu, int id) {
    if (menu == nullptr) {
        return nullptr;
    }
    for (QAction* top : menu->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* action : top->menu()->actions()) {
            if (CommandIdOf(action) == id) {
                return action;
            }
        }
    }
    return nullptr;
}

} // namespace

CListViewOptions::CListViewOptions(CPortListCtrl& list, CAppProfile* profile, QObject* parent)
    : QObject(parent), m_list(list), m_profile(profile) {}

void CListViewOptions::Start(QMenuBar* menu) {
    m_menu = menu;
    m_prefs = ListPreferences::Load(m_profile);
    m_list.SetResolveAddresses(m_prefs.resolveAddresses);
    MarkMenu();
}

void CListViewOptions::OnResolveAddresses() {
    m_prefs.resolveAddresses = !m_prefs.resolveAddresses;
    m_list.SetResolveAddresses(m_prefs.resolveAddresses);
    m_prefs.Save(m_profile);
    MarkMenu();
}

void CListViewOptions::MarkMenu() {
    if (QAction* resolve = FindItem(m_menu, ID_VIEW_RESOLVE_ADDRESSES)) {
        resolve->setCheckable(true);
        resolve->setChecked(m_prefs.resolveAddresses);
    }
}

} // namespace hl
