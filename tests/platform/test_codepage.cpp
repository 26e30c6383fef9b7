#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

using platform::fromCp1251;
using platform::toCp1251;

TEST(Codepage, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = fromCp1251(all);
    EXPECT_EQ(toCp1251(utf8), all);
}

TEST(Codepage, KnownCharacters)
{
    struct Case
    {
        unsigned char byte;
        const char *utf8;
    };
    const Case cases[] = {
        {0x41, "A"}, {0xC0, "А"}, {0xDF, "Я"}, {0xE0, "а"}, {0xFF, "я"},        {0xA8, "Ё"},
        {0xB8, "ё"}, {0xB9, "№"}, {0x88, "€"}, {0x96, "–"}, {0xA0, "\u00A0"},   {0xB0, "°"},
        {0x80, "Ђ"}, {0x8F, "Џ"}, {0xA5, "Ґ"}, {0xB4, "ґ"}, {0x98, "\xC2\x98"}, // no character in
                                                                                // the code page:
                                                                                // the C1 control of
                                                                                // the same number
    };
    for (const Case &c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(fromCp1251(byte), c.utf8) << std::hex << int(c.byte);
        EXPECT_EQ(toCp1251(c.utf8), byte) << c.utf8;
    }
}

TEST(Codepage, DetectorNameConverts)
{
    EXPECT_EQ(toCp1251("СЕЛВОР-17Т5 №12"), "\xD1\xC5\xCB\xC2\xCE\xD0-17\xD2"
                                           "5 \xB9"
                                           "12");
    EXPECT_EQ(fromCp1251("\xD1\xC5\xCB\xC2\xCE\xD0"), "СЕЛВОР");
}

TEST(Codepage, OutsideTheTableBecomesQuestionMark)
{
    struct Case
    {
        const char *utf8;
        const char *cp1251;
    };
    const Case cases[] = {
        {"é", "?"},                    // Latin-1 letter not in the code page
        {"\xC2\x80", "?"},             // a C1 control other than U+0098
        {"日本", "??"},                // three-byte characters
        {"a\xF0\x9F\x98\x80z", "a?z"}, // four-byte character
        {"\xFF"
         "A",
         "?A"}, // never a UTF-8 byte
        {"\x80"
         "A",
         "?A"}, // stray continuation byte
        {"\xD0"
         "A",
         "?A"},                       // sequence cut short keeps the next character
        {"\xD0", "?"},                // cut short at the end
        {"\xC0\xAF", "??"},           // overlong form of '/'
        {"\xED\xA0\x80", "???"},      // surrogate
        {"\xF4\x90\x80\x80", "????"}, // beyond U+10FFFF
    };
    for (const Case &c : cases)
        EXPECT_EQ(toCp1251(c.utf8), c.cp1251) << c.cp1251;
}

TEST(Codepage, EmptyAndNulPass)
{
    EXPECT_EQ(toCp1251(""), "");
    EXPECT_EQ(fromCp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}
