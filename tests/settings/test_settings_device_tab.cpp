// The settings window and its tab "Настройки" against the simulated detector: what a write
// sends (the bracket and the exact blocks), what it leaves out, the test signal's one-shot flag,
// and what the user is told when the link fails.

#include <gtest/gtest.h>

#include "ui/write_failure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "archive/scanner_window.h"
#include "settings/device_settings_tab.h"
#include "settings/settings_report.h"
#include "settings/thresholds_tab.h"
#include "tests/settings/settings_window_fixture.h"

using namespace settings_test;
using sim::CommandClass;

TEST(DeviceSettingsConversions, SoundFrequencyAndBanTime)
{
    struct Row
    {
        uint32_t hz;
        int position;
        uint32_t back;
    };
    for (const Row &r : {Row{3100, 60, 3100}, Row{3110, 60, 3100}, Row{0, 0, 700},
                         Row{2700, 50, 2700}, Row{2000, 33, 2020}, Row{9000, 100, 4700}}) {
        EXPECT_EQ(ConvertSoundTo100(r.hz), r.position) << r.hz;
        EXPECT_EQ(ConvertSoundToHz(ConvertSoundTo100(r.hz)), r.back) << r.hz;
    }
    EXPECT_EQ(Calc_timeBreakS(90), "01:30");
    EXPECT_EQ(Calc_timeBreakS(6000), "99:59");
    EXPECT_EQ(CAlc_TimeBreak(QStringLiteral("_4:00")), 240);
    EXPECT_EQ(CAlc_TimeBreak(QStringLiteral("01:_5")), 65);
    EXPECT_EQ(CAlc_TimeBreak(QStringLiteral("__:__")), std::nullopt);
    EXPECT_EQ(limitBanMinutes(QStringLiteral("01:75")), QStringLiteral("01:59"));
    EXPECT_EQ(limitBanMinutes(QStringLiteral("01:_5")), QStringLiteral("01:_5"));
}

TEST(DeviceSettingsStore, GroupsDelayAndFaultAlarm)
{
    TTypeDevaseStructure r;
    r.SystemParametr.SoundHz = 3100;
    r.SystemParametr.Contrast = 40;
    r.SystemParametr.TimeStepStop = 1;
    r.SystemParametr.SignalErorGA = 0x1C5;
    r.SystemParametr.FaindAxis = 1;

    TDeviceSettingsValues v = loadDeviceSettings(r);
    EXPECT_EQ(v.delayText, "10");
    // Only the delay differs: 0 or 1 stored shows as 10 and is written as 10.
    TTypeDevaseStructure a = r;
    TSettingsWrite w = storeDeviceSettings(v, a);
    EXPECT_EQ(w.commands, std::vector<TTypeCommand>{Write_command_gasAlertSys_array1});
    EXPECT_EQ(a.SystemParametr.TimeStepStop, 10);

    struct Delay
    {
        const char *text;
        int32_t stored;
        const char *note;
    };
    for (const Delay &d : {Delay{"5", 10, nullptr}, Delay{"4000", 3600, C_Msg_DelayTooLong},
                           Delay{"abc", 1, C_Msg_DelayInvalid}, Delay{"120", 120, nullptr}}) {
        TTypeDevaseStructure b = r;
        v.delayText = d.text;
        w = storeDeviceSettings(v, b);
        EXPECT_EQ(b.SystemParametr.TimeStepStop, d.stored) << d.text;
        EXPECT_EQ(w.notes.size(), d.note ? 1u : 0u) << d.text;
        if (d.note) {
            EXPECT_EQ(w.notes[0], d.note);
        }
    }

    // Unticking the fault alarm clears the whole word; ticking it again keeps the other bits.
    v = loadDeviceSettings(r);
    v.faultAlarm = false;
    TTypeDevaseStructure c = r;
    w = storeDeviceSettings(v, c);
    EXPECT_EQ(c.SystemParametr.SignalErorGA, 0);
    ASSERT_EQ(w.commands.size(), 2u);
    EXPECT_EQ(w.commands[0], Write_command_gasAlertSys);
    r.SystemParametr.SignalErorGA = 0x05;
    v = loadDeviceSettings(r);
    v.faultAlarm = true;
    c = r;
    storeDeviceSettings(v, c);
    EXPECT_EQ(c.SystemParametr.SignalErorGA, 0x1C5);

    // A ticked ban with every digit blank stops the write and keeps the stored minutes.
    r.SystemParametr.TimeOffBreak = 90;
    v = loadDeviceSettings(r);
    v.banText = "__:__";
    c = r;
    w = storeDeviceSettings(v, c);
    EXPECT_EQ(w.problem, C_Msg_BanInvalid);
    // A stored ban of 100 hours or more shows clamped and is not rewritten unless edited.
    r.SystemParametr.TimeOffBreak = 7000;
    r.SystemParametr.TimeStepStop = 120;
    v = loadDeviceSettings(r);
    EXPECT_EQ(v.banText, "99:59");
    c = r;
    EXPECT_TRUE(storeDeviceSettings(v, c).empty());
}

