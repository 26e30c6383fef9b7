#include "platform/decimal.h"

#include <atomic>
#include <charconv>
#include <system_error>

#include <QLocale>
#include <QString>

#include "platform/text_util.h"

namespace platform {

namespace {

std::atomic<char> g_separator{'.'};
std::atomic<char> g_dateSeparator{'/'};

// A separator the texts can hold: one printable ASCII character that is no digit.
std::optional<char> asciiSeparator(const QString &text)
{
    if (text.size() != 1)
        return std::nullopt;
    const char16_t c = text.at(0).unicode();
    if (c <= 0x20 || c >= 0x7F || (c >= '0' && c <= '9'))
        return std::nullopt;
    return static_cast<char>(c);
}

// The first character of a date format that separates its fields ("dd.MM.yyyy" gives "."),
// outside quoted literal text.
std::optional<char> dateFormatSeparator(const QString &format)
{
    bool quoted = false;
    for (const QChar ch : format) {
        if (ch == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        // Direction marks around the separators of right-to-left scripts are no separators.
        if (quoted || ch.isLetter() || ch.isSpace() || ch.category() == QChar::Other_Format)
            continue;
        return asciiSeparator(QString(ch));
    }
    return std::nullopt;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

char decimalSeparator()
{
    return g_separator.load(std::memory_order_relaxed);
}

void setDecimalSeparator(char separator)
{
    g_separator.store(separator, std::memory_order_relaxed);
}

char dateSeparator()
{
    return g_dateSeparator.load(std::memory_order_relaxed);
}

void setDateSeparator(char separator)
{
    g_dateSeparator.store(separator, std::memory_order_relaxed);
}

void takeSeparatorsFrom(const QLocale &locale)
{
    if (const auto decimal = asciiSeparator(locale.decimalPoint()))
        setDecimalSeparator(*decimal);
    if (const auto date = dateFormatSeparator(locale.dateFormat(QLocale::ShortFormat)))
        setDateSeparator(*date);
}

void takeSeparatorsFromSystemLocale()
{
    takeSeparatorsFrom(QLocale::system());
}

std::optional<double> parseUserNumber(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    // The grammar is checked by hand and the number rebuilt with '.', so that neither the locale
    // nor the conversion routine's own extras (inf, nan, hexadecimal) can let a text through.
    std::string normal;
    normal.reserve(text.size());
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int integerDigits = 0; // significant digits before the separator
    int mantissaDigits = 0;
    bool seenNonZero = false;
    int leadingFractionZeros = 0;
    bool separatorSeen = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            ++mantissaDigits;
            if (c != '0')
                seenNonZero = true;
            if (!separatorSeen && seenNonZero)
                ++integerDigits;
            if (separatorSeen && !seenNonZero)
                ++leadingFractionZeros;
            normal += c;
        } else if (c == '.' || c == ',') {
            if (separatorSeen)
                return std::nullopt;
            separatorSeen = true;
            normal += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal += 'e';
        ++i;
        bool exponentNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            normal += text[i];
            ++i;
        }
        int exponentDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            normal += text[i];
            ++exponentDigits;
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (exponentDigits == 0)
            return std::nullopt;
        if (exponentNegative)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    const char *first = normal.data();
    const char *last = normal.data() + normal.size();
    const auto result = std::from_chars(first, last, value);
    if (result.ptr != last)
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large to hold is not a number the program can use.
        const long long leadingPower =
            integerDigits > 0 ? integerDigits - 1 + exponent : exponent - leadingFractionZeros - 1;
        if (leadingPower >= 0)
            return std::nullopt;
        value = 0;
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string conversionErrorText(std::string_view text)
{
    std::string message;
    message.reserve(text.size() + 40);
    message += '\'';
    message += text;
    message += "' is not a valid floating point value";
    return message;
}

} // namespace platform
