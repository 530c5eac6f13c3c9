#pragma once

#include "app/WatchPreferences.h"
#include "watch/ListenerAlerts.h"
#include "workers/RefreshWatch.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class QWidget;

namespace hl {

class CAppProfile;
class CPortListCtrl;
class IShell;

// The window's side of watching what changes: the View menu's Highlight Changes and Notify on
// New Listeners, File > Log Changes..., the choices kept in the layout profile, the change
// log's writer, and the notices of new listeners (at most one per five seconds). The
// comparison itself runs in the refresh workers (RefreshWatch). UI thread only.
class WatchController : public QObject {
    Q_OBJECT
public:
    // Asks for the change log's file, `suggested` first; empty when the user cancels.
    using FileChooser = std::function<std::string(QWidget* parent, const std::string& suggested)>;

    WatchController(CPortListCtrl& list, IShell& shell, CAppProfile* profile, QWidget* window);
    ~WatchController() override;

    // What the refresh workers compare with.
    std::shared_ptr<RefreshWatch> Watch() const { return m_watch; }
    // Takes the stored choices into effect and marks the menu items of `menu` (may be null).
    void Start(QMenuBar* menu);
    // The window ends: no alert reaches it any more, and the log is written to its end.
    void CutOff();

    // The commands.
    void OnHighlightChanges();
    void OnNotifyNewListeners();
    void OnLogChanges();

    const WatchPreferences& Preferences() const { return m_prefs; }
    // The log's file while logging, else empty.
    std::string LogPath() const;
    // Tests: the file dialog's stand-in, and waiting for the log to be written.
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void DrainLog();
    // Where a change log that cannot be written is said (the window's status line); called on
    // the UI thread.
    void SetFailureNotice(std::function<void(const QString&)> show) {
        m_showFailure = std::move(show);
    }

    // New listeners found by a refresh; shown as a notice when the last one is 5 s old.
    void OnAlerts(std::vector<std::string> alerts);

private:
    void ApplyToWorkers();
    void OpenLog();
    void MarkMenu();
    void Save();
    void ShowDue();

    CPortListCtrl& m_list;
    IShell& m_shell;
    CAppProfile* m_profile;
    QPointer<QWidget> m_window;
    QMenuBar* m_menu = nullptr;
    WatchPreferences m_prefs;
    std::shared_ptr<RefreshWatch> m_watch;
    std::shared_ptr<ChangeLogWriter> m_log;
    std::function<void(const QString&)> m_showFailure;
    AlertThrottle m_throttle;
    QTimer m_alertTimer;
    FileChooser m_chooseFile;
};

} // namespace hl
