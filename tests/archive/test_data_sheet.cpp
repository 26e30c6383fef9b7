/*
 * Tests the data-sheet model and the window that shows one detector's record. The model tests call
 * the functions directly: FaindCountChannal picks the channel columns and its result goes to
 * FillGradDataSensor, which builds the ten-row table. The fixture gives a fake link one owned
 * detector whose record SetUp fills and marks read. Each window test opens Tfm_ga_Data on it with
 * SetDataDev, then drives it through the link's change notices, the timer tick and activation. The
 * system block's TimeOnOff is shared state: CompareData sets it to 1, so a clock check runs only
 * once until it is cleared again.
 */
#include <gtest/gtest.h>

#include <array>

#include <QLabel>
#include <QTimer>

#include "archive/data_sheet_model.h"
#include "archive/data_sheet_window.h"
#include "data/codes.h"
#include "data/unit_converter.h"
#include "platform/string_grid.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fake_detector_link.h"
#include "tests/support/platform_overrides.h"

namespace {

// Packs four bytes into a word with b0 lowest, so word('1', '2', '3', 0) holds the bytes in the
// order GetServicePassw reads them, as the first check shows.
int32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return static_cast<int32_t>(uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 |
                                uint32_t(b3) << 24);
}

// A ppm channel with Range 0..100 and Measure 0..200, PGS values 10 and 50 and Porog values 20, 40
// and 30, ready to copy into a record's cell.
TTypeDataCell ppmChannel(uint8_t gas)
{
    TTypeDataCell c;
    c.physics = eCell_EXZ;
    c.gas = c.gas_scrin = gas;
    c.Unitp = c.Unitp_scrin = Phis_ppm;
    c.startRange = 0;
    c.EndRange = 100;
    c.startMeasure = 0;
    c.EndMeasure = 200;
    c.PGS[0] = 10;
    c.PGS[1] = 50;
    c.Porog[0] = 20;
    c.Porog[1] = 40;
    c.Porog[2] = 30;
    // The tests clear the high byte to disable threshold 1 and the low byte to disable threshold
    // 2: 0x0001 puts "X" in the ПОРОГ2 row and 0x0100 puts it in the ПОРОГ1 row.
    c.porog_enable = 0x0101;
    // Day in bits 24..31, month in bits 16..23 and year in the low 16 bits; the table prints them
    // zero padded as day.month.year, which the row 2 check expects.
    c.data_correct = (7 << 24) | (3 << 16) | 2024;
    return c;
}

// Formats a value the way the unit converter does for this cell, so expected cells follow the
// converter's unit and precision instead of fixed text.
std::string shown(const TTypeDataCell &cell, float value)
{
    return ConvertGasToUnit.ConvetrValueToStringCell(cell, value);
}

// A record whose channels the detector all sent.
void readAll(TTypeDevaseStructure &r)
{
    // Without this every channel counts as not read, and the model blanks its figures (see the
    // not-read test below).
    for (bool &read : r.readState.cell)
        read = true;
}

} // namespace

// The password is the bytes of passw[] in order, stopping at a 0 or 255 byte; a first byte of 0 or
// 255 means none is stored and the configured default is returned. The default is set back at the
// end so the change does not leak into other tests.
TEST(DataSheetModel, ServicePasswordFromTheSystemBlock)
{
    TTypeSystemParametr s;
    s.passw[0] = word('1', '2', '3', 0);
    EXPECT_EQ(GetServicePassw(s), "123");
    s.passw[0] = word('1', '2', '3', '4');
    s.passw[1] = word('5', '6', '7', '8');
    EXPECT_EQ(GetServicePassw(s), "12345678");
    // A 255 byte ends the password just as a 0 does: it stops after the first byte of passw[1],
    // giving five characters.
    s.passw[1] = word('5', 255, '7', '8');
    EXPECT_EQ(GetServicePassw(s), "12345");
    // Bytes are Windows-1251 characters: 0xC0 is the Cyrillic А.
    s.passw[0] = word(0xC0, '9', 0, 0);
    EXPECT_EQ(GetServicePassw(s), "А9");
    for (uint8_t first : {uint8_t(0), uint8_t(255)}) {
        s.passw[0] = word(first, '1', '2', '3');
        EXPECT_EQ(GetServicePassw(s), defaultServiceMenuPassword());
    }
    setDefaultServiceMenuPassword("42");
    s.passw[0] = 0;
    EXPECT_EQ(GetServicePassw(s), "42");
    setDefaultServiceMenuPassword("11");
}

