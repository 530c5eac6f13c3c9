/*
 * Opens a non-modal window that deletes itself on close and shows a placeholder at first. A
 * detached thread runs DescribeConnection, and its lines come back through the pump's queue to
 * Show on the UI thread. Show keeps the lines, renders them with DetailsText, enables Copy and
 * emits factsShown. The destructor closes the pump.
 */
#include "app/DetailsDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>
#include <thread>

namespace hl {

CDetailsDlg::CDetailsDlg(DetailRequest request, std::shared_ptr<IDetailsSource> source,
                         QWidget* parent)
    : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    QString title = QStringLiteral("Properties");
    // The title uses cells 0, 3 and 4, so it needs at least five; a shorter row keeps the plain
    // title.
    if (request.cells.size() > 4) {
        title += QStringLiteral(" - %1 %2:%3")
                     .arg(QString::fromStdString(request.cells[0].second),
                          QString::fromStdString(request.cells[3].second),
                          QString::fromStdString(request.cells[4].second));
    }
    setWindowTitle(title);

    m_pText = new QPlainTextEdit(this);
    m_pText->setReadOnly(true);
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pText->setPlainText(QStringLiteral("Reading the connection's details..."));
    auto* buttons = new QDialogButtonBox(this);
    m_pCopy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    // Stays disabled until Show runs, since m_lines is empty before then.
    m_pCopy->setEnabled(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Text()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pText);
    layout->addWidget(buttons);
    const QFontMetrics metrics(font());
    // The window is about 80 average characters wide and 30 lines tall in the dialog's font.
    resize(metrics.averageCharWidth() * 80, metrics.height() * 30);

    // Reading sock_diag and the proc root may take a while on a busy machine: off the UI
    // thread. The result comes back through the pump, which drops it once this window is gone.
    try {
        // The request and source move into the thread, which owns them. The window is touched only
        // inside the queued call, never directly from the thread.
        std::thread([request = std::move(request), source = std::move(source),
                     queue = m_pump.Queue(), self = this]() mutable {
            std::vector<DetailLine> lines = DescribeConnection(request, *source);
            queue->Call([&] { self->Show(std::move(lines)); });
        }).detach();
    } catch (const std::system_error&) {
        m_pText->setPlainText(QStringLiteral("The details could not be read: no thread could "
                                             "be started."));
    }
}

CDetailsDlg::~CDetailsDlg() {
    m_pump.Close();
}

QString CDetailsDlg::Text() const {
    return QString::fromStdString(DetailsText(m_lines));
}

// Show runs only on the UI thread, through the pump.
void CDetailsDlg::Show(std::vector<DetailLine> lines) {
    m_lines = std::move(lines);
    m_pText->setPlainText(Text());
    m_pCopy->setEnabled(true);
    emit factsShown();
}

} // namespace hl
