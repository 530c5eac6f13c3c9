#pragma once

#include "inventory/ConnectionDetails.h"
#include "uithread/UiCallPump.h"

#include <QDialog>
#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace hl {

// The details of one connection (the list popup's Properties...): every cell of its row and
// every fact of its socket and process, read fresh on a thread of its own while the window
// says so. The text can be selected and copied; Copy puts all of it on the clipboard.
// Not modal: the list stays usable, and several windows may be open.
class CDetailsDlg : public QDialog {
    Q_OBJECT
public:
    CDetailsDlg(DetailRequest request, std::shared_ptr<IDetailsSource> source,
                QWidget* parent = nullptr);
    ~CDetailsDlg() override;

    // The facts once read, empty before.
    const std::vector<DetailLine>& Lines() const { return m_lines; }
    QString Text() const;
    QPushButton* CopyButton() const { return m_pCopy; }

signals:
    // The facts have been read and are shown.
    void factsShown();

private:
    void Show(std::vector<DetailLine> lines);

    UiCallPump m_pump;
    QPlainTextEdit* m_pText = nullptr;
    QPushButton* m_pCopy = nullptr;
    std::vector<DetailLine> m_lines;
};

} // namespace hl
