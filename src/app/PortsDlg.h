#pragma once

#include "app/ColorToolBar.h"
#include "app/ExportLocation.h"
#include "app/FileChooser.h"
#include "app/QtMessageBox.h"
#include "app/StatusBarCtrl.h"
#include "app/TrayHostDlg.h"
#include "inventory/TraceSink.h"
#include "listview/ImageList.h"
#include "listview/PortListCtrl.h"
#include "platform/DetailsSource.h"
#include "platform/Files.h"
#include "platform/NameLookup.h"
#include "platform/ProcessControl.h"
#include "platform/System.h"
#include "resources/ResourceIds.h"
#include "settings/ProgramSettings.h"
#include "settings/RegistryKey.h"
#include "settings/store/Registry.h"
#include "uithread/UiCallPump.h"

#include <QFrame>
#include <QIcon>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace hl {

class CAboutBox;
class CListFinder;
class CListViewOptions;
class CAppProfile;
class AllOwnersCommand;
class AllOwnersSystem;
class DetachableMessageBox;
class KillStarter;
class RefreshStarter;
class WatchController;
class CSettingsDlg;

// What the main window works with; the program passes the real system, tests fakes.
struct PortsDlgServices {
    IShell* shell = nullptr;         // required
    std::shared_ptr<ISystem> system; // required: the tables the refreshes read
    // The same system when it can take every owner from the privileged helper (Action > Show
    // All Owners); empty: the command says that it is not available.
    std::shared_ptr<AllOwnersSystem> allOwners;
    std::shared_ptr<ITraceSink> trace;       // required: where the readers' trace lines go
    std::shared_ptr<IMessageBox> messageBox; // empty: boxes on screen
    std::shared_ptr<IRegistry> registry;     // required: where the settings are kept
    std::shared_ptr<IFiles> files;           // required: where the export is written
    ExportLocation exportLocation;           // the folders the export may go to
    std::string programDir;                  // the running executable's folder (help); empty: none
    std::shared_ptr<CAppProfile> profile;    // empty: the window's placement is not kept
    std::shared_ptr<IFileChooser> fileChooser; // empty: Export As... asks nothing, writes nothing
    int toolBarResource = IDR_TOOLBAR;         // the toolbar the window loads
    std::shared_ptr<IDetailsSource> details;   // Properties...; empty: this machine's
    std::shared_ptr<INameLookup> nameLookup;   // View > Resolve Addresses; empty: the system's
    // Terminate Process...: the processes as the program sees and signals them (empty: this
    // machine's), and how long a process may take to end before killing it is offered.
    std::shared_ptr<IProcessControl> processControl;
    std::chrono::milliseconds terminateGrace{3000};
};

// The main window: the connection list with its menus, refresh and monitoring, the tray.
class CPortsDlg : public CTrayHostDlg {
    Q_OBJECT
public:
    explicit CPortsDlg(PortsDlgServices services, QWidget* parent = nullptr);
    ~CPortsDlg() override;

    // The command hook, then the command table.
    bool OnCommand(int id) override;

    // Starts one refresh of the list with the current ShowTCP and ShowUDP; returns at once.
    void StartRefresh();
    void OnStartMonitoring();
    void OnStopMonitoring();
    // The monitoring timer's tick.
    void OnTimer(unsigned timerId);
    // Brings the window back where the user sees it: out of the tray, unminimised, raised and
    // active (a second start of the program asks for this).
    void BringToFront();

    // Read-only views for the program's tests.
    unsigned TimerId() const { return m_nTimerId; }
    int TimerInterval() const { return m_monitorTimer.isActive() ? m_monitorTimer.interval() : 0; }
    int SpeedSlider() const { return static_cast<int32_t>(m_settings.m_nSpeedSlider); }
    int AutoRefresh() const { return static_cast<int32_t>(m_settings.m_nAutoRefresh); }
    int ShowTCP() const { return static_cast<int32_t>(m_settings.m_nShowTCP); }
    int ShowUDP() const { return static_cast<int32_t>(m_settings.m_nShowUDP); }
    CPortListCtrl& List() { return m_wndList; }
    // The filter box and its filtering of the list (made with the toolbar).
    CListFinder* Finder() const { return m_pFinder.get(); }
    CColorToolBar& ToolBar() { return m_wndToolBar; }
    CStatusBarCtrl& StatusBar() { return m_wndStatusBar; }
    QFrame& Separator() { return m_wndSeparator; }
    const ImageList& ToolBarImages() const { return m_toolBarImages; }
    const ImageList& ToolBarHotImages() const { return m_toolBarHotImages; }
    const ImageList& ListImages() const { return m_imageList; }
    QtMessageBox& MessageBoxes() { return m_messageBoxes; }
    // The open Settings dialog, or nullptr.
    CSettingsDlg* SettingsDialog() const { return m_pSettingsDlg.get(); }
    // The About box while it is shown, or nullptr.
    CAboutBox* AboutBox() const { return m_pAboutBox; }
    // The size of a first window, one without a saved placement: as high as the template
    // and wide enough for every column of the list, within the screen's work area.
    QSize FirstWindowSize() const;
    WatchController& Watch() { return *m_pWatch; }
    CListViewOptions& ViewOptions() { return *m_pViewOptions; }

