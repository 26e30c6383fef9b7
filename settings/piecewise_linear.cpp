#include "settings/piecewise_linear.h"

#include <cmath>

TLinearEquation TLinearEquation::Create(long double Ystart, long double Xstart, long double Yend,
                                        long double XEnd)
{
    TLinearEquation line;
    // Written as "not equal" so that a NaN abscissa takes the slope branch.
    if (XEnd != Xstart)
        line.a = (Yend - Ystart) / (XEnd - Xstart);
    line.b = Yend - line.a * XEnd;
    return line;
}

TLinearEquation lineThrough(long double x0, long double y0, long double x1, long double y1)
{
    return TLinearEquation::Create(y0, x0, y1, x1);
}

void TLinearFunction::SetPoint(int i, long double t, long double v)
{
    if (i < 0 || i >= C_Points)
        return;
    lin[0][i] = t;
    lin[1][i] = v;
}

long double TLinearFunction::GetTemp(int i) const
{
    return i < 0 || i >= C_Points ? 0 : lin[0][i];
}

long double TLinearFunction::GetValue(int i) const
{
    return i < 0 || i >= C_Points ? 0 : lin[1][i];
}

long double TLinearFunction::GetFt(long double t) const
{
    if (std::isnan(t) || t <= lin[0][0])
        return lin[1][0];
    if (t >= lin[0][C_Points - 1])
        return lin[1][C_Points - 1];
    for (int d = 1; d < C_Points; ++d) {
        if (t < lin[0][d])
            return lineThrough(lin[0][d - 1], lin[1][d - 1], lin[0][d], lin[1][d]).f(t);
    }
    // Unreachable for ordered points: t < T6 here. Points out of order end up here only when
    // no later temperature exceeds t; the last value is then the nearest sensible answer.
    return lin[1][C_Points - 1];
}