// Three cells have a gas set, so there are three columns in cell order 0, 2, 4; cell 1 (gas 255)
// and cell 3 get none, and the unused indexCell slots hold 255.
TEST(DataSheetModel, ChannelsWithAGasGetColumnsInOrder)
{
    TTypeDevaseStructure r;
    r.cell[0].gas = eCell_CO;
    r.cell[1].gas = 255;
    r.cell[2].gas = eCell_H2S;
    r.cell[4].gas = 240; // outside every catalogue range, still a set gas
    readAll(r);
    const TDataSheetChannels ch = FaindCountChannal(r);
    EXPECT_EQ(ch.CountChannal, 3);
    EXPECT_EQ(ch.indexCell[0], 0);
    EXPECT_EQ(ch.indexCell[1], 2);
    EXPECT_EQ(ch.indexCell[2], 4);
    EXPECT_EQ(ch.indexCell[3], 255);
    EXPECT_EQ(ch.indexCell[4], 255);
}

// Rows are: header, unit, correction date, Range, Measure, the two PGS values, then thresholds 1
// and 2 and the ПОРОГ1-СС row, which shows Porog[2]. A disabled threshold reads "X".
TEST(DataSheetModel, TableRowsWithThresholdMarksAndInfraredHalving)
{
    TTypeDevaseStructure r;
    r.TypeDev = 0x10000002;
    r.cell[0] = ppmChannel(eCell_CO);
    r.cell[0].porog_enable = 0x0001; // threshold 2 disabled
    // This channel shows a different gas from the one it measures. Row 3's upper end, EndRange
    // 100, is halved to 50, while row 4 (EndMeasure 200) stays whole.
    r.cell[2] = ppmChannel(eCell_IKD_C3H8);
    r.cell[2].physics = eCell_ZeduDezuv_UART;
    r.cell[2].gas_scrin = eCell_IKD_gas; // shows another gas than it measures
    r.cell[2].Unitp = r.cell[2].Unitp_scrin = Phis_lel;
    r.cell[2].porog_enable = 0x0100; // threshold 1 disabled
    readAll(r);
    const TDataSheetChannels ch = FaindCountChannal(r);
    const auto t = FillGradDataSensor(r, ch);
    ASSERT_EQ(t.size(), 10u);
    ASSERT_EQ(t[0].size(), 3u);
    EXPECT_EQ(t[0][0], "  Измерительный канал");
    EXPECT_EQ(t[9][0], "  ПОРОГ1-СС");
    EXPECT_EQ(t[7][0], "  ПОРОГ1");
    EXPECT_EQ(t[8][0], "  ПОРОГ2");

    const TTypeDataCell &co = r.cell[0];
    EXPECT_EQ(t[0][1], std::string(GetNameCell(eCell_CO)));
    EXPECT_EQ(t[1][1], std::string(GetUnitCell(Phis_ppm)));
    EXPECT_EQ(t[2][1], "07.03.2024");
    EXPECT_EQ(t[3][1], shown(co, 0) + " - " + shown(co, 100));
    EXPECT_EQ(t[4][1], shown(co, 0) + " - " + shown(co, 200));
    EXPECT_EQ(t[5][1], shown(co, 10));
    EXPECT_EQ(t[6][1], shown(co, 50));
    EXPECT_EQ(t[7][1], shown(co, 20));
    EXPECT_EQ(t[8][1], "X");
    EXPECT_EQ(t[9][1], shown(co, 30));

    const TTypeDataCell &ir = r.cell[2];
    EXPECT_EQ(t[3][2], shown(ir, 0) + " - " + shown(ir, 50));
    EXPECT_EQ(t[4][2], shown(ir, 0) + " - " + shown(ir, 200)); // the display range is not halved
    EXPECT_EQ(t[7][2], "X");
    EXPECT_EQ(t[8][2], shown(ir, 40));
    EXPECT_EQ(t[9][2], shown(ir, 30));

    // The same infrared channel showing its own gas keeps its whole range.
    r.cell[2].gas_scrin = r.cell[2].gas;
    // With gas_scrin equal to gas the halving does not apply, so row 3 reads 0 - 100.
    EXPECT_EQ(FillGradDataSensor(r, ch)[3][2], shown(r.cell[2], 0) + " - " + shown(r.cell[2], 100));
}

