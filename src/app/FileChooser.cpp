/*
 * Shows the desktop's save dialog with a CSV filter. It returns the chosen path, or an empty
 * string when getSaveFileName returns one on cancel.
 */
#include "app/FileChooser.h"

#include <QFileDialog>

namespace hl {

std::string QtFileChooser::SaveFileName(QWidget* parent, const QString& caption,
                                        const std::string& suggested) {
    const QString chosen =
        QFileDialog::getSaveFileName(parent, caption, QString::fromStdString(suggested),
                                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    return chosen.toStdString();
}

} // namespace hl
