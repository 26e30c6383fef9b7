#pragma once
// Small text helpers shared by the file readers and the number parsers.

#include <optional>
#include <string_view>

namespace platform {

// Blanks as the Windows readers skip them around names, values and numbers.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An integer as the ini readers take it: blanks around it, an optional sign, decimal digits, or
// "0x"/"$" hexadecimal giving the 32-bit pattern (0xFFFFFFFF is -1). nullopt for anything else
// or a value outside 32 bits.
std::optional<int> parseIniInteger(std::string_view text);

} // namespace platform
