#pragma once

#include "app/CommandLine.h"

namespace hl {

// The application: runs the main dialog modally; that dialog's loop is the program's only
// event loop, and the program ends when the dialog ends. Needs a QApplication.
class CPortsApp {
public:
    explicit CPortsApp(CommandLine options = {}) : m_options(options) {}

    // Runs the main dialog to its end; false, so that the program ends then. When a window
    // of this user already runs, it is asked to come to the front instead, and no second
    // window is made.
    bool InitInstance();
    // The program's exit status once InitInstance has returned: 0, or 1 when a window was
    // found running but did not answer.
    int ExitCode() const { return m_nExitCode; }

private:
    CommandLine m_options;
    int m_nExitCode = 0;
};

} // namespace hl
