#pragma once
// The arithmetic of the temperature-characteristic recalculation: a straight line through two
// points (to extrapolate a sensor's readings to zero concentration) and a seven-point
// piecewise-linear function of temperature. Everything is long double, the widest type the
// compiler offers, so rounding matches the 80-bit arithmetic the characteristics were first
// computed with on x86.

// y = a·x + b.
struct TLinearEquation
{
    long double a = 0;
    long double b = 0;

    TLinearEquation() = default;
    // The line through (Xstart, Ystart) and (XEnd, Yend); note y before x in each pair. Equal
    // abscissas give the horizontal line through the second point. A NaN abscissa counts as
    // different, so its NaN slope carries on into the result.
    static TLinearEquation Create(long double Ystart, long double Xstart, long double Yend,
                                  long double XEnd);

    long double f(long double x) const { return a * x + b; }
};

// The same line with the arguments in the order (x0, y0), (x1, y1), which reads less easily
// the wrong way round.
TLinearEquation lineThrough(long double x0, long double y0, long double x1, long double y1);

// Seven points (temperature, value), expected in ascending order of temperature; nothing sorts
// them. Constant below the first point and above the last, linear between neighbours.
struct TLinearFunction
{
    static constexpr int C_Points = 7;
    long double lin[2][C_Points] = {}; // row 0 temperatures, row 1 values

    // An index outside 0..6 is ignored (setting) or reads as 0 (getting).
    void SetPoint(int i, long double t, long double v);
    long double GetTemp(int i) const;
    long double GetValue(int i) const;
    // The value at temperature t; V0 for a NaN t.
    long double GetFt(long double t) const;
};
