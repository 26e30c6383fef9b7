// Tab "Датчики": component lists, the correction period, the oxygen check, thresholds typed in
// the display unit and written in the device unit, and edits that stay in the tab until its own
// write (no other tab's write carries them).

#include <gtest/gtest.h>

#include "ui/write_failure.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "data/codes.h"
#include "data/unit_converter.h"
#include "settings/channels_tab.h"
#include "settings/thresholds_tab.h"
#include "tests/settings/settings_window_fixture.h"

using namespace settings_test;
using sim::CommandClass;

TEST(ThresholdsModel, ComponentsAndPeriod)
{
    TTypeDataCell pid;
    pid.physics = eCell_FID;
    pid.gas = 135;
    pid.gas_scrin = 135;
    int selected = -1;
    EXPECT_EQ(componentList(pid, selected).size(), 23u);
    EXPECT_EQ(selected, 6);
    applyComponent(pid, 0);
    EXPECT_EQ(pid.gas_scrin, 129);
    EXPECT_EQ(channelEntry(pid, 2), "Канал 3 (ФИД)");

    TTypeDataCell ir;
    ir.physics = eCell_ZeduDezuv_UART;
    ir.gas = 5;
    ir.gas_scrin = 5;
    EXPECT_EQ(componentList(ir, selected).size(), 1u);
    applyComponent(ir, 0);
    EXPECT_EQ(ir.gas_scrin, 5);
    ir.gas = 200;
    ir.gas_scrin = 200;
    EXPECT_EQ(componentList(ir, selected).size(), 41u);
    EXPECT_EQ(selected, 7);

    struct Period
    {
        const char *text;
        int last, result;
    };
    for (const Period &p :
         {Period{"3", 12, 3}, Period{"30", 3, 3}, Period{"", 3, 3}, Period{"ab", 3, 3},
          Period{"0", 3, 3}, Period{"24", 3, 24}, Period{"-5", 3, 3}})
        EXPECT_EQ(periodAfterEdit(p.text, p.last), p.result) << p.text;
    EXPECT_EQ(unitPositionOf(7), 1);
    EXPECT_EQ(unitPositionOf(5), -1);
}

TEST(ThresholdsModel, OxygenCheckRefusesBadPairsAndQueuesEveryListedChannel)
{
    TTypeDevaseStructure r;
    r.cell[0].gas = r.cell[0].gas_scrin = 1;
    r.cell[2].gas = r.cell[2].gas_scrin = 3;
    r.cell[3].gas = r.cell[3].gas_scrin = 4;
    r.SystemParametr.CorretPeriod = 12;
    const TListedChannels listed = findeChannal(r);
    ASSERT_EQ(listed.CountChannal, 3);
    struct Row
    {
        float p1, p2;
        bool ok;
    };
    for (const Row &row : {Row{23, 19, true}, Row{31, 19, false}, Row{23, 24, false},
                           Row{23, -1, false}, Row{NAN, 19, false}}) {
        TTypeDevaseStructure a = r;
        a.cell[0].Porog[0] = row.p1;
        a.cell[0].Porog[1] = row.p2;
        const TSettingsWrite w = storeThresholds(a, listed, 12);
        EXPECT_EQ(w.problem.empty(), row.ok) << row.p1 << " " << row.p2;
        if (row.ok) {
            EXPECT_EQ(batchCommands(w),
                      (std::vector<TTypeCommand>{Write_command_Enable, Write_command_Cell_0_do,
                                                 Write_command_Cell_2_do, Write_command_Cell_3_do,
                                                 Write_command_gasAlertSys_array1,
                                                 Write_command_Disable}));
        }
    }
    // No listed channel and the period unchanged: nothing at all.
    TTypeDevaseStructure none;
    none.SystemParametr.CorretPeriod = 12;
    EXPECT_TRUE(storeThresholds(none, findeChannal(none), 12).empty());
    EXPECT_EQ(storeThresholds(none, findeChannal(none), 6).commands.size(), 1u);
}

