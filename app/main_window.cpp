#include "app/main_window.h"

#include <algorithm>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include "app/about_box.h"
#include "app/active_detector_chooser.h"
#include "app/program_settings.h"
#include "app/toolbar_icons.h"
#include "data/password_file.h"
#include "link/command_set.h"
#include "link/exchange_log.h"
#include "platform/dialogs.h"
#include "ui/batch_run.h"
#include "ui/designed_font.h"
#include "ui/detector_link.h"
#include "ui/tool_window_base.h"

TMainForm *MainForm = nullptr;

namespace {
// Closes the windows that asked to close now, so that their timers and buffers are gone before
// whatever comes next (the list rebuild, the end of the link).
void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), MdiArea(new QMdiArea(this)),
      m_progGate([] { return PasswordProgramm(); }), m_router(MdiArea)
{
    MainForm = this;
    setWindowTitle(C_Caption_MainForm);
    setFont(designedFont());

    MdiArea->setBackground(palette().brush(QPalette::Dark));
    MdiArea->viewport()->installEventFilter(this);
    setCentralWidget(MdiArea);
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::subWindowActivated);

    createActions();
    createMenu();
    createStatusBar();
    registerOwnWindows();
    FormCreate();

    // Panel 1 reads a listed detector's name through the link, which guards its record; a
    // record of an archive file belongs to its window.
    m_state.setNameSource([](const TDevicePair &pair) {
        DetectorLink &link = deviceListLink();
        if (link.listed(pair))
            return link.name(pair);
        return pair.dev ? QString::fromStdString(pair.dev->nameGA) : QString();
    });
    BatchRun::setCarriedReportSink(
        [this](const BatchRun::CarriedReport &report) { carriedReport(report); });
    m_leaveWait = new QTimer(this);
    m_leaveWait->setInterval(C_LeaveWait_Ms);
    connect(m_leaveWait, &QTimer::timeout, this, [this] {
        // The wait's timer ticks in every event loop, a window's message among them: the way
        // out goes on only once every loop opened since it began has returned, so no window is
        // closed or freed under a message still open.
        if (QThread::currentThread()->loopLevel() > m_leaveLevel)
            return;
        if (BatchRun::windowlessRunning() == 0)
            goOnLeaving();
    });
    connect(&deviceListLink().recordEvents(), &RecordEvents::changed, this,
            [this](const TDevicePair &pair, uint32_t groups) {
                if ((groups & RG_Name) && m_state.renamed(pair))
                    showState();
            });
}

