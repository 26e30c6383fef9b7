/*
 * Checks that each named colour, stored as 0x00BBGGRR, gives the right red, green and blue. The
 * value is read four ways: as a QColor, through the call form, through rgb(), and by passing
 * tcolor() back through fromTColor(). The static_asserts show that tcolor() and rgb() work at
 * compile time.
 */
#include "platform/colors.h"

#include <gtest/gtest.h>

#include <QColor>

namespace colors = platform::colors;

// The values of the names, from their stored form 0x00BBGGRR: a name whose bytes were read the
// wrong way round (red for blue) shows here.
TEST(Colors, NamesHaveTheirDesktopValues)
{
    struct Case
    {
        const char *name;
        colors::NamedColor color;
        int r, g, b;
    };
    const Case cases[] = {
        {"clRed", colors::clRed, 255, 0, 0},
        {"clNavy", colors::clNavy, 0, 0, 128},
        {"clMaroon", colors::clMaroon, 128, 0, 0},
        {"clOlive", colors::clOlive, 128, 128, 0},
        {"clTeal", colors::clTeal, 0, 128, 128},
        {"clAqua", colors::clAqua, 0, 255, 255},
        {"clYellow", colors::clYellow, 255, 255, 0},
        {"clFuchsia", colors::clFuchsia, 255, 0, 255},
        {"clSilver", colors::clSilver, 192, 192, 192},
        {"clMoneyGreen", colors::clMoneyGreen, 192, 220, 192},
        {"clSkyBlue", colors::clSkyBlue, 166, 202, 240},
        {"clCream", colors::clCream, 255, 251, 240},
        {"clMedGray", colors::clMedGray, 160, 160, 164},
        {"clBtnFace", colors::clBtnFace, 240, 240, 240},
        {"clBtnShadow", colors::clBtnShadow, 160, 160, 160},
        {"clWindowFrame", colors::clWindowFrame, 100, 100, 100},
        {"clGradientInactiveCaption", colors::clGradientInactiveCaption, 215, 228, 242},
        {"clHighlight", colors::clHighlight, 51, 153, 255},
    };
    for (const Case &c : cases) {
        const QColor expected(c.r, c.g, c.b);
        EXPECT_EQ(QColor(c.color), expected) << c.name;
        EXPECT_EQ(c.color(), expected) << c.name << " in the call form";
        EXPECT_EQ(c.color.rgb(), expected.rgb()) << c.name;
        EXPECT_EQ(colors::fromTColor(c.color.tcolor()), expected) << c.name;
    }
    // 0xC0DCC0 splits into BB = C0, GG = DC and RR = C0, which gives 192, 220, 192.
    static_assert(colors::clMoneyGreen.tcolor() == 0xC0DCC0);
    static_assert(colors::clSkyBlue.rgb() == qRgb(166, 202, 240));
    // The top byte 0x12 is dropped, and the remaining bytes BB 0x34, GG 0x56, RR 0x78 come out as
    // red 0x78, green 0x56, blue 0x34.
    EXPECT_EQ(colors::fromTColor(0x12345678), QColor(0x78, 0x56, 0x34))
        << "the top byte is no colour";
}
