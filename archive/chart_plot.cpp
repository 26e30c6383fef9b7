// The chart control's plot redraw: grid, curves, time labels and composition.

#include <algorithm>
#include <cmath>

#include "archive/chart_axes.h"
#include "archive/chart_raster.h"
#include "archive/chart_view.h"
#include "platform/colors.h"

namespace {

// A point that is not a number is not drawn and breaks the curve.
constexpr int noPoint = INT32_MIN;

// One curve: a pixel for a sample that is not joined to the one before, a line (end pixel left
// out) for one that is. Rows are clamped in floating point before they become integers: above the
// plot to the row above it, below to three rows under it, which the plot whitens afterwards.
template <typename Real>
void plotCurve(chart::Raster &raster, const ChartGeometry &g, const std::vector<int> &xs,
               const std::vector<uint8_t> &joined, const long double *values, int32_t count,
               Real top, Real scale, QRgb colour)
{
    const Real below = static_cast<Real>(g.ymax + 1);
    const int pinnedBelow = g.ymax + 3;
    int penX = noPoint, penY = 0;
    for (int32_t j = 0; j < count; ++j) {
        const Real yf = (top - static_cast<Real>(values[j])) * scale;
        const int x = xs[static_cast<std::size_t>(j)];
        if (std::isnan(yf) || x == noPoint) {
            penX = noPoint;
            continue;
        }
        int y;
        if (yf >= below)
            y = pinnedBelow;
        else if (yf <= -1)
            y = -1;
        else
            y = static_cast<int>(yf);
        if (joined[static_cast<std::size_t>(j)] && penX != noPoint)
            raster.line(penX, penY, x, y, colour);
        else
            raster.pixel(x, y, colour);
        penX = x;
        penY = y;
    }
}

} // namespace

int64_t TAllDiagram::keyAt(int32_t index) const
{
    return chart::timeKey((*TimeData)[static_cast<std::size_t>(index)]);
}

void TAllDiagram::pain_Work()
{
    if (Axis.empty() || !haveData())
        return;
    indent_from_edge = static_cast<int32_t>(std::trunc(height() * 0.1));
    const ChartGeometry g = geometryNow();
    // The view must lie inside the samples held; a stale one (data cleared behind the control's
    // back) draws nothing rather than reading past them.
    const int32_t held = std::min<int32_t>(samplesHeld, static_cast<int32_t>(TimeData->size()));
    if (StepCountStartPos < 0 || StepCountEndPos >= held || StepCountStartPos >= StepCountEndPos)
        return;
    TimeStart = keyAt(StepCountStartPos);
    TimeD = static_cast<long double>(keyAt(StepCountEndPos) - TimeStart);
    if (TimeD == 0 || !g.plotHasRoom())
        return;

    drawGrid(g);
    drawCurves(g);
    chart::Raster(BM_work).fillRows(g.ymax + 2, g.ymax + 3, chart::white);
    drawTimeLabels(g);
    compose(g);
}

void TAllDiagram::drawCurves(const ChartGeometry &g)
{
    const int32_t first = StepCountStartPos;
    const int32_t count = StepCountEndPos - StepCountStartPos + 1;
    const int lastColumn = g.width - 1;

    // Columns and joins are the same for every channel: work them out once. Samples are joined
    // when their keys lie at most the gap limit apart, in either direction, so a clock that stepped
    // back does not draw a line backwards across the plot.
    std::vector<int> xs(static_cast<std::size_t>(count));
    std::vector<uint8_t> joined(static_cast<std::size_t>(count), 0);
    const long double gap = static_cast<long double>(Timeline) * chart::fkmi;
    const long double toX = static_cast<long double>(g.xmax) / TimeD;
    int64_t previousKey = 0;
    for (int32_t j = 0; j < count; ++j) {
        const int64_t key = keyAt(first + j);
        const long double xf = static_cast<long double>(key - TimeStart) * toX;
        // Clamped in floating point, so that no value becomes an out-of-range integer.
        int x;
        if (std::isnan(xf))
            x = noPoint;
        else if (xf >= lastColumn)
            x = lastColumn;
        else if (xf <= 0)
            x = 0;
        else
            x = static_cast<int>(xf);
        xs[static_cast<std::size_t>(j)] = x;
        if (j > 0) {
            const long double d = std::fabs(static_cast<long double>(key - previousKey));
            joined[static_cast<std::size_t>(j)] = d <= gap ? 1 : 0;
        }
        previousKey = key;
    }

    chart::Raster raster(BM_work);
    const std::size_t channels = std::min(Axis.size(), ValueData->size());
    for (std::size_t c = 0; c < channels; ++c) {
        const TDatagraphValue &channel = (*ValueData)[c];
        TTypeAxis &a = Axis[c];
        if (!channel.visible)
            continue;
        if (channel.Value.size() < static_cast<std::size_t>(StepCountEndPos) + 1)
            continue;
        a.Kus = (a.Max - a.Min) / g.ymax;
        // An axis with no height (Max = Min), an empty band or bounds that are not finite has no
        // vertical scale: its curve is not drawn.
        const long double band = RangeEnd - RangeStart;
        if (!std::isfinite(a.Kus) || a.Kus == 0 || !std::isfinite(band) || band == 0)
            continue;
        // y(v) = CalcToRangeG(v) / Kus, as (top - v) * scale with the constant parts taken out
        // of the loop.
        const long double top = channel.Max - (a.Max - a.Min) * RangeStart / 100;
        const long double scale = 100 / band / a.Kus;
        if (!std::isfinite(top) || !std::isfinite(scale) || scale == 0)
            continue;
        const QRgb colour = platform::colors::fromTColor(channel.Color).rgb();
        const long double *values = channel.Value.data() + first;
        // Double precision is plenty for a pixel row, and far faster; bounds beyond its range
        // keep extended precision.
        const auto topD = static_cast<double>(top);
        const auto scaleD = static_cast<double>(scale);
        if (std::isfinite(topD) && std::isfinite(scaleD) && scaleD != 0)
            plotCurve<double>(raster, g, xs, joined, values, count, topD, scaleD, colour);
        else
            plotCurve<long double>(raster, g, xs, joined, values, count, top, scale, colour);
    }
}
