#pragma once

#include "inventory/ConnectionFilter.h"

#include <QLineEdit>

namespace hl {

// The filter box of the toolbar strip. Typing changes the filter at once; a text that is not
// a valid expression keeps the last valid filter and says what is wrong in its tooltip and
// colour. Escape clears it and hands the focus back (escaped()); Down and Enter hand the focus
// back keeping the filter.
class CFilterBox : public QLineEdit {
    Q_OBJECT
public:
    explicit CFilterBox(QWidget* parent = nullptr);

    // The filter of the last valid text (empty at first).
    const ConnectionFilter& Filter() const { return m_filter; }
    bool TextValid() const { return m_error.isEmpty(); }
    // What is wrong with the text, empty when it is valid.
    const QString& Error() const { return m_error; }

signals:
    // The filter changed (each valid change of the text).
    void filterChanged();
    // Escape, Down or Enter: the user is done with the box.
    void escaped();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTextChanged(const QString& text);

    ConnectionFilter m_filter;
    QString m_error;
    QString m_validTip;
};

} // namespace hl
