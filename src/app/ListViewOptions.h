#pragma once

#include "app/ListPreferences.h"
#include "platform/Connection.h"

#include <QObject>
#include <QTimer>
#include <memory>

class QMenu;
class QMenuBar;

namespace hl {

class CAppProfile;
class CPortListCtrl;

// The window's choices of how the list shows its connections, kept in the layout profile:
// View > Resolve Addresses, and the columns on show (chosen from View > Columns or the
// header's context menu), their order and the widths the user gave them. UI thread only.
class CListViewOptions : public QObject {
    Q_OBJECT
public:
    // Changes of the columns are kept this long after the last one (a drag of a divider
    // writes the profile once, not at every step).
    static constexpr int kSaveDelayMs = 500;

    CListViewOptions(CPortListCtrl& list, CAppProfile* profile, QObject* parent = nullptr);
    ~CListViewOptions() override;

    // Takes the stored choices into effect (the list's columns must be in place) and fills
    // the View menu's items of `menu` (may be null).
    void Start(QMenuBar* menu);
    // Keeps what is still to be kept now (the window closes).
    void Flush();

    // The commands.
    void OnResolveAddresses();

    const ListPreferences& Preferences() const { return m_prefs; }
    // The facts a refresh must read for the columns on show.
    RecordFacts NeededFacts() const { return m_facts; }

signals:
    // The columns on show need other facts from a refresh than before; `more` when they need
    // a fact that the rows shown now were read without.
    void factsChanged(RecordFacts facts, bool more);

private:
    void ApplyColumns();
    void OnColumnsChanged();
    void SaveColumns();
    void UpdateFacts();
    void MarkMenu();

    CPortListCtrl& m_list;
    CAppProfile* m_profile;
    QMenuBar* m_menu = nullptr;
    std::unique_ptr<QMenu> m_pColumnsMenu; // View > Columns
    ListPreferences m_prefs;
    RecordFacts m_facts = RecordFacts::None;
    QTimer m_saveTimer;
    bool m_bApplying = false;
};

} // namespace hl
