/*
 * Builds the chart text file's bytes from the holder's arrays. formatChartNumber gives each value
 * in exponent form, with a four-digit exponent and the platform's decimal separator.
 * chartTextFileBytes writes the title line with each channel's name, unit and range, converted to
 * Windows-1251. It then writes one CR LF line per held sample, holding its stamp and every
 * channel's value.
 */
#include "archive/chart_text_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/decimal.h"

namespace chart {

namespace {

const char *const titleLine = "Часы     Минуты     Секунды     Дата     Месяц     Год";
constexpr const char *fieldGap = "     ";

} // namespace

std::string formatChartNumber(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // %.5LE gives at least two exponent digits; the files have four.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5LE", value);
    std::string text = buf;
    const std::size_t e = text.find('E');
    // A text with no E, or nothing after its sign, is returned as snprintf gave it.
    if (e == std::string::npos || e + 2 > text.size())
        return text;
    std::string mantissa = text.substr(0, e);
    const char sign = text[e + 1];
    std::string digits = text.substr(e + 2);
    // Pads the exponent on the left: for 1000, "1.00000E+03" becomes "1.00000E+0003".
    while (digits.size() < 4)
        digits.insert(digits.begin(), '0');
    // Only the mantissa's point is replaced; the sign and exponent digits stay as they are.
    const char sep = platform::decimalSeparator();
    for (char &c : mantissa)
        if (c == '.')
            c = sep;
    return mantissa + 'E' + sign + digits;
}

std::optional<QByteArray> chartTextFileBytes(const TgraphParam &data)
{
    // No capacity or no stamps gives nullopt, so no bytes are produced at all.
    if (data.CountRecordMax <= 0 || data.Time.empty())
        return std::nullopt;
    std::string out;
    std::string line = titleLine;
    for (const TDatagraphValue &ch : data.Data) {
        line += fieldGap;
        line += ch.name.toStdString() + "|" + ch.units.toStdString() + "|" +
                formatChartNumber(ch.Max) + "|" + formatChartNumber(ch.Min) + "|";
    }
    // Only the title holds names and units, so only it needs converting from the QString's UTF-8
    // text.
    out += platform::toCp1251(line);
    out += "\r\n";
    // The count is bounded by the stamps actually held, so a use count above the array's size
    // reads nothing past it.
    const int32_t used =
        std::min<int32_t>(data.CountRecordUse, static_cast<int32_t>(data.Time.size()));
    for (int32_t i = 0; i < used; ++i) {
        const TDatagraphTime &t = data.Time[static_cast<std::size_t>(i)];
        // The uint8_t fields reach to_string as integers, so they are written as numbers, not
        // characters.
        line = std::to_string(t.Hour) + fieldGap + std::to_string(t.min) + fieldGap +
               std::to_string(t.sec) + fieldGap + std::to_string(t.Date) + fieldGap +
               std::to_string(t.month) + fieldGap + std::to_string(t.year);
        for (const TDatagraphValue &ch : data.Data) {
            line += fieldGap;
            const std::size_t k = static_cast<std::size_t>(i);
            // A channel whose array is shorter than this index writes 0 here, so every line keeps
            // one value per channel.
            line += formatChartNumber(k < ch.Value.size() ? ch.Value[k] : 0.0L);
        }
        out += line; // digits, blanks and the separator are the same in Windows-1251
        out += "\r\n";
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace chart
