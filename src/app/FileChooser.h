#pragma once

#include <QString>
#include <string>

class QWidget;

namespace hl {

// Asks the user where a file goes. The real one is the desktop's save dialog; test doubles
// answer at once.
class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // The path the user chose for saving, starting at `suggested` (a folder or a file path);
    // empty when the user cancelled.
    virtual std::string SaveFileName(QWidget* parent, const QString& caption,
                                     const std::string& suggested) = 0;
};

// The desktop's save dialog, modal to `parent`; it asks before replacing a file.
class QtFileChooser : public IFileChooser {
public:
    std::string SaveFileName(QWidget* parent, const QString& caption,
                             const std::string& suggested) override;
};

} // namespace hl
