#pragma once
// The chart's scales: the time key that places a stamp on the horizontal axis and its inverse,
// the decimals and texts of the value-axis labels, the texts of the time labels and the width of
// the value-axes column. Plain functions, so that tests check them without a widget.

#include <cstdint>
#include <string>

#include <QString>

#include "archive/chart_samples.h"

namespace chart {

// Key units of one month, day, hour, minute and second. Every month is worth 31 days and a year
// 10^12 units, so the key grows with time without being uniform; archives saved by older versions
// of the program were read on this scale, and the gap limit of the curves is counted on it.
inline constexpr double fkm = 9e8;
inline constexpr double fkd = fkm / 31;
inline constexpr double fkh = fkd / 24;
inline constexpr double fkmi = fkh / 60;
inline constexpr double fks = fkmi / 60;
inline constexpr int64_t fky = 1'000'000'000'000;

// year * 10^12 + Trunc((month-1) * fkm) + Trunc((Date-1) * fkd) + Trunc(Hour * fkh) + ...; the
// month and day terms are left out while those fields are 0.
int64_t timeKey(const TDatagraphTime &stamp);

// The stamp of a key. Every step truncates like the key does, except the seconds, which round to
// the nearest one (with the carry into minutes, hours, days, months and years), so that a stamp
// converts back to itself instead of one second early. Negative or non-finite keys read as 0.
TDatagraphTime stampFromKey(int64_t key);
// Key offset from `start` (Trunc(offset) + start), clamped so that no offset overflows.
TDatagraphTime stampFromOffset(int64_t start, long double offset);

// Decimals of an axis's labels: the smallest n with range * 10^n >= 100. A range that is zero,
// negative or not a number (Max at or below Min, which the legend lets the user type) gives 0, and
// no range gives more than 18.
int axisDecimals(long double range);

// An axis label: four significant digits in fixed form with `decimals` decimals, the exponent form
// above four integer digits, the chosen decimal separator.
QString axisLabel(long double value, int decimals);

// Time labels under the grid's vertical lines: " 03.12.2021" and " 14. 05. 09".
QString dateLabel(const TDatagraphTime &stamp);
QString timeLabel(const TDatagraphTime &stamp);
// The cursor read-out's time: " 14:05:09  03.12.2021".
QString cursorTimeLabel(const TDatagraphTime &stamp);

// Width of the value-axes column before the axes add theirs: 135, 85, 45 and 5 pixels for 0, 1, 2
// and more visible axes; each visible axis then adds its label width + 20.
int axesBaseWidth(int visibleAxes);

} // namespace chart
