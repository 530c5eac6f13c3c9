/*
 * Connects the watch preferences to the list control, to the RefreshWatch shared with the refresh
 * workers, to the change-log writer and to the shell's notices. Start loads the preferences, opens
 * the log if it is wanted, pushes the settings to the workers and syncs the menu check marks. Each
 * command flips one preference and then repeats apply, mark and save in that order. Worker alerts
 * hop to the UI thread and pass through AlertThrottle, and a single-shot timer calls ShowDue for a
 * notice the throttle held back. CutOff detaches everything and runs again on destruction.
 */
#include "app/WatchController.h"

#include "app/AppProfile.h"
#include "app/Shell.h"
#include "listview/PortListCtrl.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <cstdio>
#include <cstring>

namespace hl {
namespace {

// Returns an empty string on cancel, because getSaveFileName gives an empty QString then;
// OnLogChanges treats that as no choice.
std::string ChooseWithDialog(QWidget* parent, const std::string& suggested) {
    // The log is appended to: choosing an existing file is no overwrite to confirm.
    const QString chosen = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Log Changes"), QString::fromStdString(suggested),
        QStringLiteral("CSV files (*.csv);;All files (*)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    return chosen.toStdString();
}

// Visits the items of each top-level menu only; the actions of nested submenus are passed to `fn`,
// but their contents are not walked.
void ForEachAction(QMenuBar* menu, const std::function<void(QAction*)>& fn) {
    if (menu == nullptr) {
        return;
    }
    for (QAction* top : menu->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* action : top->menu()->actions()) {
            fn(action);
        }
    }
}

} // namespace

WatchController::WatchController(CPortListCtrl& list, IShell& shell, CAppProfile* profile,
                                 QWidget* window)
    : m_list(list), m_shell(shell), m_profile(profile), m_window(window),
      m_chooseFile(ChooseWithDialog) {
    // Alerts come from a worker thread; they reach this object on the UI thread, and not at
    // all once it is gone.
    QPointer<WatchController> self(this);
    // `self` turns null once the controller is destroyed, so a queued alert that arrives later is
    // dropped.
    m_watch = std::make_shared<RefreshWatch>([self](std::vector<std::string> alerts) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, alerts = std::move(alerts)]() mutable {
                if (self) {
                    self->OnAlerts(std::move(alerts));
                }
            },
            Qt::QueuedConnection);
    });
    // Each start schedules exactly one ShowDue, and calling start again reschedules it.
    m_alertTimer.setSingleShot(true);
    connect(&m_alertTimer, &QTimer::timeout, this, [this] { ShowDue(); });
}

WatchController::~WatchController() {
    CutOff();
}

void WatchController::Start(QMenuBar* menu) {
    m_menu = menu;
    // A null profile yields the defaults.
    m_prefs = WatchPreferences::Load(m_profile);
    if (m_prefs.logChanges) {
        OpenLog();
    }
    ApplyToWorkers();
    MarkMenu();
}

void WatchController::CutOff() {
    // Alerts and the log are detached from the shared watch before the controller drops its own
    // writer reference.
    m_watch->SetAlerts(false);
    m_watch->SetLog(nullptr);
    m_log.reset(); // its destructor writes what is queued
    m_alertTimer.stop();
}

void WatchController::ApplyToWorkers() {
    m_list.SetHighlightChanges(m_prefs.highlightChanges);
    m_watch->SetHighlight(m_prefs.highlightChanges);
    m_watch->SetAlerts(m_prefs.notifyNewListeners);
    // A null m_log detaches logging from the workers.
    m_watch->SetLog(m_log);
}

void WatchController::OpenLog() {
    std::string path = m_prefs.changeLogPath;
    if (path.empty()) {
        path = ChangeLogFile::DefaultPath();
    }
    // Without a configured path and without a default path, logging is switched off and no writer
    // is made.
    if (path.empty()) {
        m_prefs.logChanges = false;
        return;
    }
    // Called on the log's writer thread: the window hears of it on its own thread, and not
    // at all once this controller is gone.
    m_log = std::make_shared<ChangeLogWriter>(
        ChangeLogFile(path), [this](int error, const std::string& p) {
            std::fprintf(stderr, "harborlight: cannot write the change log %s: %s\n", p.c_str(),
                         std::strerror(error));
            const QString text =
                QStringLiteral("The change log cannot be written: %1: %2")
                    .arg(QString::fromStdString(p), QString::fromLocal8Bit(std::strerror(error)));
            QMetaObject::invokeMethod(
                this,
                [this, text] {
                    // With no failure callback set, the failure only reaches stderr.
                    if (m_showFailure) {
                        m_showFailure(text);
                    }
                },
                Qt::QueuedConnection);
        });
}

