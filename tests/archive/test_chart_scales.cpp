#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "archive/chart_axes.h"
#include "archive/chart_view.h"
#include "platform/decimal.h"
#include "tests/support/platform_overrides.h"

namespace {

TDatagraphTime at(uint32_t year, int month, int day, int hour, int minute, int second)
{
    return {year, uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute), uint8_t(second)};
}

using testsupport::SeparatorScope;

} // namespace

TEST(ChartTimeKey, KeysOfTheScale)
{
    struct Row
    {
        TDatagraphTime a, b;
        int64_t difference; // key(b) - key(a)
    };
    const Row rows[] = {
        // A stamp against the start of its year.
        {at(2021, 0, 0, 0, 0, 0), at(2021, 12, 3, 14, 5, 9), 9'975'103'829},
        // A month end is worth a day and a minute, whatever the month's length.
        {at(2021, 4, 30, 23, 59, 0), at(2021, 5, 1, 0, 0, 0), 29'052'421},
        // Two minutes either side of the gap limit: each term truncates on its own.
        {at(2021, 12, 3, 14, 4, 0), at(2021, 12, 3, 14, 6, 0), 40'322},
        {at(2021, 12, 3, 14, 5, 0), at(2021, 12, 3, 14, 7, 0), 40'323},
    };
    for (const Row &r : rows)
        EXPECT_EQ(chart::timeKey(r.b) - chart::timeKey(r.a), r.difference)
            << int(r.b.month) << "/" << int(r.b.Date) << " " << int(r.b.Hour) << ":"
            << int(r.b.min);
    EXPECT_EQ(chart::timeKey(at(2021, 12, 3, 14, 5, 9)), 2021 * chart::fky + 9'975'103'829);

    // New Year spends the rest of the year's 10^12 units on the jump.
    const int64_t newYear =
        chart::timeKey(at(2022, 1, 1, 1, 0, 0)) - chart::timeKey(at(2021, 12, 31, 23, 0, 0));
    EXPECT_NEAR(static_cast<double>(newYear), 9.89e11, 0.01e11);
}

TEST(ChartTimeKey, InverseGivesTheStampBackToTheSecond)
{
    // Every step of the inverse truncates, which alone would read 14:05:09 as 14:05:08 and
    // 14:05:00 as 14:04:59; the seconds round, with their carry.
    const TDatagraphTime stamps[] = {
        at(2021, 12, 3, 14, 5, 9),    at(2021, 12, 3, 14, 5, 0),  at(2021, 12, 3, 15, 0, 0),
        at(2021, 12, 31, 23, 59, 59), at(2021, 4, 30, 23, 59, 0), at(2022, 1, 1, 0, 0, 0),
        at(2024, 2, 29, 12, 30, 30),  at(2021, 1, 1, 0, 0, 1),
    };
    for (const TDatagraphTime &t : stamps) {
        const TDatagraphTime back = chart::stampFromKey(chart::timeKey(t));
        EXPECT_EQ(back, t) << chart::cursorTimeLabel(t).toStdString() << " came back as "
                           << chart::cursorTimeLabel(back).toStdString();
    }
    // Every second of a whole day, across the hour and minute carries.
    int wrong = 0;
    for (int s = 0; s < 24 * 3600; ++s) {
        const TDatagraphTime t = at(2021, 7, 15, s / 3600, s / 60 % 60, s % 60);
        wrong += chart::stampFromKey(chart::timeKey(t)) == t ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);

    // Relative to the view's first key, as the labels and the zoom use it.
    const int64_t start = chart::timeKey(at(2021, 12, 3, 14, 0, 0));
    EXPECT_EQ(chart::stampFromOffset(start, 5 * chart::fkmi + 9 * chart::fks),
              at(2021, 12, 3, 14, 5, 9));
    // Hostile offsets read as the view's start or as the largest key, never as garbage.
    EXPECT_EQ(chart::stampFromOffset(start, std::numeric_limits<long double>::quiet_NaN()),
              at(2021, 12, 3, 14, 0, 0));
    EXPECT_EQ(chart::stampFromOffset(start, -1e30L).year, 0u);
    const TDatagraphTime far = chart::stampFromOffset(start, 1e30L);
    EXPECT_GT(far.year, 2021u);
    EXPECT_LE(far.month, 12);
    EXPECT_LE(far.sec, 59);
}

TEST(ChartAxes, DecimalsAreBoundedForEveryRange)
{
    struct Row
    {
        long double range;
        int decimals;
    };
    const Row rows[] = {{1000, 0},    {100, 0}, {50, 1}, {5, 2},       {0.5L, 3},
                        {0.0002L, 6}, {0, 0},   {-5, 0}, {1e-300L, 18}};
    for (const Row &r : rows)
        EXPECT_EQ(TAllDiagram::GetLBS(r.range), r.decimals) << static_cast<double>(r.range);
    EXPECT_EQ(TAllDiagram::GetLBS(std::numeric_limits<long double>::quiet_NaN()), 0);
    EXPECT_EQ(TAllDiagram::GetLBS(std::numeric_limits<long double>::infinity()), 0);
}

TEST(ChartAxes, LabelTexts)
{
    EXPECT_EQ(chart::axisLabel(1000, 0), "1000");
    EXPECT_EQ(chart::axisLabel(0, 0), "0");
    EXPECT_EQ(chart::axisLabel(50, 1), "50.0");
    EXPECT_EQ(chart::axisLabel(150, 1), "150.0");
    EXPECT_EQ(chart::axisLabel(123.456L, 2), "123.50");
    const QString big = chart::axisLabel(25000, 0);
    EXPECT_TRUE(big.contains('E')) << big.toStdString();
    {
        SeparatorScope comma(',');
        EXPECT_EQ(chart::axisLabel(45, 1), "45,0");
    }

    const TDatagraphTime t = at(2021, 12, 3, 14, 5, 9);
    EXPECT_EQ(chart::dateLabel(t), " 03.12.2021");
    EXPECT_EQ(chart::timeLabel(t), " 14. 05. 09");
    EXPECT_EQ(chart::cursorTimeLabel(t), " 14:05:09  03.12.2021");

    EXPECT_EQ(chart::axesBaseWidth(0), 135);
    EXPECT_EQ(chart::axesBaseWidth(1), 85);
    EXPECT_EQ(chart::axesBaseWidth(2), 45);
    EXPECT_EQ(chart::axesBaseWidth(3), 5);
    EXPECT_EQ(chart::axesBaseWidth(7), 5);
}
