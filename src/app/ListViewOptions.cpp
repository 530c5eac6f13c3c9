#include "app/ListViewOptions.h"

#include "inventory/RowColumns.h"
#include "listview/PortListCtrl.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <vector>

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

// The columns as the column table shows them at first: the eight, in their order, at the
// table's widths.
std::vector<ColumnChoice> DefaultColumns() {
    std::vector<ColumnChoice> columns;
    for (const ColumnSpec& column : kAllColumns) {
        if (column.shownByDefault) {
            columns.push_back({column.key, 0});
        }
    }
    return columns;
}

} // namespace

CListViewOptions::CListViewOptions(CPortListCtrl& list, CAppProfile* profile, QObject* parent)
    : QObject(parent), m_list(list), m_profile(profile) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { SaveColumns(); });
    connect(&m_list, &CPortListCtrl::columnsChanged, this, &CListViewOptions::OnColumnsChanged);
}

CListViewOptions::~CListViewOptions() = default;

void CListViewOptions::Start(QMenuBar* menu) {
    m_menu = menu;
    m_prefs = ListPreferences::Load(m_profile);
    m_list.SetResolveAddresses(m_prefs.resolveAddresses);
    ApplyColumns();
    UpdateFacts();
    if (QAction* columns = FindItem(m_menu, ID_VIEW_COLUMNS)) {
        // Filled each time it opens, so that it shows the columns as they are now.
        m_pColumnsMenu = std::make_unique<QMenu>();
        connect(m_pColumnsMenu.get(), &QMenu::aboutToShow, this, [this] {
            m_pColumnsMenu->clear();
            m_list.AddColumnItems(*m_pColumnsMenu);
        });
        columns->setMenu(m_pColumnsMenu.get());
    }
    MarkMenu();
}

void CListViewOptions::Flush() {
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        SaveColumns();
    }
}

void CListViewOptions::OnResolveAddresses() {
    m_prefs.resolveAddresses = !m_prefs.resolveAddresses;
    m_list.SetResolveAddresses(m_prefs.resolveAddresses);
    m_prefs.Save(m_profile);
    MarkMenu();
}

// The kept columns in their order, each shown with its kept width; the eight that the entry
// does not name stay shown after them, the optional ones it does not name hidden. Keys that
// name no column (of a later version, say) are passed over.
void CListViewOptions::ApplyColumns() {
    if (!m_prefs.columns) {
        return;
    }
    m_bApplying = true;
    QHeaderView* header = m_list.horizontalHeader();
    std::vector<char> placed(static_cast<size_t>(m_list.GetColumnCount()), 0);
    int position = 0;
    for (const ColumnChoice& choice : *m_prefs.columns) {
        const std::optional<size_t> index = ColumnIndexOfKey(choice.key);
        if (!index || *index >= placed.size() || placed[*index]) {
            continue;
        }
        const int column = static_cast<int>(*index);
        placed[*index] = 1;
        m_list.ShowColumn(column, true);
        header->moveSection(header->visualIndex(column), position++);
        if (choice.width > 0) {
            m_list.SetUserColumnWidth(column, choice.width);
        }
    }
    for (int column = 0; column < m_list.GetColumnCount(); ++column) {
        if (placed[static_cast<size_t>(column)]) {
            continue;
        }
        if (m_list.ShowColumn(column, false)) {
            continue; // an optional one: hidden
        }
        header->moveSection(header->visualIndex(column), position++);
    }
    m_bApplying = false;
}

void CListViewOptions::OnColumnsChanged() {
    if (m_bApplying) {
        return;
    }
    UpdateFacts();
    m_saveTimer.start();
}

// The shown columns in their order on screen, with the widths the user gave them. A list
// that shows what the column table shows at first writes nothing into a profile without
// the entry.
void CListViewOptions::SaveColumns() {
    const QHeaderView* header = m_list.horizontalHeader();
    std::vector<ColumnChoice> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const ColumnSpec* columnSpec = ListColumn(column);
        if (columnSpec == nullptr || !m_list.IsColumnShown(column)) {
            continue;
        }
        columns.push_back({columnSpec->key, m_list.IsUserColumnWidth(column)
                                                ? std::clamp(m_list.GetColumnWidth(column), 1,
                                                             ListPreferences::kMaxWidth)
                                                : 0});
    }
    if (!m_prefs.columns && columns == DefaultColumns()) {
        return;
    }
    m_prefs.columns = std::move(columns);
    m_prefs.Save(m_profile);
}

void CListViewOptions::UpdateFacts() {
    const std::vector<size_t> shown = m_list.ShownOptionalColumns();
    const RecordFacts facts = ColumnsNeed(shown);
    if (facts == m_facts) {
        return;
    }
    const bool more = !Has(m_facts, facts);
    m_facts = facts;
    emit factsChanged(facts, more);
}

void CListViewOptions::MarkMenu() {
    if (QAction* resolve = FindItem(m_menu, ID_VIEW_RESOLVE_ADDRESSES)) {
        resolve->setCheckable(true);
        resolve->setChecked(m_prefs.resolveAddresses);
    }
}

} // namespace hl
