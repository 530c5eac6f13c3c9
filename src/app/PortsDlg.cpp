#include "app/PortsDlg.h"

#include "app/AboutBox.h"
#include "app/AllOwnersCommand.h"
#include "app/AppProfile.h"
#include "app/DetailsDlg.h"
#include "app/HelpPages.h"
#include "app/ListExport.h"
#include "app/ListFinder.h"
#include "app/ListViewOptions.h"
#include "app/MainLayout.h"
#include "app/SettingsDlg.h"
#include "app/WatchController.h"
#include "app/WindowLayout.h"
#include "inventory/ListOps.h"
#include "inventory/Messages.h"
#include "listview/ColumnWidths.h"
#include "platform/linux/LinuxDetailsSource.h"
#include "platform/linux/LinuxProcessControl.h"
#include "platform/linux/SystemNameLookup.h"
#include "resources/Icons.h"
#include "resources/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "resources/Strings.h"
#include "settings/ProgramSettings.h"
#include "settings/store/RegFileStore.h"
#include "workers/DetachableMessageBox.h"
#include "workers/KillStarter.h"
#include "workers/RefreshStarter.h"
#include "workers/TerminateThread.h"

#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <array>
#include <functional>

namespace hl {
namespace {

constexpr const char* kTrayTip = kTrayTipText;
constexpr const char* kExportFailed = kExportFailedText;
constexpr const char* kSettingsNotSaved =
    "The settings could not be saved in %1 (error %2). Changes made now last only until the "
    "program ends.";
constexpr const char* kNoRowSelected = kNoRowSelectedText;
constexpr const char* kNotTcp = kNotTcpText;
constexpr const char* kCloseFailed = kCloseFailedText;
constexpr const char* kExportAsCaption = "Export As";
// The status pane's notice while refreshes cannot start, cleared by the next one that does.
constexpr const char* kRefreshNotStarted = "refresh-not-started";
// The status pane's notice of what the last refresh could not read.
constexpr const char* kRefreshTrouble = "refresh-trouble";

// Where the window's placement is kept in the profile.
constexpr const char* kProfileSection = "Settings";
constexpr const char* kLayoutEntry = "Layout";

// The toolbar's images: 24 x 24, magenta transparent.
constexpr int kToolBarImageSize = 24;
constexpr QRgb kToolBarMaskColour = 0xFF00FF;

QString StatusText() {
    return QStringLiteral("   Harborlight - port monitoring software  [") +
           QString::fromUtf8(kMakerWebAddress) + QStringLiteral("]");
}

// The standard icon size of the desktop and the small one of window captions and lists.
constexpr int kIconSize = 32;
constexpr int kSmallIconSize = 16;

// A refresh's note, carried to the window on the UI thread; fails at once after the window
// has cut its workers off.
class RefreshNotesToWindow : public IRefreshNotes {
public:
    RefreshNotesToWindow(std::shared_ptr<UiCallQueue> queue,
                         std::function<void(const std::string&)> show)
        : m_queue(std::move(queue)), m_show(std::move(show)) {}
    void AfterRefresh(const std::string& trouble) override {
        m_queue->Call([&] { m_show(trouble); });
    }

private:
    std::shared_ptr<UiCallQueue> m_queue;
    std::function<void(const std::string&)> m_show;
};

// What the list adds beside its columns: its margins in the window (5 px each side).
constexpr int kListMargins = 10;
// How long a window manager may take to frame a new window.
constexpr int kFrameSettleMs = 500;

QString RowsText(int rows) {
    return rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
}

} // namespace

const CPortsDlg::CommandEntry CPortsDlg::kCommandTable[] = {
    {ID_ACTION_REFRESH_NOW, &CPortsDlg::OnRefresh},
    {ID_TRAY_REFRESH, &CPortsDlg::OnRefresh},
    {ID_ACTION_START_MONITORING, &CPortsDlg::OnStartMonitoring},
    {ID_ACTION_STOP_MONITORING, &CPortsDlg::OnStopMonitoring},
    {ID_FILE_EXPORT, &CPortsDlg::OnExport},
    {ID_FILE_EXPORT_AS, &CPortsDlg::OnExportAs},
    {ID_ACTION_CLOSE_CONNECTION, &CPortsDlg::OnCloseConnection},
    {ID_ACTION_SHOW_ALL_OWNERS, &CPortsDlg::OnShowAllOwners},
    {ID_ACTION_TERMINATE_PROCESS, &CPortsDlg::OnTerminateProcess},
    {ID_POPUP_TERMINATE_PROCESS, &CPortsDlg::OnTerminateProcess},
    {ID_POPUP_PROPERTIES, &CPortsDlg::OnProperties},
    {ID_TOOLS_SETTINGS, &CPortsDlg::OnSettings},
    {ID_HELP_CONTENTS, &CPortsDlg::OnHelpContents},
    {ID_HELP_ABOUT, &CPortsDlg::OnAbout},
    {ID_FILE_EXIT, &CPortsDlg::OnExit},
    {ID_TRAY_EXIT, &CPortsDlg::OnExit},
    {ID_TRAY_SHOW, &CPortsDlg::OnShow},
    {ID_VIEW_HIGHLIGHT_CHANGES, &CPortsDlg::OnHighlightChanges},
    {ID_VIEW_NOTIFY_LISTENERS, &CPortsDlg::OnNotifyNewListeners},
    {ID_FILE_LOG_CHANGES, &CPortsDlg::OnLogChanges},
    {ID_VIEW_RESOLVE_ADDRESSES, &CPortsDlg::OnResolveAddresses},
};

CPortsDlg::CPortsDlg(PortsDlgServices services, QWidget* parent)
    : CTrayHostDlg(IDD_PORTS_DIALOG, parent, *services.shell), m_services(std::move(services)),
      m_regKey(m_services.registry), m_wndSeparator(Client()), m_wndList(Client()),
      m_hIcon(LoadIconResource(IDR_MAINFRAME)) {
    m_monitorTimer.setSingleShot(false);
    connect(&m_monitorTimer, &QTimer::timeout, this, [this] { OnTimer(kMonitorTimerId); });

    // Workers reach the list and the boxes only through handles that the window cuts off
    // when it ends (CutOffWorkers).
    m_pWorkerBoxes = std::make_shared<DetachableMessageBox>(
        m_services.messageBox ? m_services.messageBox : m_messageBoxes.Boxes());
    WorkerContext context;
    context.system = m_services.system;
    context.trace = m_services.trace;
    context.list = m_wndList.ThreadSafeOps();
    context.messageBox = m_pWorkerBoxes;
    context.elevated = m_services.allOwners;
    m_pKillStarter = std::make_unique<KillStarter>(context);
    m_pRefreshStarter = std::make_unique<RefreshStarter>(
        std::move(context),
        std::make_shared<RefreshNotesToWindow>(
            m_notePump.Queue(), [this](const std::string& trouble) { ShowRefreshNote(trouble); }));
    m_pWatch = std::make_unique<WatchController>(m_wndList, *m_services.shell,
                                                 m_services.profile.get(), this);
    m_pRefreshStarter->SetWatch(m_pWatch->Watch());
    m_pWatch->SetFailureNotice(
        [this](const QString& text) { m_wndStatusBar.ShowNoticeOnce("change-log", text); });
    m_wndList.SetNameLookup(m_services.nameLookup ? m_services.nameLookup
                                                  : std::make_shared<SystemNameLookup>());
    m_pViewOptions = std::make_unique<CListViewOptions>(m_wndList, m_services.profile.get());

    // A settings file that can no longer be written is said once, not lost in silence.
    if (const auto store = std::dynamic_pointer_cast<RegFileStore>(m_services.registry)) {
        store->OnWriteFailure([this](uint32_t error) { SettingsNotSaved(error); });
    }
    if (m_services.allOwners) {
        m_pAllOwners = std::make_unique<AllOwnersCommand>(
            m_services.allOwners, m_notePump.Queue(), m_pWorkerBoxes, [this] { StartRefresh(); });
    }

    // The list's popup commands arrive after the menu has closed.
    connect(&m_wndList, &CPortListCtrl::commandPosted, this, [this](int id) { PostCommand(id); });
    // The status pane follows the rows: a refresh's, and single rows dropped or closed.
    connect(&m_wndList, &CPortListCtrl::rowsReplaced, this, &CPortsDlg::OnRowsReplaced);
    for (const auto signal :
         {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted}) {
        connect(&m_wndList.Model(), signal, this, [this] { UpdateStatusPane(); });
    }
    connect(&m_wndList.Model(), &QAbstractItemModel::modelReset, this,
            [this] { UpdateStatusPane(); });
}

void CPortsDlg::OnHighlightChanges() {
    m_pWatch->OnHighlightChanges();
}

void CPortsDlg::OnNotifyNewListeners() {
    m_pWatch->OnNotifyNewListeners();
}

void CPortsDlg::OnLogChanges() {
    m_pWatch->OnLogChanges();
}

void CPortsDlg::OnResolveAddresses() {
    m_pViewOptions->OnResolveAddresses();
}

CPortsDlg::~CPortsDlg() {
    CutOffWorkers();
    DestroyOnce();
}

bool CPortsDlg::OnInitDialog() {
    // 1. The base initialisation binds the template's controls.
    DoDataExchange();
    // 2. The window's menu; F10 opens it from the keyboard, at its first popup.
    SetMenu(IDR_MAIN_MENU);
    if (QMenuBar* bar = GetMenu(); bar != nullptr) {
        m_pMenuKey = std::make_unique<QShortcut>(QKeySequence(Qt::Key_F10), this);
        connect(m_pMenuKey.get(), &QShortcut::activated, bar, [bar] {
            if (!bar->actions().isEmpty()) {
                bar->setActiveAction(bar->actions().front());
            }
        });
    }
    // Terminate Process... follows the selected row.
    if (QMenuBar* bar = GetMenu(); bar != nullptr) {
        for (QAction* popup : bar->actions()) {
            for (QAction* item : popup->menu() ? popup->menu()->actions() : QList<QAction*>()) {
                if (CommandIdOf(item) == ID_ACTION_TERMINATE_PROCESS) {
                    m_pTerminateItem = item;
                }
            }
        }
    }
    connect(m_wndList.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateTerminateItem(); });
    connect(&m_wndList, &CPortListCtrl::rowsReplaced, this, [this] { UpdateTerminateItem(); });
    UpdateTerminateItem();
    // What the refreshes watch for, as last chosen, before the first refresh.
    m_pWatch->Start(GetMenu());
    // 3, 4. Status line and toolbar, with the filter box in the toolbar's strip.
    CreateStatusBar();
    CreateToolBar();
    m_pFinder = std::make_unique<CListFinder>(m_wndList, Client(), this);
    connect(m_pFinder.get(), &CListFinder::shownChanged, this, [this] { UpdateStatusPane(); });
    // 5. Big and small window icons.
    QIcon windowIcon;
    windowIcon.addPixmap(m_hIcon.pixmap(kIconSize, kIconSize));
    windowIcon.addPixmap(LoadIconPixmap(IDR_MAINFRAME, kSmallIconSize));
    setWindowIcon(windowIcon);
    // 6, 7. The list's columns and row images.
    InsertListColumns();
    CreateListImages();
    // How the list shows its connections, as last chosen. The refreshes read what the
    // columns on show need; a column shown later that needs a fact the rows on show lack is
    // filled by a refresh at once.
    m_pViewOptions->Start(GetMenu());
    m_pRefreshStarter->SetRecordFacts(m_pViewOptions->NeededFacts());
    connect(m_pViewOptions.get(), &CListViewOptions::factsChanged, this,
            [this](RecordFacts facts, bool more) {
                m_pRefreshStarter->SetRecordFacts(facts);
                if (more) {
                    StartRefresh();
                }
            });
    // 8. The settings.
    LoadSettings();
    // 9. Monitoring as it was last left; either command stores AutoRefresh again.
    m_nTimerId = 0;
    if (m_settings.m_nAutoRefresh == 1) {
        OnStartMonitoring();
    } else {
        OnStopMonitoring();
    }
    // 10. Exactly grid lines, header drag-and-drop and full-row selection.
    m_wndList.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT, 0);
    // 11. The status line's first part is empty.
    if (m_wndStatusBar.IsWindow()) {
        m_wndStatusBar.SetText(0, QString());
    }
    // 12. The tray icon, added when the window is minimised.
    SetTrayIcon(IDR_MAINFRAME);
    SetTrayTip(kTrayTip);
    SetTrayMenu(IDR_TRAY_MENU);
    // 13, 14. Shown and painted at once.
    ShowWindowWithLayout();
    repaint();
    // 15. The first refresh.
    StartRefresh();
    // 16. The list gets the focus.
    return true;
}