    // The monitoring interval for a SpeedSlider value: 11000 - 100 x SpeedSlider ms, with
    // SpeedSlider taken as 0 below 0 and as 100 above 100.
    static int MonitorInterval(int speedSlider);

    void done(int result) override;

    // A settings write failed: said once, in a box, for the whole run.
    void SettingsNotSaved(uint32_t error);

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void OnSize(int cx, int cy) override;

private:
    using Handler = void (CPortsDlg::*)();
    struct CommandEntry {
        int id;
        Handler handler;
    };
    static const CommandEntry kCommandTable[];

    void DoDataExchange();
    void CreateStatusBar();
    void CreateToolBar();
    // Places the toolbar, separator, list and status bar in the client area.
    void RepositionChildren(int cx, int cy);
    void InsertListColumns();
    void CreateListImages();
    void LoadSettings();
    void ShowWindowWithLayout();
    // Applies the saved placement, fitted into the screen's work area, and shows the window,
    // maximised when it was closed maximised; false when no saved placement could be used
    // (nothing applied, nothing shown).
    bool RestoreLayout();
    void SaveLayout();
    // Cuts the workers off the window: every list operation and box fails from now on.
    void CutOffWorkers();

    unsigned SetTimer(unsigned id, int interval);
    void KillTimer(unsigned id);

    // Command handlers.
    void OnRefresh();
    void OnExport();
    void OnExportAs();
    // The status line's pane: the rows listed and the time of the last refresh, or why the
    // list is empty.
    void UpdateStatusPane();
    void OnRowsReplaced();
    void OnCloseConnection();
    void OnShowAllOwners();
    // Ends the process of the first selected row, on a worker: confirmation, SIGTERM, and
    // SIGKILL offered when it outlives the grace time.
    void OnTerminateProcess();
    // Terminate Process... is offered only for a row with a process (pid not 0).
    void UpdateTerminateItem();
    // The details window of the first selected row.
    void OnProperties();
    void OnSettings();
    // After the Settings dialog, confirmed or cancelled: the stored values take effect.
    void ApplySettings();
    void CloseSettingsDialog();
    void OnHelpContents();
    void OnAbout();
    void OnExit();
    void OnShow();
    void OnHighlightChanges();
    void OnNotifyNewListeners();
    void OnLogChanges();
    void OnResolveAddresses();
    // What the last refresh had to say, in the status line's text, which shows the program's
    // line again once a refresh reads everything. Said once: only a change is shown.
    void ShowRefreshNote(const std::string& trouble);

    PortsDlgServices m_services;
    CRegistryKey m_regKey;
    ImageList m_toolBarHotImages;
    ImageList m_toolBarImages;
    ImageList m_imageList;
    CColorToolBar m_wndToolBar;
    CStatusBarCtrl m_wndStatusBar;
    unsigned m_nTimerId = 0;
    ProgramSettings m_settings; // the stored values as last loaded
    QFrame m_wndSeparator;
    CPortListCtrl m_wndList;
    std::unique_ptr<CListFinder> m_pFinder;
    QIcon m_hIcon;

    QTimer m_monitorTimer;
    QtMessageBox m_messageBoxes;
    std::shared_ptr<DetachableMessageBox> m_pWorkerBoxes;
    UiCallPump m_notePump; // carries the refreshes' notes to the UI thread
    std::unique_ptr<AllOwnersCommand> m_pAllOwners;
    std::string m_strRefreshNote;
    bool m_bSettingsFailureTold = false;
    std::unique_ptr<RefreshStarter> m_pRefreshStarter;
    std::unique_ptr<WatchController> m_pWatch;
    std::unique_ptr<CListViewOptions> m_pViewOptions;
    std::unique_ptr<KillStarter> m_pKillStarter;
    CAboutBox* m_pAboutBox = nullptr; // while the About box is shown
    std::unique_ptr<CSettingsDlg> m_pSettingsDlg;
    std::unique_ptr<QShortcut> m_pMenuKey; // F10: opens the menu bar
    QAction* m_pTerminateItem = nullptr;   // Action > Terminate Process..., owned by the menu
    bool m_bFrameChecked = false;          // the frame has been fitted in after the first show
    QTime m_lastRefresh;                   // when the last refresh's rows arrived; null before
    std::string m_strExportAsPath;         // where the last Export As... went in this run
};

} // namespace hl