class DeviceTab : public SettingsFixture
{
};

TEST_F(DeviceTab, OpeningSendsNothing)
{
    connectOne();
    // On the frequency grid, and no stored immobility alarm without a motion sensor: otherwise
    // the first write rewrites them.
    edit([](TTypeDevaseStructure &r) {
        r.SystemParametr.SoundHz = 2020;
        r.SystemParametr.StepStop = 0;
    });
    auto w = open();
    EXPECT_TRUE(adapter->handler()->log().empty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Настройки газоанализатора  ") +
                                    QString::fromStdString(record().nameGA));
    // Nothing changed: nothing sent, nothing said.
    w->TabSheet1->SpeedButton1->click();
    EXPECT_FALSE(w->run.running());
    EXPECT_TRUE(adapter->handler()->log().empty());
}

TEST_F(DeviceTab, WriteSendsTheChangedGroupsInTheBracketAndReadsBack)
{
    adapter = nullptr;
    sim::DetectorConfig config = firstFamily();
    connectOne(config);
    adapter->detector().behaviour().strictBracket = true;
    auto w = open();
    TDeviceSettingsTab &t = *w->TabSheet1;
    EXPECT_FALSE(t.CheckBox5->isEnabled()); // no motion sensor
    t.CheckBox1->click();                   // sound: the sound group
    t.TrackBar2->setValue(55);              // brightness: the system block
    t.CheckBox6->setChecked(true);
    t.MaskEdit1->setText(QStringLiteral("02:15"));
    t.SpeedButton1->click();
    EXPECT_TRUE(t.ProgressBar1->isVisible() || !t.ProgressBar1->isHidden());
    EXPECT_FALSE(t.SpeedButton1->isEnabled());
    ASSERT_TRUE(finish(*w));
    EXPECT_TRUE(t.ProgressBar1->isHidden());
    EXPECT_TRUE(t.SpeedButton1->isEnabled());
    EXPECT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::DirectWrite,
                                         CommandClass::SystemWrite, CommandClass::WriteKey}));
    sim::DetectorModel &d = adapter->detector();
    const bool soundWasOn = record().SystemParametr.SoundOnOff == 0;
    EXPECT_EQ(d.direct().word("SoundOnOff"), soundWasOn ? 0u : 1u);
    EXPECT_EQ(d.system().word("Contrast"), 55u);
    EXPECT_EQ(d.system().word("TimeOffBreak"), 135u);
    EXPECT_EQ(d.system().word("SoundHz"), 2020u); // 2000 is off the grid: rewritten
    EXPECT_FALSE(d.writeEnabled());

    // Read back: the record holds what the detector holds.
    readSettings();
    EXPECT_EQ(record().SystemParametr.Contrast, 55u);
    EXPECT_EQ(record().SystemParametr.TimeOffBreak, 135);
}

class DelayGate : public SettingsFixture, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(DelayGate, DelayIsSentOnlyAboveTheFirmwareGate)
{
    const uint32_t version = GetParam();
    connectOne(firstFamily(0x10000002, version));
    edit([](TTypeDevaseStructure &r) { r.SystemParametr.TimeStepStop = 0; });
    auto w = open();
    EXPECT_EQ(w->TabSheet1->Edit8->text(), QStringLiteral("10"));
    w->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(finish(*w));
    // Older firmware leaves the block out: the record keeps what the detector holds.
    EXPECT_EQ(record().SystemParametr.TimeStepStop, version > 0x02000102 ? 10 : 0);
    EXPECT_EQ(count(CommandClass::SupplementaryWrite), version > 0x02000102 ? 1 : 0);
    if (version > 0x02000102) {
        EXPECT_EQ(adapter->detector().supplementary().word("TimeStepStop"), 10u);
    }
}
INSTANTIATE_TEST_SUITE_P(Firmware, DelayGate, ::testing::Values(0x02000103u, 0x02000102u));

