#include "app/QtShell.h"

#include "app/OpenRoute.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace hl {
namespace {

// What xdg-open is given: a local file as its path, anything else as the address.
QString OpenArgument(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

void ReportNotOpened(const QUrl& url, const char* why) {
    std::fprintf(stderr, "harborlight: %s not opened: %s\n",
                 OpenArgument(url).toLocal8Bit().constData(), why);
}

constexpr const char* kNotStarted = "could not start xdg-open as the user who ran sudo";

// Opens `url` in `user`'s desktop session: xdg-open as that user, with the session's
// runtime folder and bus where the machine has them (see LaunchAsUser). Null when started,
// else why not.
const char* OpenAsUser(const std::string& user, const QUrl& url) {
    const passwd* entry = ::getpwnam(user.c_str());
    if (entry == nullptr || entry->pw_dir == nullptr) {
        return kNotStarted;
    }
    // A file of root's the user cannot read (an export in root's own folder) is not shown:
    // its place is said instead.
    if (url.isLocalFile() &&
        !UserMayRead(url.toLocalFile().toStdString(), entry->pw_uid, entry->pw_gid)) {
        return "the user who ran sudo cannot read it; it stays where it is";
    }
    SessionUser session{user, entry->pw_dir, {}, false};
    const QString runtime = QStringLiteral("/run/user/%1").arg(entry->pw_uid);
    if (QFileInfo(runtime).isDir()) {
        session.runtimeFolder = runtime.toStdString();
        session.sessionBus = QFileInfo::exists(runtime + QStringLiteral("/bus"));
    }
    const std::optional<UserLaunch> launch = LaunchAsUser(
        session, {"xdg-open", OpenArgument(url).toStdString()},
        [](const char* name) { return std::getenv(name); },
        [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; });
    if (!launch) {
        return kNotStarted;
    }
    QStringList arguments;
    for (const std::string& argument : launch->arguments) {
        arguments << QString::fromStdString(argument);
    }
    QStringList environment;
    for (const std::string& value : launch->environment) {
        environment << QString::fromStdString(value);
    }
    QProcess process;
    process.setProgram(QString::fromStdString(launch->program));
    process.setArguments(arguments);
    process.setEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached() ? nullptr : kNotStarted;
}

} // namespace

std::vector<TrayMouseMessage> TrayMessagesFor(QSystemTrayIcon::ActivationReason reason,
                                              bool hostReportsDoubleClick) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        if (!hostReportsDoubleClick) {
            return {TrayMouseMessage::LButtonDown, TrayMouseMessage::LButtonDblClk};
        }
        return {TrayMouseMessage::LButtonDown};
    case QSystemTrayIcon::DoubleClick:
        return {TrayMouseMessage::LButtonDblClk};
    case QSystemTrayIcon::Context:
        return {TrayMouseMessage::RButtonDown};
    case QSystemTrayIcon::MiddleClick:
        return {TrayMouseMessage::MButtonDown};
    default:
        return {};
    }
}

// Qt itself takes the StatusNotifierItem route when a watcher with a registered host is on
// the session bus; the same test tells which kind of host shows our icon.
bool QtShell::HostReportsDoubleClick() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(watcher).value()) {
        return true;
    }
    QDBusInterface props(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return !props.property("IsStatusNotifierHostRegistered").toBool();
}

QtShell::~QtShell() = default;

bool QtShell::HasNotificationArea() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtShell::NotifyIcon(NotifyIconMessage message, const NotifyIconData& data) {
    const Key key{data.hWnd, data.uID};
    if (message == NotifyIconMessage::Delete) {
        const auto it = m_icons.find(key);
        if (it == m_icons.end()) {
            return false;
        }
        // The delete may come from the icon's own activation (a double-click restores the
        // window): the icon goes from the screen now and from memory once that call is over.
        QSystemTrayIcon* icon = it->second.release();
        m_icons.erase(it);
        icon->hide();
        icon->deleteLater();
        return true;
    }
    if (data.hWnd == nullptr || m_icons.count(key) > 0 || !HasNotificationArea()) {
        return false;
    }
    auto icon = std::make_unique<QSystemTrayIcon>();
    if ((data.uFlags & NIF_ICON) != 0) {
        icon->setIcon(data.hIcon);
    }
    if ((data.uFlags & NIF_TIP) != 0) {
        const size_t length = strnlen(data.szTip.data(), data.szTip.size());
        icon->setToolTip(QString::fromUtf8(data.szTip.data(), static_cast<qsizetype>(length)));
    }
    if ((data.uFlags & NIF_MESSAGE) != 0) {
        ITrayCallback* target = data.hWnd;
        const uint32_t id = data.uID;
        const bool doubleClicks = HostReportsDoubleClick();
        QObject::connect(icon.get(), &QSystemTrayIcon::activated,
                         [target, id, doubleClicks](QSystemTrayIcon::ActivationReason reason) {
                             for (const TrayMouseMessage mouse :
                                  TrayMessagesFor(reason, doubleClicks)) {
                                 target->OnTrayNotification(id, mouse);
                             }
                         });
    }
    icon->show();
    m_icons.emplace(key, std::move(icon));
    return true;
}

bool QtShell::ShowNotice(const QString& title, const QString& text) {
    for (const auto& [key, icon] : m_icons) {
        if (icon->isVisible()) {
            icon->showMessage(title, text, QSystemTrayIcon::Information);
            return true;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    notify << QStringLiteral("Harborlight Scanner") << 0u << QStringLiteral("network-wired")
           << title << text.toHtmlEscaped() << QStringList() << QVariantMap() << -1;
    // The answer (the notice's id) is of no use: nothing waits for it.
    return bus.send(notify);
}

bool QtShell::OpenUrl(const QUrl& url) {
    const OpenRoute route = OpenRoute::ForThisProcess();
    switch (route.kind) {
    case OpenRoute::Kind::Direct:
        return QDesktopServices::openUrl(url);
    case OpenRoute::Kind::AsUser:
        if (const char* why = OpenAsUser(route.user, url)) {
            ReportNotOpened(url, why);
            return false;
        }
        return true;
    case OpenRoute::Kind::Skip:
        break;
    }
    ReportNotOpened(url, "the program runs as root and does not start other programs as root; "
                         "open it as your own user");
    return false;
}

} // namespace hl
