/*
 * Tests THistoryTable, the grid model over a merged record list: a number, status and time column
 * plus one per shown channel. It checks header texts, column widths set by the name and unit
 * flags, cell texts and colours for measurements and each event kind, and the mark taken from a
 * threshold byte. head() and measurement() build records by writing header fields and per-slot
 * bytes at hr4::MeasCh offsets, and the fixture's show() binds the list, two shown channels and
 * their screen gases before each check.
 */
#include <gtest/gtest.h>

#include "archive/archive_table.h"
#include "data/text_format.h"
#include "platform/colors.h"

namespace {

using namespace platform::colors;

// A fixed date and time, so every row's time column reads "08:05:09   03.11.2022".
TTypeHistoryR4 head(uint8_t kind)
{
    TTypeHistoryR4 r;
    TTypeHistoryR4_Head h;
    h.Year = 2022;
    h.Month = 11;
    h.Day = 3;
    h.Hour = 8;
    h.Min = 5;
    h.Sec = 9;
    h.TypeRecord = kind;
    r.setHead(h);
    return r;
}

// A measurement with every slot s holding value 10+s of gas O2 (one decimal), unit ppm.
TTypeHistoryR4 measurement(int porogSlot = -1, uint8_t porog = 0)
{
    TTypeHistoryR4 r = head(0);
    for (std::size_t s = 0; s < 6; ++s) {
        // Slot s's block starts at MeasCh + s·ChannelSize: the float value, then bytes 4 and 5 as
        // in the comment above, and byte 6, the threshold.
        const std::size_t at = hr4::MeasCh + s * hr4::ChannelSize;
        // Slot 0 holds 10.3 and slot 2 holds 12.3, so a column that read the wrong slot would show
        // a different value.
        r.setFloatAt(at, float(10 + s) + 0.3f);
        r.setByteAt(at + 4, 1);
        r.setByteAt(at + 5, 3);
        r.setByteAt(at + 6, int(s) == porogSlot ? porog : 0);
    }
    return r;
}

// The decimal separator of the test run is '.'.
QString num(const char *text)
{
    return QString::fromUtf8(text);
}

class ArchiveTable : public ::testing::Test
{
protected:
    // table.set takes the list's address, and list is declared first, so it outlives table.
    std::vector<TTypeHistoryR4> list;
    THistoryTable table;
    TTypehistoryTable flags;
    TTypeDevaseStructure view;

