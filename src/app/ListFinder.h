#pragma once

#include "app/FilterBox.h"
#include "platform/UserNameCache.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QShortcut;
class QWidget;

namespace hl {

class CPortListCtrl;
class UserNameCache;
struct ListRow;

// Finding a connection in the list: the filter box beside the toolbar's buttons, Ctrl+F to
// reach it, and the list filtered as the user types. The filter stays through refreshes (the
// list keeps it); the status text says how many of the rows are shown while it is on.
class CListFinder : public QObject {
    Q_OBJECT
public:
    // The box is made a child of `parent` (the window's client area); Ctrl+F works anywhere
    // in `window`.
    CListFinder(CPortListCtrl& list, QWidget* parent, QWidget* window);
    ~CListFinder() override;

    CFilterBox& Box() { return *m_pBox; }
    // Places the box in the toolbar's strip, right of its last button (`buttonsRight`, in the
    // parent's coordinates), as wide as the strip leaves room for, within limits.
    void Place(const QRect& toolBarStrip, int buttonsRight);
    // "Showing N of M connections" while the filter is on; empty while it is off.
    QString ShownText() const;

signals:
    // The rows shown changed because the filter changed.
    void shownChanged();

private:
    void ApplyFilter();

    CPortListCtrl& m_list;
    CFilterBox* m_pBox = nullptr; // a child of the parent
    std::unique_ptr<QShortcut> m_pFindKey;
    // Users' names by uid, looked up once each.
    std::shared_ptr<UserNameCache> m_userNames;
    std::vector<size_t> m_searched; // the optional columns the words of the filter look in
};

} // namespace hl
