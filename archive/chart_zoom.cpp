// The chart control's view: the range modes, the mouse zoom and the cursor read-out.

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include "archive/chart_axes.h"
#include "archive/chart_raster.h"
#include "archive/chart_view.h"
#include "platform/colors.h"

void TAllDiagram::SetRangeData(int32_t start, int32_t end, std::vector<TDatagraphValue> *values,
                               const std::vector<TDatagraphTime> *times, int32_t held)
{
    switch (LockRange) {
    case Graph_fullAdd:
        StepCountStartPos = start;
        StepCountEndPos = end;
        break;
    case Graph_ZoomAdd: {
        const int32_t w = StepCountEndPos - StepCountStartPos;
        StepCountStartPos = end - w;
        StepCountEndPos = end;
        break;
    }
    case Graph_Zoom:
        break;
    }
    mStepCountStartPos = std::max(start, 0);
    mStepCountEndPos = end;
    if (StepCountStartPos < 0)
        StepCountStartPos = 0;
    ValueData = values;
    TimeData = times;
    samplesHeld = std::max(held, 0);
    clampView();
}

void TAllDiagram::clampView()
{
    // The whole range and the view never reach past the samples held: after the holder was
    // rebuilt with fewer samples a kept zoom would otherwise read beyond them.
    const int32_t last = samplesHeld - 1;
    if (mStepCountEndPos > last)
        mStepCountEndPos = last;
    if (mStepCountStartPos > mStepCountEndPos)
        mStepCountStartPos = std::max(mStepCountEndPos, 0);
    if (StepCountStartPos > mStepCountEndPos || StepCountEndPos < mStepCountStartPos) {
        // Nothing of a kept view is left: show the whole range and follow it again.
        StepCountStartPos = mStepCountStartPos;
        StepCountEndPos = mStepCountEndPos;
        if (LockRange != Graph_fullAdd && !buttonlick)
            LockRange = Graph_fullAdd;
        return;
    }
    StepCountStartPos = std::max(StepCountStartPos, mStepCountStartPos);
    StepCountEndPos = std::min(StepCountEndPos, mStepCountEndPos);
}

void TAllDiagram::DMouseDown(int x, int y)
{
    if (Axis.empty() || !haveData())
        return;
    buttonlick = true;
    LockRange = Graph_Zoom;
    // New samples may arrive during the drag and move the whole range's end; whether the zoom
    // reaches the newest sample is judged by the end the user saw at the press.
    pressWholeEnd = mStepCountEndPos;
    MouseStartX = MouseMoveX = x;
    MouseStartY = MouseMoveY = y;
    BM_mouse = BM_work.copy();
}

void TAllDiagram::DMouseMove(int x, int y)
{
    if (!buttonlick || !BM_mouse) {
        MouseCoordX = x;
        MouseCoordY = y;
        PaintMouseMuve();
        return;
    }
    MouseMoveX = x;
    MouseMoveY = y;
    const ChartGeometry g = geometryNow();
    const int indent = g.indent;
    *BM_mouse = BM_work.copy();
    {
        chart::Raster raster(*BM_mouse);
        const int x0 = MouseStartX - g.axesWidth, y0 = MouseStartY - indent;
        const int x1 = MouseMoveX - g.axesWidth, y1 = MouseMoveY - indent;
        raster.dottedLine(x0, y0, x1, y0, chart::black);
        raster.dottedLine(x1, y0, x1, y1, chart::black);
        raster.dottedLine(x1, y1, x0, y1, chart::black);
        raster.dottedLine(x0, y1, x0, y0, chart::black);
    }
    QPainter p(&BM);
    p.drawImage(QPoint(g.axesWidth, indent), *BM_mouse,
                QRect(0, 0, BM_mouse->width() - g.axesWidth, BM_mouse->height() - indent));
    p.end();
    pain_copy_BitMap();
}

int32_t TAllDiagram::CalcpOSFromAxis(long double p, bool startSearch, int32_t newStart) const
{
    const int32_t viewStart = StepCountStartPos;
    const int32_t viewEnd = StepCountEndPos;
    if (!(p > 0)) // also a position that is not a number
        return startSearch ? viewStart : viewEnd;
    const TDatagraphTime target = CalcTimeFromAxis(p * TimeD / 100);
    const auto &t = *TimeData;
    const int32_t last = std::min<int32_t>(samplesHeld, static_cast<int32_t>(t.size())) - 1;
    if (startSearch) {
        int32_t i = viewStart;
        do {
            if (i >= last)
                break;
            ++i;
        } while (compareStamps(t[static_cast<std::size_t>(i)], target) < 0);
        return i;
    }
    // A release at or beyond the view's last stamp keeps the view's end, so that a zoom dragged to
    // the right edge reaches the newest sample and then follows new data.
    if (compareStamps(target, t[static_cast<std::size_t>(viewEnd)]) >= 0)
        return viewEnd;
    const int64_t startKey = keyAt(std::clamp(newStart, 0, last));
    int32_t i = viewEnd;
    while (i > newStart) {
        --i;
        const int c = compareStamps(t[static_cast<std::size_t>(i)], target);
        if (c == 0)
            break;
        if (c < 0 && (keyAt(i) > startKey || i <= newStart))
            break;
    }
    return i;
}