// Worked: EndRange 100 × 1.165 = 116.5, PGS 40 gives 46.6, Porog[0] 20 gives 23.3 and Porog[2] 60
// gives 69.9, each with one decimal.
TEST(DataSheetModel, ValuesAreShownInTheDisplayUnit)
{
    // A carbon monoxide channel that measures in ppm and shows mg/m3 (1.165 mg/m3 per ppm): the
    // table never shows the device's own ppm figures.
    TTypeDevaseStructure r;
    r.TypeDev = 0x10000002;
    r.cell[0] = ppmChannel(eCell_CO);
    r.cell[0].Unitp_scrin = Phis_gm3;
    r.cell[0].PGS[0] = 40;
    r.cell[0].Porog[2] = 60;
    readAll(r);
    const auto t = FillGradDataSensor(r, FaindCountChannal(r));
    ASSERT_EQ(t[0].size(), 2u);
    EXPECT_EQ(t[1][1], std::string(GetUnitCell(Phis_gm3)));
    EXPECT_EQ(t[3][1], "0.0 - 116.5");
    EXPECT_EQ(t[5][1], "46.6");
    EXPECT_EQ(t[7][1], "23.3");
    EXPECT_EQ(t[9][1], "69.9");
}

// A channel the detector never sent has no gas in the record, yet it is a channel of the model:
// it gets a column that says so, and shows no figures of the record's defaults or of an earlier
// reading. Channel 5 belongs only to detectors with a model family.
TEST(DataSheetModel, EveryChannelOfTheModelThatWasNotReadGetsAMarkedColumn)
{
    // For a fresh record, withFamily gives five channel columns and withoutFamily four.
    constexpr int32_t withFamily = 0x30000019, withoutFamily = 0x00000002;
    struct Case
    {
        const char *what;
        int32_t typeDev;
        std::array<bool, 5> read;
        std::array<uint8_t, 5> gas;
        // Cell indices, in order, that the model should place in indexCell.
        std::vector<int> columns; // channel numbers 0..4
        std::vector<std::string> headers;
    } cases[] = {
        {"fresh record",
         withFamily,
         {},
         {},
         {0, 1, 2, 3, 4},
         {"Канал 1", "Канал 2", "Канал 3", "Канал 4", "Канал 5"}},
        {"fresh record without a model family",
         withoutFamily,
         {},
         {},
         {0, 1, 2, 3},
         {"Канал 1", "Канал 2", "Канал 3", "Канал 4"}},
        {"read up to channel 2, which has no sensor",
         withFamily,
         {true, true, false, false, false},
         {eCell_O2, 0, 0, 0, 0},
         {0, 2, 3, 4},
         {"O2", "Канал 3", "Канал 4", "Канал 5"}},
        {"a channel read before, then marked not read",
         withFamily,
         {true, false, true, true, true},
         {eCell_O2, eCell_CO, 255, eCell_H2S, 0},
         {0, 1, 3},
         {"O2", "CO", "H2S"}},
        {"everything read",
         withFamily,
         {true, true, true, true, true},
         {eCell_O2, eCell_CO, 0, eCell_H2S, eCell_CH4},
         {0, 1, 3, 4},
         {"O2", "CO", "H2S", "CH4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTypeDevaseStructure r;
        r.TypeDev = c.typeDev;
        for (std::size_t i = 0; i < C_Channel_Count; ++i) {
            // Only cells with a gas get the ppm channel. The rest keep the record's constructed
            // values, which would show up if the model failed to blank an unread channel.
            if (c.gas[i] != 0)
                r.cell[i] = ppmChannel(c.gas[i]);
            r.readState.cell[i] = c.read[i];
        }
        const TDataSheetChannels ch = FaindCountChannal(r);
        ASSERT_EQ(ch.CountChannal, int(c.columns.size()));
        const auto t = FillGradDataSensor(r, ch);
        ASSERT_EQ(t[0].size(), c.columns.size() + 1);
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(ch.indexCell[k], c.columns[k]);
            EXPECT_EQ(t[0][k + 1], c.headers[k]);
            // A column's unit cell holds the not-read marker exactly when its channel was not
            // read, and every row from 2 on is empty exactly then. A read channel with no gas (0
            // or 255) gets no column, and an unread one without a gas is headed "Канал N".
            const bool read = c.read[std::size_t(c.columns[k])];
            EXPECT_EQ(t[1][k + 1] == C_DataSheet_NotRead, !read);
            for (int row = 2; row < C_DataSheet_Rows; ++row)
                EXPECT_EQ(t[std::size_t(row)][k + 1].empty(), !read) << row;
        }
    }
}

// Model code -1 is unknown: only the first seven rows get labels, and rows 7 to 9 stay empty
// though the table keeps ten rows. The record sets no read flags, so there is no channel column,
// only the label column.
TEST(DataSheetModel, UnknownModelShowsTheFirstSevenLabelsOnly)
{
    TTypeDevaseStructure r;
    r.TypeDev = -1;
    r.cell[0] = ppmChannel(eCell_CO);
    const auto t = FillGradDataSensor(r, FaindCountChannal(r));
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[0].size(), 1u);
    EXPECT_EQ(t[6][0], "  ПГС3");
    EXPECT_EQ(t[7][0], "");
    EXPECT_EQ(t[9][0], "");
}

