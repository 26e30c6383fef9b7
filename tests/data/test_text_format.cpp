/*
 * Tests the text and number conversions. Decimal parsing accepts '.' or ',' whichever the locale
 * uses, refuses malformed text with an error message, and must show that message through the
 * scripted dialogs. Single and integer parsing refuse out-of-range values. Range formatting picks
 * its decimals from the magnitude, and general formatting uses 15 significant digits with an
 * exponent form. The remaining tests cover packed version and date values, date validation, the
 * displayed serial number, and zero-padded timestamps under a virtual clock. SeparatorScope fixes
 * the decimal separator for a test and puts the old one back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "data/text_format.h"
#include "platform/decimal.h"
#include "tests/support/dialog_script.h"
#include "tests/support/platform_overrides.h"

namespace {

// Sets the decimal separator for one test and puts the previous one back.
class SeparatorScope
{
public:
    // The old separator is saved in the initializer, before it is overwritten.
    explicit SeparatorScope(char separator) : m_old(platform::decimalSeparator())
    {
        platform::setDecimalSeparator(separator);
    }
    // The destructor restores the separator even when an ASSERT ends the test early.
    ~SeparatorScope() { platform::setDecimalSeparator(m_old); }

private:
    char m_old;
};

} // namespace

TEST(NumberParsing, EitherSeparatorUnderEitherLocale)
{
    struct Case
    {
        const char *text;
        std::optional<double> value;
    };
    // Accepted forms include a trailing separator, a leading blank, an exponent and negative zero.
    // Refused forms include two separators, empty text, inf, nan, hex, a grouping blank and a
    // value beyond double range.
    const Case cases[] = {
        {"12.5", 12.5},
        {"12,5", 12.5},
        {"5.", 5.0},
        {" 1", 1.0},
        {"1e3", 1000.0},
        {"-0", -0.0},
        {"12.5.", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1 000", std::nullopt},
        {"abc", std::nullopt},
        {"1e999", std::nullopt},
    };
    // Each case runs under both locale separators.
    for (char separator : {'.', ','}) {
        SeparatorScope scope(separator);
        // DSeparator is the separator other than the locale's, the alternative that parsing also
        // accepts.
        EXPECT_EQ(DSeparator(), separator == ',' ? '.' : ',');
        for (const auto &c : cases) {
            // A fresh script per case expects the error message for a refused text and nothing for
            // an accepted one.
            testsupport::DialogScript dialogs;
            if (!c.value)
                dialogs->expectMessage(
                    QString::fromStdString(platform::conversionErrorText(c.text)));
            const auto value = Convert_StringToNumberFloat(c.text);
            ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text << " sep " << separator;
            if (value) {
                // -0.0 compares equal to 0.0, so the sign of zero is not checked here.
                EXPECT_EQ(*value, *c.value) << c.text;
            }
            // parseFloatText must agree on what is accepted.
            EXPECT_EQ(parseFloatText(c.text).has_value(), c.value.has_value()) << c.text;
        }
    }
}

TEST(NumberParsing, SingleAndIntegerRefuseWhatTheyCannotHold)
{
    testsupport::DialogScript dialogs;
    dialogs->expectMessage(QString::fromStdString(platform::conversionErrorText("1e39")));
    // 1e39 is beyond float's largest finite value, about 3.4e38, so the single conversion refuses
    // it even though a double could hold it.
    EXPECT_EQ(Convert_StringToNumberSingle("1e39"), std::nullopt);
    EXPECT_EQ(Convert_StringToNumberSingle("0,8"), std::optional<float>(0.8f));

    struct Case
    {
        const char *text;
        std::optional<int32_t> value;
    };
    // The integer limits are exact: 2147483648 is one past INT32_MAX and is refused. Signs and
    // surrounding blanks are allowed; fractions, trailing letters and hex are not.
    const Case cases[] = {{"12", 12},
                          {"-5", -5},
                          {"+7", 7},
                          {" 42 ", 42},
                          {"2147483647", INT32_MAX},
                          {"-2147483648", INT32_MIN},
                          {"2147483648", std::nullopt},
                          {"1.5", std::nullopt},
                          {"", std::nullopt},
                          {"12a", std::nullopt},
                          {"0x10", std::nullopt}};
    for (const auto &c : cases) {
        if (!c.value)
            dialogs->expectMessage(QString("'%1' is not a valid integer value").arg(c.text));
        EXPECT_EQ(Convert_StringToNumberInt(c.text), c.value) << c.text;
    }
}

TEST(RangeFormatting, DecimalsByValue)
{
    SeparatorScope scope('.');
    struct Case
    {
        float value;
        const char *text;
    };
    // The decimal count comes from the magnitude before rounding: under 10 gives two, under 100
    // gives one, otherwise none. So 99.96 keeps one decimal and shows "100.0", 9.996 shows
    // "10.00", and -0.001 loses its sign.
    const Case range[] = {{9.99f, "9.99"}, {10, "10.0"},      {100, "100"},      {-5, "-5.00"},
                          {0, "0.00"},     {99.96f, "100.0"}, {9.996f, "10.00"}, {-0.001f, "0.00"}};
    for (const auto &c : range)
        EXPECT_EQ(ConvertRangeSingleToString(c.value), c.text) << c.value;
    // Smaller values get more decimals here: 0.5 gets three, 0.05 four, -0.005 five, 0.0001234 and
    // zero eight; 15 gets one and 150 none.
    const Case adc[] = {
        {0.0001234f, "0.00012340"}, {0.05f, "0.0500"}, {0.5f, "0.500"}, {15, "15.0"}, {150, "150"},
        {-0.005f, "-0.00500"},      {0, "0.00000000"}};
    for (const auto &c : adc)
        EXPECT_EQ(ConvertRangeSingleToStringADC(c.value), c.text) << c.value;
    // The second argument is the number of decimals, shown as given.
    EXPECT_EQ(ConvertRangeSingleToStringLbs(123456.7f, 0), "123457");
    EXPECT_EQ(ConvertRangeSingleToStringLbs(2.5f, 3), "2.500");
    EXPECT_EQ(ConvertRangeSingleToStringLbs(1.23456789f, 8), "1.23457000");
    // More integer digits than the precision: exponent form.
    EXPECT_EQ(ConvertRangeSingleToStringLbs(1234567, 0), "1.23457E6");
    EXPECT_EQ(ConvertRangeSingleToStringLbs(std::numeric_limits<float>::infinity(), 1), "INF");
}

TEST(RangeFormatting, LocaleSeparator)
{
    SeparatorScope scope(',');
    EXPECT_EQ(ConvertRangeSingleToString(9.99f), "9,99");
    EXPECT_EQ(ConvertRangeSingleToStringADC(0.5f), "0,500");
    // The float 0.8 widened to double shows its binary error within 15 digits.
    EXPECT_EQ(formatGeneral(0.8f, 15), "0,800000011920929");
}

TEST(GeneralFormatting, FifteenDigitsAndExponentForm)
{
    SeparatorScope scope('.');
    struct Case
    {
        double value;
        const char *text;
    };
    // Float literals are widened, so 1e-6f prints its full error while the double 1e-6 prints
    // "1E-6". The exponent has no '+' and no leading zeros, and 0.00001 stays in fixed form.
    const Case cases[] = {{0.8f, "0.800000011920929"},
                          {0.1f, "0.100000001490116"},
                          {20, "20"},
                          {-38, "-38"},
                          {0, "0"},
                          {1e-6f, "9.99999997475243E-7"},
                          {1e-6, "1E-6"},
                          {0.00001, "0.00001"},
                          {1.5e20, "1.5E20"},
                          {123456789012345678.0, "1.23456789012346E17"},
                          {-2.5, "-2.5"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatGeneral(c.value, 15), c.text) << c.value;
}

TEST(PackedValues, VersionsAndDates)
{
    EXPECT_EQ(ConvertVPOtoString(0), "0.00.00.00");
    EXPECT_EQ(ConvertVPOtoString(0x02000103), "2.00.01.03");
    EXPECT_EQ(ConvertVPOtoString(0x0A0B0C0D), "10.11.12.13");
    EXPECT_EQ(ConvertVPOtoString(static_cast<int32_t>(0xFF000000u)), "255.00.00.00");
    // The day is in the top byte, the month in the next and the year in the low 16 bits; the Copy
    // variant reads the reverse order, year high.
    EXPECT_EQ(ConvertDatatoString(0x070307E8), "07.03.2024");
    EXPECT_EQ(ConvertDatatoStringCopy(0x07E80307), "07.03.2024");
    // Display does no validation; a month of 13 is printed as stored.
    EXPECT_EQ(ConvertDatatoString(0x070D07E8), "07.13.2024"); // shown as its bits say
    EXPECT_EQ(ConvertDatatoString(0), "00.00.0000");
}

TEST(PackedValues, DateTextMustBeARealDate)
{
    // Parsing packs the value in the same day-month-year layout as ConvertDatatoString. It
    // requires two-digit day and month, a four-digit year, '.' separators and a real calendar day,
    // with the year limited so that 1999 and 2100 are refused.
    EXPECT_EQ(ConvertStringtoData_v2("07.03.2024"), std::optional<int32_t>(0x070307E8));
    EXPECT_EQ(ConvertStringtoData_v2("29.02.2024"), std::optional<int32_t>(0x1D0207E8));
    EXPECT_EQ(ConvertStringtoData_v2("31.12.2099"), std::optional<int32_t>(0x1F0C0833));
    for (const char *bad : {"29.02.2023", "32.13.2024", "31.04.2024", "-1.05.2024", "7.3.2024",
                            "07/03/2024", "07.03.20", "", "07.03.1999", "07.03.2100", "00.03.2024",
                            "07.00.2024", "07.03.2024x", "0a.03.2024"})
        EXPECT_EQ(ConvertStringtoData_v2(bad), std::nullopt) << bad;
    // The date error text quotes the input.
    EXPECT_EQ(dateConversionErrorText("32.13.2024"), "'32.13.2024' is not a valid date");
}

TEST(PackedValues, DisplayedSerialNumber)
{
    // The shown number is (year - 2000) * 10000 + serial: year 0x07E5 adds 210000, giving 210123
    // and 222345.
    EXPECT_EQ(CalcSerialNumber(123, 0x010107E5), 210123); // made in 2021
    EXPECT_EQ(CalcSerialNumber(12345, 0x010107E5), 222345);
    EXPECT_EQ(CalcSerialNumber(123, 0x010107D0), 123); // made in 2000
    // No date yet, or a year before the numbering began: the factory serial itself, never a
    // negative number.
    EXPECT_EQ(CalcSerialNumber(123, 0), 123);
    EXPECT_EQ(CalcSerialNumber(123, 0x010107CF), 123);
    // Computed wide: no input overflows.
    EXPECT_EQ(CalcSerialNumber(INT32_MAX, 0xFFFF), int64_t{INT32_MAX} + 65535LL * 10000 - 20000000);
    // Year 0x7D0 adds nothing, so INT32_MIN comes back unchanged.
    EXPECT_EQ(CalcSerialNumber(INT32_MIN, 0x7D0), int64_t{INT32_MIN});
}

TEST(TimeStamps, PartsArePadded)
{
    const QDateTime t(QDate(2024, 3, 7), QTime(14, 5, 9, 42));
    // Each part is zero-padded, and milliseconds get three digits.
    EXPECT_EQ(all_GetTime(t), "14:05:09");
    EXPECT_EQ(all_GetDate(t), "07/03/2024");
    EXPECT_EQ(all_GetTimeData(t), "2024/03/07 14.05.09.042");
    EXPECT_EQ(all_GetTimeDataFile(t), "20240307140509");
    const char old = dateSeparator();
    // The date separator changes only the date part; the time keeps ':' or '.' as before. It is
    // restored afterwards.
    setDateSeparator('.');
    EXPECT_EQ(all_GetDate(t), "07.03.2024");
    EXPECT_EQ(all_GetTimeData(t), "2024.03.07 14.05.09.042");
    setDateSeparator(old);

    // The virtual clock fixes local now, so the overloads without an argument give known text.
    testsupport::VirtualTime time;
    time->setLocalNow(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58, 7)));
    EXPECT_EQ(all_GetTimeDataFile(), "20251231235958");
    EXPECT_EQ(all_GetTimeData(), "2025/12/31 23.59.58.007");
    EXPECT_EQ(all_GetTime(), "23:59:58");
    EXPECT_EQ(all_GetDate(), "31/12/2025");
}
