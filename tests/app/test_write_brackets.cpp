// Every write batch of the program, as its window sends it to a simulated detector that refuses
// writes outside the bracket: the last frame of the batch that is not a read closes the bracket
// (the write disable, the restart or the restore), and a batch closed by the disable or the
// restart leaves the detector locked. A flow whose later step only reads closes before it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/board_check_window.h"
#include "app/settings_backup_model.h"
#include "data/codes.h"
#include "data/password_file.h"
#include "settings/channels_tab.h"
#include "settings/device_settings_tab.h"
#include "settings/factory_channel_tab.h"
#include "settings/factory_setup_window.h"
#include "settings/gas_mixture_model.h"
#include "settings/sensor_installation_window.h"
#include "settings/service_tab.h"
#include "settings/temperature_correction_window.h"
#include "tests/settings/settings_window_fixture.h"

using namespace settings_test;
using CC = sim::CommandClass;

namespace {

class WriteBrackets;

// One row of the parameter table: the name becomes the test's suffix, run drives a window through
// one write flow, and closing is the command class the last non-read frame of that batch must
// have.
struct WriteFlow
{
    const char *name;
    // Drives the window's controls up to the end of its write (and of any step after it).
    void (*run)(WriteBrackets &f);
    // Expected class of the final write frame. For WriteKey or Restart the test also requires the
    // detector to be left with writes disabled; for SettingsCopy it does not.
    CC closing;
};

// Classes counted as reads. Any class not listed here, including one added to CC later, counts as
// a write frame in writesSent.
bool isRead(CC c)
{
    switch (c) {
    case CC::Identity:
    case CC::SystemRead:
    case CC::ChannelRead:
    case CC::SlotRead:
    case CC::LiveRead:
    case CC::SupplementaryRead:
    case CC::OtherRead:
    case CC::MemoryRead:
        return true;
    default:
        return false;
    }
}

// Fixture shared by every flow. It re-exports protected members of SettingsFixture so the free
// flow functions can reach the adapter, the pair, count and finish. It also offers a window
// context, the settings window, the dialog script and a timed polling loop.
class WriteBrackets : public InstallableDetectorFixture,
                      public ::testing::WithParamInterface<WriteFlow>
{
public:
    using SettingsFixture::adapter;
    using SettingsFixture::count;
    using SettingsFixture::finish;
    using SettingsFixture::pair;

    // Builds the context the tool windows take: the fixture's device pair and the shared device
    // list link.
    ToolWindowContext context() const
    {
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &deviceListLink();
        return ctx;
    }
    std::unique_ptr<TfmSetting> settings() { return open(); }
    testsupport::DialogScript &script() { return dialogs; }
    // Polls until busy turns false. Each round first waits for the pair's link to be idle, then
    // calls tick and moves the simulated clock 200 ms, so a tick never lands while a frame is
    // still in flight. The fatal ASSERT only returns from this helper, which is why the test
    // checks HasFatalFailure after the flow.
    void tickWhile(const std::function<bool()> &busy, const std::function<void()> &tick)
    {
        ASSERT_TRUE(waitUntil([&] {
            if (!deviceListLink().idle(pair))
                return false;
            tick();
            time->advance(200);
            return !busy();
        }));
    }

    // Every frame from the batch's start on; reads are left out.
    std::vector<CC> writesSent() const
    {
        std::vector<CC> out;
        // The handler's log holds everything since the last clearLog, so a flow that clears the
        // log in the middle is judged only on its last batch.
        for (const sim::LogEntry &e : adapter->handler()->log())
            if (!isRead(e.cls))
                out.push_back(e.cls);
        return out;
    }
};

// Moves the device tab's slider and presses its write button, then waits for the window to finish.
void settingsDeviceTab(WriteBrackets &f)
{
    auto w = f.settings();
    w->TabSheet1->TrackBar2->setValue(55);
    w->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(WriteBrackets::finish(*w));
}

void settingsChannelsTab(WriteBrackets &f)
{
    auto w = f.settings();
    w->TabSheet3->boxes[0].Auto_calibr->click();
    w->TabSheet3->SpeedButton3->click();
    ASSERT_TRUE(WriteBrackets::finish(*w));
}

// The copy inside the detector asks for a password first. The script supplies it, so the write
// proceeds without a real dialog.
void settingsCopyInside(WriteBrackets &f)
{
    auto w = f.settings();
    f.script()->expectInput(QString::fromStdString(PasswordSetreplacement()));
    w->TabSheet4->SpeedButton5->click();
    ASSERT_TRUE(WriteBrackets::finish(*w));
}

// A copy must exist before it can be restored, so the copy flow runs first. The log is then
// cleared so only the restore batch is judged; that batch is expected to end with SettingsCopy,
// not a write disable.
void settingsRestoreInside(WriteBrackets &f)
{
    settingsCopyInside(f);
    f.adapter->handler()->clearLog();
    auto w = f.settings();
    f.script()->expectInput(QString::fromStdString(PasswordQZVInt));
    w->TabSheet4->SpeedButton6->click();
    ASSERT_TRUE(WriteBrackets::finish(*w));
}

// Stops the window's own timer so the test drives every tick. It waits through the initial read,
// whose end is announced by the scripted message, and returns the window ready for a write.
std::unique_ptr<TfmSettingDevice> factoryRead(WriteBrackets &f)
{
    auto w = std::make_unique<TfmSettingDevice>(f.context());
    w->Timer1->stop();
    f.script()->expectMessage(QStringLiteral("Чтение г/а закончено"));
    f.tickWhile([&] { return w->Scan_GA() || w->run().running(); }, [&] { w->Timer1Timer(); });
    return w;
}

// Writes only page 1 after changing one threshold. This batch closes with the write disable,
// unlike the full write in factoryFull, which closes with a restart.
void factoryPage(WriteBrackets &f)
{
    auto w = factoryRead(f);
    w->PageControl1->setCurrentIndex(1);
    w->tab(1)->Edit_Porog[2]->setText(QStringLiteral("8"));
    f.script()->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton2->click();
    f.tickWhile([&] { return w->Write_GA() || w->run().running(); }, [&] { w->Timer1Timer(); });
}

void factoryFull(WriteBrackets &f)
{
    auto w = factoryRead(f);
    w->tab(0)->Edit_Porog[2]->setText(QStringLiteral("7"));
    f.script()->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton1->click();
    f.tickWhile([&] { return w->Write_GA() || w->run().running(); }, [&] { w->Timer1Timer(); });
}

void sensorInstallation(WriteBrackets &f)
{
    auto w = std::make_unique<TufmSetCell>(f.context());
    w->SetDataDev();
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to run
    // the window's selection handlers.
    for (auto [box, item] : {std::pair{w->ComboBox1, 2}, std::pair{w->ComboBox2, 2}}) {
        box->setCurrentIndex(item);
        Q_EMIT box->activated(item);
    }
    f.script()->expectMessage(QString::fromUtf8(C_Msg_InstallDone));
    w->SpeedButton1->click();
    f.tickWhile([&] { return w->run.running(); }, [&] { w->Timer1Timer(); });
}

void temperatureCorrection(WriteBrackets &f)
{
    auto w = std::make_unique<TfmFeatureCorrect>(f.context());
    // The window is busy while it is scanning or writing. The first wait covers the read that
    // starts when the window opens.
    const auto busy = [&] {
        return w->GA_scan() || w->GA_Write();
    };
    f.tickWhile(busy, [&] { w->Timer1Timer(); });
    w->ComboBox1->setCurrentIndex(1);
    QDoubleSpinBox *cold = w->points[Temp_Negative].boxes[5];
    // Sets the cold point's box 5 to 90% of box 2, for example 10.0 becomes 9.0. This gives the
    // correction an actual change to write.
    cold->setValue(w->points[Temp_Negative].boxes[2]->value() * 0.9);
    w->BitBtn1->click();
    w->Button1->click();
    // Clears the log after the preparatory clicks, so only the batch started by BitBtn5 is
    // checked.
    f.adapter->handler()->clearLog();
    w->BitBtn5->click();
    f.tickWhile(busy, [&] { w->Timer1Timer(); });
    ASSERT_FALSE(w->lastArchive().empty()) << "the write did not end as written";
}

// Stops the model's own ticking so ticks come only from tickWhile.
std::unique_ptr<TfmTestPSB> boardCheckWindow(WriteBrackets &f)
{
    auto w = std::make_unique<TfmTestPSB>(f.context());
    w->model().run().stopTicking();
    w->ComboBox1->setCurrentIndex(0); // a board with the board test and the modules
    return w;
}

void boardCheck(WriteBrackets &f)
{
    auto w = boardCheckWindow(f);
    w->SpeedButton1->click();
    f.tickWhile([&] { return w->model().busy(); }, [&] { w->Timer1Timer(); });
    // The flow reads after its write: both reads went out after the bracket was closed.
    EXPECT_EQ(f.count(CC::LiveRead), 1);
}

// Choosing this board and mode leads to a confirmation question, answered Yes by the script. The
// resulting batch is expected to close with a restart.
void boardSetup(WriteBrackets &f)
{
    auto w = boardCheckWindow(f);
    w->ComboBox1->setCurrentIndex(2);
    w->ComboBox2->setCurrentIndex(5);
    f.script()->expectMessageContaining(QStringLiteral("Настроить газоанализатор"),
                                        platform::MsgResult::Yes);
    w->SpeedButton2->click();
    f.tickWhile([&] { return w->model().busy(); }, [&] { w->Timer1Timer(); });
}

// The backup runs first to produce a file. The restore's open dialog is scripted to return that
// path, and the log is cleared in between so only the restore's writes are checked.
void backupRestore(WriteBrackets &f)
{
    SettingsBackupModel backup(&deviceListLink(), f.pair);
    f.script()->expectMessage(C_Backup_Done);
    ASSERT_TRUE(backup.startBackup());
    f.tickWhile([&] { return backup.busy(); }, [&] { backup.run().tick(); });
    f.adapter->handler()->clearLog();
    SettingsBackupModel restore(&deviceListLink(), f.pair);
    f.script()->expectOpenFile(backup.backupPath());
    f.script()->expectMessage(C_Backup_Done);
    ASSERT_TRUE(restore.startRestore());
    f.tickWhile([&] { return restore.busy(); }, [&] { restore.run().tick(); });
}

// Three ticks let the model build its panels. All links must be idle before the service command is
// sent, and ticking continues until the panel reports no pending command.
void gasMixtureService(WriteBrackets &)
{
    TCorretGasModel m(&deviceListLink());
    m.AddListDevise();
    for (int i = 0; i < 3; ++i)
        m.Timer1Timer();
    ASSERT_FALSE(m.panels().empty());
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    ASSERT_TRUE(m.panels()[0]->sendService(TServiceLine::SoundOff, 0));
    ASSERT_TRUE(waitUntil([&] {
        if (!linktest::allIdle(*ListDevice))
            return false;
        m.Timer1Timer();
        return m.panels()[0]->pending() == TPanelCommand::None;
    }));
}

// Each flow appears once. The name doubles as the gtest parameter name, so names must be unique
// and use only letters, digits or underscores.
const WriteFlow C_Flows[] = {
    {"SettingsDeviceTab", settingsDeviceTab, CC::WriteKey},
    {"SettingsChannelsTab", settingsChannelsTab, CC::WriteKey},
    {"SettingsCopyInsideTheDetector", settingsCopyInside, CC::WriteKey},
    {"SettingsRestoreInsideTheDetector", settingsRestoreInside, CC::SettingsCopy},
    {"FactoryChannelPage", factoryPage, CC::WriteKey},
    {"FactoryFullWrite", factoryFull, CC::Restart},
    {"SensorInstallation", sensorInstallation, CC::WriteKey},
    {"TemperatureCorrection", temperatureCorrection, CC::WriteKey},
    {"BoardCheck", boardCheck, CC::WriteKey},
    {"BoardSetup", boardSetup, CC::Restart},
    {"BackupRestore", backupRestore, CC::WriteKey},
    {"GasMixtureServiceCommand", gasMixtureService, CC::WriteKey},
};

} // namespace

TEST_P(WriteBrackets, TheBatchEndsByClosingTheBracket)
{
    const WriteFlow &flow = GetParam();
    // In strict mode the simulated detector refuses writes outside the bracket, so a frame sent
    // before WriteKey or after the closing frame makes the flow fail.
    adapter->detector().behaviour().strictBracket = true;
    adapter->handler()->clearLog();
    flow.run(*this);
    if (HasFatalFailure())
        return;
    const std::vector<CC> writes = writesSent();
    // At least two write frames are needed: the opening WriteKey and the closing frame. When the
    // only write frame is one WriteKey, front and back are the same frame, and this guard rejects
    // that case.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.front(), CC::WriteKey);
    EXPECT_EQ(writes.back(), flow.closing);
    if (flow.closing == CC::WriteKey || flow.closing == CC::Restart) {
        EXPECT_FALSE(adapter->detector().writeEnabled());
    }
    // Every scripted dialog answer must have been consumed, which catches a flow that stopped
    // before its expected message.
    dialogs.expectUsedUp();
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WriteBrackets, ::testing::ValuesIn(C_Flows),
                         [](const ::testing::TestParamInfo<WriteFlow> &info) {
                             return std::string(info.param.name);
                         });
