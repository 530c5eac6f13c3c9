// harborlight-helper: the privileged side of Harborlight Scanner. Started through pkexec, it
// answers a few narrow requests on its standard input and output (see helper/HelperProtocol.h):
// every process's sockets, closing one TCP connection, signalling one process. It takes no
// arguments, reads no environment variable and no path from its caller, runs no other program,
// and ends when its input closes or after five idle minutes.

#include "helper/HelperServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char**) {
    if (argc != 1) {
        std::fputs("harborlight-helper takes no arguments; Harborlight Scanner starts it.\n",
                   stderr);
        return 2;
    }
    // Nothing below looks at the environment; clearing it keeps it so for library code too.
    ::clearenv();
    ::umask(077);
    // A caller that goes away ends the conversation with a failed write, not with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    hl::ServeHelper(STDIN_FILENO, STDOUT_FILENO, hl::kHelperIdleTimeoutMs);
    return 0;
}