// With no channels the width comes out as for one channel (500, against 250 for two) rather than a
// division by zero.
TEST(DataSheetModel, SizingDividesByOneWithoutChannels)
{
    EXPECT_EQ(dataSheetColumnWidth(735, 0), 500);
    EXPECT_EQ(dataSheetColumnWidth(735, 2), 250);
    EXPECT_EQ(dataSheetRowHeight(434, 129), 30);
}

namespace {

// The detector and PC clocks, with the expected result of the first check.
struct ClockCase
{
    const char *what;
    TClockValue detector;
    TClockValue pc;
    TClockCheck state;
};

// The block's clock fields are 16-bit and stop at minutes; seconds are not stored.
void setClock(TTypeSystemParametr &s, const TClockValue &v)
{
    s.TimeYear = static_cast<uint16_t>(v.year);
    s.TimeMonth = static_cast<uint16_t>(v.month);
    s.TimeDay = static_cast<uint16_t>(v.day);
    s.TimeHour = static_cast<uint16_t>(v.hour);
    s.TimeMin = static_cast<uint16_t>(v.minute);
}

} // namespace

// One minute apart either way is in step and two is out, counted across month, year and leap-day
// ends: 23:59 to 00:01 on the next day is two minutes. A zero or out-of-range year is not checked.
// Every first call sets TimeOnOff to 1, so the second call returns NotDue.
TEST(DataSheetModel, ClockCheckTable)
{
    const ClockCase cases[] = {
        {"one minute behind", {2024, 5, 5, 12, 0}, {2024, 5, 5, 12, 1}, TClockCheck::InStep},
        {"one minute ahead", {2024, 5, 5, 12, 1}, {2024, 5, 5, 12, 0}, TClockCheck::InStep},
        {"two minutes ahead", {2024, 5, 5, 12, 2}, {2024, 5, 5, 12, 0}, TClockCheck::OutOfStep},
        {"two minutes behind", {2024, 5, 5, 12, 0}, {2024, 5, 5, 12, 2}, TClockCheck::OutOfStep},
        {"over a month end", {2024, 1, 31, 23, 59}, {2024, 2, 1, 0, 1}, TClockCheck::OutOfStep},
        {"over a year end", {2023, 12, 31, 23, 59}, {2024, 1, 1, 0, 0}, TClockCheck::InStep},
        {"over 29 February", {2024, 2, 29, 23, 59}, {2024, 3, 1, 0, 0}, TClockCheck::InStep},
        {"never read (zeros)", {0, 0, 0, 0, 0}, {2024, 5, 5, 12, 0}, TClockCheck::NotChecked},
        {"garbage year", {65535, 1, 1, 0, 0}, {2024, 5, 5, 12, 0}, TClockCheck::NotChecked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TTypeSystemParametr s;
        setClock(s, c.detector);
        // Zero makes the check due.
        s.TimeOnOff = 0;
        EXPECT_EQ(CompareData(s, true, c.pc).state, c.state);
        EXPECT_EQ(s.TimeOnOff, 1);
        // Checked once: the next opening does not check again.
        EXPECT_EQ(CompareData(s, true, c.pc).state, TClockCheck::NotDue);
    }
}

TEST(DataSheetModel, ClockNotReadByASyncIsNotChecked)
{
    TTypeSystemParametr s;
    setClock(s, {2024, 5, 5, 10, 0});
    // false means the synchronisation did not read the clock: no comparison is made, yet TimeOnOff
    // still becomes 1.
    const auto r = CompareData(s, false, {2024, 5, 5, 12, 0});
    EXPECT_EQ(r.state, TClockCheck::NotChecked);
    EXPECT_EQ(s.TimeOnOff, 1);
}

TEST(DataSheetModel, ClockMessageText)
{
    EXPECT_EQ(clockMessageText("Д №1"), "Время Д №1 рассинхронизированно с мировым временем. "
                                        "Проведена автоматическая корректировка. ");
}

// The window on a detector of a link that notes in its record what the real one does.
class DataSheetWindow : public ::testing::Test
{
protected:
    // Holds the record that pair's device points to; noted collects what the window notes in.
    testsupport::FakeDetectorLink link;
    TDevicePair pair = link.addOwned();
    // Pins the PC clock at 12:00:30, half a minute after the detector's 12:00 set in SetUp, which
    // is in step.
    testsupport::VirtualTime time{0, QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30))};
    testsupport::DialogScript dialogs;
    TDevicePair reported;

    // Each window takes the pair, the link and a callback that stores the activated pair in
    // reported.
    ToolWindowContext ctx()
    {
        ToolWindowContext c;
        c.pair = pair;
        c.link = &link;
        c.activated = [this](const TDevicePair &p) {
            reported = p;
        };
        return c;
    }

    // Fills identity, system and channel blocks and marks them all read. Cell 1 gets CO. TimeOnOff
    // 0 makes the first window check the clock.
    void SetUp() override
    {
        TTypeDevaseStructure &r = record();
        r.TypeDev = 0x10000002;
        r.SystemParametr.AKBType = 3;
        r.SerialMake = 0x0000ABCD;
        r.DataMake = (1 << 24) | (2 << 16) | 2021;
        r.UID[0] = 0x1234ABCD;
        r.UID[1] = 0x00000001;
        r.UID[2] = static_cast<int32_t>(0xFFFFFFFF);
        r.nameGA = "СЕЛВОР-17Т5-02 №253901";
        r.cell[1] = ppmChannel(eCell_CO);
        r.SystemParametr.passw[0] = word('7', '7', 0, 0);
        r.readState.live = true;
        r.readState.identity = true;
        r.readState.system = true;
        readAll(r);
        r.SystemParametr.TimeOnOff = 0;
        setClock(r.SystemParametr, {2024, 5, 5, 12, 0});
        // The link entry's name is kept equal to nameGA, as a real link's would be.
        link.entry(pair)->name = QString::fromStdString(r.nameGA);
    }

    TTypeDevaseStructure &record() { return *link.recordOf(pair); }
};

