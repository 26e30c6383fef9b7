#pragma once
// TMainForm, the program's MDI main window: toolbar, menu and status bar; it starts and ends the
// link, knows the active detector, routes every tool to its window for the right detector, asks
// the passwords and opens the chooser on a right click into the work area.

#include <map>
#include <optional>
#include <vector>

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include "app/access_passwords.h"
#include "app/active_detector_chooser.h"
#include "app/believed_loader_text.h"
#include "app/console_window.h"
#include "app/tool_routing.h"
#include "app/tool_window_router.h"
#include "ui/batch_run.h"

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;

inline const QString C_Caption_MainForm = QStringLiteral("ЖЗВ СЕЛВОР-17Т5.4");
// Status panel 0 while the exit or a search waits for batches carried on for closed windows.
inline const QString C_Status_WaitingForExchange =
    QStringLiteral("Ожидание окончания обмена с газоанализатором...");
// How often the way out looks whether the batches it waits for have ended.
inline constexpr int C_LeaveWait_Ms = 100;
// A search asked for while the way out waited, replaced by an exit the user then cancelled.
inline const QString C_Search_NotRun =
    QStringLiteral("Поиск адаптеров не выполнен: выход из программы отменён.");

class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    QMdiArea *MdiArea;
    QToolBar *ToolBar1;
    QAction *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton7, *ToolButton8,
        *ToolButton9, *ToolButton10, *ToolButton12, *ToolButton13, *ToolButton15, *ToolButton16,
        *ToolButton17, *ToolButton19, *ToolButton20;
    QActionGroup *ViewGroup; // ToolButton2, 3 and 4
    QMenu *N1;               // "&Инструмент"
    QAction *USB1, *EditFeatures, *N5, *ConsolePlus, *Commands1, *CommandsData1;
    QMenu *InConsole; // "в консоле"
    QLabel *StatusPanel[3];

    // The active pair (ActivePGasDevace, ActivePAdapterDev).
    const TDevicePair &ActivePair() const { return m_state.active(); }
    QString statusText(int panel) const;
    ToolWindowRouter &router() { return m_router; }
    ProgrammingPasswordGate &programmingGate() { return m_progGate; }

    // Device-list callbacks. The synchronisation of a detector in its loader is its firmware
    // window, behind the programming password.
    void CreateFormGasAlert(const TDevicePair &pair);
    void CreateForm_Note_To_history(const TDevicePair &pair);
    void CreateForm_ga_data(const TDevicePair &pair);
    void CreateForm_setting(const TDevicePair &pair);
    void CreateForm_featureCorrect(const TDevicePair &pair);
    void FormMidiChaild_Active(const TDevicePair &pair);
    void SelectActiveGA(const TDevicePair &pair);

    // Toolbar and menu handlers.
    void USB1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void N3Click();  // factory setup
    void N8Click();  // gas-mixture correction
    void N25Click(); // board check
    void N21Click(); // scanner
    void ToolButton12Click();
    void ToolButton13Click();
    void ToolButton19Click();
    void ToolButton20Click();
    void EditFeaturesClick();
    void N5Click();
    void ConsolePlusClick();
    void Commands1Click();
    void CommandsData1Click();
    // A right mouse press on the work area.
    void FormMouseDown(Qt::MouseButton button);

    // Single instances, cleared when their windows close.
    QMdiSubWindow *singleInstance(ToolWindowKind kind) const;
    TfmActiveDevace *fmActiveDevace() const { return m_chooser; }
    QMdiSubWindow *fmSettingDevice() const { return m_lastFactorySetup; }
    QMdiSubWindow *fmFeatureCorrect() const { return m_lastFeatureCorrect; }

    // FormClose: every child window closes first (their timers stop), then the link ends.
    void shutdown();

    // The one way out of the work under way, for the exit, a new adapter search and the search
    // window's search again:
    //  1. a read under way in a window that closes (an archive read, a backup save, a board
    //     check) is stopped only when the user agrees; "Нет" cancels;
    //  2. the windows that ask before closing (a firmware window on a detector in its loader)
    //     are asked, and one that stays open cancels;
    //  3. the chooser and every other window closes (for a search: those bound to a detector);
    //     a press of a closed window still in flight goes on without it;
    //  4. every batch carried on for a closed window (a write with its bracket, a restart of a
    //     detector in its loader) runs to its end, bounded by the worker's own give-up; the
    //     status line says so meanwhile;
    //  5. what those batches failed at is said; at the exit, every detector the link still
    //     believes in its loader is asked once with the loader's status query, and one that
    //     stays there (or answers nothing) is said with the question whether to exit all the
    //     same;
    //  6. then `then` runs (the link ends, or the list is rebuilt).
    // A request while another waits: an exit takes the place of a search, a search never takes
    // the place of an exit; a search so replaced by an exit that is then cancelled is said.
    // The steps after a wait run only in the event loop the way out began in: nothing is closed
    // or freed under a message that another window has open.
    enum class WayOut
    {
        Search,
        Exit
    };
    void leaveWork(WayOut kind, std::function<void()> then);
    // Whether a way out waits for carried batches.
    bool waitingToLeave() const { return m_wayOut.has_value(); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void createActions();
    void createMenu();
    void createStatusBar();
    void registerOwnWindows();
    void beforeListRebuild();
    // Steps 1 to 5 of leaveWork, again after every wait.
    void goOnLeaving();
    // Steps 1 to 3; false when the user keeps a window open.
    bool closeForLeaving(bool every);
    // Step 5; false when the user stays after all.
    bool tellCarriedEnds(WayOut kind);
    // The exit's status queries of the detectors believed in their loaders, not yet asked on
    // this way out and told of by no carried report.
    void askBelievedLoaders();
    // How a window that reads is named in the exit's question: what it does and its detector.
    QString readingName(QMdiSubWindow *sub) const;
    void carriedReport(const BatchRun::CarriedReport &report);
    void showState();
    void viewButtonDone();
    // The active pair when the device list still holds it, else the empty pair.
    TDevicePair listedActive() const;
    bool isListed(const TDevicePair &pair) const;
    // The context a window of `kind` is created with; only views get the activation hook.
    ToolWindowContext contextFor(ToolWindowKind kind, const TDevicePair &pair);
    // Runs one toolbar or menu action through its routing rule, on `on` (the active detector
    // when empty).
    void runToolAction(ToolAction action, const TDevicePair &on = {});
    void subWindowActivated(QMdiSubWindow *sub);

    ActiveDetectorState m_state;
    ProgrammingPasswordGate m_progGate;
    ToolWindowRouter m_router;
    std::map<ToolWindowKind, QPointer<QMdiSubWindow>> m_single;
    QPointer<TfmActiveDevace> m_chooser;
    QPointer<QMdiSubWindow> m_lastFactorySetup;
    QPointer<QMdiSubWindow> m_lastFeatureCorrect;
    bool m_linkRunning = false;
    struct PendingWayOut
    {
        WayOut kind;
        std::function<void()> then;
        bool searchReplaced = false; // an exit took the place of a search
    };
    std::optional<PendingWayOut> m_wayOut;
    QTimer *m_leaveWait = nullptr;
    bool m_leaving = false;     // a step of the way out runs (its questions may nest)
    int m_leaveLevel = 0;       // the event loop level the way out began at
    bool m_keptWriting = false; // a window was left open for its write flow to end
    // The detectors whose loader the exit asked on this way out.
    std::vector<TDevicePair> m_loaderAsked;
    // The beliefs (TBelievedLoader::key) in detectors no listed adapter's detector is taken for
    // that the exit told of on this way out.
    std::vector<uint64_t> m_unlistedAsked;
    // The windows whose read the user agreed to stop on this way out.
    std::vector<QPointer<QMdiSubWindow>> m_readStopAgreed;
    bool m_exitReady = false;     // the exit's way out is over: the next close ends the program
    bool m_askingToClose = false; // the close event runs the exit's way out
    // The reports of carried batches that arrived while the way out waited.
    std::vector<BatchRun::CarriedReport> m_carriedReports;
};

// The one main window (MainForm), while it exists.
extern TMainForm *MainForm;
