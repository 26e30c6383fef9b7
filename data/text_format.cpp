/*
 * Turns typed text into numbers and dates, packed detector values into text, floats into decimal
 * text with a bounded count of significant digits, and the local time into stamps. The parse*Text
 * functions are silent, and the Convert_StringToNumber* wrappers add a message box when parsing
 * fails. Both formatters first get rounded digits and a decimal exponent from roundToDigits, then
 * place those digits themselves, and withSeparator swaps '.' for the platform's decimal separator
 * only at the end. formatFixed hands off to formatGeneral when a value has more integer digits
 * than the precision allows. Each time stamp function without an argument reads platform::clock()
 * and passes that reading to the overload that takes a time.
 */
#include "data/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QString>

#include "platform/clock.h"
#include "platform/decimal.h"
#include "platform/dialogs.h"
#include "platform/text_util.h"

namespace {

void showConversionError(const std::string &text)
{
    // This is the single message-box path that the three Convert_StringToNumber* wrappers share.
    platform::showMessage(QString::fromStdString(text));
}

std::string twoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string withSeparator(std::string text)
{
    // Texts are built with '.' and converted last, so the digit-placing code never depends on the
    // locale; the exponent letter and signs pass through unchanged.
    const char sep = platform::decimalSeparator();
    if (sep != '.')
        for (char &c : text)
            if (c == '.')
                c = sep;
    return text;
}

// The decimal digits and the decimal exponent of |value| rounded to `digits` significant digits:
// value ~ 0.d1d2d3... * 10^(exponent + 1), so d1 stands at 10^exponent.
void roundToDigits(double value, int digits, std::string &mantissa, int &exponent)
{
    char buf[64];
    // With digits - 1 decimals, "%.*e" prints exactly `digits` significant digits, and printf does
    // the rounding; for example, 0.012345 with 3 digits prints "1.23e-02", giving mantissa "123"
    // and exponent -2.
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(value));
    mantissa.clear();
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            mantissa += *p;
    // If the text has no 'e', the exponent falls back to 0.
    exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

std::string nonFinite(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

bool allZero(const std::string &digits)
{
    // An empty string also counts as all zero; formatFixed relies on this to drop the minus sign
    // of a value that rounds to zero.
    return digits.find_first_not_of('0') == std::string::npos;
}

} // namespace

char DSeparator()
{
    // Any separator other than ',' yields ','; a locale using '.' therefore gets ','.
    return platform::decimalSeparator() == ',' ? '.' : ',';
}

char dateSeparator()
{
    return platform::dateSeparator();
}

void setDateSeparator(char separator)
{
    platform::setDateSeparator(separator);
}

std::optional<int32_t> parseIntegerText(std::string_view text)
{
    // Surrounding blanks and a single leading '+' are removed here because from_chars accepts
    // neither.
    text = platform::trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the parse to reach the end rejects trailing text such as "12a", and the error code
    // rejects values outside int32.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parseFloatText(std::string_view text)
{
    const auto value = platform::parseUserNumber(text);
    // Only finite values reach callers; an infinite or NaN result counts as a parse failure.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<float> parseSingleText(std::string_view text)
{
    const auto value = parseFloatText(text);
    if (!value)
        return std::nullopt;
    const float single = static_cast<float>(*value);
    // A number beyond the range of a Single is as unusable as one that does not parse.
    if (!std::isfinite(single))
        return std::nullopt;
    return single;
}

std::string integerConversionErrorText(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::optional<int32_t> Convert_StringToNumberInt(std::string_view text)
{
    const auto value = parseIntegerText(text);
    if (!value)
        showConversionError(integerConversionErrorText(text));
    return value;
}

std::optional<double> Convert_StringToNumberFloat(std::string_view text)
{
    const auto value = parseFloatText(text);
    if (!value)
        showConversionError(platform::conversionErrorText(text));
    return value;
}

std::optional<float> Convert_StringToNumberSingle(std::string_view text)
{
    const auto value = parseSingleText(text);
    if (!value)
        showConversionError(platform::conversionErrorText(text));
    return value;
}

std::string ConvertVPOtoString(int32_t version)
{
    const auto v = static_cast<uint32_t>(version);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%02u.%02u.%02u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                  v & 0xFF);
    return buf;
}

std::string ConvertDatatoString(int32_t date)
{
    const auto v = static_cast<uint32_t>(date);
    char buf[32];
    // Day is the high byte, month the next byte and year the low 16 bits; for example, 0x0F0707E8
    // gives "15.07.2024".
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04u", v >> 24, (v >> 16) & 0xFF, v & 0xFFFF);
    return buf;
}

std::string ConvertDatatoStringCopy(int32_t date)
{
    const auto v = static_cast<uint32_t>(date);
    char buf[32];
    // This is the mirrored layout, with day in the low byte, month in the next byte and year in
    // the high 16 bits; for example, 0x07E8070F gives "15.07.2024".
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04u", v & 0xFF, (v >> 8) & 0xFF, v >> 16);
    return buf;
}

std::optional<int32_t> ConvertStringtoData_v2(std::string_view text)
{
    // The fixed length and the fixed point positions reject forms such as "1.7.2024" and any
    // surrounding blanks.
    if (text.size() != 10 || text[2] != '.' || text[5] != '.')
        return std::nullopt;
    // Only ASCII digits are accepted, so a sign or a blank inside a field fails.
    auto number = [&text](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto day = number(0, 2);
    const auto month = number(3, 2);
    const auto year = number(6, 4);
    if (!day || !month || !year)
        return std::nullopt;
    if (*year < 2000 || *year > 2099 || *month < 1 || *month > 12 || *day < 1)
        return std::nullopt;
    static constexpr int daysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The full leap rule applies, so 29.02.2000 is accepted (2000 is divisible by 400) and
    // 29.02.2023 is rejected.
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    const int last = daysIn[*month - 1] + (*month == 2 && leap ? 1 : 0);
    if (*day > last)
        return std::nullopt;
    // This builds the layout that ConvertDatatoString reads back; for example, 15.07.2024 becomes
    // 0x0F0707E8.
    return static_cast<int32_t>((static_cast<uint32_t>(*day) << 24) |
                                (static_cast<uint32_t>(*month) << 16) |
                                static_cast<uint32_t>(*year));
}

std::string dateConversionErrorText(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid date";
}

int64_t CalcSerialNumber(int32_t serialMake, int32_t dataMake)
{
    // The year is the low 16 bits of DataMake; for example, serial 123 with year 2024 gives 123 +
    // 24 * 10000 = 240123.
    const int64_t year = static_cast<uint32_t>(dataMake) & 0xFFFF;
    // Before a date is set the year field is 0; counting from 2000 would show a negative number.
    if (year < 2000)
        return serialMake;
    return static_cast<int64_t>(serialMake) + (year - 2000) * 10000;
}

std::string formatGeneral(double value, int precision)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return "0";
    std::string digits;
    int exponent = 0;
    roundToDigits(value, precision, digits, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = value < 0 ? "-" : "";
    const int n = static_cast<int>(digits.size());
    // The exponent form is chosen when the integer part needs more digits than the precision
    // allows, or when the value is below 1e-5; for example, 0.000001 gives digits "1" and exponent
    // -6, which prints as "1E-6".
    if (exponent >= precision || exponent < -5) {
        out += digits[0];
        if (n > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
        return withSeparator(out);
    }
    if (exponent < 0) {
        // Leading zeros fill the gap after the point; for example, 0.0123 has exponent -2 and
        // prints as "0." + "0" + "123".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (n <= exponent + 1) {
        // Missing integer digits become zeros; for example, digits "15" with exponent 3 give
        // "1500".
        out += digits + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
    } else {
        // Here the point falls inside the digits; for example, "12345" with exponent 1 gives
        // "12.345".
        out += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + '.' +
               digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return withSeparator(out);
}

std::string formatFixed(double value, int precision, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (decimals < 0)
        decimals = 0;
    std::string digits;
    int exponent = 0;
    if (value != 0) {
        // This first rounding only finds the exponent. For example, 1234567 at precision 6 has
        // exponent 6, and 7 integer digits exceed 6, so it prints as "1.23457E6".
        roundToDigits(value, precision, digits, exponent);
        if (exponent + 1 > precision)
            return formatGeneral(value, precision);
    }
    // One rounding, at whichever comes first: the precision or the last decimal.
    const int keep = std::min(precision, exponent + 1 + decimals);
    if (value == 0 || keep <= 0) {
        // The value is below one unit of the last decimal: it rounds to 0 or to that unit.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
        std::string text = buf;
        // Any text made only of zeros and the point drops the minus sign, so -0.001 with 2
        // decimals prints as "0.00".
        const bool zero = text.find_first_not_of("0.") == std::string::npos;
        return withSeparator((value < 0 && !zero ? "-" : "") + text);
    }
    // This rounds to `keep` digits; for example, 12.3456 with precision 6 and 2 decimals gives
    // keep = min(6, 1 + 1 + 2) = 4, then digits "1235" and exponent 1, which prints as "12.35".
    roundToDigits(value, keep, digits, exponent);
    // Rounding can carry into a new digit, so the exponent is checked again; for example, 999999.7
    // with 1 decimal rounds to 1000000, which has 7 integer digits and so takes the exponent form.
    if (exponent + 1 > precision)
        return formatGeneral(value, precision);
    // Positions past the kept digits give '0'; for example, 1.23456789 with 8 decimals keeps 6
    // digits and prints "1.23457000".
    auto digitAt = [&](int position) {
        const int i = exponent - position;
        return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)]
                                                             : '0';
    };
    std::string out;
    // Starting at position 0 or higher gives values below 1 exactly one leading "0".
    for (int position = std::max(exponent, 0); position >= 0; --position)
        out += digitAt(position);
    if (decimals > 0) {
        out += '.';
        for (int position = -1; position >= -decimals; --position)
            out += digitAt(position);
    }
    if (value < 0 && !allZero(digits))
        out.insert(out.begin(), '-');
    return withSeparator(out);
}

std::string ConvertRangeSingleToString(float value)
{
    // The thresholds compare the signed value, so any negative value gets 2 decimals; for example,
    // 25.5 prints as "25.5" and 150 prints as "150".
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return formatFixed(value, 6, decimals);
}

std::string ConvertRangeSingleToStringLbs(float value, int decimals)
{
    return formatFixed(value, 6, decimals);
}

std::string ConvertRangeSingleToStringADC(float value)
{
    const double m = std::fabs(static_cast<double>(value));
    // The decimals are chosen from the magnitude; for example, 0.005 gets 5 decimals and prints as
    // "0.00500".
    const int decimals = m < 0.001 ? 8 : m < 0.01 ? 5 : m < 0.1 ? 4 : m < 10 ? 3 : m < 100 ? 1 : 0;
    return formatFixed(value, 6, decimals);
}

std::string all_GetTime(const QDateTime &t)
{
    const QTime time = t.time();
    return twoDigits(time.hour()) + ":" + twoDigits(time.minute()) + ":" + twoDigits(time.second());
}

std::string all_GetDate(const QDateTime &t)
{
    const QDate date = t.date();
    char buf[32];
    const char sep = dateSeparator();
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", date.day(), sep, date.month(), sep,
                  date.year());
    return buf;
}

std::string all_GetTimeData(const QDateTime &t)
{
    const QDate date = t.date();
    const QTime time = t.time();
    char buf[64];
    const char sep = dateSeparator();
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d %02d.%02d.%02d.%03d", date.year(), sep,
                  date.month(), sep, date.day(), time.hour(), time.minute(), time.second(),
                  time.msec());
    return buf;
}

std::string all_GetTimeDataFile(const QDateTime &t)
{
    const QDate date = t.date();
    const QTime time = t.time();
    char buf[32];
    // These are fixed-width digits without separators, so stamps of the same length sort in time
    // order as plain text.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", date.year(), date.month(),
                  date.day(), time.hour(), time.minute(), time.second());
    return buf;
}

std::string all_GetTime()
{
    // Each call reads the clock once, so a date and a time taken by two separate calls come from
    // two different readings.
    return all_GetTime(platform::clock().localNow());
}

std::string all_GetDate()
{
    return all_GetDate(platform::clock().localNow());
}

std::string all_GetTimeData()
{
    return all_GetTimeData(platform::clock().localNow());
}

std::string all_GetTimeDataFile()
{
    return all_GetTimeDataFile(platform::clock().localNow());
}