TEST_F(DeviceTab, TestSignalFrameCarriesTheFlagWhichIsPutBackAtOnce)
{
    connectOne();
    auto w = open();
    w->TabSheet1->SpeedButton4->click();
    ASSERT_TRUE(w->run.running());
    // Closed before the batch ends: the record already holds 0 for any later command 63.
    w.reset();
    ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
    EXPECT_EQ(record().SystemParametr.SountTest, 0);
    EXPECT_EQ(adapter->detector().direct().word("SountTest"), 1u);
    EXPECT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::DirectWrite,
                                         CommandClass::WriteKey}));
}

// Sound off, on and off again (vibration the same), each through the box and "Установить": one
// command 63 in its bracket each time, the detector switched, the box showing what the detector
// now holds, and a fresh read of the detector agreeing with it.
TEST_F(DeviceTab, TheSoundAndVibrationBoxesFollowTheDetectorEachWay)
{
    connectOne();
    adapter->detector().behaviour().strictBracket = true;
    for (const char *f : {"SoundOnOff", "VibroOnOff"})
        adapter->detector().system().setWord(f, 0); // on
    // On the frequency grid and no immobility alarm: nothing else on the tab needs a write.
    adapter->detector().system().setWord("SoundHz", 2020);
    adapter->detector().system().setWord("StepStop", 0);
    readSettings();
    auto w = open();
    TDeviceSettingsTab &t = *w->TabSheet1;
    struct Switch
    {
        QCheckBox *box;
        const char *field;
    } switches[] = {{t.CheckBox1, "SoundOnOff"}, {t.CheckBox3, "VibroOnOff"}};
    for (const Switch &sw : switches) {
        SCOPED_TRACE(sw.field);
        ASSERT_TRUE(sw.box->isChecked());
        for (bool on : {false, true, false}) {
            SCOPED_TRACE(on);
            adapter->handler()->clearLog();
            sw.box->click();
            ASSERT_EQ(sw.box->isChecked(), on);
            t.SpeedButton1->click();
            ASSERT_TRUE(finish(*w));
            EXPECT_EQ(classes(),
                      (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::DirectWrite,
                                                 CommandClass::WriteKey}));
            EXPECT_EQ(adapter->detector().direct().word(sw.field), on ? 0u : 1u);
            EXPECT_EQ(adapter->detector().direct().word("SountTest"), 0u) << "no test signal";
            EXPECT_EQ(sw.box->isChecked(), on);
        }
        readSettings();
        w->SetDataDev();
        EXPECT_FALSE(sw.box->isChecked()) << "as the detector reports it";
    }
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(DeviceTab, LinkLostOrRefusedGivesTheErrorText)
{
    connectOne();
    auto w = open();
    TDeviceSettingsTab &t = *w->TabSheet1;
    const TTypeSystemParametr before = record().SystemParametr;
    const bool vibroShown = t.CheckBox3->isChecked();
    const int contrastShown = t.TrackBar2->value();
    // Pulled after the write enable: the write fails, and nothing of it counts as the detector's:
    // the record (so the data sheet and the report) and the tab show what was read before.
    adapter->unplugAfterFrames(1);
    t.CheckBox3->click();
    t.TrackBar2->setValue(77);
    t.SpeedButton1->click();
    dialogs->expectMessage(QStringLiteral(
        "Запись не подтверждена: звук, вибрация и выходы — газоанализатор не отвечает."));
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(dialogs->shown().size(), 1u);
    EXPECT_EQ(record().SystemParametr.VibroOnOff, before.VibroOnOff);
    EXPECT_EQ(record().SystemParametr.Contrast, before.Contrast);
    EXPECT_NE(
        settingsReportText(record(), QDateTime())
            .find("Контраст" + std::string(52, ' ') + std::to_string(before.Contrast) + "\r\n"),
        std::string::npos);
    EXPECT_EQ(t.CheckBox3->isChecked(), vibroShown);
    EXPECT_EQ(t.TrackBar2->value(), contrastShown);

    // The switches went out without a valid reply: the detector may hold them or not, so the
    // system block counts as not read. The adapter gave up with them and no longer accepts
    // commands, which is what the next write names when it is refused up front.
    EXPECT_FALSE(record().readState.system);
    t.TrackBar2->setValue(78);
    dialogs->expectMessage(QStringLiteral("Запись не завершена: нет связи с газоанализатором."));
    t.SpeedButton1->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(dialogs->shown().size(), 2u);
    EXPECT_EQ(record().SystemParametr.Contrast, before.Contrast);
    EXPECT_EQ(t.TrackBar2->value(), contrastShown);
}

