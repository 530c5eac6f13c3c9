#pragma once

#include <QStatusBar>
#include <QString>
#include <set>
#include <string>
#include <vector>

class QLabel;

namespace hl {

// The status line: a row of text parts, each with a sunken border, then the pane, and a size
// grip at the right end.
//
// The pane says what the window wants the user to know: a state text that its owner keeps
// current (the rows and the last refresh, say), and in front of it the latest notice (where
// an export went, what could not be done). A notice stays until another replaces it or it is
// cleared; one given with a key is shown only the first time that key is used in this run,
// for conditions that would otherwise be reported over and over. UI thread only.
class CStatusBarCtrl : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBarCtrl(QWidget* parent = nullptr);
    ~CStatusBarCtrl() override;

    // Makes the bar a child window of `parent` with this control id; false without a parent.
    bool Create(QWidget* parent, int id);
    bool IsWindow() const { return m_bCreated; }
    int ControlId() const { return m_nId; }

    // The parts by their right edges in pixels from the bar's left; -1 reaches to the right
    // end. A part without width is not drawn. Drops the parts before, with their texts.
    bool SetParts(const std::vector<int>& rightEdges);
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    bool SetText(int part, const QString& text);
    // Empty for a part that does not exist.
    QString GetText(int part) const;
    // The part's label; nullptr outside the bar.
    QLabel* PartLabel(int part) const;

    // The pane's state text; an empty one hides it.
    void SetPaneText(const QString& text);
    QString PaneText() const;
    // Shows `text` as the notice, replacing the one before; an empty text clears it. A key
    // names the notice for ClearNotice(key).
    void ShowNotice(const QString& text, const std::string& key = {});
    // Shows `text` as the notice unless a notice with `key` was shown before in this run;
    // false then, and the pane stays as it is.
    bool ShowNoticeOnce(const std::string& key, const QString& text);
    // Clears the notice; with a key, only when the notice shown is that key's.
    void ClearNotice();
    void ClearNotice(const std::string& key);
    QString NoticeText() const;
    QLabel* PaneLabel() const { return m_pPane; }
    QLabel* NoticeLabel() const { return m_pNotice; }

private:
    void SetNotice(const QString& text, const std::string& key);

    bool m_bCreated = false;
    int m_nId = 0;
    std::vector<QLabel*> m_parts; // children of the bar
    QLabel* m_pNotice = nullptr;  // a child of the bar
    QLabel* m_pPane = nullptr;    // a child of the bar
    std::string m_strNoticeKey;   // the key of the notice shown; empty for none or no key
    std::set<std::string> m_shownKeys;
};

} // namespace hl
