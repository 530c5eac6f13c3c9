/*
 * The text is parsed on every change. A failure keeps the previous filter, turns the text red and
 * shows the error as the tooltip. Success stores the filter, puts back the palette and tooltip
 * after an error, and emits filterChanged. Escape, Down, Return and Enter are handled before the
 * line edit sees them.
 */
#include "app/FilterBox.h"

#include <QKeyEvent>
#include <QPalette>

namespace hl {

CFilterBox::CFilterBox(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("filterBox"));
    setPlaceholderText(QStringLiteral("Filter (Ctrl+F)"));
    setClearButtonEnabled(true);
    m_validTip =
        QStringLiteral("Shows the connections every word matches (any column, any case).\n"
                       "port:N lport:N rport:N (or N-M), pid:N, name:TEXT, state:TEXT,\n"
                       "proto:tcp|udp|tcpv6|udpv6, addr:ADDRESS, user:NAME match one fact;\n"
                       "-WORD leaves out what WORD matches. Escape clears the filter.");
    setToolTip(m_validTip);
    setAccessibleName(QStringLiteral("Filter"));
    connect(this, &QLineEdit::textChanged, this, &CFilterBox::OnTextChanged);
}

void CFilterBox::OnTextChanged(const QString& text) {
    std::string error;
    auto parsed = ConnectionFilter::Parse(text.toStdString(), error);
    if (!parsed) {
        m_error = QString::fromStdString(error);
        setToolTip(m_error);
        QPalette pal = palette();
        pal.setColor(QPalette::Text, QColor(0xB0, 0x00, 0x20));
        setPalette(pal);
        return;
    }
    // The palette and tooltip are reset only when leaving an error state, so valid edits do not
    // reset them each time.
    const bool wasInvalid = !m_error.isEmpty();
    m_error.clear();
    if (wasInvalid) {
        setPalette(QPalette());
        setToolTip(m_validTip);
    }
    m_filter = std::move(*parsed);
    // This is emitted on every valid edit, whether or not the parsed filter differs from the last
    // one.
    emit filterChanged();
}

void CFilterBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // clear() changes a non-empty text, so the empty filter is parsed and filterChanged fires
        // before escaped.
        clear();
        emit escaped();
        return;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // These keys are not passed on, so the line edit's own handling of them, such as
        // returnPressed, does not happen.
        emit escaped();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace hl
