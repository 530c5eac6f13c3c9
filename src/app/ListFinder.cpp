#include "app/ListFinder.h"

#include "inventory/ConnectionFilter.h"
#include "inventory/ListRow.h"
#include "inventory/RowColumns.h"
#include "inventory/RowFilterFacts.h"
#include "listview/PortListCtrl.h"
#include "platform/UserNameCache.h"
#include "platform/linux/ProcessDetailsReader.h"

#include <QFontMetrics>
#include <QShortcut>
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace hl {
namespace {

// The box's width: room for a few terms, never the whole strip.
constexpr int kMinChars = 16;
constexpr int kMaxChars = 48;
constexpr int kGap = 8;

} // namespace

CListFinder::CListFinder(CPortListCtrl& list, QWidget* parent, QWidget* window)
    : m_list(list), m_pBox(new CFilterBox(parent)),
      m_userNames(std::make_shared<UserNameCache>([](uint32_t uid) { return UserNameOf(uid); })) {
    m_pBox->show();
    m_pFindKey = std::make_unique<QShortcut>(QKeySequence::Find, window);
    m_pFindKey->setContext(Qt::WindowShortcut);
    connect(m_pFindKey.get(), &QShortcut::activated, this, [this] {
        m_pBox->setFocus(Qt::ShortcutFocusReason);
        m_pBox->selectAll();
    });
    connect(m_pBox, &CFilterBox::filterChanged, this, &CListFinder::ApplyFilter);
    connect(m_pBox, &CFilterBox::escaped, this, [this] { m_list.setFocus(Qt::OtherFocusReason); });
    connect(&m_list, &CPortListCtrl::filterApplied, this, &CListFinder::shownChanged);
    // Words look in the columns on show: a column shown or hidden changes what they find.
    connect(&m_list, &CPortListCtrl::columnsChanged, this, [this] {
        if (m_pBox->Filter().UsesWords() && m_list.ShownOptionalColumns() != m_searched) {
            ApplyFilter();
        }
    });
}

CListFinder::~CListFinder() = default;

void CListFinder::Place(const QRect& strip, int buttonsRight) {
    const QFontMetrics metrics(m_pBox->font());
    const int left = buttonsRight + kGap;
    const int room = strip.left() + strip.width() - kGap - left;
    const int width = std::clamp(room, metrics.averageCharWidth() * kMinChars,
                                 metrics.averageCharWidth() * kMaxChars);
    const int height = std::min(m_pBox->sizeHint().height(), strip.height());
    m_pBox->setGeometry(left, strip.top() + (strip.height() - height) / 2, width, height);
    m_pBox->raise();
}

QString CListFinder::ShownText() const {
    if (!m_list.Filtering()) {
        return {};
    }
    const int total = m_list.GetItemCount();
    return QStringLiteral("Showing %1 of %2 connection%3")
        .arg(m_list.GetVisibleRowCount())
        .arg(total)
        .arg(total == 1 ? QString() : QStringLiteral("s"));
}

void CListFinder::ApplyFilter() {
    const ConnectionFilter& filter = m_pBox->Filter();
    if (filter.Empty()) {
        m_list.FilterRows(nullptr);
        return;
    }
    // The predicate keeps its own copy of the filter: it runs in slices after this returns, on
    // this thread, and on the refresh workers, which test their rows before handing them
    // over. Users' names are looked up once per uid (in a cache safe for both), and only for a
    // user: term.
    const bool addresses = filter.UsesAddress();
    std::optional<RowFilterFacts::UserNames> users;
    if (filter.UsesUser()) {
        users = [names = m_userNames](uint32_t uid) {
            return names->Name(uid).value_or(std::string());
        };
    }
    // Plain words look in the optional columns on show too, made from the records.
    std::vector<size_t> extra;
    if (filter.UsesWords()) {
        extra = m_list.ShownOptionalColumns();
    }
    m_searched = extra;
    m_list.FilterRows([filter = std::make_shared<const ConnectionFilter>(filter), addresses,
                       users = std::move(users), extra = std::move(extra)](const ListRow& row) {
        std::array<std::string_view, kAllColumns.size()> cells;
        for (size_t column = 0; column < kColumns.size(); ++column) {
            cells[column] = row.cells[column];
        }
        std::array<std::string, kAllColumns.size()> made;
        size_t count = kColumns.size();
        for (const size_t column : extra) {
            made[count] = RowText(row, static_cast<int>(column));
            cells[count] = made[count];
            ++count;
        }
        const RowFilterFacts facts(row, std::span(cells.data(), count), addresses,
                                   users ? &*users : nullptr);
        return filter->Matches(facts.Facts());
    });
}

} // namespace hl