TMainForm::~TMainForm()
{
    BatchRun::setCarriedReportSink({});
    shutdown();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::createActions()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(64, 64));
    ToolBar1->setFixedHeight(70 + 6);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

    auto add = [this](const char *name, const QString &hint, const QString &sign,
                      const QColor &colour, void (TMainForm::*handler)()) {
        QAction *action = ToolBar1->addAction(makeToolIcon(sign, colour), hint);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        // triggered, never toggled: setting a view button's state from the active window must
        // not run its handler again.
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        if (QWidget *button = ToolBar1->widgetForAction(action))
            button->setFixedSize(71, 70);
        return action;
    };
    const QColor blue(40, 100, 170), green(40, 140, 80), orange(200, 110, 30), grey(110, 110, 120);
    ToolButton1 = add("ToolButton1", QStringLiteral("Выбор адаптера"), QStringLiteral("USB"), blue,
                      &TMainForm::USB1Click);
    ToolBar1->addSeparator();
    ToolButton2 = add("ToolButton2", QStringLiteral("Архив"), QStringLiteral("А"), green,
                      &TMainForm::ToolButton2Click);
    ToolButton3 = add("ToolButton3", QStringLiteral("Информация о газоанализаторе"),
                      QStringLiteral("i"), green, &TMainForm::ToolButton3Click);
    ToolButton4 = add("ToolButton4", QStringLiteral("Настройка газоанализатора"),
                      QStringLiteral("Н"), green, &TMainForm::ToolButton4Click);
    ViewGroup = new QActionGroup(this);
    ViewGroup->setExclusive(true);
    for (QAction *a : {ToolButton2, ToolButton3, ToolButton4}) {
        a->setCheckable(true);
        ViewGroup->addAction(a);
    }
    ToolBar1->addSeparator();
    ToolButton7 = add("ToolButton7", QStringLiteral("Ввод заводских настроек"),
                      QStringLiteral("ЗН"), orange, &TMainForm::N3Click);
    ToolButton8 = add("ToolButton8", QStringLiteral("Корректировка ПГС"), QStringLiteral("ПГС"),
                      orange, &TMainForm::N8Click);
    ToolButton9 = add("ToolButton9", QStringLiteral("Проверка плат газоанализатора"),
                      QStringLiteral("ПП"), orange, &TMainForm::N25Click);
    ToolButton10 =
        add("ToolButton10", QStringLiteral("Контроль текущих параметров газоанализатора"),
            QStringLiteral("~"), orange, &TMainForm::N21Click);
    ToolButton12 = add("ToolButton12", QStringLiteral("Программирование газоанализатора"),
                       QStringLiteral("ПО"), orange, &TMainForm::ToolButton12Click);
    ToolButton13 = add("ToolButton13", QStringLiteral("Создание контрольной точки востановления"),
                       QStringLiteral("КТ"), orange, &TMainForm::ToolButton13Click);
    ToolBar1->addSeparator();
    ToolButton15 =
        add("ToolButton15", QStringLiteral("Свернуть окна"), QStringLiteral("_"), grey, nullptr);
    ToolButton16 =
        add("ToolButton16", QStringLiteral("Востановить окна"), QStringLiteral("□"), grey, nullptr);
    ToolButton17 = add("ToolButton17", QStringLiteral("Расположить окна каскадом"),
                       QStringLiteral("≡"), grey, nullptr);
    ToolBar1->addSeparator();
    ToolButton19 = add("ToolButton19", QStringLiteral("Информация по программе"),
                       QStringLiteral("?"), blue, &TMainForm::ToolButton19Click);
    ToolButton20 = add("ToolButton20", QStringLiteral("Температурные характеристики"),
                       QStringLiteral("t°"), orange, &TMainForm::ToolButton20Click);
    connect(ToolButton15, &QAction::triggered, this, [this] { m_router.minimizeAll(); });
    connect(ToolButton16, &QAction::triggered, this, [this] { m_router.restoreAll(); });
    connect(ToolButton17, &QAction::triggered, this, [this] { m_router.cascade(); });
}

void TMainForm::createMenu()
{
    N1 = menuBar()->addMenu(QStringLiteral("&Инструмент"));
    USB1 = N1->addAction(QStringLiteral("Список USB устройств"), this, &TMainForm::USB1Click);
    EditFeatures = N1->addAction(QStringLiteral("Редактор характеристик"), this,
                                 &TMainForm::EditFeaturesClick);
    N1->addSeparator();
    N5 = N1->addAction(QStringLiteral("Консоль"), this, &TMainForm::N5Click);
    ConsolePlus = N1->addAction(QStringLiteral("Консоль+"), this, &TMainForm::ConsolePlusClick);
    InConsole = N1->addMenu(QStringLiteral("в консоле"));
    Commands1 = InConsole->addAction(QStringLiteral("Комманды"));
    Commands1->setCheckable(true);
    connect(Commands1, &QAction::triggered, this, &TMainForm::Commands1Click);
    CommandsData1 = InConsole->addAction(QStringLiteral("Команды развернуты"));
    CommandsData1->setCheckable(true);
    connect(CommandsData1, &QAction::triggered, this, &TMainForm::CommandsData1Click);
    N1->addSeparator();
}

void TMainForm::createStatusBar()
{
    int widths[3] = {300, 250, 200};
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setFrameShape(QFrame::Panel);
        StatusPanel[i]->setFrameShadow(QFrame::Sunken);
    }
    // The hint panel is as wide as the longest hint, or the wait of the way out, needs, so none
    // is cut.
    const QLabel *hints = StatusPanel[0];
    const int frame = hints->frameWidth() * 2 + hints->margin() * 2 + 4;
    QStringList texts{C_Status_WaitingForExchange};
    for (const QAction *action : ToolBar1->actions())
        texts << action->statusTip();
    for (const QString &text : texts)
        widths[0] = std::max(widths[0], hints->fontMetrics().horizontalAdvance(text) + frame);
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(StatusPanel[i]);
    }
}

