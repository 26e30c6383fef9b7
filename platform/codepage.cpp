#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Characters of the bytes 0x80 to 0xFF. 0x98 has no character in Windows-1251; it maps to the
// C1 control U+0098 so that every byte string survives a round trip.
constexpr std::array<char32_t, 128> kHighHalf = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    // 0x90
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
    // 0xC0 to 0xFF: А to я in alphabetical order
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, //
};

using ReverseEntry = std::pair<char32_t, uint8_t>;

// The high half sorted by character, for the way back.
constexpr std::array<ReverseEntry, 128> makeReverse()
{
    std::array<ReverseEntry, 128> table{};
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        table[i] = {kHighHalf[i], static_cast<uint8_t>(0x80 + i)};
    std::sort(table.begin(), table.end());
    return table;
}

constexpr std::array<ReverseEntry, 128> kReverse = makeReverse();

constexpr char kUnknown = '?';

int byteFor(char32_t c)
{
    if (c < 0x80)
        return static_cast<int>(c);
    const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ReverseEntry{c, 0});
    if (it != kReverse.end() && it->first == c)
        return it->second;
    return -1;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // The table holds nothing above the basic plane.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at `pos` and advances past it. Returns -1 for a malformed
// sequence (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short);
// then only the first byte is consumed, so the next valid character is not lost.
long decodeUtf8(std::string_view s, std::size_t &pos)
{
    const auto lead = static_cast<uint8_t>(s[pos]);
    ++pos;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    std::size_t p = pos;
    for (int i = 0; i < extra; ++i, ++p) {
        if (p >= s.size() || (static_cast<uint8_t>(s[p]) & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (static_cast<uint8_t>(s[p]) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return -1;
    pos = p;
    return static_cast<long>(c);
}

} // namespace

std::size_t asciiPrefixLength(std::string_view text)
{
    // Eight bytes at a time: ini files and hexadecimal values are long runs of ASCII, and a
    // byte-by-byte look at each of them is what reading such a file spends its time on.
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        if (word & kHighBits)
            break;
    }
    while (at < text.size() && static_cast<uint8_t>(text[at]) < 0x80)
        ++at;
    return at;
}

std::string toCp1251(std::string_view utf8)
{
    // ASCII is the same in both: it is copied as it stands.
    std::size_t pos = asciiPrefixLength(utf8);
    std::string out(utf8.substr(0, pos));
    out.reserve(utf8.size());
    while (pos < utf8.size()) {
        const long c = decodeUtf8(utf8, pos);
        const int b = c < 0 ? -1 : byteFor(static_cast<char32_t>(c));
        out.push_back(b < 0 ? kUnknown : static_cast<char>(b));
    }
    return out;
}

std::string fromCp1251(std::string_view cp1251)
{
    const std::size_t ascii = asciiPrefixLength(cp1251);
    std::string out(cp1251.substr(0, ascii));
    if (ascii == cp1251.size())
        return out;
    out.reserve(cp1251.size() * 2);
    for (const char ch : cp1251.substr(ascii)) {
        const auto b = static_cast<uint8_t>(ch);
        appendUtf8(out, b < 0x80 ? char32_t(b) : kHighHalf[b - 0x80]);
    }
    return out;
}

} // namespace platform
