#pragma once
// The decimal separator of shown numbers is chosen at start (injectable, since this machine has
// only the C locale). Numbers typed by a user parse with either '.' or ','.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

char decimalSeparator();
void setDecimalSeparator(char separator);

// Parses a user-typed number: optional sign, digits, '.' or ',' as separator, optional exponent,
// surrounding blanks ignored. nullopt when the text is not a number (the caller reports it and
// never stages a value).
std::optional<double> parseUserNumber(std::string_view text);

// The text of the conversion error for a text that did not parse, as the platform's converter
// words it: "'abc' is not a valid floating point value".
std::string conversionErrorText(std::string_view text);

} // namespace platform