class ThresholdsTab : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        connectOne();
        // Channel 2 measures oxygen: its thresholds must be in order for any write.
        edit([](TTypeDevaseStructure &r) {
            r.cell[1].Porog[0] = 23;
            r.cell[1].Porog[1] = 19;
        });
    }
    static void type(QLineEdit *e, const QString &text)
    {
        e->setText(text);
        Q_EMIT e->textEdited(text);
    }
    static void choose(QComboBox *box, int pos)
    {
        box->setCurrentIndex(pos);
        Q_EMIT box->activated(pos);
    }
};

TEST_F(ThresholdsTab, DisplayUnitThresholdIsWrittenInTheDeviceUnit)
{
    auto w = open();
    TThresholdsTab &t = *w->TabSheet2;
    ASSERT_EQ(t.ComboBox2->count(), 5);
    ASSERT_EQ(t.channel(), 0);
    const TTypeDataCell before = record().cell[0];
    ASSERT_EQ(before.Unitp, 7); // %vol
    // Shown in ppm, typed in ppm with a comma, kept in %vol; the record holds what the detector
    // holds until the write is confirmed.
    choose(t.ComboBox5, 3);
    EXPECT_EQ(t.edits().cell[0].Unitp_scrin, 3);
    type(t.Edit_porog_1, QStringLiteral("2500,5"));
    const float expected = *ConvertGasToUnit.ConvetrValue(before.gas_scrin, 3, 7, 2500.5f);
    EXPECT_FLOAT_EQ(t.edits().cell[0].Porog[0], expected);
    EXPECT_EQ(record().cell[0].Unitp_scrin, before.Unitp_scrin);
    EXPECT_EQ(record().cell[0].Porog[0], before.Porog[0]);
    // A text that does not parse: its message, the threshold kept.
    dialogs->expectAnyMessage();
    type(t.Edit_porog_1, QStringLiteral("2x"));
    EXPECT_FLOAT_EQ(t.edits().cell[0].Porog[0], expected);

    // Switching channels back and forth changes no edit.
    const TTypeDevaseStructure staged = t.edits();
    choose(t.ComboBox2, 2);
    choose(t.ComboBox2, 0);
    for (int c = 0; c < 5; ++c)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(t.edits().cell[c].Porog[p], staged.cell[c].Porog[p]);

    adapter->detector().behaviour().strictBracket = true;
    t.SpeedButton2->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(classes(), (std::vector<CommandClass>{
                             CommandClass::WriteKey, CommandClass::ChannelWrite,
                             CommandClass::ChannelWrite, CommandClass::ChannelWrite,
                             CommandClass::ChannelWrite, CommandClass::ChannelWrite,
                             CommandClass::SupplementaryWrite, CommandClass::WriteKey}));
    EXPECT_NEAR(adapter->detector().channel(0).value("Porog0"), expected, 1e-4);
    EXPECT_EQ(adapter->detector().channel(0).word("Unitp_scrin"), 3u);
    EXPECT_FLOAT_EQ(record().cell[0].Porog[0], expected); // confirmed: taken over
    readSettings();
    EXPECT_NEAR(record().cell[0].Porog[0], expected, 1e-4);
}

TEST_F(ThresholdsTab, RefusalsLeaveTheRecordAndSendNothing)
{
    auto w = open();
    TThresholdsTab &t = *w->TabSheet2;
    // Oxygen (channel 2) shown in ppm: %LEL is no unit for it.
    choose(t.ComboBox2, 1);
    ASSERT_EQ(t.channel(), 1);
    EXPECT_FALSE(t.CheckBox10->isEnabled());
    const int unitBefore = t.ComboBox5->currentIndex();
    dialogs->expectMessage(QString::fromUtf8(C_Msg_UnitNotAllowed));
    choose(t.ComboBox5, 0);
    EXPECT_EQ(t.ComboBox5->currentIndex(), unitBefore);
    EXPECT_EQ(t.edits().cell[1].Unitp_scrin, 3);

    // Thresholds out of order: refused before anything is queued.
    type(t.Edit_porog_2, QStringLiteral("240000"));
    dialogs->expectMessage(QString::fromUtf8(C_Msg_OxygenThresholds));
    t.SpeedButton2->click();
    EXPECT_FALSE(w->run.running());
    EXPECT_TRUE(adapter->handler()->log().empty());

    // Flags: ticked means 0.
    choose(t.ComboBox2, 0);
    t.CheckBox11->click();
    const bool blocked = t.CheckBox11->isChecked();
    EXPECT_EQ((t.edits().cell[0].porog_blok_enable & 0xFF00) == 0, blocked);
}