std::string WatchController::LogPath() const {
    return m_log ? m_log->Path() : std::string();
}

void WatchController::DrainLog() {
    if (m_log) {
        m_log->Drain();
    }
}

// The Log Changes check follows m_log, so it is checked only while a writer exists.
void WatchController::MarkMenu() {
    ForEachAction(m_menu, [this](QAction* action) {
        switch (CommandIdOf(action)) {
        case ID_VIEW_HIGHLIGHT_CHANGES:
            action->setCheckable(true);
            action->setChecked(m_prefs.highlightChanges);
            break;
        case ID_VIEW_NOTIFY_LISTENERS:
            action->setCheckable(true);
            action->setChecked(m_prefs.notifyNewListeners);
            break;
        case ID_FILE_LOG_CHANGES:
            action->setCheckable(true);
            action->setChecked(m_log != nullptr);
            break;
        default:
            break;
        }
    });
}

void WatchController::Save() {
    m_prefs.Save(m_profile);
}

void WatchController::OnHighlightChanges() {
    // Apply, mark, then save: workers and the menu reflect the choice before it is stored.
    m_prefs.highlightChanges = !m_prefs.highlightChanges;
    ApplyToWorkers();
    MarkMenu();
    Save();
}

void WatchController::OnNotifyNewListeners() {
    m_prefs.notifyNewListeners = !m_prefs.notifyNewListeners;
    ApplyToWorkers();
    MarkMenu();
    Save();
}

// While logging, the command stops it; otherwise it asks for the file and starts.
void WatchController::OnLogChanges() {
    if (m_log) {
        m_prefs.logChanges = false;
        m_watch->SetLog(nullptr);
        m_log.reset();
    } else {
        const std::string suggested =
            m_prefs.changeLogPath.empty() ? ChangeLogFile::DefaultPath() : m_prefs.changeLogPath;
        const std::string chosen = m_chooseFile(m_window, suggested);
        // Cancelling, or choosing a path that is not absolute, leaves the preferences and the log
        // unchanged.
        if (chosen.empty() || chosen.front() != '/') {
            MarkMenu(); // a checkable item toggles itself when clicked: put it back
            return;
        }
        m_prefs.logChanges = true;
        m_prefs.changeLogPath = chosen;
        OpenLog();
    }
    ApplyToWorkers();
    MarkMenu();
    Save();
}

void WatchController::OnAlerts(std::vector<std::string> alerts) {
    // While alerts are off they are discarded, not buffered for later.
    if (!m_prefs.notifyNewListeners) {
        return;
    }
    // Add returns a notice to show now, or nothing when the throttle holds the alerts back.
    if (const auto notice = m_throttle.Add(std::move(alerts), AlertThrottle::Clock::now())) {
        m_shell.ShowNotice(QString::fromStdString(notice->title),
                           QString::fromStdString(notice->text));
    }
    if (const auto due = m_throttle.NextDue()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            *due - AlertThrottle::Clock::now());
        // A due time already past clamps to 0 ms; a due time 3.2 s ahead arms the timer for 3200
        // ms.
        m_alertTimer.start(static_cast<int>(std::max<int64_t>(0, wait.count())));
    }
}

void WatchController::ShowDue() {
    // Shows a notice that has fallen due; otherwise re-arms the timer for the throttle's next due
    // time.
    if (const auto notice = m_throttle.Due(AlertThrottle::Clock::now())) {
        m_shell.ShowNotice(QString::fromStdString(notice->title),
                           QString::fromStdString(notice->text));
    } else if (const auto due = m_throttle.NextDue()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            *due - AlertThrottle::Clock::now());
        m_alertTimer.start(static_cast<int>(std::max<int64_t>(0, wait.count())));
    }
}

} // namespace hl
