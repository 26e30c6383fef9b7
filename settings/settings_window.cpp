/*
 * Drives the settings window for one detector pair. The constructor builds five tabs and wires
 * their buttons to the handlers. Each write handler reads its tab's values; runWrite then reloads
 * the record copy, lets a store function stage the edits on a copy, shows any notes or problem,
 * and starts a BatchRun. The run reports progress to the active bar and calls batchEnded when it
 * finishes. batchEnded judges failure, finds the tab that wrote, and, depending on m_end,
 * refreshes the tabs, shows the copy date, starts a read-back after a restore, or writes the
 * report file.
 */
#include "settings/settings_window.h"

#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/model_tables.h"
#include "data/password_file.h"
#include "data/text_format.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "settings/change_password_dialog.h"
#include "settings/channels_tab.h"
#include "settings/device_settings_tab.h"
#include "settings/radio_tab.h"
#include "settings/sensor_installation_window.h"
#include "settings/service_tab.h"
#include "settings/settings_report.h"
#include "settings/thresholds_tab.h"
#include "ui/qt_text.h"
#include "ui/write_failure.h"
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

void tell(const std::string &text)
{
    platform::showMessage(q(text));
}

// The factory calls SetDataDev right away, so a window fills its tabs as soon as it is created.
// The second entry maps a window to its pair.
const ToolWindowRegistration settingsRegistration{
    ToolWindowKind::Setting,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new TfmSetting(ctx);
         w->SetDataDev();
         return w;
     },
     pairOfWidget<TfmSetting>([](const TfmSetting &w) { return w.pair(); })}};

} // namespace