// Worked: Label6 shows SerialMake plus 210000, 0xABCD = 43981 giving 253981. Label5 joins the
// serial's hex digits with the three UID words, eight hex digits each. The grid has one label
// column plus one channel column and ten rows.
TEST_F(DataSheetWindow, ShowsTheRecord)
{
    Tfm_ga_Data w(ctx());
    w.SetDataDev(pair);
    EXPECT_FALSE(w.fillPending());
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("Информация о газоанализаторе     СЕЛВОР-17Т5-02 №253901"));
    EXPECT_EQ(w.Label4->text(), QStringLiteral("СЕЛВОР-17Т5-02"));
    EXPECT_EQ(w.Label5->text(), QStringLiteral("ABCD1234ABCD00000001FFFFFFFF"));
    EXPECT_EQ(w.Label6->text(), QString("Зав. № %1").arg(0xABCD + 210000));
    EXPECT_EQ(w.Label8->text(), QStringLiteral("3.0, AFD3"));
    EXPECT_EQ(w.Label10->text(), QStringLiteral("77"));
    EXPECT_EQ(w.Label9->text(), QStringLiteral("Пароль меню \"CЕРВИС\""));
    EXPECT_EQ(pair.dev->isp, 2); // noted by the link
    EXPECT_EQ(w.CountChannal, 1);
    EXPECT_EQ(w.SensorData->ColCount(), 2);
    EXPECT_EQ(w.SensorData->RowCount(), 10);
    EXPECT_EQ(w.SensorData->Cells(1, 0),
              QString::fromStdString(std::string(GetNameCell(eCell_CO))));
    EXPECT_EQ(w.SensorData->ColWidths(0), 230);
    // Half a minute apart is in step, so the timer that reports a correction is not started.
    EXPECT_FALSE(w.Timer1->isActive()); // half a minute apart
    EXPECT_EQ(pair.dev->SystemParametr.TimeOnOff, 1);
}