void TMainForm::registerOwnWindows()
{
    ToolWindowRegistry &registry = ToolWindowRegistry::instance();
    registry.registerKind(ToolWindowKind::Log,
                          {[](const ToolWindowContext &) -> QWidget * { return new TfnLog; },
                           pairOfWidget<TfnLog>([](const TfnLog &) { return TDevicePair{}; })});
    registry.registerKind(ToolWindowKind::About,
                          {[](const ToolWindowContext &) -> QWidget * {
                               auto *about = new TfmAbout;
                               auto *sub = new QMdiSubWindow;
                               sub->setWidget(about);
                               sub->setWindowFlags(Qt::SubWindow | Qt::Tool);
                               sub->setWindowTitle(about->windowTitle());
                               return sub;
                           },
                           pairOfWidget<TfmAbout>([](const TfmAbout &) { return TDevicePair{}; })});
}

void TMainForm::FormCreate()
{
    const std::string unlockedProblem = StartClass();
    m_linkRunning = true;
    ListDevice->Procedure_CreateFormGasAlert = [this](const TDevicePair &p) {
        CreateFormGasAlert(p);
    };
    ListDevice->Procedure_CreateForm_note_ga_Data = [this](const TDevicePair &p) {
        CreateForm_ga_data(p);
    };
    ListDevice->Procedure_BeforeClear = [this] {
        beforeListRebuild();
    };
    // CreateMenuIcon: the program's settings and the stored access password.
    // A value of the settings file that cannot be used is said at once, with what applies
    // instead: a password no one can type would otherwise refuse every answer for the run.
    for (const std::string &problem : LoadProgramSettings())
        platform::dialogs().message(QString(), QString::fromStdString(problem),
                                    platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    const TPasswordReadResult stored = readPasswordFile();
    PasswordQZVInt = stored.password;
    // A damaged password file must not silently change which password opens the settings.
    if (!stored.message.empty())
        platform::showMessage(QString::fromStdString(stored.message));
    // The detectors a damaged file named would stay write-enabled unseen.
    if (!unlockedProblem.empty())
        platform::showMessage(QString::fromStdString(unlockedProblem));
}

void TMainForm::shutdown()
{
    if (!m_linkRunning)
        return;
    // Children first, so no timer or close handler of theirs runs against a freed list.
    if (m_chooser)
        m_chooser->close();
    for (QMdiSubWindow *sub : MdiArea->subWindowList())
        sub->close();
    deleteClosedWindows();
    for (QMdiSubWindow *sub : MdiArea->subWindowList())
        delete sub; // a child that refused to close cannot outlive the link
    if (ListDevice) {
        ListDevice->Procedure_CreateFormGasAlert = nullptr;
        ListDevice->Procedure_CreateForm_note_ga_Data = nullptr;
        ListDevice->Procedure_BeforeClear = nullptr;
    }
    m_state.clear();
    DestroyClass();
    m_linkRunning = false;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (m_linkRunning && !m_exitReady) {
        // As for unsaved work: a read may go on, a firmware window may keep the program open,
        // and a write under way ends first.
        m_askingToClose = true;
        leaveWork(WayOut::Exit, [this] {
            m_exitReady = true;
            // The way out waited for carried batches: the exit goes on now.
            if (!m_askingToClose)
                close();
        });
        m_askingToClose = false;
        if (!m_exitReady) {
            event->ignore();
            return;
        }
    }
    shutdown();
    event->accept();
}

void TMainForm::leaveWork(WayOut kind, std::function<void()> then)
{
    if (m_wayOut) {
        // Already on the way out: an exit asked for is never dropped for a search, and a search
        // it replaces is said if that exit is cancelled.
        if (kind == WayOut::Exit || m_wayOut->kind == WayOut::Search) {
            const bool replaced = m_wayOut->searchReplaced ||
                                  (kind == WayOut::Exit && m_wayOut->kind == WayOut::Search);
            m_wayOut = PendingWayOut{kind, std::move(then), replaced};
        }
        return;
    }
    m_wayOut = PendingWayOut{kind, std::move(then)};
    m_leaveLevel = QThread::currentThread()->loopLevel();
    // Whatever this way out finds of an adapter that cannot be opened is told once, also when
    // an earlier one told it already.
    if (ListDevice)
        ListDevice->SayAdapterFailuresAgain();
    goOnLeaving();
}

void TMainForm::goOnLeaving()
{
    // A question of a step runs an event loop of its own, where the wait's timer ticks too.
    if (m_leaving)
        return;
    m_leaving = true;
    std::function<void()> then;
    bool done = false;
    bool searchNotRun = false;
    while (m_wayOut && !done) {
        const WayOut kind = m_wayOut->kind;
        if (!closeForLeaving(kind == WayOut::Exit)) {
            searchNotRun = m_wayOut->searchReplaced;
            m_wayOut.reset();
            break;
        }
        if (m_wayOut->kind != kind)
            continue; // an exit came in while a question was open: every window closes
        if (kind == WayOut::Exit && !m_keptWriting && BatchRun::windowlessRunning() == 0)
            askBelievedLoaders();
        if (BatchRun::windowlessRunning() > 0 || m_keptWriting) {
            StatusPanel[0]->setText(C_Status_WaitingForExchange);
            m_leaveWait->start();
            m_leaving = false;
            return;
        }
        if (!tellCarriedEnds(kind)) {
            searchNotRun = m_wayOut->searchReplaced;
            m_wayOut.reset();
            break;
        }
        if (m_wayOut->kind != kind)
            continue;
        then = std::move(m_wayOut->then);
        m_wayOut.reset();
        done = true;
    }
    m_leaveWait->stop();
    m_loaderAsked.clear();
    m_unlistedAsked.clear();
    m_readStopAgreed.clear();
    StatusPanel[0]->clear();
    // Cancelled or done: whatever a carried batch told meanwhile is said now.
    for (const BatchRun::CarriedReport &report : std::exchange(m_carriedReports, {}))
        BatchRun::showCarriedReport(report);
    if (searchNotRun)
        platform::dialogs().message(C_Caption_MainForm, C_Search_NotRun,
                                    platform::MsgIcon::Information, platform::MsgButtons::Ok);
    m_leaving = false;
    if (then)
        then();
}

void TMainForm::askBelievedLoaders()
{
    DetectorLink &link = deviceListLink();
    for (const TDevicePair &pair : link.pairs()) {
        if (!link.operation(pair).loader ||
            std::find(m_loaderAsked.begin(), m_loaderAsked.end(), pair) != m_loaderAsked.end())
            continue;
        m_loaderAsked.push_back(pair);
        // A carried run that told of it asked its loader already.
        if (std::any_of(
                m_carriedReports.begin(), m_carriedReports.end(),
                [&](const BatchRun::CarriedReport &r) { return r.leftInLoader && r.pair == pair; }))
            continue;
        // What the link believes may be stale (a restart that started the firmware without an
        // answer): the loader's status query decides before anything is said. An adapter that
        // gave up is tried again, as a restart would be.
        BatchRun *query = BatchRun::windowless(&link, pair, C_LeaveWait_Ms, &link.recordEvents());
        // A worker that has not identified its detector yet knows it by the run's belief; one
        // known only by its loader has told no name at all, and its adapter names it.
        QString name = link.name(pair);
        if (name.isEmpty())
            name = QString::fromStdString(link.operation(pair).loaderName);
        const QString caption = name.isEmpty() ? C_Caption_MainForm : name;
        name = believedDetectorName(name, pair.adapter ? pair.adapter->Dev.SerialNumber : "");
        DetectorLink *l = &link;
        query->onFinished = [query, l, pair, name, caption](const TBatchOutcome &outcome) {
            query->deleteLater();
            // Another detector told its identity behind the adapter: the belief stays, and is
            // said with those no listed adapter is taken for.
            if (!l->listed(pair))
                return;
            // Only the detector's answer that its firmware runs lets the exit go without a word.
            if (!outcome.failed() && !l->operation(pair).loader)
                return;
            BatchRun::CarriedReport report;
            report.caption = caption;
            report.text =
                (outcome.failed() ? C_Exit_NoAnswerInLoader : C_Exit_StillInLoader).arg(name);
            report.leftInLoader = true;
            report.pair = pair;
            BatchRun::reportCarried(report);
        };
        link.setAccepting(pair, true);
        query->start({BatchCommand::reg(Read_command_statusProgramm)});
    }
    // Behind an adapter the last search did not find, or one where another detector told its
    // identity, the detector cannot be asked.
    for (const TBelievedLoader &loader : link.unlistedLoaders()) {
        if (std::find(m_unlistedAsked.begin(), m_unlistedAsked.end(), loader.key) !=
            m_unlistedAsked.end())
            continue;
        m_unlistedAsked.push_back(loader.key);
        const QString name = QString::fromStdString(loader.name);
        BatchRun::reportCarried(BatchRun::CarriedReport(name.isEmpty() ? C_Caption_MainForm : name,
                                                        unreachableLoaderText(loader), false,
                                                        true));
    }
}

QString TMainForm::readingName(QMdiSubWindow *sub) const
{
    const auto id = m_router.identify(sub);
    const QString detector =
        id && id->pair && isListed(id->pair) ? deviceListLink().name(id->pair) : QString();
    QString what = sub->windowTitle();
    // These windows are captioned with their detector's name alone.
    if (id && id->kind == ToolWindowKind::Programm)
        what = QStringLiteral("Резервирование");
    else if (id && id->kind == ToolWindowKind::TestPSB)
        what = QStringLiteral("Проверка плат");
    if (!detector.isEmpty() && !what.contains(detector))
        what += QLatin1Char(' ') + detector;
    return QStringLiteral("«%1»").arg(what.trimmed());
}

bool TMainForm::closeForLeaving(bool every)
{
    // A read is stopped only when the user agrees; nothing has closed before that answer. A read
    // whose stop was agreed to on this way out is not asked about again, and one that has ended
    // meanwhile is asked about no more.
    QStringList reading;
    std::vector<QPointer<QMdiSubWindow>> asked;
    for (const QPointer<QMdiSubWindow> &sub : m_router.closing(every)) {
        QWidget *content = sub ? contentOf(sub) : nullptr;
        const auto *tool = qobject_cast<const ToolWindowBase *>(content);
        if (!content || (tool && tool->closeAsksFirst()))
            continue; // its own question says what is under way
        if (std::find(m_readStopAgreed.begin(), m_readStopAgreed.end(), sub) !=
            m_readStopAgreed.end())
            continue;
        const QList<BatchRun *> runs = content->findChildren<BatchRun *>();
        if (std::any_of(runs.begin(), runs.end(), [](const BatchRun *run) {
                return run->underWay() == BatchRun::UnderWay::Read;
            })) {
            reading << readingName(sub);
            asked.push_back(sub);
        }
    }
    if (!reading.isEmpty()) {
        if (platform::dialogs().message(
                C_Caption_MainForm,
                QStringLiteral("Идёт чтение из газоанализатора: %1.\nПрервать чтение?")
                    .arg(reading.join(QStringLiteral(", "))),
                platform::MsgIcon::Question,
                platform::MsgButtons::YesNo) != platform::MsgResult::Yes)
            return false;
        m_readStopAgreed.insert(m_readStopAgreed.end(), asked.begin(), asked.end());
    }
    // A write flow between two of its batches (a board setup) is not cut: its window closes
    // once the flow has ended, and the way out waits for it.
    const auto writesInFlow = [](QMdiSubWindow *sub) {
        QWidget *content = contentOf(sub);
        if (!content)
            return false;
        const QList<BatchRun *> runs = content->findChildren<BatchRun *>();
        return std::any_of(runs.begin(), runs.end(),
                           [](const BatchRun *run) { return run->writeFlowUnderWay(); });
    };
    m_keptWriting = false;
    for (const QPointer<QMdiSubWindow> &sub : m_router.closing(every))
        m_keptWriting = m_keptWriting || (sub && writesInFlow(sub));
    const bool closed = m_router.closeAll(every, writesInFlow);
    if (closed && every && m_chooser)
        m_chooser->close();
    deleteClosedWindows();
    return closed;
}

bool TMainForm::tellCarriedEnds(WayOut kind)
{
    QStringList leftInLoader;
    for (const BatchRun::CarriedReport &report : std::exchange(m_carriedReports, {})) {
        if (kind == WayOut::Exit && report.leftInLoader)
            leftInLoader << report.text;
        else
            BatchRun::showCarriedReport(report);
    }
    if (leftInLoader.isEmpty())
        return true;
    // The engineer must not leave believing the detector restarted: the firmware window, opened
    // again, can restart it.
    return platform::dialogs().message(C_Caption_MainForm,
                                       leftInLoader.join(QStringLiteral("\n\n")) +
                                           QStringLiteral("\n\nВыйти из программы всё равно?"),
                                       platform::MsgIcon::Warning,
                                       platform::MsgButtons::YesNo) == platform::MsgResult::Yes;
}

void TMainForm::carriedReport(const BatchRun::CarriedReport &report)
{
    // While the way out waits, it says the reports before it goes on. Otherwise the report is
    // said once the call that made it has returned: it may come from a window being destroyed.
    if (m_wayOut)
        m_carriedReports.push_back(report);
    else
        QTimer::singleShot(0, this, [report] { BatchRun::showCarriedReport(report); });
}

bool TMainForm::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // The hint goes to panel 0; a temporary message would hide panels 1 and 2.
        StatusPanel[0]->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MdiArea->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A press that a window inside left unhandled reaches the work area too; only one on the
        // bare work area counts.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!MdiArea->viewport()->childAt(mouse->position().toPoint()))
            FormMouseDown(mouse->button());
    }
    return QMainWindow::eventFilter(watched, event);
}