    // Channels 0 and 2 shown, as a detector whose channel 1 has no gas.
    void show(std::vector<TTypeHistoryR4> records)
    {
        list = std::move(records);
        TShownChannels shown;
        // 255 marks the unused positions.
        shown.indexCell = {0, 2, 255, 255, 255};
        shown.CountChannal = 2;
        // gas_scrin 2 and 12 give the header names CO and CO2 for channels 0 and 2.
        view.cell[0].gas_scrin = 2;
        view.cell[2].gas_scrin = 12;
        table.set(&list, shown, flags, view);
    }
};

TEST_F(ArchiveTable, ColumnsRowsAndHeader)
{
    show({});
    // Three fixed columns plus the two shown channels.
    EXPECT_EQ(table.colCount(), 5);
    EXPECT_EQ(table.rowCount(), 2) << "an empty list still has its header and one body row";
    EXPECT_EQ(table.text(0, 0), QStringLiteral("№"));
    EXPECT_EQ(table.text(2, 0), QStringLiteral("Время, дата"));
    EXPECT_EQ(table.text(3, 0), QStringLiteral("CO"));
    EXPECT_EQ(table.text(4, 0), QStringLiteral("CO2"));
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(table.text(c, 1).isEmpty()) << "no phantom row";
    EXPECT_EQ(table.cell(0, 0).brush, QColor(clWindowFrame));
    flags.name_visible[0] = true;
    flags.unit_visible[0] = true;
    flags.unit_visible[1] = true;
    show({});
    // With name and unit both on at index 0 the first channel column is 180 wide, with only the
    // unit on at index 1 the second is 140, and the time column is 150.
    EXPECT_EQ(table.colWidth(3), 180);
    EXPECT_EQ(table.colWidth(4), 140);
    EXPECT_EQ(table.colWidth(2), 150);
}

// Each position reads its own channel's slot: column 4 is channel 2, not channel 1.
TEST_F(ArchiveTable, MeasurementCellsReadTheShownChannelsSlot)
{
    // Rows: a plain measurement, threshold 3 on shown slot 2, and threshold 1 on unshown slot 1.
    show({measurement(), measurement(2, 3), measurement(1, 1)});
    EXPECT_EQ(table.text(0, 1), QStringLiteral("1"));
    EXPECT_EQ(table.text(1, 1), QStringLiteral("Норма"));
    EXPECT_EQ(table.text(2, 1), QStringLiteral("08:05:09   03.11.2022"));
    EXPECT_EQ(table.text(3, 1), num("10.3"));
    // Column 4 shows slot 2's 12.3, not slot 1's 11.3.
    EXPECT_EQ(table.text(4, 1), num("12.3"));
    EXPECT_EQ(table.cell(4, 1).brush, QColor(clWhite));

    // Threshold 3 on channel 2: a yellow row, mark 5 in channel 2's column.
    EXPECT_EQ(table.text(1, 2), QStringLiteral("ПОРОГ"));
    EXPECT_EQ(table.cell(1, 2).brush, QColor(clYellow));
    // Threshold 3 gives mark 5; the other column, without a threshold, has no mark (−1).
    EXPECT_EQ(table.cell(4, 2).mark, 5);
    EXPECT_EQ(table.cell(3, 2).mark, -1);

    // A threshold on the unshown channel 1 does not count.
    EXPECT_EQ(table.text(1, 3), QStringLiteral("Норма"));
}

TEST_F(ArchiveTable, ValueTextWithNameAndUnitAndSensorFaults)
{
    TTypeHistoryR4 faulty = measurement();
    // Byte 7 of slot 2 set to 4 replaces the value with the sensor fault text CP04.
    faulty.setByteAt(hr4::MeasCh + 2 * hr4::ChannelSize + 7, 4);
    TTypeHistoryR4 badUnit = measurement();
    // An out-of-range unit byte on slot 0 leaves the unit text empty, but its two spaces stay.
    badUnit.setByteAt(hr4::MeasCh + 5, 200);
    flags.name_visible[0] = true;
    flags.unit_visible[0] = true;
    show({measurement(), faulty, badUnit});
    EXPECT_EQ(table.text(3, 1), QStringLiteral("O2  ") + num("10.3") + QStringLiteral("  ppm"));
    EXPECT_EQ(table.text(4, 2), QStringLiteral("CP04"));
    EXPECT_EQ(table.text(3, 3), QStringLiteral("O2  ") + num("10.3") + QStringLiteral("  "));
}

TEST_F(ArchiveTable, EventRowsTextsAndColours)
{
    // Writes number, level and status into the correction part, with value 10 and gas 1.
    auto corr = [](uint8_t kind, uint8_t number, uint8_t level, uint8_t status) {
        TTypeHistoryR4 r = head(kind);
        TTypeHistoryR4_Event_Corr c = r.Ev_Corr();
        c.number = number;
        c.level = level;
        c.status = status;
        c.value = 10;
        c.Gas = 1;
        r.setEv_Corr(c);
        return r;
    };
    // Kind 11 with the two ErrDd bytes as location and code.
    auto err = [](uint8_t where, uint8_t code) {
        TTypeHistoryR4 r = head(11);
        r.setByteAt(hr4::ErrDd, where);
        r.setByteAt(hr4::ErrDd + 1, code);
        return r;
    };
    TTypeHistoryR4 autoCorr = head(5);
    autoCorr.setByteAt(hr4::MeasCh + 0 * hr4::ChannelSize + 7, 7);
    autoCorr.setByteAt(hr4::MeasCh + 2 * hr4::ChannelSize + 7, 8);
    autoCorr.setByteAt(hr4::MeasCh + 1 * hr4::ChannelSize + 7, 7); // channel 1 is not shown
    show({head(6), head(7), head(10), head(9), head(8), corr(4, 2, 3, 0), corr(3, 0, 1, 0),
          corr(3, 2, 2, 1), autoCorr, err(2, 3), err(7, 0), err(0, 12), head(12), head(13)});
    struct Row
    {
        const char *status;
        QColor brush, font;
        const char *col3, *col4;
    } rows[] = {
        {"Включение", clBlack, clWhite, "", ""},
        {"Выключение", clGreen, clWhite, "", ""},
        {"Сброс зав. н.", clGray, clWhite, "", ""},
        {"Вход в сервис", clFuchsia, clWhite, "", ""},
        {"Заряд", clSkyBlue, clBlack, "", ""},
        {"корр. порог", clAqua, clBlack, "", "П1-CC 10.0"},
        {"корр. ПГС", clAqua, clBlack, "Уст. 10.0", ""},
        {"Ош.Кор. ПГС", clAqua, clBlack, "", "Ош.Уст. 10.0"},
        {"Авто корр.", clAqua, clBlack, "Корр. вып.", "Корр. ошб."},
        {"Ошибка", clRed, clBlack, "", "CP03"},
        {"Ошибка", clRed, clBlack, "Дат. движ.", ""},
        {"Ошибка", clRed, clBlack, "CP012", ""},
        {"Служебные", clWhite, clBlack, "", ""},
        {"13", clWhite, clBlack, "", ""},
    };
    // Row i of the list is grid row i + 1, numbered from 1; kind 13, with no name, shows its
    // number as status.
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        const Row &r = rows[i];
        EXPECT_EQ(table.text(0, i + 1), QString::number(i + 1));
        EXPECT_EQ(table.text(1, i + 1), QString::fromUtf8(r.status));
        EXPECT_EQ(table.text(2, i + 1), QStringLiteral("08:05:09   03.11.2022"));
        EXPECT_EQ(table.cell(1, i + 1).brush, r.brush);
        EXPECT_EQ(table.cell(1, i + 1).font, r.font);
        EXPECT_EQ(table.text(3, i + 1), num(r.col3));
        EXPECT_EQ(table.text(4, i + 1), num(r.col4));
    }
}

TEST(ArchiveTableMarks, PorogValuesToMarks)
{
    TTypeHistoryR4 r = measurement();
    std::vector<TTypeHistoryR4> list;
    // r is reused, but each pushed copy keeps its own threshold byte.
    for (uint8_t porog : {1, 2, 3, 4, 200}) {
        r.setByteAt(hr4::MeasCh + 6, porog);
        list.push_back(r);
    }
    THistoryTable table;
    TShownChannels shown;
    shown.indexCell = {0, 255, 255, 255, 255};
    shown.CountChannal = 1;
    // Default flags and an empty view: only the marks are checked.
    table.set(&list, shown, {}, TTypeDevaseStructure{});
    // Thresholds 1, 2, 3, 4 and 200 give marks 0, 1, 5, 4 and 4; 200 is marked as 4.
    const int marks[] = {0, 1, 5, 4, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.cell(3, i + 1).mark, marks[i]);
}

} // namespace