// After a write the tab's "unedited" is what the detector now holds: typing the ban back to the
// time the window opened with is a change and is written.
TEST_F(DeviceTab, TheBanTypedBackToItsOpeningTimeIsWritten)
{
    connectOne();
    edit([](TTypeDevaseStructure &r) { r.SystemParametr.TimeOffBreak = 240; });
    auto w = open();
    TDeviceSettingsTab &t = *w->TabSheet1;
    ASSERT_TRUE(t.CheckBox6->isChecked());
    ASSERT_EQ(t.MaskEdit1->displayText(), QStringLiteral("04:00"));
    t.MaskEdit1->setText(QStringLiteral("05:00"));
    t.SpeedButton1->click();
    ASSERT_TRUE(finish(*w));
    ASSERT_EQ(adapter->detector().system().word("TimeOffBreak"), 300u);
    ASSERT_EQ(record().SystemParametr.TimeOffBreak, 300);
    EXPECT_EQ(t.MaskEdit1->displayText(), QStringLiteral("05:00"));

    adapter->handler()->clearLog();
    t.MaskEdit1->setText(QStringLiteral("04:00"));
    t.SpeedButton1->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(count(CommandClass::SystemWrite), 1);
    EXPECT_EQ(adapter->detector().system().word("TimeOffBreak"), 240u);
    EXPECT_EQ(record().SystemParametr.TimeOffBreak, 240);
}

TEST_F(DeviceTab, BlocksNeverReadAreNotWritten)
{
    connectOne();
    edit([](TTypeDevaseStructure &r) { r.readState.system = false; });
    auto w = open();
    w->TabSheet1->TrackBar2->setValue(90);
    dialogs->expectMessage(QStringLiteral("Не прочитано из газоанализатора: системные параметры. "
                                          "Считайте газоанализатор и повторите запись."));
    w->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_NE(record().SystemParametr.Contrast, 90u);
    EXPECT_TRUE(adapter->handler()->log().empty());
}

TEST_F(DeviceTab, RegisteredAsTheSettingKind)
{
    connectOne();
    const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::Setting);
    ASSERT_NE(type, nullptr);
    ToolWindowContext ctx;
    ctx.pair = pair;
    ctx.link = &deviceListLink();
    std::unique_ptr<QWidget> w(type->create(ctx));
    ASSERT_TRUE(w);
    EXPECT_EQ(type->pairOf(w.get()), std::optional<TDevicePair>(pair));
    EXPECT_EQ(record().SystemParametr.SountTest, 0);
}

// Two settings windows on one detector: a write confirmed in one shows in the other's tabs that
// hold no unsent edit (so the other's next write does not put the old value back), while a tab
// with an unsent edit keeps it.
TEST_F(DeviceTab, AnotherWindowsConfirmedWriteShowsWhereNothingIsEdited)
{
    connectOne();
    auto first = open();
    auto second = open();
    const int contrast = first->TabSheet1->TrackBar2->value() == 40 ? 41 : 40;
    second->TabSheet2->Edit_porog_1_cc->setText(QStringLiteral("7"));
    Q_EMIT second->TabSheet2->Edit_porog_1_cc->textEdited(QStringLiteral("7"));
    ASSERT_TRUE(second->TabSheet2->edited());

    first->TabSheet1->TrackBar2->setValue(contrast);
    first->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(finish(*first));
    ASSERT_EQ(adapter->detector().system().word("Contrast"), uint32_t(contrast));
    ASSERT_TRUE(waitUntil([&] { return second->TabSheet1->TrackBar2->value() == contrast; }));
    EXPECT_EQ(second->TabSheet2->Edit_porog_1_cc->text(), QStringLiteral("7"));

    // The second window's own change goes out with the first window's brightness.
    adapter->handler()->clearLog();
    second->TabSheet1->CheckBox2->click();
    second->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(finish(*second));
    EXPECT_EQ(count(CommandClass::SystemWrite), 1);
    EXPECT_EQ(adapter->detector().system().word("Contrast"), uint32_t(contrast));
}