QString TMainForm::statusText(int panel) const
{
    return panel >= 0 && panel < 3 ? StatusPanel[panel]->text() : QString();
}

QMdiSubWindow *TMainForm::singleInstance(ToolWindowKind kind) const
{
    const auto it = m_single.find(kind);
    return it == m_single.end() ? nullptr : it->second.data();
}

bool TMainForm::isListed(const TDevicePair &pair) const
{
    return ListDevice && pair && ListDevice->IsListed(pair);
}

TDevicePair TMainForm::listedActive() const
{
    return isListed(m_state.active()) ? m_state.active() : TDevicePair{};
}

ToolWindowContext TMainForm::contextFor(ToolWindowKind kind, const TDevicePair &pair)
{
    ToolWindowContext ctx;
    ctx.pair = pair;
    // Only the views make their detector the active one when they come to the front; any other
    // window in front (a failed synchronisation, the factory setup) leaves the buttons acting
    // on the detector whose view the user chose.
    if (isDetectorView(kind))
        ctx.activated = [this](const TDevicePair &p) {
            FormMidiChaild_Active(p);
        };
    ctx.mainWindow = this;
    ctx.link = &deviceListLink();
    if (kind == ToolWindowKind::USBDev)
        ctx.beforeRebuild = [this](std::function<void()> rebuild) {
            leaveWork(WayOut::Search, std::move(rebuild));
        };
    return ctx;
}