void CPortsDlg::DoDataExchange() {
    m_wndSeparator.setFrameShape(QFrame::HLine);
    m_wndSeparator.setFrameShadow(QFrame::Sunken);
    m_wndSeparator.setGeometry(ControlRect(IDC_SEPARATOR));
    m_wndSeparator.show();
    m_wndList.setObjectName(QStringLiteral("List1"));
    m_wndList.setGeometry(ControlRect(IDC_PORT_LIST));
    m_wndList.setFocusPolicy(Qt::StrongFocus);
    m_wndList.show();
}

// Two parts: an empty one without width, and the program's line to the right end.
void CPortsDlg::CreateStatusBar() {
    if (!m_wndStatusBar.Create(Client(), IDC_STATUS_BAR)) {
        return;
    }
    m_wndStatusBar.SetParts({0, -1});
    m_wndStatusBar.SetText(1, StatusText());
}

// Without its resource the window goes on without a toolbar (and its image lists).
void CPortsDlg::CreateToolBar() {
    if (!m_wndToolBar.Create(Client(), AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadWithLabels(m_services.toolBarResource)) {
        m_wndToolBar.DestroyWindow();
        return;
    }
    connect(&m_wndToolBar, &CColorToolBar::Command, this, [this](int id) { PostCommand(id); });
    m_wndToolBar.show();
    m_wndToolBar.AutoSize();

    m_toolBarImages.Create(kToolBarImageSize, kToolBarImageSize);
    m_toolBarImages.AddMasked(LoadBitmapResource(IDB_TOOLBAR_NORMAL), kToolBarMaskColour,
                              LoadBitmapResource(IDB_TOOLBAR_NORMAL, 2));
    m_wndToolBar.SetImageList(&m_toolBarImages);
    m_toolBarHotImages.Create(kToolBarImageSize, kToolBarImageSize);
    m_toolBarHotImages.AddMasked(LoadBitmapResource(IDB_TOOLBAR_HOT), kToolBarMaskColour,
                                 LoadBitmapResource(IDB_TOOLBAR_HOT, 2));
    m_wndToolBar.SetHotImageList(&m_toolBarHotImages);
}

void CPortsDlg::OnSize(int cx, int cy) {
    CTrayHostDlg::OnSize(cx, cy);
    RepositionChildren(cx, cy);
}

void CPortsDlg::RepositionChildren(int cx, int cy) {
    const bool toolBar = m_wndToolBar.IsWindow();
    const bool statusBar = m_wndStatusBar.IsWindow();
    if (toolBar) {
        m_wndToolBar.AutoSize();
    }
    const MainLayout layout = ComputeMainLayout(QSize(cx, cy), toolBar ? m_wndToolBar.height() : 0,
                                                statusBar ? m_wndStatusBar.sizeHint().height() : 0);
    if (toolBar) {
        m_wndToolBar.setGeometry(layout.toolBar);
    }
    if (m_pFinder) {
        const int buttons = m_wndToolBar.GetButtonCount();
        const QRect last = toolBar && buttons > 0 ? m_wndToolBar.GetItemRect(buttons - 1) : QRect();
        const QRect strip =
            toolBar ? layout.toolBar : QRect(0, 0, cx, m_pFinder->Box().sizeHint().height());
        m_pFinder->Place(strip, toolBar ? layout.toolBar.left() + last.left() + last.width() : 0);
    }
    if (statusBar) {
        m_wndStatusBar.setGeometry(layout.statusBar);
    }
    m_wndList.setGeometry(layout.list);
    m_wndSeparator.setGeometry(layout.separator);
}

// Every column of the column table, in its order; a column not shown by default is hidden
// until the user chooses it. The widths follow the list's font; the PID column shows the
// longest PID Linux can have.
void CPortsDlg::InsertListColumns() {
    const QFont font = m_wndList.font();
    for (int column = 0; column < static_cast<int>(kAllColumns.size()); ++column) {
        const ColumnSpec& info = kAllColumns[static_cast<size_t>(column)];
        int width = ScaleColumnWidth(info.width, font);
        if (column == kColPid) {
            width = std::max(width, m_wndList.TextColumnWidth(QString::fromLatin1(kWidestPidText)));
        }
        m_wndList.InsertColumn(column, QString::fromUtf8(info.heading), LVCFMT_LEFT, width);
        if (!info.shownByDefault) {
            m_wndList.ShowColumn(column, false);
        }
    }
}

// The list's row images by their index, which is the order they are loaded in: the table
// readers mark TCP rows with kTcpImage and UDP rows with kUdpImage. The third, the same
// picture as the first, is loaded but no row uses it.
constexpr std::array<int, 3> kRowImageIcons = [] {
    std::array<int, 3> icons{};
    icons[kTcpImage] = IDI_JUNCTION;
    icons[kUdpImage] = IDI_COMPUTERS;
    icons[2] = IDI_JUNCTION2;
    return icons;
}();

void CPortsDlg::CreateListImages() {
    m_imageList.Create(kSmallIconSize, kSmallIconSize);
    for (const int icon : kRowImageIcons) {
        m_imageList.Add(LoadIconResource(icon));
    }
    m_wndList.SetImageList(m_imageList);
}

// When the settings key can be neither opened nor created, the values held stay (at start-up,
// the defaults).
void CPortsDlg::LoadSettings() {
    hl::LoadSettings(m_regKey, m_settings);
}

// The saved placement when there is one, otherwise a first window wide enough for every
// column, where the desktop puts a new window.
void CPortsDlg::ShowWindowWithLayout() {
    RepositionChildren(Client()->width(), Client()->height());
    // The native window first, so that its frame, where already known, is fitted in too.
    winId();
    if (!RestoreLayout()) {
        resize(FirstWindowSize());
        show();
    }
}

QSize CPortsDlg::FirstWindowSize() const {
    int columns = 0;
    for (int column = 0; column < m_wndList.GetColumnCount(); ++column) {
        columns += m_wndList.GetColumnWidth(column);
    }
    // The list's frame and a vertical scroll bar, which many rows bring.
    const int list = columns + 2 * m_wndList.frameWidth() +
                     m_wndList.verticalScrollBar()->sizeHint().width() + kListMargins;
    QSize size(std::max(width(), list), height());
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        const QMargins frame =
            windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
        size = size.boundedTo(screen->availableGeometry().marginsRemoved(frame).size());
    }
    return size;
}

