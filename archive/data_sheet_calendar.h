#pragma once
// Calendar arithmetic of the data sheet's clock check: whole days and signed minutes between two
// dates of the Gregorian calendar. Results are 64-bit, so a garbage year read from a detector
// cannot overflow them.

#include <cstdint>

// Days of the month `moth` (0 = January) in `year`; -1 when `moth` is outside 0..11.
int DayMonth(int moth, int year);
// 366 for a Gregorian leap year, else 365.
int DayYear(int year);

// Whole days strictly between the start day and the end day (months 1..12). The end day lies in
// the same month or later; on the same month the result is eDay - sDay - 1 (negative when the end
// day lies before the start day).
int64_t CalcDayFromTo(int sDay, int sMoth, int sYear, int eDay, int eMoth, int eYear);

// Signed minutes from the start to the end (months 1..12); negative when the end lies before the
// start.
int64_t CalcMinFromTo(int sMin, int sHour, int sDay, int sMoth, int sYear, int eMin, int eHour,
                      int eDay, int eMoth, int eYear);

// A clock value worth comparing: year 2000 to 2200 and every field inside its calendar range. A
// clock that was never read holds zeros and fails this test.
bool isValidClockValue(int min, int hour, int day, int moth, int year);