void TMainForm::showState()
{
    StatusPanel[1]->setText(m_state.detectorText());
    StatusPanel[2]->setText(m_state.viewText());
    QAction *buttons[] = {nullptr, nullptr, ToolButton2, ToolButton3, ToolButton4};
    const int checked = m_state.checkedViewButton();
    if (checked >= 2 && checked <= 4) {
        buttons[checked]->setChecked(true);
    } else {
        // An exclusive group keeps one action checked; none is wanted after a rebuild.
        ViewGroup->setExclusive(false);
        for (QAction *button : {ToolButton2, ToolButton3, ToolButton4})
            button->setChecked(false);
        ViewGroup->setExclusive(true);
    }
}

void TMainForm::FormMidiChaild_Active(const TDevicePair &pair)
{
    std::optional<ToolWindowKind> kind;
    if (const auto id = m_router.identify(MdiArea->activeSubWindow()))
        kind = id->kind;
    m_state.childActivated(pair, isListed(pair), kind);
    showState();
}

void TMainForm::SelectActiveGA(const TDevicePair &pair)
{
    if (!m_state.select(pair, isListed(pair)))
        return;
    showState();
    m_router.raiseViews(pair);
    // A view that was in front already is not activated again, so it is reported here.
    const auto front = m_router.identify(MdiArea->activeSubWindow());
    if (front && isDetectorView(front->kind) && front->pair == pair)
        FormMidiChaild_Active(pair);
}

