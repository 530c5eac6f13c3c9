/*
 * Builds a Qt status bar holding a row of numbered plain-text part labels, followed by two
 * permanent labels: the notice, then the pane state text. SetParts rebuilds the parts from their
 * right edges, and SetText and GetText reach them through the bounds check in PartLabel. Every
 * notice goes through SetNotice, which records the key of the notice on screen so that
 * ClearNotice(key) only clears its own notice. ShowNoticeOnce remembers every key it has ever been
 * given in m_shownKeys. The pane and notice labels hide whenever their text is empty.
 */
#include "app/StatusBarCtrl.h"

#include <QLabel>
#include <algorithm>

namespace hl {

namespace {

// The label starts hidden and ShowPaneText shows it once it has text; plain-text format shows
// markup such as "<b>" literally.
QLabel* MakePaneLabel(QWidget* parent) {
    auto* label = new QLabel(parent); // owned by the bar
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->hide();
    return label;
}

// Shows a pane label with its text, or hides it without one; a long text (a deep export
// path) shows whole in its tooltip.
void ShowPaneText(QLabel& label, const QString& text) {
    label.setText(text);
    label.setToolTip(text);
    label.setVisible(!text.isEmpty());
}

} // namespace

CStatusBarCtrl::CStatusBarCtrl(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    // Permanent widgets sit at the right end, after every part.
    m_pNotice = MakePaneLabel(this);
    m_pNotice->setObjectName(QStringLiteral("notice"));
    m_pPane = MakePaneLabel(this);
    m_pPane->setObjectName(QStringLiteral("pane"));
    // The notice is added before the pane, so it sits to the pane's left.
    addPermanentWidget(m_pNotice);
    addPermanentWidget(m_pPane);
}

CStatusBarCtrl::~CStatusBarCtrl() = default;

// IsWindow turns true only here, and only with a non-null parent.
bool CStatusBarCtrl::Create(QWidget* parent, int id) {
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    m_nId = id;
    m_bCreated = true;
    show();
    return true;
}

bool CStatusBarCtrl::SetParts(const std::vector<int>& rightEdges) {
    // The old labels are deleted first, so their texts are lost and indexes restart at 0.
    for (QLabel* label : m_parts) {
        removeWidget(label);
        delete label;
    }
    m_parts.clear();
    int left = 0;
    for (const int edge : rightEdges) {
        auto* label = new QLabel(this); // owned by the bar
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // A negative edge stretches over the remaining width and leaves `left` unchanged.
        if (edge < 0) {
            addWidget(label, 1);
        } else {
            // Each width runs from the previous edge: edges {100, 250, -1} give 100, 150, then a
            // stretching part; {200, 150} gives the second part width 0, so it is hidden.
            const int width = std::max(0, edge - left);
            label->setFixedWidth(width);
            addWidget(label);
            if (width == 0) {
                label->hide();
            }
            left = std::max(left, edge);
        }
        m_parts.push_back(label);
    }
    return true;
}

bool CStatusBarCtrl::SetText(int part, const QString& text) {
    QLabel* label = PartLabel(part);
    if (label == nullptr) {
        return false;
    }
    label->setText(text);
    return true;
}

QString CStatusBarCtrl::GetText(int part) const {
    const QLabel* label = PartLabel(part);
    return label != nullptr ? label->text() : QString();
}

void CStatusBarCtrl::SetPaneText(const QString& text) {
    ShowPaneText(*m_pPane, text);
}

QString CStatusBarCtrl::PaneText() const {
    return m_pPane->text();
}

void CStatusBarCtrl::ShowNotice(const QString& text, const std::string& key) {
    SetNotice(text, key);
}

bool CStatusBarCtrl::ShowNoticeOnce(const std::string& key, const QString& text) {
    // insert reports false for a key already present, so a repeated key leaves the notice as it
    // is; an empty key is remembered like any other.
    if (!m_shownKeys.insert(key).second) {
        return false;
    }
    SetNotice(text, key);
    return true;
}

void CStatusBarCtrl::ClearNotice() {
    SetNotice(QString(), {});
}

void CStatusBarCtrl::ClearNotice(const std::string& key) {
    // An empty key never matches, so this overload never clears a notice shown without a key.
    if (!key.empty() && key == m_strNoticeKey) {
        ClearNotice();
    }
}

QString CStatusBarCtrl::NoticeText() const {
    return m_pNotice->text();
}

void CStatusBarCtrl::SetNotice(const QString& text, const std::string& key) {
    // The key is dropped with an empty text, so a cleared notice leaves nothing for
    // ClearNotice(key) to match.
    m_strNoticeKey = text.isEmpty() ? std::string() : key;
    ShowPaneText(*m_pNotice, text);
}

QLabel* CStatusBarCtrl::PartLabel(int part) const {
    // Negative or too-large indexes give nullptr, which SetText and GetText turn into false and an
    // empty text.
    if (part < 0 || part >= GetPartCount()) {
        return nullptr;
    }
    return m_parts[static_cast<size_t>(part)];
}

} // namespace hl