TEST_F(DataSheetWindow, ClockOutOfStepIsReportedOnceOnTheTimersFirstTick)
{
    // 12:03 against 12:00:30 is 2.5 minutes, out of step, so the timer starts; its first tick
    // shows the message once and stops it.
    record().SystemParametr.TimeMin = 3; // 2.5 minutes ahead of the PC
    Tfm_ga_Data w(ctx());
    w.SetDataDev(pair);
    ASSERT_TRUE(w.Timer1->isActive());
    dialogs->expectMessage(QString::fromStdString(clockMessageText(pair.dev->nameGA)));
    w.Timer1Timer();
    EXPECT_FALSE(w.Timer1->isActive());

    // A second data sheet after the same synchronisation does not check again.
    Tfm_ga_Data again(ctx());
    again.SetDataDev(pair);
    // TimeOnOff is already 1 from the first window, so no check and no timer.
    EXPECT_FALSE(again.Timer1->isActive());
}

// A detector the link no longer lists (another one answered behind its adapter): its last record
// is shown, and neither checked against the clock nor noted in.
TEST_F(DataSheetWindow, ARecordNoLongerListedIsShownWithoutAClockCheck)
{
    record().SystemParametr.TimeMin = 3;
    // With no entries the record is still shown, but TimeOnOff stays 0 and nothing is noted.
    link.entries.clear();
    Tfm_ga_Data w(ctx());
    w.SetDataDev(pair);
    EXPECT_FALSE(w.fillPending());
    EXPECT_EQ(w.Label4->text(), QStringLiteral("СЕЛВОР-17Т5-02"));
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(pair.dev->SystemParametr.TimeOnOff, 0);
    EXPECT_TRUE(link.noted.empty());
}

