#include "app/SingleInstance.h"

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr qint64 kLineLimit = 64;
const QByteArray kShowLine = QByteArrayLiteral("show\n");
const QByteArray kAnswerLine = QByteArrayLiteral("ok\n");

// A folder that is this user's own, not a link, and that no one else may enter.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The folder, made when missing; empty when it is not a private folder of this user.
std::string PrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        return {};
    }
    return IsPrivateFolder(path) ? path : std::string();
}

// Holds an exclusive lock on a file while it lives; not held when the file cannot be had.
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (m_fd && ::flock(m_fd.Get(), LOCK_EX) != 0) {
            m_fd.Reset();
        }
    }
    bool Held() const { return m_fd.Valid(); }

private:
    UniqueFd m_fd; // closing it releases the lock
};

} // namespace

SingleInstance::SingleInstance(std::string folder, const std::string& key)
    : m_folder(std::move(folder)) {
    // A short name, whatever the key: socket paths are limited to 107 bytes.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const std::string base = m_folder + "/harborlight-" + hash.toStdString();
    m_socketPath = base + ".socket";
    m_lockPath = base + ".lock";
}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::DefaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        return runtime;
    }
    return PrivateFolder("/tmp/harborlight-" + std::to_string(::geteuid()));
}

SingleInstance::Role SingleInstance::Claim(int answerMs) {
    if (m_folder.empty() || !IsPrivateFolder(m_folder)) {
        return Role::Alone;
    }
    const FileLock lock(m_lockPath);
    if (!lock.Held()) {
        return Role::Alone;
    }
    const QString path = QString::fromStdString(m_socketPath);
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(answerMs)) {
            socket.write(kShowLine);
            QByteArray answer;
            while (!answer.contains('\n') && answer.size() < kLineLimit &&
                   socket.waitForReadyRead(answerMs)) {
                answer += socket.read(kLineLimit);
            }
            return answer == kAnswerLine ? Role::Handed : Role::NoAnswer;
        }
    }
    // No window answers there: what is left of one that ended goes, and this one listens.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_server.reset();
        return Role::Alone;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return Role::First;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        OnReadable(socket);
    }
}

void SingleInstance::OnReadable(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kShowLine.size() && socket->bytesAvailable() < kLineLimit) {
        return; // the line is not complete yet
    }
    const QByteArray line = socket->read(kLineLimit);
    if (line == kShowLine) {
        emit showRequested();
        socket->write(kAnswerLine);
        socket->flush();
    }
    socket->disconnectFromServer();
}

} // namespace hl