void TMainForm::subWindowActivated(QMdiSubWindow *sub)
{
    if (!sub)
        return;
    // The views report their activation; the main window follows the active view itself too.
    const auto id = m_router.identify(sub);
    if (id && isDetectorView(id->kind)) {
        FormMidiChaild_Active(id->pair);
        return;
    }
    // Any other window in front names no view and changes neither the active detector nor the
    // view buttons.
    m_state.childActivated(TDevicePair{}, false,
                           id ? std::optional<ToolWindowKind>(id->kind) : std::nullopt);
    showState();
}

void TMainForm::beforeListRebuild()
{
    m_router.closeAllBound();
    deleteClosedWindows();
    m_state.clear();
    showState();
}

void TMainForm::CreateFormGasAlert(const TDevicePair &pair)
{
    // Nothing new opens on a list the program is leaving.
    if (!isListed(pair) || m_wayOut)
        return;
    // Its loader answers no synchronisation: the firmware window programs or restarts it.
    if (ListDevice->GetOperation(pair).loader) {
        runToolAction(ToolAction::Programming, pair);
        return;
    }
    // An open synchronisation or archive window of the pair is shown instead.
    if (QMdiSubWindow *sub =
            m_router.find({ToolWindowKind::DeviceConnect, ToolWindowKind::History}, pair)) {
        m_router.show(sub);
        return;
    }
    m_router.create(ToolWindowKind::DeviceConnect, contextFor(ToolWindowKind::DeviceConnect, pair));
}

