/*
 * Computes Gregorian month and year lengths, the whole days strictly between two dates, and signed
 * minutes between two date-times, and tests whether a clock value's fields fall in range.
 * CalcMinFromTo subtracts minutes of the day when both dates are equal. When the end date comes
 * first, it swaps the two dates and negates the result. Otherwise it adds CalcDayFromTo's days in
 * between, the rest of the start day and the elapsed part of the end day.
 */
#include "archive/data_sheet_calendar.h"

#include <tuple>

int DayYear(int year)
{
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 366 : 365;
}

int DayMonth(int moth, int year)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 0..11 yields -1; isValidClockValue rejects such months before it calls this.
    if (moth < 0 || moth > 11)
        return -1;
    if (moth == 1 && DayYear(year) == 366)
        return 29;
    return days[moth];
}

int64_t CalcDayFromTo(int sDay, int sMoth, int sYear, int eDay, int eMoth, int eYear)
{
    if (sYear == eYear && sMoth == eMoth)
        return int64_t(eDay) - sDay - 1;

    // Example in a non-leap year, 30 Jan to 2 Mar: 31 - 30 = 1, plus February's 28 gives 29, plus
    // 2 - 1 gives 30 days between.
    int64_t days = int64_t(DayMonth(sMoth - 1, sYear)) - sDay;
    if (sYear == eYear) {
        for (int m = sMoth + 1; m < eMoth; ++m)
            days += DayMonth(m - 1, sYear);
    } else {
        for (int m = sMoth + 1; m <= 12; ++m)
            days += DayMonth(m - 1, sYear);
        for (int y = sYear + 1; y < eYear; ++y)
            days += DayYear(y);
        for (int m = 1; m < eMoth; ++m)
            days += DayMonth(m - 1, eYear);
    }
    return days + eDay - 1;
}

int64_t CalcMinFromTo(int sMin, int sHour, int sDay, int sMoth, int sYear, int eMin, int eHour,
                      int eDay, int eMoth, int eYear)
{
    const auto start = std::tie(sYear, sMoth, sDay);
    const auto end = std::tie(eYear, eMoth, eDay);
    if (start == end)
        return (int64_t(eHour) * 60 + eMin) - (int64_t(sHour) * 60 + sMin);
    if (end < start)
        return -CalcMinFromTo(eMin, eHour, eDay, eMoth, eYear, sMin, sHour, sDay, sMoth, sYear);
    // Example, 23:50 on 1 Jan to 00:10 on 2 Jan: CalcDayFromTo gives 2 - 1 - 1 = 0, the start
    // day's rest is 1440 - 1380 - 50 = 10, plus 0 + 10 gives 20 minutes.
    return CalcDayFromTo(sDay, sMoth, sYear, eDay, eMoth, eYear) * 1440 +
           (1440 - int64_t(sHour) * 60 - sMin) + int64_t(eHour) * 60 + eMin;
}

bool isValidClockValue(int min, int hour, int day, int moth, int year)
{
    if (year < 2000 || year > 2200 || moth < 1 || moth > 12)
        return false;
    return day >= 1 && day <= DayMonth(moth - 1, year) && hour >= 0 && hour <= 23 && min >= 0 &&
           min <= 59;
}
