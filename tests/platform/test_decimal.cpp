/*
 * Tests platform::parseUserNumber and the decimal and date separators. A table gives the texts
 * that must be accepted or rejected. Further tests check that parsing takes '.' or ',' whatever
 * separator is set, and that the defaults are '.' and '/'. They also check that takeSeparatorsFrom
 * reads both separators from a QLocale but keeps the current one when the locale's cannot be used,
 * and they check the wording of conversionErrorText. DecimalSeparatorGuard saves both process-wide
 * separators when built and puts them back when destroyed, so a test that changes them leaves them
 * as it found them.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <QLocale>

using platform::parseUserNumber;

namespace {

// One row of the parse table: the text passed in, and the value it must give, with std::nullopt
// meaning the text must be rejected.
struct ParseCase
{
    const char *text;
    std::optional<double> expected;
};

class DecimalSeparatorGuard
{
public:
    DecimalSeparatorGuard()
        : m_saved(platform::decimalSeparator()), m_savedDate(platform::dateSeparator())
    {}
    // Restoring in the destructor brings the separators back even when an ASSERT leaves the test
    // early.
    ~DecimalSeparatorGuard()
    {
        platform::setDecimalSeparator(m_saved);
        platform::setDateSeparator(m_savedDate);
    }

private:
    char m_saved;
    char m_savedDate;
};

} // namespace

TEST(Decimal, ParseTable)
{
    const ParseCase cases[] = {
        {"12.5", 12.5},
        {"12,5", 12.5},
        {"  -3,25\t", -3.25},
        {"+7", 7.0},
        {"5.", 5.0},
        {"5,", 5.0},
        {",5", 0.5},
        {"0", 0.0},
        {"1e3", 1000.0},
        {"1,5E-2", 0.015},
        {"-2.5e+1", -25.0},
        {"1e-400", 0.0}, // below the smallest double: zero, not an error
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12.5.", std::nullopt},
        {"1.5,3", std::nullopt},
        {"1,,5", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"- 1", std::nullopt},
        {"1 000", std::nullopt},
        {"12abc", std::nullopt},
        {"12.5 x", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"-INF", std::nullopt},
        {"infinity", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"1e400", std::nullopt}, // too large for a double
    };
    // SCOPED_TRACE adds the text to every failure message in this row. The ASSERT on has_value
    // ends the test at the first row whose acceptance is wrong, so both optionals are dereferenced
    // only when both hold a value.
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + '"');
        const std::optional<double> got = parseUserNumber(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so rows such
            // as "1,5E-2" against 0.015 do not depend on exact rounding.
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

TEST(Decimal, ParsingDoesNotDependOnTheChosenSeparator)
{
    DecimalSeparatorGuard guard;
    // Each separator is set in turn, and under each one both spellings of 12.5 give the same value
    // while a trailing second point is still rejected.
    for (char separator : {'.', ','}) {
        platform::setDecimalSeparator(separator);
        EXPECT_EQ(platform::decimalSeparator(), separator);
        EXPECT_EQ(parseUserNumber("12.5"), 12.5);
        EXPECT_EQ(parseUserNumber("12,5"), 12.5);
        EXPECT_EQ(parseUserNumber("12.5."), std::nullopt);
    }
}

TEST(Decimal, DefaultSeparatorsAreThePointAndTheSlash)
{
    // No guard is used here, so this holds only while every test that changes a separator restores
    // it, as the guards in this file do.
    EXPECT_EQ(platform::decimalSeparator(), '.');
    EXPECT_EQ(platform::dateSeparator(), '/');
}

TEST(Decimal, SeparatorsAreTakenFromTheLocale)
{
    struct Case
    {
        QLocale locale;
        char decimal;
        char date;
    };
    const Case cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), ',', '.'},
        {QLocale(QLocale::German, QLocale::Germany), ',', '.'},
        {QLocale(QLocale::English, QLocale::UnitedStates), '.', '/'},
        {QLocale(QLocale::Swedish, QLocale::Sweden), ',', '-'},
        // Its short format names the month ("d MMM yyyy"): the separator in force stays.
        {QLocale::c(), '.', '#'},
        // A decimal point outside ASCII ("٫") cannot be shown in the texts: the one in force
        // stays; the direction marks around its date separators are passed over.
        {QLocale(QLocale::Arabic, QLocale::Egypt), '#', '/'},
    };
    // Each case starts from '#' in both separators, which no listed locale supplies, so an
    // expected '#' shows that takeSeparatorsFrom left the separator in force untouched.
    for (const Case &c : cases) {
        // A guard per case restores the real separators after each locale, not only after the
        // whole loop.
        DecimalSeparatorGuard guard;
        platform::setDecimalSeparator('#');
        platform::setDateSeparator('#');
        platform::takeSeparatorsFrom(c.locale);
        EXPECT_EQ(platform::decimalSeparator(), c.decimal) << c.locale.name().toStdString();
        EXPECT_EQ(platform::dateSeparator(), c.date) << c.locale.name().toStdString();
        // Typed numbers still take either separator.
        EXPECT_EQ(parseUserNumber("1,5"), 1.5);
        EXPECT_EQ(parseUserNumber("1.5"), 1.5);
    }
}

TEST(Decimal, NegativeZeroKeepsItsSign)
{
    const std::optional<double> got = parseUserNumber("-0,0");
    ASSERT_TRUE(got);
    // -0.0 compares equal to 0.0, so this check alone cannot see the sign; std::signbit checks
    // that the minus sign survived parsing.
    EXPECT_EQ(*got, 0.0);
    EXPECT_TRUE(std::signbit(*got));
}

TEST(Decimal, ConversionErrorWording)
{
    // The text is quoted exactly as given, including an empty text and a malformed one.
    EXPECT_EQ(platform::conversionErrorText("abc"), "'abc' is not a valid floating point value");
    EXPECT_EQ(platform::conversionErrorText(""), "'' is not a valid floating point value");
    EXPECT_EQ(platform::conversionErrorText("12,5,"),
              "'12,5,' is not a valid floating point value");
}