void TMainForm::CreateForm_Note_To_history(const TDevicePair &pair)
{
    m_router.findOrCreate(
        ToolWindowKind::History,
        contextFor(ToolWindowKind::History, isListed(pair) ? pair : TDevicePair{}));
    FormMidiChaild_Active(pair);
}

void TMainForm::CreateForm_ga_data(const TDevicePair &pair)
{
    if (!isListed(pair))
        return;
    m_router.findOrCreate(ToolWindowKind::GaData, contextFor(ToolWindowKind::GaData, pair));
    FormMidiChaild_Active(pair);
}

void TMainForm::CreateForm_setting(const TDevicePair &pair)
{
    if (!isListed(pair))
        return;
    m_router.findOrCreate(ToolWindowKind::Setting, contextFor(ToolWindowKind::Setting, pair));
    FormMidiChaild_Active(pair);
}

void TMainForm::CreateForm_featureCorrect(const TDevicePair &pair)
{
    if (!isListed(pair))
        return;
    bool created = false;
    QMdiSubWindow *sub = m_router.findOrCreate(
        ToolWindowKind::FeatureCorrect, contextFor(ToolWindowKind::FeatureCorrect, pair), &created);
    if (created)
        m_lastFeatureCorrect = sub;
    FormMidiChaild_Active(pair);
}

void TMainForm::runToolAction(ToolAction action, const TDevicePair &on)
{
    const ToolActionRule &rule = toolActionRule(action);
    if (!ToolWindowRegistry::instance().has(rule.kind)) {
        // A window this build does not have: no prompt, and no view gives way to it. The view
        // buttons go back to the view in front.
        showState();
        return;
    }
    const TDevicePair active = on ? on : listedActive();
    const ToolActionPlan plan = planToolAction(action, bool(active));
    const bool single = rule.open == OpenMode::Single || rule.open == OpenMode::SingleShown;
    if (single && singleInstance(rule.kind)) {
        if (rule.open == OpenMode::SingleShown)
            m_router.show(singleInstance(rule.kind));
        return;
    }
    if (plan.askPassword) {
        const PasswordAnswer answer = rule.password == ActionPassword::Programming
                                          ? m_progGate.request()
                                          : requestAccessPassword();
        if (answer != PasswordAnswer::Granted)
            return;
    }
    if (!plan.proceed) {
        if (!plan.message.isEmpty())
            platform::showMessage(plan.message);
        return;
    }
    if (plan.closeViews) {
        m_router.closeViews(active);
        deleteClosedWindows();
    }
    const TDevicePair pair = plan.bindActivePair ? active : TDevicePair{};
    switch (rule.kind) {
    case ToolWindowKind::History:
        CreateForm_Note_To_history(pair);
        return;
    case ToolWindowKind::GaData:
        CreateForm_ga_data(pair);
        return;
    case ToolWindowKind::Setting:
        CreateForm_setting(pair);
        return;
    case ToolWindowKind::FeatureCorrect:
        CreateForm_featureCorrect(pair);
        return;
    default:
        break;
    }
    QMdiSubWindow *sub = nullptr;
    switch (rule.open) {
    case OpenMode::FindOrCreate:
        sub = m_router.findOrCreate(rule.kind, contextFor(rule.kind, pair));
        break;
    case OpenMode::AlwaysNew:
        sub = m_router.create(rule.kind, contextFor(rule.kind, pair));
        if (rule.kind == ToolWindowKind::SettingDevice && sub)
            m_lastFactorySetup = sub;
        break;
    case OpenMode::Single:
    case OpenMode::SingleShown:
        sub = m_router.create(rule.kind, contextFor(rule.kind, TDevicePair{}));
        if (sub)
            m_single[rule.kind] = sub;
        if (sub && rule.kind == ToolWindowKind::Log) {
            // The console opens at its designed size, centred in the work area.
            sub->resize(sub->sizeHint());
            sub->move(std::max(0, (MdiArea->width() - sub->width()) / 2),
                      std::max(0, (MdiArea->height() - sub->height()) / 2));
        }
        break;
    }
}