TfmSetting::TfmSetting(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(641, 502), parent), run(ctx.link, C_Timer_Ms, this), m_edit(run)
{
    setPlacement(Placement::Centred);
    setWindowTitle(QStringLiteral("Настройки газоанализатора"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setDocumentMode(true);
    layout->addWidget(PageControl1);

    TabSheet1 = new TDeviceSettingsTab(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("Настройки"));
    TabSheet2 = new TThresholdsTab(PageControl1);
    PageControl1->addTab(TabSheet2, QStringLiteral("Датчики"));
    TabSheet3 = new TChannelsTab(PageControl1);
    PageControl1->addTab(TabSheet3, QStringLiteral("Каналы"));
    TabSheet4 = new TServiceTab(PageControl1);
    PageControl1->addTab(TabSheet4, QStringLiteral("Зав. настр."));
    TabSheet5 = new TRadioTab(PageControl1);
    PageControl1->addTab(TabSheet5, QStringLiteral("Радио"));
    connect(TabSheet1->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(TabSheet1->SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(TabSheet2->SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(TabSheet3->SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(TabSheet4->SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(TabSheet4->SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(TabSheet4->SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(TabSheet4->SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(TabSheet4->SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(TabSheet4->SpeedButton11, &QToolButton::clicked, this,
            [this] { SpeedButton11Click(); });
    connect(TabSheet5->SpeedButton10, &QToolButton::clicked, this,
            [this] { SpeedButton10Click(); });

    // The pair is bound before any batch can start.
    run.setPair(pair());
    run.onProgress = [this](int done, int maximum) {
        // m_bar is null between batches, so progress that arrives then is dropped.
        if (!m_bar)
            return;
        m_bar->setMaximum(maximum);
        m_bar->setValue(done);
    };
    run.onFinished = [this](const TBatchOutcome &outcome) {
        batchEnded(outcome);
    };
}

TfmSetting::~TfmSetting() = default;

void TfmSetting::pairRecordChanged(uint32_t groups)
{
    // Another window's confirmed write or read: the tabs without unsent edits show it, and the
    // next write is built from it. This window's own batches are followed when they end
    // (batchEnded), whenever their news arrives.
    constexpr uint32_t shown = RG_Identity | RG_System | RG_Supplementary | RG_Cells | RG_Name;
    // A change that a batch of this window owns is skipped here, because batchEnded already
    // refreshes for it.
    if ((groups & shown) && !run.owns(changeBatch()))
        refresh(nullptr);
}

void TfmSetting::SetDataDev()
{
    DetectorLink *l = link();
    if (!l)
        return;
    Scan_GA = false;
    // The test signal is set in its batch's snapshot alone (storeTestSignal): the record never
    // holds it, so no later write built from the record fires it again.
    if (!m_edit.reload())
        return;
    setWindowTitle(q(C_Caption_Setting) + q(m_edit.copy().nameGA));
    fill(m_edit.copy());
    PageControl1->setCurrentIndex(0);
}

void TfmSetting::fill(const TTypeDevaseStructure &record)
{
    // The listed channels are computed first, because the threshold and channel tabs load by them
    // and m_channels is later compared in refresh. The radio tab's visibility is set before it
    // loads.
    m_channels = findeChannal(record);
    TabSheet2->load(record, m_channels);
    TabSheet1->load(record);
    showCopyDate(record, false);
    TabSheet3->load(record, m_channels);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet5), radioShown());
    TabSheet5->load(record);
}

void TfmSetting::refresh(const QWidget *writer, bool all)
{
    // Judged against each tab's own last fill, before the fills below replace it.
    const bool deviceKept = TabSheet1->edited() && writer != TabSheet1;
    const bool thresholdsKept = TabSheet2->edited() && writer != TabSheet2;
    const bool channelsKept = TabSheet3->edited() && writer != TabSheet3;
    const bool radioKept = TabSheet5->edited() && writer != TabSheet5;
    if (!m_edit.reload())
        return;
    const TTypeDevaseStructure &r = m_edit.copy();
    setWindowTitle(q(C_Caption_Setting) + q(r.nameGA));
    // A different count or a different order of cells means the tab rows now stand for other
    // channels. Everything is then refilled and unsent edits are dropped; for example, a channel
    // whose gas became 0 leaves the list.
    const TListedChannels listed = findeChannal(r);
    if (all || listed.CountChannal != m_channels.CountChannal ||
        listed.indexCell != m_channels.indexCell) {
        fill(r);
        return;
    }
    // A tab with unsent edits keeps them, unless it is the tab that wrote.
    if (!thresholdsKept)
        TabSheet2->load(r, m_channels);
    if (!deviceKept)
        TabSheet1->load(r);
    if (!channelsKept)
        TabSheet3->load(r, m_channels);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet5), radioShown());
    if (!radioKept)
        TabSheet5->load(r);
}

void TfmSetting::setBusy(bool busy)
{
    // Only the pages are disabled, not the tab bar, so the user can still switch tabs but cannot
    // press a write button.
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->widget(i)->setEnabled(!busy);
}

bool TfmSetting::runWrite(QProgressBar *bar,
                          const std::function<TSettingsWrite(TTypeDevaseStructure &)> &store,
                          EndAction end)
{
    DetectorLink *l = link();
    // It refuses silently when there is no link or a batch is already running.
    if (!l || run.running())
        return false;
    // What the detector holds now, so the write carries no value that another window's confirmed
    // write has replaced since; the tab's edits go on a copy of it.
    m_edit.reload();
    TTypeDevaseStructure staged = m_edit.copy();
    // Notes are shown before the problem check, so they appear even when the write then stops. An
    // empty command list also ends here with nothing shown.
    const TSettingsWrite write = store(staged);
    for (const std::string &note : write.notes)
        tell(note);
    if (write.stopped()) {
        tell(write.problem);
        return false;
    }
    if (write.empty())
        return false;

    const std::vector<BatchCommand> commands = BatchCommand::regs(batchCommands(write));
    m_bar = bar;
    m_end = end;
    // Reads start without a snapshot. Writes pass the staged copy as a shared snapshot of the
    // batch, so the live record is never edited here.
    if (write.bracket == TSettingsWrite::Bracket::None)
        run.start(commands);
    else
        run.startWrite(commands, std::make_shared<const TTypeDevaseStructure>(std::move(staged)));
    bar->setMinimum(0);
    bar->setValue(0);
    // The maximum is one more than the run's count (8 steps give 9), and it is at least 1. The bar
    // reaches full only when batchEnded sets it to its maximum.
    bar->setMaximum(std::max(1, run.progressMaximum() + 1));
    bar->show();
    setBusy(true);
    return true;
}

void TfmSetting::batchEnded(const TBatchOutcome &outcome)
{
    // Failure is judged from the run's queue results before the bar and busy state are cleared.
    const bool failed = batchFailed(outcome, run.queueResults());
    const QWidget *writer = nullptr;
    // The tab that wrote is the page holding the bar. With no bar, writer stays null and refresh
    // treats no tab as the writer.
    for (int i = 0; m_bar && i < PageControl1->count(); ++i)
        if (PageControl1->widget(i)->isAncestorOf(m_bar))
            writer = PageControl1->widget(i);
    if (m_bar) {
        m_bar->setValue(m_bar->maximum());
        m_bar->hide();
    }
    m_bar = nullptr;
    setBusy(false);
    if (refusedBeforeSending(outcome)) {
        // Nothing went out: the tab keeps the engineer's edits for the write after a read.
        tell(failedWriteLine(outcome));
        return;
    }
    DetectorLink *l = link();
    switch (m_end) {
    // The writer is passed to refresh, so the tab that wrote is reloaded even if it had edits.
    case EndAction::Write:
        // Whatever the outcome, the tab shows what the detector now holds.
        refresh(writer);
        if (failed)
            tell(failedWriteLine(outcome));
        break;
    case EndAction::Copy:
        refresh(writer);
        if (failed)
            tell(failedWriteLine(outcome));
        else
            showCopyDate(m_edit.copy(), true);
        break;
    case EndAction::Restore: {
        if (failed) {
            // A restore that went out without a valid reply leaves the settings not read (the
            // link marks them): the detector may hold the restored settings or the old ones.
            tell(failedWriteLine(outcome));
            break;
        }
        // The link counts the replaced settings as not read: every write waits for this read.
        runWrite(
            TabSheet4->ProgressBar4,
            [](TTypeDevaseStructure &) {
                TSettingsWrite w;
                w.bracket = TSettingsWrite::Bracket::None;
                w.commands = {Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
                              Read_command_reg_Channal2,         Read_command_reg_Channal3,
                              Read_command_reg_Channal4,         Read_command_reg_Channal5,
                              Read_command_gasAlertSys_array1};
                return w;
            },
            EndAction::ReadBack);
        break;
    }
    case EndAction::ReadBack:
        // Blocks the read did not bring stay not read, and every write of them is refused.
        refresh(nullptr, !failed);
        if (failed)
            tell(C_Msg_RestoredNotRead);
        break;
    case EndAction::Report:
        // Scan_GA is cleared whether or not the read succeeded.
        Scan_GA = false;
        if (failed) {
            tell(failedReadLine(outcome, C_Msg_ReadFailed));
        } else if (const auto r = l->recordCopy(pair())) {
            const platform::FileWriteResult written =
                WriteDataGAToFile(QString::fromStdString(stringFile), *r);
            if (!written)
                platform::showMessage(written.error);
        }
        refresh(nullptr);
        break;
    }
}

void TfmSetting::showCopyDate(const TTypeDevaseStructure &record, bool made)
{
    // A DataCopy of all ones means no copy exists. On a successful copy with that value (made
    // true), the label is left unchanged.
    if (static_cast<uint32_t>(record.SystemParametr.DataCopy) == 0xFFFFFFFFu) {
        if (!made)
            TabSheet4->Label9->setText(q(C_Label9_NoCopy));
        return;
    }
    TabSheet4->Label9->setText(q(made ? C_Label9_CopyMade : C_Label9_Copy) +
                               q(ConvertDatatoStringCopy(record.SystemParametr.DataCopy)));
}

bool TfmSetting::radioShown() const
{
    const std::optional<TTypeDevaseStructure> r =
        link() ? link()->recordCopy(pair()) : std::nullopt;
    // The model row is picked from TypeDev and the low byte of AKBType; the tab shows when its iRK
    // is nonzero. Without a link or a record, it stays hidden.
    return r && getIndexDevListing(r->TypeDev, r->SystemParametr.AKBType & 0xFF).iRK != 0;
}

bool TfmSetting::passwordGranted(const char *caption, const std::string &expected,
                                 const char *wrong)
{
    const std::optional<QString> answer =
        platform::dialogs().input(q(caption), QStringLiteral("Введите пароль"), QString(), true);
    if (!answer)
        return false;
    // The answer must match the expected text exactly. A wrong one is told; a cancel returns false
    // without a message.
    if (answer->toStdString() != expected) {
        tell(wrong);
        return false;
    }
    return true;
}

void TfmSetting::SpeedButton1Click()
{
    // The values are read before the write. The lambda captures them by reference, which holds
    // because runWrite calls store before it returns.
    const TDeviceSettingsValues values = TabSheet1->values();
    runWrite(
        TabSheet1->ProgressBar1,
        [&](TTypeDevaseStructure &r) { return storeDeviceSettings(values, r); }, EndAction::Write);
}

void TfmSetting::SpeedButton4Click()
{
    // The one-shot flag is set in this batch's copy alone; the record never holds it.
    runWrite(TabSheet1->ProgressBar1, storeTestSignal, EndAction::Write);
}

void TfmSetting::SpeedButton2Click()
{
    const int period = TabSheet2->TimeCorrect;
    const TListedChannels listed = m_channels;
    const TTypeDevaseStructure &edits = TabSheet2->edits();
    runWrite(
        TabSheet2->ProgressBar2,
        [&](TTypeDevaseStructure &r) {
            // Only listed channels take the tab's threshold edits, and they are applied to the
            // staged copy, not to the record.
            for (int i = 0; i < listed.CountChannal; ++i)
                applyThresholdEdits(edits.cell[listed.indexCell[i]], r.cell[listed.indexCell[i]]);
            return storeThresholds(r, listed, period);
        },
        EndAction::Write);
}

void TfmSetting::SpeedButton3Click()
{
    const TChannelFlags flags = TabSheet3->flags();
    const TListedChannels listed = m_channels;
    runWrite(
        TabSheet3->ProgressBar3,
        [&](TTypeDevaseStructure &r) { return storeChannelFlags(flags, listed, r); },
        EndAction::Write);
}

void TfmSetting::SpeedButton5Click()
{
    // The copy is checked against PasswordSetreplacement, while the other service actions check
    // PasswordQZVInt.
    if (!passwordGranted(C_Caption_Copy, PasswordSetreplacement(), C_Msg_PasswordWrongService))
        return;
    runWrite(
        TabSheet4->ProgressBar4,
        [](TTypeDevaseStructure &) {
            TSettingsWrite w;
            // The read after the copy brings back the service parameters, which carry the date
            // that showCopyDate shows.
            w.commands = {WriteComand_CtreateCopy_SystemGA, Read_command_reg_Servese_parametr};
            return w;
        },
        EndAction::Copy);
}

void TfmSetting::SpeedButton6Click()
{
    if (!passwordGranted(C_Caption_Restore, PasswordQZVInt, C_Msg_PasswordWrongService))
        return;
    runWrite(
        TabSheet4->ProgressBar4,
        [](TTypeDevaseStructure &) {
            TSettingsWrite w;
            // A restore has no closing command after it, so it is the last command of its batch.
            w.bracket = TSettingsWrite::Bracket::RestoreEnds;
            w.commands = {WriteComand_CtreateRestore_SystemGA};
            return w;
        },
        EndAction::Restore);
}

void TfmSetting::SpeedButton7Click()
{
    const std::string first = TabSheet4->Edit5->text().toStdString();
    const std::string second = TabSheet4->Edit6->text().toStdString();
    // The checks run in order: the entries must match, then they must pack, and only then is the
    // service password asked.
    if (first != second) {
        tell(C_Msg_DetectorPasswordsDiffer);
        return;
    }
    int32_t passw[2] = {0, 0};
    const std::string problem = packDetectorPassword(first, passw);
    if (!problem.empty()) {
        tell(problem);
        return;
    }
    if (!passwordGranted(C_Caption_DetectorPassword, PasswordQZVInt, C_Msg_PasswordWrongService))
        return;
    runWrite(
        TabSheet4->ProgressBar4,
        [&](TTypeDevaseStructure &r) {
            // The packed password goes only into the staged copy and is sent in one write, inside
            // the write bracket.
            r.SystemParametr.passw[0] = passw[0];
            r.SystemParametr.passw[1] = passw[1];
            TSettingsWrite w;
            w.commands = {Write_command_gasAlertSys};
            return w;
        },
        EndAction::Write);
}

void TfmSetting::SpeedButton8Click()
{
    const std::optional<TTypeDevaseStructure> r =
        link() ? link()->recordCopy(pair()) : std::nullopt;
    // No report is started without a record or while a batch runs.
    if (!r || run.running())
        return;
    const std::string stem = reportFileStem(*r, platform::clock().localNow());
    const std::optional<QString> path =
        platform::saveProgramFile(QStringLiteral("Сохранить отчет"), "archives",
                                  QStringLiteral("Отчет (*.rep)"), q(stem + ".rep"));
    if (!path)
        return;
    // The path is kept for batchEnded, which writes the report when the read ends.
    stringFile = path->toStdString();
    // Channel 5 and its slots are not read: the report shows them as the record holds them.
    const bool started = runWrite(
        TabSheet4->ProgressBar4,
        [](TTypeDevaseStructure &) {
            TSettingsWrite w;
            w.bracket = TSettingsWrite::Bracket::None;
            w.commands = {Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
                          Read_command_reg_Channal2, Read_command_reg_Channal3,
                          Read_command_reg_Channal4};
            // This adds every command value from Read_command_reg_Cell_0_fo_0 through
            // Read_command_reg_Cell_3_fo_3, both included.
            for (int c = Read_command_reg_Cell_0_fo_0; c <= Read_command_reg_Cell_3_fo_3; ++c)
                w.commands.push_back(static_cast<TTypeCommand>(c));
            return w;
        },
        EndAction::Report);
    // Scan_GA is set only when the batch actually started. batchEnded clears it again.
    Scan_GA = started;
}

void TfmSetting::SpeedButton10Click()
{
    const TRadioValues values = TabSheet5->values();
    runWrite(
        TabSheet5->ProgressBar5, [&](TTypeDevaseStructure &r) { return storeRadio(values, r); },
        EndAction::Write);
}

void TfmSetting::SpeedButton11Click()
{
    if (!passwordGranted(C_Caption_AccessChange, PasswordQZVInt, C_Msg_PasswordWrongAccess))
        return;
    // The dialog is made once and shown again on later presses. The Qt::Window flag makes it a
    // separate window while it stays a child of this one.
    if (!fmChengePassword)
        fmChengePassword = new TfmChengePassword(this);
    fmChengePassword->setWindowFlag(Qt::Window);
    fmChengePassword->show();
    fmChengePassword->raise();
}

void TfmSetting::SpeedButton9Click()
{
    // Sensor installation is refused while a batch runs, so the window is never closed mid-batch.
    if (run.running() ||
        !passwordGranted(C_Caption_SensorInstall, PasswordQZVInt, C_Msg_PasswordWrongService))
        return;
    const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::SetCell);
    QWidget *w = type ? type->create(context()) : nullptr;
    if (!w)
        return;
    // Both the widget and its sub-window are deleted on close.
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *own = subWindowOf(this);
    if (own && own->mdiArea()) {
        QMdiSubWindow *sub = own->mdiArea()->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
    } else {
        w->show();
    }
    // This window closes only after the new window is shown.
    closeToolWindow(this);
}