void TAllDiagram::DMouseUp(int x, int y)
{
    if (!buttonlick)
        return;
    buttonlick = false;
    BM_mouse.reset();

    const ChartGeometry g = geometryNow();
    const double H = height();
    const double bandPixels = g.height - 0.2 * H;
    const int plotWidth = width() - g.axesWidth - 20;
    const bool zoom = x > MouseStartX + ZoomDragMin && y > MouseStartY + ZoomDragMin;
    // A zoom needs a plot with room and a view of at least two samples; otherwise the release
    // returns to the whole chart, as a click does.
    const bool canZoom = g.plotHasRoom() && plotWidth > 0 && bandPixels > 0 && TimeD != 0 &&
                         StepCountStartPos >= 0 && StepCountEndPos > StepCountStartPos &&
                         StepCountEndPos < samplesHeld;
    if (zoom && canZoom) {
        const long double k = (RangeEnd - RangeStart) / bandPixels;
        if (MouseStartY >= 0.01 * H)
            RangeStart = RangeStart + k * (MouseStartY - 0.1 * H);
        if (y >= 0.01 * H)
            RangeEnd = RangeStart + k * (y - MouseStartY);
        const long double a = 100.0L / plotWidth;
        const int32_t newStart = CalcpOSFromAxis(a * (MouseStartX - g.axesWidth), true, 0);
        const int32_t e = CalcpOSFromAxis(a * (x - g.axesWidth), false, newStart);
        StepCountStartPos = newStart;
        if (e >= newStart)
            StepCountEndPos = e;
        if (StepCountEndPos >= std::min(pressWholeEnd, mStepCountEndPos)) {
            LockRange = Graph_ZoomAdd;
            StepCountEndPos = mStepCountEndPos;
        } else {
            LockRange = Graph_Zoom;
        }
        // Sample 0 belongs to the chart like every other.
        if (StepCountStartPos < 0)
            StepCountStartPos = 0;
        if (StepCountEndPos < 0)
            StepCountEndPos = mStepCountEndPos;
        if (StepCountStartPos >= StepCountEndPos)
            StepCountStartPos = mStepCountStartPos;
        if (StepCountEndPos > mStepCountEndPos)
            StepCountEndPos = mStepCountEndPos;
    } else {
        RangeStart = 0;
        RangeEnd = 100;
        StepCountStartPos = mStepCountStartPos;
        StepCountEndPos = mStepCountEndPos;
        LockRange = Graph_fullAdd;
    }
    pain();
    pain_Work();
    pain_copy_BitMap();
}

void TAllDiagram::PaintMouseMuve()
{
    if (Axis.empty())
        return;
    const int W = width();
    const int H = height();
    const int Haxis = BM_axis.height();
    const int indent = static_cast<int>(std::trunc(H * 0.1));
    const int Waxis = BM_axis.width();
    const int bandTop = Haxis - indent + 10;
    const int hs = Haxis - indent + (indent + 10) / 2;
    chart::Raster(BM_axis).fillRows(bandTop, Haxis - 1, chart::white);

    const int plotHeight = H - 2 * indent;
    const int plotWidth = W - Waxis - 20;
    // The read-out needs a drawn view: before one there is no time scale to read.
    if (plotHeight > 0 && plotWidth > 0 && bandTop < Haxis && haveData() && TimeD != 0) {
        const double p = std::clamp((MouseCoordY - indent) * 100.0 / plotHeight, 0.0, 100.0);
        if (p > 0 && p < 100 && MouseCoordX > Waxis && MouseCoordX < W - 20) {
            QPainter painter(&BM_axis);
            painter.setFont(QFont(QStringLiteral("Times New Roman"), 8));
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(Qt::white);
            const QFontMetrics fm = painter.fontMetrics();
            for (const TTypeAxis &a : Axis) {
                if (!a.visible)
                    continue;
                const long double q = (RangeEnd - RangeStart) / 100 * p + RangeStart;
                const QString text = chart::axisLabel(CalcFromRangeEndText(q, a.Min, a.Max), a.LBS);
                painter.setPen(platform::colors::fromTColor(a.Color));
                painter.drawText(a.CoordOffset - fm.horizontalAdvance(text) - 3,
                                 hs - 15 + fm.ascent(), text);
            }
            const TDatagraphTime stamp =
                CalcTimeFromAxis(static_cast<long double>(MouseCoordX - Waxis) / plotWidth * TimeD);
            const QString time = chart::cursorTimeLabel(stamp);
            painter.setPen(Qt::black);
            painter.drawText(Waxis - fm.horizontalAdvance(time) - 9, hs + fm.ascent(), time);
        }
    }
    if (bandTop < Haxis) {
        QPainter p(&BM);
        p.drawImage(QPoint(0, bandTop), BM_axis, QRect(0, bandTop, Waxis, Haxis - bandTop));
    }
    pain_copy_BitMap();
}