// A stored minimised state opens the window normally (or maximised, when it was maximised
// before it was minimised): a window that starts minimised would start hidden in the tray.
bool CPortsDlg::RestoreLayout() {
    if (!m_services.profile) {
        return false;
    }
    const std::optional<std::vector<uint8_t>> bytes =
        m_services.profile->GetBinary(kProfileSection, kLayoutEntry);
    const std::optional<LayoutRecord> record = bytes ? DecodeLayout(*bytes) : std::nullopt;
    if (!record.has_value() || !ApplyPlacement(*this, record->placement)) {
        return false;
    }
    const WindowPlacement& placement = record->placement;
    const bool maximised =
        placement.showCmd == SW_SHOWMAXIMIZED ||
        (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
    if (maximised) {
        showMaximized();
    } else {
        show();
    }
    return true;
}

// Only closing the window saves its placement; a failed write is not reported.
void CPortsDlg::SaveLayout() {
    if (m_services.profile) {
        m_services.profile->WriteBinary(kProfileSection, kLayoutEntry,
                                        EncodeLayout(CaptureLayout(*this)));
    }
}

bool CPortsDlg::OnCommand(int id) {
    // The command hook: the commands of the list's popup menu.
    if (id == ID_POPUP_REFRESH_LIST) {
        StartRefresh();
        return true;
    }
    if (id == ID_POPUP_CLOSE_CONNECTION) {
        OnCloseConnection();
        return true;
    }
    for (const CommandEntry& entry : kCommandTable) {
        if (entry.id == id) {
            (this->*entry.handler)();
            return true;
        }
    }
    return CTrayHostDlg::OnCommand(id);
}

// Without a thread for the worker the list stays as it is; the status line says why until a
// refresh starts again.
void CPortsDlg::StartRefresh() {
    if (m_pRefreshStarter && !m_pRefreshStarter->Start(ShowTCP(), ShowUDP())) {
        m_wndStatusBar.ShowNotice(
            QStringLiteral("Not refreshed: the system allows no further thread"),
            kRefreshNotStarted);
    }
}

int CPortsDlg::MonitorInterval(int speedSlider) {
    return 11000 - 100 * std::clamp(speedSlider, 0, 100);
}

unsigned CPortsDlg::SetTimer(unsigned id, int interval) {
    if (id != kMonitorTimerId || interval <= 0) {
        return 0;
    }
    m_monitorTimer.start(interval);
    return m_monitorTimer.isActive() ? id : 0;
}

void CPortsDlg::KillTimer(unsigned id) {
    if (id == kMonitorTimerId) {
        m_monitorTimer.stop();
    }
}

void CPortsDlg::OnStartMonitoring() {
    if (m_nTimerId == 0) {
        m_nTimerId = SetTimer(kMonitorTimerId, MonitorInterval(SpeedSlider()));
    }
    StoreSetting(m_regKey, Setting::AutoRefresh, 1);
}

void CPortsDlg::OnStopMonitoring() {
    KillTimer(m_nTimerId);
    m_nTimerId = 0;
    StoreSetting(m_regKey, Setting::AutoRefresh, 0);
}

void CPortsDlg::OnTimer(unsigned) {
    StartRefresh();
}

void CPortsDlg::OnRefresh() {
    StartRefresh();
}

// Writes the rows the list shows (with a filter on, only those) to the export file, with the
// optional columns on show after the eight, and opens the file in the desktop's viewer.
// After a failure no viewer is started: whatever lies at the path then is no file
// this program wrote (it may be another user's). The list is read on the UI thread in one go,
// so no worker changes it meanwhile.
void CPortsDlg::OnExport() {
    const ExportResult result =
        ListExport(*m_services.files, m_services.exportLocation).Write(m_wndList.ShownRowsCsv());
    if (result.written) {
        m_wndStatusBar.ShowNotice(QStringLiteral("Exported to ") +
                                  QString::fromStdString(result.path));
    } else {
        // Boxes raised by the program itself carry the application's name.
        m_pWorkerBoxes->Show(kExportFailed, QCoreApplication::applicationName().toStdString(),
                             MessageIcon::Exclamation);
    }
    if (result.written) {
        m_services.shell->OpenUrl(QUrl::fromLocalFile(QString::fromStdString(result.path)));
    }
}

void CPortsDlg::SettingsNotSaved(uint32_t error) {
    if (m_bSettingsFailureTold) {
        return;
    }
    m_bSettingsFailureTold = true;
    const auto store = std::dynamic_pointer_cast<RegFileStore>(m_services.registry);
    const QString text = QString::fromUtf8(kSettingsNotSaved)
                             .arg(QString::fromStdString(store ? store->FilePath() : std::string()))
                             .arg(error);
    m_pWorkerBoxes->Show(text.toStdString(), kAppTitle, MessageIcon::Exclamation);
}

void CPortsDlg::ShowRefreshNote(const std::string& trouble) {
    if (trouble == m_strRefreshNote || !m_wndStatusBar.IsWindow()) {
        return;
    }
    m_strRefreshNote = trouble;
    // In the pane, beside the program's line, until a refresh reads everything again.
    if (trouble.empty()) {
        m_wndStatusBar.ClearNotice(kRefreshTrouble);
    } else {
        m_wndStatusBar.ShowNotice(QString::fromStdString(trouble), kRefreshTrouble);
    }
}

// The same file as Export to File, at a place the user chooses (first the home folder, then
// where the last one went); nothing is opened, the status line says where it went.
void CPortsDlg::OnExportAs() {
    if (!m_services.fileChooser) {
        return;
    }
    const std::string suggested =
        !m_strExportAsPath.empty()
            ? m_strExportAsPath
            : (QDir::homePath() + QLatin1Char('/') + QLatin1String(ExportLocation::kFileName))
                  .toStdString();
    const std::string path =
        m_services.fileChooser->SaveFileName(this, QString::fromUtf8(kExportAsCaption), suggested);
    if (path.empty()) {
        return; // cancelled
    }
    m_strExportAsPath = path;
    const ExportResult result = ListExport(*m_services.files, m_services.exportLocation)
                                    .WriteTo(m_wndList.ShownRowsCsv(), path);
    if (result.written) {
        m_wndStatusBar.ShowNotice(QStringLiteral("Exported to ") + QString::fromStdString(path));
    } else {
        m_pWorkerBoxes->Show(kExportFailed, QCoreApplication::applicationName().toStdString(),
                             MessageIcon::Exclamation);
        m_wndStatusBar.ShowNotice(QStringLiteral("Not exported: ") + QString::fromStdString(path) +
                                  QStringLiteral(" could not be written"));
    }
}

void CPortsDlg::OnRowsReplaced() {
    m_lastRefresh = QTime::currentTime();
    m_wndStatusBar.ClearNotice(kRefreshNotStarted);
    UpdateStatusPane();
}

void CPortsDlg::UpdateStatusPane() {
    if (!m_wndStatusBar.IsWindow() || m_lastRefresh.isNull()) {
        return; // nothing to say before the first refresh has arrived
    }
    if (ShowTCP() != 1 && ShowUDP() != 1 && m_wndList.GetItemCount() == 0) {
        m_wndStatusBar.SetPaneText(
            QStringLiteral("No rows: TCP and UDP are both switched off in Settings"));
        return;
    }
    // While a filter is on, how many of the rows it shows.
    const QString shown = m_pFinder ? m_pFinder->ShownText() : QString();
    m_wndStatusBar.SetPaneText((shown.isEmpty() ? RowsText(m_wndList.GetItemCount()) : shown) +
                               QStringLiteral(", refreshed at ") +
                               m_lastRefresh.toString(QStringLiteral("HH:mm:ss")));
}

// Starts a close worker for the first selected row when it is a TCP row and returns at once;
// the worker shows the outcome and removes the row when the close succeeded.
void CPortsDlg::OnCloseConnection() {
    // A row drawn as vanished is the row of a connection that has gone already.
    if (m_wndList.FirstSelectedIsVanished()) {
        m_pWorkerBoxes->Show(kConnectionGoneText, kAppTitle, MessageIcon::Information);
        return;
    }
    const int row = m_wndList.GetFirstSelected();
    if (row < 0) {
        m_pWorkerBoxes->Show(kNoRowSelected, kAppTitle, MessageIcon::Information);
        return;
    }
    // A connection's row says its protocol in its record; a row written only as texts, in
    // its Protocol text.
    const std::optional<ConnectionRecord>& record = m_wndList.GetItemRecord(row);
    const bool tcp =
        record ? record->protocol == IpProtocol::Tcp
               : m_wndList.GetItemText(row, kColProtocol).find("TCP") != std::string::npos;
    if (!tcp) {
        m_pWorkerBoxes->Show(kNotTcp, kAppTitle, MessageIcon::Information);
        return;
    }
    // All four address fields of the row's connection, so that of two connections from one
    // remote address to one local port exactly the selected one is closed. A row that names
    // no connection's four fields ends in the worker's error box.
    if (!m_pKillStarter || !m_pKillStarter->Start(CloseTarget::OfRow(record), row)) {
        // Without a worker nothing was closed: say so instead of leaving it silently undone.
        m_pWorkerBoxes->Show(kCloseFailed, kAppTitle, MessageIcon::Information);
    }
}

// Every owner through the privileged helper, after the user has authenticated.
void CPortsDlg::OnShowAllOwners() {
    if (m_pAllOwners) {
        m_pAllOwners->Run();
    } else {
        m_pWorkerBoxes->Show("Every owner is shown already.", kAppTitle, MessageIcon::Information);
    }
}

void CPortsDlg::UpdateTerminateItem() {
    if (m_pTerminateItem != nullptr) {
        m_pTerminateItem->setEnabled(m_wndList.GetItemPid(m_wndList.GetFirstSelected()) != 0);
    }
}

void CPortsDlg::OnTerminateProcess() {
    const int row = m_wndList.GetFirstSelected();
    const uint32_t pid = m_wndList.GetItemPid(row);
    if (pid == 0) {
        return; // no process to end: the item is not offered
    }
    if (!m_services.processControl) {
        m_services.processControl = std::make_shared<LinuxProcessControl>();
    }
    auto worker = CWorkerThread::CreateSuspended<CTerminateThread>(
        m_services.processControl, m_services.allOwners, m_pWorkerBoxes);
    worker->m_nPid = pid;
    const std::optional<ConnectionRecord>& record = m_wndList.GetItemRecord(row);
    worker->m_strName = record && record->process ? record->process->name
                                                  : m_wndList.GetItemText(row, kColProcessName);
    worker->m_grace = m_services.terminateGrace;
    // The list shows the process's sockets gone once it has ended. After the window has gone
    // the queue is closed and nothing is refreshed.
    worker->m_onEnded = [queue = m_notePump.Queue(), this] {
        queue->Call([this] { StartRefresh(); });
    };
    if (!CWorkerThread::Resume(std::move(worker))) {
        m_pWorkerBoxes->Show(SignalFailedText(pid) + "\nThe system allows no further thread.",
                             kAppTitle, MessageIcon::Information);
    }
}

void CPortsDlg::OnProperties() {
    const int row = m_wndList.GetFirstSelected();
    if (row < 0) {
        return;
    }
    // The cells of the columns on show; the facts below tell the rest.
    DetailRequest request;
    for (int column = 0; column < m_wndList.GetColumnCount(); ++column) {
        if (!m_wndList.IsColumnShown(column)) {
            continue;
        }
        request.cells.emplace_back(m_wndList.GetColumnHeading(column).toStdString(),
                                   m_wndList.GetItemText(row, column));
    }
    request.socket = m_wndList.GetItemSocket(row);
    request.pid = m_wndList.GetItemPid(row);
    if (!m_services.details) {
        m_services.details = std::make_shared<LinuxDetailsSource>();
    }
    auto* details = new CDetailsDlg(std::move(request), m_services.details, this);
    details->show();
}

// The Settings dialog blocks only the main window, so that the boxes of close workers stay
// usable and the monitoring timer goes on refreshing the list while it is open. It ends
// through ApplySettings; a second Settings command meanwhile brings it to the front.
void CPortsDlg::OnSettings() {
    if (m_pSettingsDlg) {
        m_pSettingsDlg->raise();
        m_pSettingsDlg->activateWindow();
        return;
    }
    m_pSettingsDlg = std::make_unique<CSettingsDlg>(CRegistryKey(m_services.registry), this);
    m_pSettingsDlg->setWindowModality(Qt::WindowModal);
    connect(m_pSettingsDlg.get(), &QDialog::finished, this, [this] {
        // The dialog is deleted once the signal that reported its end has returned.
        m_pSettingsDlg.release()->deleteLater();
        ApplySettings();
    });
    m_pSettingsDlg->Create();
    m_pSettingsDlg->show();
}

// The stored values become the window's, monitoring is switched as AutoRefresh says (a
// running timer is set again, with the current speed), and the list is refreshed, so that
// a changed filter shows at once. The same after Cancel.
void CPortsDlg::ApplySettings() {
    LoadSettings();
    if (m_settings.m_nAutoRefresh == 1) {
        OnStopMonitoring();
        OnStartMonitoring();
    } else {
        OnStopMonitoring();
    }
    StartRefresh();
}

// When the main window ends first, the dialog goes without taking effect.
void CPortsDlg::CloseSettingsDialog() {
    if (m_pSettingsDlg) {
        m_pSettingsDlg->disconnect(this);
        m_pSettingsDlg.reset();
    }
}

// Opens the help's index page in the desktop's browser; without help pages nothing happens.
void CPortsDlg::OnHelpContents() {
    const std::string index = FindHelpIndex(m_services.programDir);
    if (!index.empty()) {
        m_services.shell->OpenUrl(QUrl::fromLocalFile(QString::fromStdString(index)));
    }
}

// One About box at a time: asked again while it is shown, the box comes to the front.
void CPortsDlg::OnAbout() {
    if (m_pAboutBox != nullptr) {
        m_pAboutBox->raise();
        m_pAboutBox->activateWindow();
        return;
    }
    // Modal to the main window, which it stays in front of; boxes of workers stay usable.
    CAboutBox box(*m_services.shell, this);
    box.setWindowModality(Qt::WindowModal);
    m_pAboutBox = &box;
    box.DoModal();
    m_pAboutBox = nullptr;
}

// Leaving through Exit keeps the stored layout as it was.
void CPortsDlg::OnExit() {
    DestroyWindow();
}

void CPortsDlg::OnShow() {
    if (RemoveTrayIcon()) {
        ShowFromTray();
    }
}

void CPortsDlg::BringToFront() {
    if (Ended()) {
        return;
    }
    if (IsIconInTray()) {
        OnShow();
        return;
    }
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

// The window manager frames the window only once it is shown: a frame that then reaches out
// of the work area is brought back in.
void CPortsDlg::showEvent(QShowEvent* event) {
    CTrayHostDlg::showEvent(event);
    if (!m_bFrameChecked) {
        m_bFrameChecked = true;
        QTimer::singleShot(kFrameSettleMs, this, [this] { KeepFrameInWorkArea(*this); });
    }
}

void CPortsDlg::closeEvent(QCloseEvent* event) {
    SaveLayout();
    m_pViewOptions->Flush();
    CTrayHostDlg::closeEvent(event);
}

void CPortsDlg::done(int result) {
    CutOffWorkers();
    CTrayHostDlg::done(result);
}

void CPortsDlg::OnDestroy() {
    // The program ends with its main window: an About box still shown goes too.
    if (m_pAboutBox != nullptr) {
        m_pAboutBox->EndDialog(IDCANCEL);
    }
    CutOffWorkers();
    CTrayHostDlg::OnDestroy();
}

void CPortsDlg::CutOffWorkers() {
    CloseSettingsDialog();
    if (m_pViewOptions) {
        m_pViewOptions->Flush();
    }
    m_monitorTimer.stop();
    if (m_pWorkerBoxes) {
        m_pWorkerBoxes->Detach();
    }
    m_notePump.Close();
    if (const auto store = std::dynamic_pointer_cast<RegFileStore>(m_services.registry)) {
        store->OnWriteFailure(nullptr);
    }
    if (m_pWatch) {
        m_pWatch->CutOff();
    }
    // A worker waiting for the UI thread at this moment is released with a failure.
    m_wndList.CloseOperations();
    m_messageBoxes.Close();
}

} // namespace hl
