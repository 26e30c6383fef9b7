/*
 * Exercises TDiagram's sample store and its text export. Values are added per channel and stamp,
 * and channels written at one stamp share one sample slot. Storage grows in blocks of a thousand
 * slots that start as NaN gaps. Range and colour setters update both the channel record and its
 * axis on the control. The export tests pin down the exact bytes, the number format and separator,
 * and the result codes of a save.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "archive/chart_data.h"
#include "archive/chart_text_file.h"
#include "platform/codepage.h"
#include "platform/decimal.h"
#include "tests/support/platform_overrides.h"

namespace {

// Builds a stamp for the tests; the defaults give every test one shared calendar day, so only the
// clock fields need to vary.
TDatagraphTime at(int hour, int minute, int second, int day = 3, int month = 12,
                  uint32_t year = 2021)
{
    return {year, uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute), uint8_t(second)};
}

using testsupport::SeparatorScope;

// The exported file is in code page 1251, so Cyrillic expected text is converted from the UTF-8
// literal before the bytes are compared.
QByteArray cp1251(const char *utf8)
{
    const std::string s = platform::toCp1251(utf8);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

TEST(ChartData, ChannelsShareOneStampPerSample)
{
    TDiagram d(nullptr);
    for (const char *name : {"CH4", "O2", "CO"})
        d.AddChannal(name, "ppm");
    const TDatagraphTime t = at(14, 5, 9);
    for (int c = 0; c < 3; ++c)
        d.AddPointValue(c, t, 10 + c);
    // Three channels written at one stamp open a single sample, and that first sample allocates a
    // block of 1000 slots.
    EXPECT_EQ(d.data().CountRecordUse, 1);
    EXPECT_EQ(d.data().CountRecordMax, 1000);
    // The same three again at that stamp replace the values.
    for (int c = 0; c < 3; ++c)
        d.AddPointValue(c, t, 20 + c);
    EXPECT_EQ(d.data().CountRecordUse, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(d.data().Data[static_cast<std::size_t>(c)].Value[0], 20 + c);

    // Not a number opens no sample: the next channel's value at a new stamp does, and the first
    // channel, not measured then, has a gap there.
    d.AddPointValue(0, at(14, 5, 10), std::numeric_limits<long double>::quiet_NaN());
    // A NaN for channel 0 at a new stamp leaves the count at 1, so only a real value opens a
    // stamp.
    EXPECT_EQ(d.data().CountRecordUse, 1);
    d.AddPointValue(1, at(14, 5, 10), 7);
    EXPECT_EQ(d.data().CountRecordUse, 2);
    // Channel 0 got no value in the sample that channel 1 opened, so its slot 1 reads NaN.
    EXPECT_TRUE(std::isnan(d.data().Data[0].Value[1]));
    EXPECT_EQ(d.data().Data[1].Value[1], 7);

    // Channel numbers outside the channels change nothing.
    d.AddPointValue(3, at(14, 5, 11), 1);
    d.AddPointValue(-1, at(14, 5, 11), 1);
    d.SetColor(3, 0xFF);
    d.SetRange(3, 5, 1);
    EXPECT_EQ(d.data().CountRecordUse, 2);
    // Channel 2 still has colour 0, so SetColor with index 3 reached no existing channel.
    EXPECT_EQ(d.data().Data[2].Color, 0u);
}

TEST(ChartData, CapacityGrowsInThousandsAndClearingKeepsChannels)
{
    TDiagram d(nullptr);
    d.AddChannal("CH4", "ppm");
    d.SetRange(0, 50, 10);
    d.SetColor(0, 0x0000FF);
    d.SetVisibleGraph(0, false);
    // Stamps step one second per sample on day 1, and 1001 samples overflow the first block of
    // 1000, so a second block is added.
    for (int i = 0; i < 1001; ++i)
        d.AddPointValue(0, at(i / 3600, i / 60 % 60, i % 60, 1), i);
    EXPECT_EQ(d.data().CountRecordUse, 1001);
    EXPECT_EQ(d.data().CountRecordMax, 2000);
    EXPECT_EQ(d.data().Time.size(), 2000u);
    EXPECT_EQ(d.data().Data[0].Value.size(), 2000u);
    EXPECT_EQ(d.data().Data[0].Value[999], 999);
    // Sample 999 maps to 999/3600 = 0 hours, 999/60 % 60 = 16 minutes and 999 % 60 = 39 seconds.
    EXPECT_EQ(d.data().Time[999], at(0, 16, 39, 1));
    EXPECT_TRUE(std::isnan(d.data().Data[0].Value[1500])); // slots past the samples are gaps

    // clearAllData drops the samples and every slot, so CountRecordMax returns to 0. It keeps each
    // channel's name, range, colour and visibility, and the next sample allocates a fresh
    // 1000-slot block.
    d.clearAllData();
    EXPECT_EQ(d.data().CountRecordUse, 0);
    EXPECT_EQ(d.data().CountRecordMax, 0);
    ASSERT_EQ(d.data().CountRecordChannal, 1);
    const TDatagraphValue &ch = d.data().Data[0];
    EXPECT_EQ(ch.name, "CH4");
    EXPECT_EQ(ch.Max, 50);
    EXPECT_EQ(ch.Min, 10);
    EXPECT_EQ(ch.Color, 0x0000FFu);
    EXPECT_FALSE(ch.visible);
    d.AddPointValue(0, at(1, 0, 0), 3);
    EXPECT_EQ(d.data().CountRecordMax, 1000);

    // clearAll removes the channels as well as their axes on the control.
    d.clearAll();
    EXPECT_EQ(d.data().CountRecordChannal, 0);
    EXPECT_EQ(d.control()->axisCount(), 0);
}

TEST(ChartData, RangeSettersKeepAxisAndChannelTogether)
{
    TDiagram d(nullptr);
    d.AddChannal("CH4", "ppm");
    // A new channel starts with range 0..1000, colour 0 and visible, and it gets one axis on the
    // control.
    EXPECT_EQ(d.data().Data[0].Max, 1000);
    EXPECT_EQ(d.data().Data[0].Min, 0);
    EXPECT_EQ(d.data().Data[0].Color, 0u);
    EXPECT_TRUE(d.data().Data[0].visible);
    ASSERT_EQ(d.control()->axisCount(), 1);
    EXPECT_EQ(d.control()->axis(0).LBS, 0);

    // The axis mirrors Max and Min, and its LBS follows the range: 0 for 0..1000, 2 for 0..5.
    d.SetRange(0, 5, 0); // Max first, then Min
    EXPECT_EQ(d.control()->axis(0).Max, 5);
    EXPECT_EQ(d.control()->axis(0).Min, 0);
    EXPECT_EQ(d.control()->axis(0).LBS, 2);
    d.SetRangeMin(0, 1);
    EXPECT_EQ(d.control()->axis(0).Max, 5);
    EXPECT_EQ(d.control()->axis(0).Min, 1);
    d.SetRangeMax(0, 1); // Max = Min: accepted, and bounded downstream
    EXPECT_EQ(d.data().Data[0].Max, 1);
    EXPECT_EQ(d.control()->axis(0).LBS, 0);
    d.SetColor(0, 0x00FF00);
    EXPECT_EQ(d.control()->axis(0).Color, 0x00FF00u);
}

TEST(ChartTextFile, NumbersHaveFourExponentDigitsAndTheChosenSeparator)
{
    struct Row
    {
        long double value;
        const char *point;
        const char *comma;
    };
    // Each value prints as a mantissa with five decimals and a signed four-digit exponent. The
    // separator follows the platform setting, and infinity prints as INF either way.
    const Row rows[] = {
        {1000, "1.00000E+0003", "1,00000E+0003"},
        {0, "0.00000E+0000", "0,00000E+0000"},
        {-0.5L, "-5.00000E-0001", "-5,00000E-0001"},
        {23.5L, "2.35000E+0001", "2,35000E+0001"},
        {1e-300L, "1.00000E-0300", "1,00000E-0300"},
        {std::numeric_limits<long double>::infinity(), "INF", "INF"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(chart::formatChartNumber(r.value), r.point);
        // The comma scope ends with each loop pass, so the next row starts again with the point.
        SeparatorScope comma(',');
        EXPECT_EQ(chart::formatChartNumber(r.value), r.comma);
    }
}

TEST(ChartTextFile, ExactBytes)
{
    TDiagram d(nullptr);
    EXPECT_FALSE(d.textFileBytes()); // never held a sample: no file
    d.AddChannal("CH4", "ppm");
    d.SetRange(0, 100, 0);
    d.AddPointValue(0, at(14, 5, 9), 23.5L);
    d.AddPointValue(0, at(14, 5, 10), 1000);
    // A channel added late has gaps on the earlier samples.
    d.AddChannal("Метан", "%НКПР");

    // The header line gives six time titles, then name|unit|max|min| for each channel, with five
    // spaces between fields. Each row gives hour, minute, second, day, month, year and the values,
    // and every line ends in CRLF. The late channel keeps the default 0..1000 range and prints NAN
    // for both samples.
    const QByteArray title = cp1251("Часы     Минуты     Секунды     Дата     Месяц     Год");
    const QByteArray expected =
        title + "     CH4|ppm|1.00000E+0002|0.00000E+0000|     " + cp1251("Метан|%НКПР|") +
        "1.00000E+0003|0.00000E+0000|\r\n"
        "14     5     9     3     12     2021     2.35000E+0001     NAN\r\n"
        "14     5     10     3     12     2021     1.00000E+0003     NAN\r\n";
    const std::optional<QByteArray> bytes = d.textFileBytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, expected);

    // The second call picks up the comma, so the bytes follow the separator in force at that call.
    SeparatorScope comma(',');
    EXPECT_TRUE(d.textFileBytes()->contains("2,35000E+0001"));
}

TEST(ChartTextFile, SavesWholeOrReportsWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("scan.arch");
    TDiagram d(nullptr);
    d.AddChannal("CH4", "ppm");
    // A channel without samples gives NothingToSave and creates no file.
    EXPECT_EQ(d.SaveToTextFile(path).status, ChartSaveResult::NothingToSave);
    EXPECT_FALSE(QFile::exists(path));

    d.AddPointValue(0, at(1, 2, 3), 4);
    ASSERT_TRUE(d.SaveToTextFile(path).saved());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved file holds exactly the bytes that textFileBytes returns.
    EXPECT_EQ(f.readAll(), *d.textFileBytes());

    // A folder that does not exist makes the save fail with a non-empty error text.
    const ChartSaveResult failed = d.SaveToTextFile(dir.filePath("missing/folder/scan.arch"));
    EXPECT_EQ(failed.status, ChartSaveResult::Failed);
    EXPECT_FALSE(failed.error.isEmpty());
}

// A channel added after samples exist was not measured then: its earlier samples are gaps, not
// zeros that would be drawn and saved as measured values.
TEST(ChartData, AChannelAddedLateHasGapsNotZerosBeforeIt)
{
    // This chart has a parent widget, unlike the others here, which pass nullptr.
    QWidget host;
    TDiagram chart(&host);
    chart.AddChannal(QStringLiteral("O2"), QStringLiteral("%"));
    chart.AddPointValue(0, at(10, 0, 0), 20.9L);
    chart.AddPointValue(0, at(10, 0, 1), 20.8L);
    chart.AddChannal(QStringLiteral("CO"), QStringLiteral("ppm"));
    chart.AddPointValue(1, at(10, 0, 1), 3.0L);
    const auto &co = chart.data().Data[1].Value;
    EXPECT_TRUE(std::isnan(co[0]));
    EXPECT_EQ(co[1], 3.0L);
    const std::optional<QByteArray> text = chart.textFileBytes();
    ASSERT_TRUE(text.has_value());
    // The gap reaches the export as NAN rather than as a zero.
    EXPECT_TRUE(text->contains("NAN"));
}
