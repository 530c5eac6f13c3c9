#pragma once

#include <QObject>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace hl {

// One window per user, settings folder and display. The first start listens on a local
// socket in a folder only its user can enter; a later start finds that socket, asks the
// running window to come to the front, and ends. A lock file beside the socket makes two
// starts at the same moment take turns, so exactly one of them becomes the window.
//
// The protocol is one line each way: "show\n" from the later start, "ok\n" back once the
// running window has been asked to show itself. Anything else closes the connection.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,    // no window runs: this one listens and goes on to show its window
        Handed,   // a running window was asked to show itself and answered: end this start
        NoAnswer, // a window runs but did not answer in time: end this start with an error
        Alone,    // no private folder or socket to be had: run without the check
    };

    // `folder`: where the socket and its lock live (made 0700 when missing; used only when it
    // is this user's own and no one else may enter it). `key`: what a window is unique for.
    SingleInstance(std::string folder, const std::string& key);
    ~SingleInstance() override;

    // The private folder of this user: $XDG_RUNTIME_DIR when that is this user's own folder
    // that no one else may enter, else /tmp/harborlight-<uid>.
    static std::string DefaultFolder();

    // Connects to a running window or becomes the one that listens. Waits at most about
    // `answerMs` for a running window's answer.
    Role Claim(int answerMs = 5000);

    const std::string& SocketPath() const { return m_socketPath; }

signals:
    // A later start asks this (first) one to show its window.
    void showRequested();

private:
    void OnNewConnection();
    void OnReadable(QLocalSocket* socket);

    std::string m_folder;
    std::string m_socketPath;
    std::string m_lockPath;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace hl
