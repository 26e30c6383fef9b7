#pragma once
// The decimal and date separators of shown numbers and dates are taken from the system's locale
// at start, and may be set directly (tests do; a build machine often has only the C locale).
// Numbers typed by a user parse with either '.' or ','.

#include <optional>
#include <string>
#include <string_view>

class QLocale;

namespace platform {

// "." until the locale is taken.
char decimalSeparator();
void setDecimalSeparator(char separator);
// "/" until the locale is taken.
char dateSeparator();
void setDateSeparator(char separator);

// Takes both separators from `locale`: its decimal point and the first separator of its short
// date format. A separator that is not a single ASCII character (some scripts have their own)
// leaves the one in force, as does a date format without one.
void takeSeparatorsFrom(const QLocale &locale);
// The same from QLocale::system(); called once at program start, before any window exists.
void takeSeparatorsFromSystemLocale();

// Parses a user-typed number: optional sign, digits, '.' or ',' as separator, optional exponent,
// surrounding blanks ignored. nullopt when the text is not a number (the caller reports it and
// never stages a value).
std::optional<double> parseUserNumber(std::string_view text);

// The text of the conversion error for a text that did not parse, as the platform's converter
// words it: "'abc' is not a valid floating point value".
std::string conversionErrorText(std::string_view text);

} // namespace platform
