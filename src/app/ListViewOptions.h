#pragma once

#include "app/ListPreferences.h"

#include <QObject>

class QMenuBar;

namespace hl {

class CAppProfile;
class CPortListCtrl;

// The window's choices of how the list shows its connections: View > Resolve Addresses, kept
// in the layout profile. UI thread only.
class CListViewOptions : public QObject {
    Q_OBJECT
public:
    CListViewOptions(CPortListCtrl& list, CAppProfile* profile, QObject* parent = nullptr);

    // Takes the stored choices into effect and marks the items of `menu` (may be null).
    void Start(QMenuBar* menu);

    // The commands.
    void OnResolveAddresses();

    const ListPreferences& Preferences() const { return m_prefs; }

private:
    void MarkMenu();

    CPortListCtrl& m_list;
    CAppProfile* m_profile;
    QMenuBar* m_menu = nullptr;
    ListPreferences m_prefs;
};

} // namespace hl
