/*
 * Tests the calendar helpers behind the data sheet against the Gregorian leap rule. DayMonth takes
 * a zero-based month, and CalcDayFromTo and CalcMinFromTo take one-based day and month with the
 * start date before the end date. CalcDayFromTo counts whole days strictly between two dates, and
 * CalcMinFromTo gives a signed 64-bit count of minutes from start to end. isValidClockValue
 * accepts only real dates, and rejects years such as 1999 and 2201.
 */
#include <gtest/gtest.h>

#include "archive/data_sheet_calendar.h"

TEST(DataSheetCalendar, MonthLengthsFollowTheGregorianLeapRule)
{
    // Month 1 is February, so leap years give 29 here; months -1 and 12 lie outside 0..11 and give
    // -1.
    EXPECT_EQ(DayMonth(1, 2024), 29);
    // 2100 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
    EXPECT_EQ(DayMonth(1, 2100), 28);
    EXPECT_EQ(DayMonth(1, 2000), 29);
    EXPECT_EQ(DayMonth(1, 2023), 28);
    EXPECT_EQ(DayMonth(0, 2023), 31);
    EXPECT_EQ(DayMonth(3, 2023), 30);
    EXPECT_EQ(DayMonth(11, 2023), 31);
    EXPECT_EQ(DayMonth(-1, 2023), -1);
    EXPECT_EQ(DayMonth(12, 2023), -1);
    EXPECT_EQ(DayYear(2024), 366);
    EXPECT_EQ(DayYear(2100), 365);
    EXPECT_EQ(DayYear(2000), 366);
    EXPECT_EQ(DayYear(2023), 365);
}

TEST(DataSheetCalendar, DaysStrictlyBetweenTwoDates)
{
    // Only 11 March lies between the 10th and the 12th, so the result is 1. A reversed pair gives
    // a negative count, -3 for the 12th to the 10th, so the count is not simply mirrored.
    EXPECT_EQ(CalcDayFromTo(10, 3, 2024, 12, 3, 2024), 1);
    EXPECT_EQ(CalcDayFromTo(10, 3, 2024, 11, 3, 2024), 0);
    EXPECT_EQ(CalcDayFromTo(12, 3, 2024, 10, 3, 2024), -3);
    EXPECT_EQ(CalcDayFromTo(31, 1, 2024, 1, 2, 2024), 0);
    EXPECT_EQ(CalcDayFromTo(28, 2, 2024, 1, 3, 2024), 1); // 29 February lies between
    EXPECT_EQ(CalcDayFromTo(28, 2, 2100, 1, 3, 2100), 0);
    // January 31 plus February 29 plus March 31 is 91 days apart; leaving out one end day gives 90
    // days strictly between.
    EXPECT_EQ(CalcDayFromTo(1, 1, 2024, 1, 4, 2024), 31 + 29 + 31 - 1);
    EXPECT_EQ(CalcDayFromTo(31, 12, 2023, 1, 1, 2024), 0);
    EXPECT_EQ(CalcDayFromTo(1, 1, 2023, 1, 1, 2025), 365 + 366 - 1);
    EXPECT_EQ(CalcDayFromTo(15, 6, 2020, 15, 6, 2023), 3 * 365 - 1); // no 29 February between
}

struct MinuteCase
{
    int sMin, sHour, sDay, sMonth, sYear;
    int eMin, eHour, eDay, eMonth, eYear;
    int64_t minutes;
};

TEST(DataSheetCalendar, SignedMinutesAcrossDayMonthAndYearEnds)
{
    // 23:59 on 28 February to 00:00 on 1 March takes 1 minute, plus 1440 when 29 February lies
    // between, as in 2024 but not in 2100.
    const MinuteCase cases[] = {
        {0, 12, 5, 5, 2024, 1, 12, 5, 5, 2024, 1},
        {2, 12, 5, 5, 2024, 0, 12, 5, 5, 2024, -2},
        {59, 23, 31, 1, 2024, 1, 0, 1, 2, 2024, 2},
        {1, 0, 1, 2, 2024, 59, 23, 31, 1, 2024, -2},
        {59, 23, 31, 12, 2023, 0, 0, 1, 1, 2024, 1},
        {0, 0, 1, 1, 2024, 59, 23, 31, 12, 2023, -1},
        {59, 23, 28, 2, 2024, 0, 0, 1, 3, 2024, 1 + 1440},
        {59, 23, 28, 2, 2100, 0, 0, 1, 3, 2100, 1},
        {0, 0, 1, 1, 2023, 0, 0, 1, 1, 2024, 365 * 1440},
        {30, 10, 1, 3, 2024, 30, 10, 2, 3, 2024, 1440},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CalcMinFromTo(c.sMin, c.sHour, c.sDay, c.sMonth, c.sYear, c.eMin, c.eHour, c.eDay,
                                c.eMonth, c.eYear),
                  c.minutes)
            << c.sDay << "." << c.sMonth << "." << c.sYear << " " << c.sHour << ":" << c.sMin;
}

TEST(DataSheetCalendar, GarbageYearsDoNotOverflow)
{
    // Years far apart still give an exact 64-bit count: 2000 to 65534 hold 15407 leap years.
    const int64_t minutes = CalcMinFromTo(0, 0, 1, 1, 2000, 0, 0, 1, 1, 65535);
    // 63535 years of 365 days plus 15407 leap days, times 1440 minutes, passes INT32_MAX, so only
    // a 64-bit count holds it.
    EXPECT_EQ(minutes, (int64_t(63535) * 365 + 15407) * 1440);
    EXPECT_GT(minutes, int64_t(INT32_MAX));
}

TEST(DataSheetCalendar, OnlyRealDatesCountAsAClock)
{
    // 29 February exists in 2024 but not in 2100.
    EXPECT_TRUE(isValidClockValue(59, 23, 29, 2, 2024));
    EXPECT_FALSE(isValidClockValue(0, 0, 29, 2, 2100));
    // Day 0 and month 0 make no date.
    EXPECT_FALSE(isValidClockValue(0, 0, 0, 0, 0));
    EXPECT_FALSE(isValidClockValue(0, 0, 1, 1, 1999));
    EXPECT_FALSE(isValidClockValue(0, 0, 1, 1, 2201));
    // Minute 60 and hour 24 lie past the clock's ranges.
    EXPECT_FALSE(isValidClockValue(60, 0, 1, 1, 2024));
    EXPECT_FALSE(isValidClockValue(0, 24, 1, 1, 2024));
    EXPECT_FALSE(isValidClockValue(0, 0, 1, 13, 2024));
}