// Thresholds typed on "Датчики" and not written there do not ride along with another tab's write
// of the same channel block: the oxygen channel's block goes out with what the detector holds,
// and its inverted thresholds never go out at all.
TEST_F(ThresholdsTab, AnotherTabsWriteCarriesNoneOfItsUnsentThresholds)
{
    edit([](TTypeDevaseStructure &r) { r.cell[1].Unitp_scrin = r.cell[1].Unitp; });
    const TTypeDataCell before = record().cell[1];
    auto w = open();
    TThresholdsTab &t = *w->TabSheet2;
    choose(t.ComboBox2, 1);
    ASSERT_EQ(t.channel(), 1);
    ASSERT_EQ(record().cell[1].gas, 1);
    type(t.Edit_porog_1, QStringLiteral("23.0"));
    type(t.Edit_porog_2, QStringLiteral("25"));

    TChannelsTab &channels = *w->TabSheet3;
    channels.boxes[1].Auto_calibr->click();
    adapter->detector().behaviour().strictBracket = true;
    channels.SpeedButton3->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::ChannelWrite,
                                         CommandClass::WriteKey}));
    sim::DetectorModel &d = adapter->detector();
    EXPECT_FLOAT_EQ(d.channel(1).value("Porog0"), 23.0f);
    EXPECT_FLOAT_EQ(d.channel(1).value("Porog1"), before.Porog[1]);
    EXPECT_EQ(d.channel(1).word("autoCalibrovka"), before.autoCalibrovka == 0 ? 1u : 0u);
    EXPECT_EQ(record().cell[1].Porog[1], before.Porog[1]);

    // The thresholds tab still holds its edit, and its own write refuses it.
    EXPECT_EQ(t.Edit_porog_2->text(), QStringLiteral("25"));
    adapter->handler()->clearLog();
    dialogs->expectMessage(QString::fromUtf8(C_Msg_OxygenThresholds));
    t.SpeedButton2->click();
    EXPECT_FALSE(w->run.running());
    EXPECT_TRUE(adapter->handler()->log().empty());
}

// A channel block sent without a valid reply may or may not be in the detector: the message names
// it, and no tab writes that channel again until it is read.
TEST_F(ThresholdsTab, AnUnansweredChannelWriteWaitsForARead)
{
    auto w = open();
    TThresholdsTab &t = *w->TabSheet2;
    sim::Fault lost;
    lost.kind = sim::FaultKind::BadCrc;
    lost.scope.cls = CommandClass::ChannelWrite;
    adapter->handler()->addFault(lost);
    type(t.Edit_porog_1_cc, QStringLiteral("3"));
    dialogs->expectMessage(QStringLiteral(
        "Запись не подтверждена: настройки канала 1 — ответ газоанализатора не принят."));
    t.SpeedButton2->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_FALSE(record().readState.cell[0]);
    EXPECT_TRUE(record().readState.cell[1]); // never sent: the batch stopped at the first

    adapter->handler()->clearFaults();
    adapter->handler()->clearLog();
    TChannelsTab &channels = *w->TabSheet3;
    channels.boxes[0].Auto_calibr->click();
    dialogs->expectMessage(QStringLiteral("Не прочитано из газоанализатора: канал 1. "
                                          "Считайте газоанализатор и повторите запись."));
    channels.SpeedButton3->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_TRUE(adapter->handler()->log().empty());
    readSettings();
    channels.SpeedButton3->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(count(CommandClass::ChannelWrite), 1);
}
