#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/piecewise_linear.h"

namespace {

constexpr long double nan_ = std::numeric_limits<long double>::quiet_NaN();

TLinearFunction sample(long double t5 = 40, long double v5 = 3)
{
    TLinearFunction f;
    const long double t[7] = {-38, -20, 5, 20, 35, t5, 48};
    const long double v[7] = {2, 1, 1, 1, 1, v5, 5};
    for (int i = 0; i < 7; ++i)
        f.SetPoint(i, t[i], v[i]);
    return f;
}

// At a point's own temperature the line through its neighbours gives its value in real
// arithmetic only, so every comparison allows a relative 1e-15.
void expectNear(long double expected, long double actual, const char *what)
{
    const long double tolerance = 1e-15L * std::max<long double>(1, std::fabs(expected));
    EXPECT_LE(std::fabs(expected - actual), tolerance) << what;
}

TEST(PiecewiseLinear, ValuesAcrossAndBeyondThePoints)
{
    const TLinearFunction f = sample();
    const struct
    {
        long double t, expected;
    } rows[] = {{-50, 2},  {-38, 2}, {-29, 1.5}, {0, 1},  {20, 1},
                {37.5, 2}, {44, 4},  {48, 5},    {60, 5}, {nan_, 2}};
    for (const auto &row : rows)
        expectNear(row.expected, f.GetFt(row.t), ("t = " + std::to_string(double(row.t))).c_str());
}

TEST(PiecewiseLinear, EqualNeighbourTemperaturesTakeTheNextSegment)
{
    // T4 = T5 = 35: no t lies strictly between them, and at 35 itself the segment to the right
    // applies, although the left limit is V4 = 1.
    const TLinearFunction f = sample(35, 3);
    EXPECT_EQ(f.GetFt(35), 3);
    expectNear(1, f.GetFt(34.999999L), "left of the step");
    expectNear(4, f.GetFt(41.5L), "right segment");
}

TEST(PiecewiseLinear, IndicesOutsideTheSevenPointsAreIgnored)
{
    TLinearFunction f = sample();
    const TLinearFunction before = f;
    f.SetPoint(7, 99, 99);
    f.SetPoint(-1, 99, 99);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(f.GetTemp(i), before.GetTemp(i));
        EXPECT_EQ(f.GetValue(i), before.GetValue(i));
    }
    EXPECT_EQ(f.GetTemp(7), 0);
    EXPECT_EQ(f.GetValue(-1), 0);
    EXPECT_EQ(f.GetTemp(-1), 0);
    EXPECT_EQ(f.GetValue(7), 0);
}

TEST(PiecewiseLinear, LineThroughTwoPoints)
{
    const struct
    {
        long double x0, y0, x1, y1, a, b;
    } rows[] = {
        {2, 5, 2, 9, 0, 9}, // equal abscissas: horizontal through the second point
        {0, 0, 50, 50, 1, 0},
        {20, 10, 50, 50, 4.0L / 3, -50.0L / 3},
    };
    for (const auto &row : rows) {
        const TLinearEquation line = lineThrough(row.x0, row.y0, row.x1, row.y1);
        expectNear(row.a, line.a, "slope");
        expectNear(row.b, line.b, "intercept");
        // Create takes y before x; both spellings must give the same line.
        const TLinearEquation same = TLinearEquation::Create(row.y0, row.x0, row.y1, row.x1);
        EXPECT_EQ(same.a, line.a);
        EXPECT_EQ(same.b, line.b);
    }
    // A NaN abscissa is "different": the slope is NaN rather than a silent horizontal line.
    EXPECT_TRUE(std::isnan(lineThrough(nan_, 1, 2, 3).a));
}

} // namespace
