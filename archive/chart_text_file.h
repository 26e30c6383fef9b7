#pragma once
// The chart text file: a title line with the six time columns and each channel's name, unit and
// range, then one line per sample with its stamp and every channel's value. Windows-1251 with
// CR LF, the numbers as d.ddddd E+dddd with the chosen decimal separator, as the files of the
// Windows program of the same name.

#include <optional>
#include <string>

#include <QByteArray>

#include "archive/chart_samples.h"

namespace chart {

// 1000 as "1.00000E+0003", -0.5 as "-5.00000E-0001", 0 as "0.00000E+0000"; infinities and
// not-a-number as "INF", "-INF" and "NAN" (the file keeps what the chart held).
std::string formatChartNumber(long double value);

// The file's bytes; nullopt when the arrays have no capacity (nothing was ever added since the
// last clearing), so that no file is written.
std::optional<QByteArray> chartTextFileBytes(const TgraphParam &data);

} // namespace chart