// Twenty writes of the tab while a scanner polls the same detector every second, half of them
// pressed while its poll is in flight: each waits for the poll, goes out whole in its own bracket
// (write enable first, disable last, no live read between), is confirmed and ends as a write
// does, with nothing said; the scanner's ticks meanwhile are skipped, and it polls between them.
TEST_F(DeviceTab, WritesWhileAScannerPollsEachGoOutInTheirOwnBracket)
{
    connectOne();
    adapter->detector().behaviour().strictBracket = true;
    // On the frequency grid and no immobility alarm: the brightness is all a write sends.
    adapter->detector().system().setWord("SoundHz", 2020);
    adapter->detector().system().setWord("StepStop", 0);
    readSettings();
    auto w = open();
    TDeviceSettingsTab &t = *w->TabSheet1;
    auto scan = scanEachSecond();
    const auto ownTicks = [&] {
        ownTicksOnly(*w, *scan);
    };
    ownTicks();
    SleepGate gate;
    gate.install(time.clock());

    // The program's event loop on virtual time: the window's 100 ms timer and the scanner's 1 s
    // one, each tick taken once the worker has answered what the last one started.
    int64_t nextScan = time->nowMs() + 1000;
    const auto step = [&] {
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pair); }));
        if (time->nowMs() >= nextScan) {
            scan->Timer1Timer();
            nextScan = time->nowMs() + 1000;
        }
        w->Timer1Timer();
        ownTicks();
        time->advance(TfmSetting::C_Timer_Ms);
    };
    const int firstContrast = int(record().SystemParametr.Contrast) == 10 ? 30 : 10;
    int waited = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int contrast = firstContrast + i;
        t.TrackBar2->setValue(contrast);
        // Even writes are pressed while the scanner's poll is held in flight, odd ones just
        // before its tick comes due, so that the tick lands on the write.
        const int64_t pressAt = i % 2 == 0 ? nextScan : nextScan - TfmSetting::C_Timer_Ms;
        for (int n = 0; time->nowMs() < pressAt && n < 20; ++n)
            step();
        if (i % 2 == 0) {
            ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pair); }));
            gate.hold();
            scan->Timer1Timer();
            nextScan = time->nowMs() + 1000;
            ASSERT_TRUE(scan->poller().run().running());
        }
        t.SpeedButton1->click();
        ownTicks();
        ASSERT_TRUE(w->run.running());
        EXPECT_EQ(w->run.waiting(), i % 2 == 0);
        if (w->run.waiting()) {
            ++waited;
            EXPECT_FALSE(t.ProgressBar1->isHidden());
            EXPECT_EQ(t.ProgressBar1->value(), 0);
            EXPECT_FALSE(t.SpeedButton1->isEnabled());
        }
        gate.release();
        for (int n = 0; w->run.running() && n < 50; ++n)
            step();
        ASSERT_FALSE(w->run.running());
        EXPECT_TRUE(t.ProgressBar1->isHidden());
        EXPECT_TRUE(t.SpeedButton1->isEnabled());
        EXPECT_EQ(adapter->detector().system().word("Contrast"), uint32_t(contrast));
        EXPECT_EQ(record().SystemParametr.Contrast, uint32_t(contrast));
        EXPECT_EQ(t.TrackBar2->value(), contrast);
    }
    time->setSleepHook(nullptr);
    EXPECT_TRUE(dialogs->shown().empty());
    EXPECT_EQ(waited, 10);
    EXPECT_GE(scan->poller().counters().skipped, 10) << "a tick on each odd write";

    // Frame by frame: twenty brackets, each around one system block write, and every live read
    // outside them.
    int brackets = 0, liveReads = 0;
    std::vector<CommandClass> inside;
    bool inBracket = false;
    for (const sim::LogEntry &e : adapter->handler()->log()) {
        if (e.cls == CommandClass::WriteKey) {
            ASSERT_GT(e.reply.size(), 2u);
            const bool enable = e.reply[2] == 1;
            ASSERT_NE(enable, inBracket) << "a bracket opened twice or closed unopened";
            if (!enable) {
                EXPECT_EQ(inside, std::vector<CommandClass>{CommandClass::SystemWrite});
                ++brackets;
            }
            inside.clear();
            inBracket = enable;
        } else if (inBracket) {
            inside.push_back(e.cls);
        } else {
            liveReads += e.cls == CommandClass::LiveRead;
        }
    }
    EXPECT_FALSE(inBracket);
    EXPECT_EQ(brackets, 20);
    EXPECT_GE(liveReads, 10);
    scan->SpeedButton1->click();
    ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pair); }));
}