TEST_F(DataSheetWindow, FailedSynchronisationClaimsNoCorrection)
{
    record().SystemParametr.TimeMin = 30;
    // Even a 30-minute difference starts no timer when the synchronisation failed.
    record().readState.live = false; // the synchronisation batch failed
    Tfm_ga_Data w(ctx());
    w.SetDataDev(pair);
    EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(DataSheetWindow, ActivationReportsThePair)
{
    Tfm_ga_Data w(ctx());
    w.SetDataDev(pair);
    // Activation passes the window's own pair to the context callback.
    w.FormActivate();
    EXPECT_EQ(reported, pair);
}

// A record whose blocks never arrived (a detector chosen before its synchronisation read it)
// shows what is missing instead of the record's defaults, such as the service password "11".
TEST_F(DataSheetWindow, WhatWasNeverReadIsMarked)
{
    // Every block is unread: the labels show the marker, and the channel header falls back to
    // "Канал 1".
    record().readState = {};
    Tfm_ga_Data w(ctx());
    w.SetDataDev(pair);
    const QString notRead = QString::fromUtf8(C_DataSheet_NotRead);
    for (QLabel *label : {w.Label4, w.Label5, w.Label6, w.Label8, w.Label10})
        EXPECT_EQ(label->text(), notRead);
    EXPECT_EQ(w.SensorData->Cells(1, 0), QStringLiteral("Канал 1"));
    EXPECT_EQ(w.SensorData->Cells(1, 1), notRead);
}

// An open data sheet follows its record: after a write the detector confirmed (a new serial,
// which renames it) or a read of another channel, it shows what the record now holds.
TEST_F(DataSheetWindow, FollowsItsRecord)
{
    const TDevicePair other = link.addOwned(QStringLiteral("СЕЛВОР-17Т5 №1"));
    Tfm_ga_Data w(ctx());
    w.SetDataDev(pair);
    ASSERT_EQ(w.Label6->text(), QString("Зав. № %1").arg(0xABCD + 210000));

    TTypeDevaseStructure &r = record();
    r.SerialMake = 456;
    r.nameGA = "СЕЛВОР-17Т5-02 №210456";
    r.cell[3] = ppmChannel(eCell_H2S);
    // A notice for another pair must leave this window as it was.
    link.tellChanged(other, RG_All);
    EXPECT_EQ(w.Label6->text(), QString("Зав. № %1").arg(0xABCD + 210000)) << "not its detector";

    link.entry(pair)->name = QString::fromStdString(r.nameGA);
    // A notice for this pair refills the window: Label6 becomes 210000 + 456, the title follows
    // the entry's name, and cell 3's H2S adds a second channel column.
    link.tellChanged(pair, RG_System | RG_Name | recordGroupOfCell(3));
    EXPECT_EQ(w.Label6->text(), QStringLiteral("Зав. № 210456"));
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("Информация о газоанализаторе     СЕЛВОР-17Т5-02 №210456"));
    EXPECT_EQ(w.CountChannal, 2);
    EXPECT_EQ(w.SensorData->Cells(2, 0), QStringLiteral("H2S"));

    // A write that went out without a valid reply leaves the channel not read.
    r.readState.cell[1] = false;
    // The CO header stays, row 1 shows the marker, and the column's figures below are emptied (row
    // 7 checked).
    link.tellChanged(pair, recordGroupOfCell(1));
    EXPECT_EQ(w.SensorData->Cells(1, 0), QStringLiteral("CO"));
    EXPECT_EQ(w.SensorData->Cells(1, 1), QString::fromUtf8(C_DataSheet_NotRead));
    EXPECT_TRUE(w.SensorData->Cells(1, 7).isEmpty());
}