void TMainForm::USB1Click()
{
    // An open search is only shown; a new one rebuilds the list, so the windows bound to the old
    // one close first.
    if (!m_linkRunning || singleInstance(ToolWindowKind::USBDev)) {
        runToolAction(ToolAction::Search);
        return;
    }
    leaveWork(WayOut::Search, [this] { runToolAction(ToolAction::Search); });
}

void TMainForm::ToolButton2Click()
{
    if (ToolButton2->isChecked())
        runToolAction(ToolAction::Archive);
    viewButtonDone();
}

void TMainForm::ToolButton3Click()
{
    if (ToolButton3->isChecked())
        runToolAction(ToolAction::DataSheet);
    viewButtonDone();
}

void TMainForm::ToolButton4Click()
{
    if (ToolButton4->isChecked())
        runToolAction(ToolAction::Settings);
    viewButtonDone();
}

void TMainForm::viewButtonDone()
{
    // A press that opened nothing (no detector, a wrong password) leaves the button of the view
    // in front down, not its own.
    showState();
}

void TMainForm::N3Click()
{
    runToolAction(ToolAction::FactorySetup);
}

void TMainForm::N8Click()
{
    runToolAction(ToolAction::GasMixture);
}

void TMainForm::N25Click()
{
    runToolAction(ToolAction::BoardCheck);
}

void TMainForm::N21Click()
{
    runToolAction(ToolAction::Scanner);
}

void TMainForm::ToolButton12Click()
{
    runToolAction(ToolAction::Programming);
}

void TMainForm::ToolButton13Click()
{
    runToolAction(ToolAction::Backup);
}

void TMainForm::ToolButton19Click()
{
    runToolAction(ToolAction::About);
}

void TMainForm::ToolButton20Click()
{
    runToolAction(ToolAction::Temperature);
}

void TMainForm::EditFeaturesClick()
{
    runToolAction(ToolAction::CharEditor);
}

void TMainForm::N5Click()
{
    runToolAction(ToolAction::Console);
}

void TMainForm::ConsolePlusClick()
{
    LogSwitches(DLog.get()).consolePlus();
    Commands1->setChecked(true);
    CommandsData1->setChecked(true);
    runToolAction(ToolAction::Console);
}

void TMainForm::Commands1Click()
{
    LogSwitches(DLog.get()).setCommands(Commands1->isChecked());
}

void TMainForm::CommandsData1Click()
{
    LogSwitches(DLog.get()).setCommandDumps(CommandsData1->isChecked());
}

void TMainForm::FormMouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton || m_chooser || !ListDevice || ListDevice->Count() == 0)
        return;
    auto *chooser = new TfmActiveDevace(this, &deviceListLink());
    m_chooser = chooser;
    chooser->Act_Active(listedActive());
    chooser->procedure_CreateActiveGA = [this](const TDevicePair &pair) {
        SelectActiveGA(pair);
    };
    chooser->move(geometry().center() - chooser->rect().center());
    chooser->show();
}
