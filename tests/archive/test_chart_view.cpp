#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "archive/chart_axes.h"
#include "archive/chart_data.h"
#include "archive/chart_view.h"
#include "tests/archive/chart_picture_checks.h"

namespace {

constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb silver = 0xFFC0C0C0;
constexpr QRgb red = 0xFFFF0000;
constexpr uint32_t redTColor = 0x0000FF;

TDatagraphTime minuteFrom10(int minute)
{
    TDatagraphTime t;
    t.year = 2021;
    t.month = 12;
    t.Date = 3;
    t.Hour = static_cast<uint8_t>(10 + minute / 60);
    t.min = static_cast<uint8_t>(minute % 60);
    return t;
}

// A chart of 1000 x 500 pixels with one red channel 0 .. 100 whose value at minute j is j, one
// sample a minute from 10:00, joined by lines (gap limit 2 minutes).
struct Chart
{
    explicit Chart(int samples = 101, int w = 1000, int h = 500)
    {
        diagram = std::make_unique<TDiagram>(nullptr);
        view()->resize(w, h);
        diagram->AddChannal("CH4", "ppm");
        diagram->SetRange(0, 100, 0);
        diagram->SetColor(0, redTColor);
        diagram->SetLongLineTime(2);
        for (int j = 0; j < samples; ++j)
            diagram->AddPointValue(0, minuteFrom10(j), j);
        redraw();
    }
    TAllDiagram *view() const { return diagram->control(); }
    void redraw()
    {
        diagram->SetRangeAutoFull();
        diagram->UpData();
        diagram->PictureUpData();
    }
    QRgb at(int x, int y) const { return view()->picture().pixel(x, y); }
    // Where sample j's point lies in the picture, worked out as the plot does.
    QPoint samplePoint(int j, long double value) const
    {
        const ChartGeometry g = view()->geometryNow();
        const int64_t key = chart::timeKey(diagram->data().Time[static_cast<std::size_t>(j)]);
        const long double xf = static_cast<long double>(key - view()->timeStart()) *
                               (static_cast<long double>(g.xmax) / view()->timeSpan());
        const long double yf = (100 - value) * (100 / 100.0L / (100.0L / g.ymax));
        return {g.axesWidth + static_cast<int>(xf), g.indent + static_cast<int>(yf)};
    }
    int count(const QRect &r, QRgb colour) const
    {
        int n = 0;
        const QImage &p = view()->picture();
        for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), p.height() - 1); ++y)
            for (int x = std::max(r.left(), 0); x <= std::min(r.right(), p.width() - 1); ++x)
                n += p.pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    QRect plotRect() const
    {
        const ChartGeometry g = view()->geometryNow();
        return {g.axesWidth, g.indent, g.xmax, g.ymax};
    }

    std::unique_ptr<TDiagram> diagram;
};

void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void drag(QWidget *w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The picture's x at `percent` of the plot's width.
int plotX(const Chart &c, double percent)
{
    const ChartGeometry g = c.view()->geometryNow();
    return g.axesWidth + static_cast<int>(std::lround(g.xmax * percent / 100));
}

} // namespace

TEST(ChartPlot, GeometryGridAndAxisAtTheirPixels)
{
    Chart c;
    const ChartGeometry g = c.view()->geometryNow();
    EXPECT_EQ(g.indent, 50);
    EXPECT_EQ(g.ymax, 400);
    EXPECT_EQ(g.xmax, 1000 - g.axesWidth - 20);
    const TTypeAxis &axis = c.view()->axis(0);
    // One visible axis: 85 + its widest label + 20, the axis line 5 pixels inside.
    EXPECT_GT(g.axesWidth, 105);
    EXPECT_EQ(axis.CoordOffset, g.axesWidth - 5);

    // Dotted vertical grid lines every 200 pixels of plot width, and eleven horizontal ones.
    const int J = g.xmax / 200;
    ASSERT_EQ(J, 4);
    for (int i = 1; i <= J; ++i) {
        const int x = g.axesWidth + i * g.xmax / J;
        EXPECT_EQ(c.at(x, g.indent + 2), silver) << i;
        EXPECT_EQ(c.at(x, g.indent + 3), white) << i;
        // A date and a time label under each line, in the bottom margin.
        EXPECT_LT(c.count(QRect(x - 40, g.indent + g.ymax + 1, 80, g.indent - 1), white),
                  80 * (g.indent - 1));
    }
    for (int i = 0; i <= 10; ++i) {
        const int y = g.indent + i * g.ymax / 10;
        EXPECT_EQ(c.at(g.axesWidth + 500, y), silver) << i;
        EXPECT_EQ(c.at(g.axesWidth + 501, y), white) << i;
    }
    // The axis line and its ticks in the axis's colour (black here: the holder's default).
    c.diagram->SetColor(0, 0x00FF00);
    c.diagram->PictureUpData();
    const QRgb green = 0xFF00FF00;
    EXPECT_EQ(c.at(axis.CoordOffset, g.indent), green);
    EXPECT_EQ(c.at(axis.CoordOffset, 500 - g.indent - 1), green);
    EXPECT_EQ(c.at(axis.CoordOffset, 500 - g.indent + 1), white);
    EXPECT_EQ(c.at(axis.CoordOffset + 1, g.indent + 40), green); // a tick
    EXPECT_EQ(c.at(axis.CoordOffset - 1, g.indent + 40), green);
    EXPECT_EQ(c.at(axis.CoordOffset + 2, g.indent + 40), white);
}

TEST(ChartPlot, CurvePointsIncludingTheFirstSample)
{
    Chart c;
    EXPECT_EQ(c.view()->viewStart(), 0);
    EXPECT_EQ(c.view()->viewEnd(), 100);
    // Sample j lies at its time and value; a line starts at it (its own end pixel is the next
    // line's start), so every sample but the last is drawn, sample 0 included.
    for (int j : {0, 1, 25, 50, 99}) {
        const QPoint p = c.samplePoint(j, j);
        EXPECT_EQ(c.at(p.x(), p.y()), red) << "sample " << j;
    }
    EXPECT_EQ(c.samplePoint(0, 0), QPoint(c.plotRect().left(), c.plotRect().top() + 400));
    // Between samples the line is continuous: every column of the plot has the curve.
    const QRect plot = c.plotRect();
    for (int x = plot.left(); x < plot.left() + plot.width() - 1; x += 37)
        EXPECT_GT(c.count(QRect(x, 0, 1, 500), red), 0) << x;
}

TEST(ChartPlot, GapsLongerThanTheLimitBreakTheCurve)
{
    // Samples 90 s apart are joined; a sample 3 minutes later stands alone.
    TDiagram d(nullptr);
    d.control()->resize(1000, 500);
    d.AddChannal("CH4", "ppm");
    d.SetRange(0, 100, 0);
    d.SetColor(0, redTColor);
    d.SetLongLineTime(2);
    TDatagraphTime t = minuteFrom10(0);
    d.AddPointValue(0, t, 50);
    t.min = 1;
    t.sec = 30;
    d.AddPointValue(0, t, 50);
    t.min = 4;
    t.sec = 30;
    d.AddPointValue(0, t, 50);
    t.min = 6;
    t.sec = 0;
    d.AddPointValue(0, t, 50);
    d.SetRangeAutoFull();
    d.PictureUpData();
    const ChartGeometry g = d.control()->geometryNow();
    const QImage &p = d.control()->picture();
    const int y = g.indent + 200;
    auto redBetween = [&](double from, double to) {
        int n = 0;
        for (int x = g.axesWidth + int(g.xmax * from) + 2; x < g.axesWidth + int(g.xmax * to) - 2;
             ++x)
            n += p.pixel(x, y) == red ? 1 : 0;
        return n;
    };
    EXPECT_GT(redBetween(0, 1.5 / 6), 0);       // 0:00 - 1:30 joined
    EXPECT_EQ(redBetween(1.5 / 6, 4.5 / 6), 0); // 1:30 - 4:30 (3 minutes) not
    EXPECT_GT(redBetween(4.5 / 6, 1), 0);       // 4:30 - 6:00 joined
}

TEST(ChartPlot, HostileValuesAndRangesDrawNothingHarmful)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Row
    {
        const char *what;
        long double max, min, value;
        int curvePixels; // -1: some, 0: none
    };
    const Row rows[] = {
        // A flat curve beyond the range lies outside the image (above) or in the rows the plot
        // whitens (below): it shows nothing.
        {"value +inf", 100, 0, inf, 0},       {"value 1e30", 100, 0, 1e30L, 0},
        {"value 1e4000", 100, 0, 1e4000L, 0}, {"value -inf", 100, 0, -inf, 0},
        {"value -1e30", 100, 0, -1e30L, 0},   {"Max = Min", 50, 50, 50, 0},
        {"Max below Min", 0, 100, 50, -1},    {"Max infinite", inf, 0, 50, 0},
        {"Max not a number", nan, 0, 50, 0},  {"huge range", 1e4000L, -1e4000L, 50, -1},
    };
    for (const Row &r : rows) {
        Chart c(0);
        c.diagram->SetRange(0, r.max, r.min);
        for (int j = 0; j < 20; ++j)
            c.diagram->AddPointValue(0, minuteFrom10(j), r.value);
        c.redraw();
        const ChartGeometry g = c.view()->geometryNow();
        // Curves only: the axis at the left is red too.
        const int n = c.count(QRect(g.axesWidth, 0, 1000, 500), red);
        if (r.curvePixels == 0) {
            EXPECT_EQ(n, 0) << r.what;
        } else {
            EXPECT_GT(n, 0) << r.what;
        }
        // No curve is left in the two rows the plot whitens under itself (the time labels are
        // drawn over them afterwards).
        for (int y : {g.ymax + 2, g.ymax + 3})
            for (int x = 0; x < g.width; ++x)
                ASSERT_NE(c.view()->workImage().pixel(x, y), red) << r.what;
    }
}

TEST(ChartPlot, CurveLeavingTheRangeEndsAtTheEdges)
{
    Chart c(0);
    for (int j = 0; j < 20; ++j)
        c.diagram->AddPointValue(0, minuteFrom10(j), j % 2 ? 1e30L : -1e30L);
    c.redraw();
    const ChartGeometry g = c.view()->geometryNow();
    EXPECT_GT(c.count(QRect(g.axesWidth, g.indent, g.xmax, 1), red), 0);              // top row
    EXPECT_GT(c.count(QRect(g.axesWidth, g.indent + g.ymax + 1, g.xmax, 1), red), 0); // below
    EXPECT_EQ(c.count(QRect(0, 0, 1000, g.indent), red), 0); // never above the plot
}

TEST(ChartPlot, TooFewSamplesOrNoRoomDrawNoCurve)
{
    {
        Chart one(1);
        EXPECT_EQ(one.count(QRect(0, 0, 1000, 500), red), 0);
        Chart two(2); // both samples are in the view, the first one included
        EXPECT_GT(two.count(two.plotRect(), red), 0);
    }
    // A plot with no width (a narrow control) draws nothing, and a drag on it does not zoom.
    Chart narrow(101, 100, 500);
    EXPECT_LE(narrow.view()->geometryNow().xmax, 0);
    EXPECT_EQ(narrow.count(QRect(0, 0, 100, 500), red), 0);
    drag(narrow.view(), {10, 100}, {90, 300});
    EXPECT_EQ(narrow.view()->rangeMode(), Graph_fullAdd);
}

TEST(ChartZoom, MouseStates)
{
    struct Row
    {
        const char *what;
        double fromPercent;
        int fromY;
        double toPercent; // < 0: the press point + dx
        int dx, toY;
        TModeGraph mode;
        int start, end;
        double bandStart, bandEnd;
    };
    const Row rows[] = {
        {"click", 50, 250, 50, 0, 250, Graph_fullAdd, 0, 100, 0, 100},
        {"20 px right and down", 24.5, 150, -1, 20, 170, Graph_fullAdd, 0, 100, 0, 100},
        {"21 px right and down", 24.5, 150, -1, 21, 171, Graph_Zoom, 25, 26, 25, 30.25},
        {"to the left", 60.5, 150, 24.5, 0, 350, Graph_fullAdd, 0, 100, 0, 100},
        {"upwards", 24.5, 350, 60.5, 0, 150, Graph_fullAdd, 0, 100, 0, 100},
        {"inside the data", 24.5, 150, 60.5, 0, 350, Graph_Zoom, 25, 60, 25, 75},
        {"to the newest", 24.5, 150, 100, 0, 350, Graph_ZoomAdd, 25, 100, 25, 75},
        {"short of the newest", 24.5, 150, 99.5, 0, 350, Graph_Zoom, 25, 99, 25, 75},
        {"into the margin", 24.5, 150, 110, 0, 350, Graph_ZoomAdd, 25, 100, 25, 75},
    };
    for (const Row &r : rows) {
        Chart c;
        const int fromX = plotX(c, r.fromPercent);
        const int toX = r.toPercent < 0 ? fromX + r.dx : plotX(c, r.toPercent);
        mouse(c.view(), QEvent::MouseButtonPress, {fromX, r.fromY}, Qt::LeftButton);
        EXPECT_TRUE(c.view()->dragging()) << r.what;
        EXPECT_EQ(c.view()->rangeMode(), Graph_Zoom) << r.what;
        mouse(c.view(), QEvent::MouseMove, {toX, r.toY}, Qt::LeftButton);
        mouse(c.view(), QEvent::MouseButtonRelease, {toX, r.toY}, Qt::NoButton);
        EXPECT_FALSE(c.view()->dragging()) << r.what;
        EXPECT_EQ(c.view()->rangeMode(), r.mode) << r.what;
        EXPECT_EQ(c.view()->viewStart(), r.start) << r.what;
        EXPECT_EQ(c.view()->viewEnd(), r.end) << r.what;
        EXPECT_NEAR(double(c.view()->bandStart()), r.bandStart, 1e-9) << r.what;
        EXPECT_NEAR(double(c.view()->bandEnd()), r.bandEnd, 1e-9) << r.what;
    }
}

TEST(ChartZoom, ZoomsNestFollowNewDataAndReset)
{
    Chart c;
    drag(c.view(), {plotX(c, 24.5), 150}, {plotX(c, 60.5), 350});
    ASSERT_EQ(c.view()->viewStart(), 25);
    ASSERT_EQ(c.view()->viewEnd(), 60);
    // The zoomed view is drawn: sample 40 (value 40) lies inside the band 25 .. 75.
    EXPECT_GT(c.count(c.plotRect(), red), 0);

    // A zoom in older data stays when samples arrive.
    c.diagram->AddPointValue(0, minuteFrom10(101), 101);
    c.diagram->SetRangeAutoFull();
    c.diagram->PictureUpData_onlyData();
    EXPECT_EQ(c.view()->viewStart(), 25);
    EXPECT_EQ(c.view()->viewEnd(), 60);
    EXPECT_EQ(c.view()->wholeEnd(), 101);

    // Nested: a rectangle inside the zoom narrows both the time and the band.
    drag(c.view(), {plotX(c, 24.5), 150}, {plotX(c, 60.5), 350});
    EXPECT_EQ(c.view()->rangeMode(), Graph_Zoom);
    EXPECT_EQ(c.view()->viewStart(), 34);
    EXPECT_EQ(c.view()->viewEnd(), 46);
    EXPECT_NEAR(double(c.view()->bandStart()), 37.5, 1e-9);
    EXPECT_NEAR(double(c.view()->bandEnd()), 62.5, 1e-9);

    // A click returns to the whole chart.
    drag(c.view(), {500, 250}, {500, 250});
    EXPECT_EQ(c.view()->rangeMode(), Graph_fullAdd);
    EXPECT_EQ(c.view()->viewStart(), 0);
    EXPECT_EQ(c.view()->viewEnd(), 101);

    // A zoom reaching the newest sample keeps its width and moves with every new one.
    drag(c.view(), {plotX(c, 50.5), 150}, {plotX(c, 100), 350});
    ASSERT_EQ(c.view()->rangeMode(), Graph_ZoomAdd);
    const int width = c.view()->viewEnd() - c.view()->viewStart();
    for (int j = 102; j < 105; ++j) {
        c.diagram->AddPointValue(0, minuteFrom10(j), 50);
        c.diagram->SetRangeAutoFull();
        c.diagram->PictureUpData_onlyData();
        EXPECT_EQ(c.view()->viewEnd(), j);
        EXPECT_EQ(c.view()->viewEnd() - c.view()->viewStart(), width);
    }
}

// A zoom released at the view's end follows new data also when samples arrived during the drag
// (a scanner poll): released at the right edge, or in the margin beyond it.
TEST(ChartZoom, AZoomToTheNewestFollowsSamplesThatArrivedDuringTheDrag)
{
    for (const double toPercent : {100.0, 110.0}) {
        SCOPED_TRACE(toPercent);
        Chart c;
        const QPoint release(plotX(c, toPercent), 350);
        mouse(c.view(), QEvent::MouseButtonPress, {plotX(c, 50.5), 150}, Qt::LeftButton);
        mouse(c.view(), QEvent::MouseMove, release, Qt::LeftButton);
        c.diagram->AddPointValue(0, minuteFrom10(101), 50);
        c.diagram->SetRangeAutoFull();
        c.diagram->PictureUpData_onlyData();
        EXPECT_EQ(c.view()->viewEnd(), 100) << "the view stays while the user drags";
        mouse(c.view(), QEvent::MouseButtonRelease, release, Qt::NoButton);
        ASSERT_EQ(c.view()->rangeMode(), Graph_ZoomAdd);
        EXPECT_EQ(c.view()->viewEnd(), 101);
        const int width = c.view()->viewEnd() - c.view()->viewStart();
        c.diagram->AddPointValue(0, minuteFrom10(102), 50);
        c.diagram->SetRangeAutoFull();
        c.diagram->PictureUpData_onlyData();
        EXPECT_EQ(c.view()->viewEnd(), 102);
        EXPECT_EQ(c.view()->viewEnd() - c.view()->viewStart(), width);
    }
}

TEST(ChartZoom, ViewStaysInsideFewerSamplesAfterARebuild)
{
    Chart c;
    drag(c.view(), {plotX(c, 70.5), 150}, {plotX(c, 90.5), 350});
    ASSERT_EQ(c.view()->rangeMode(), Graph_Zoom);
    ASSERT_GE(c.view()->viewStart(), 70);
    // The archive window rebuilds its chart from fewer records.
    c.diagram->clearAllData();
    for (int j = 0; j < 10; ++j)
        c.diagram->AddPointValue(0, minuteFrom10(j), j * 10);
    c.redraw();
    EXPECT_GE(c.view()->viewStart(), 0);
    EXPECT_LE(c.view()->viewEnd(), 9);
    EXPECT_LT(c.view()->viewStart(), c.view()->viewEnd());
    EXPECT_GT(c.count(QRect(0, 0, 1000, 500), red), 0);
    // Cleared to nothing: a redraw shows no curve left over from before.
    c.diagram->clearAllData();
    c.redraw();
    EXPECT_EQ(c.count(QRect(0, 0, 1000, 500), red), 0);
    EXPECT_EQ(c.view()->viewEnd(), -1);
    drag(c.view(), {plotX(c, 10), 150}, {plotX(c, 90), 350}); // no crash on an empty view
    EXPECT_EQ(c.view()->rangeMode(), Graph_fullAdd);
}

TEST(ChartCursor, ReadOutOnlyInsideThePlot)
{
    Chart c;
    const ChartGeometry g = c.view()->geometryNow();
    const QImage &axes = c.view()->axesImage();
    const QRect band(0, axes.height() - g.indent + 10, axes.width(), g.indent - 10);
    auto inkInBand = [&] {
        int n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                n += c.view()->picture().pixel(x, y) != white ? 1 : 0;
        return n;
    };
    EXPECT_EQ(inkInBand(), 0);
    const struct
    {
        const char *where;
        QPoint at;
        bool shown;
    } rows[] = {
        {"in the plot", {g.axesWidth + g.xmax / 2, 250}, true},
        {"top margin", {g.axesWidth + g.xmax / 2, 20}, false},
        {"bottom margin", {g.axesWidth + g.xmax / 2, 480}, false},
        {"over the axes", {g.axesWidth / 2, 250}, false},
        {"right margin", {995, 250}, false},
    };
    for (const auto &r : rows) {
        mouse(c.view(), QEvent::MouseMove, r.at, Qt::NoButton);
        if (r.shown) {
            EXPECT_GT(inkInBand(), 0) << r.where;
        } else {
            EXPECT_EQ(inkInBand(), 0) << r.where;
        }
    }
}

namespace {

struct JpegHeader
{
    bool baseline = false;
    bool progressive = false;
    int precision = 0, width = 0, height = 0, components = 0;
};

// Walks the markers up to the first frame header.
JpegHeader readHeader(const QByteArray &b)
{
    JpegHeader h;
    auto u8 = [&](qsizetype i) {
        return static_cast<uint8_t>(b[i]);
    };
    if (b.size() < 4 || u8(0) != 0xFF || u8(1) != 0xD8)
        return h;
    qsizetype i = 2;
    while (i + 4 <= b.size() && u8(i) == 0xFF) {
        const uint8_t marker = u8(i + 1);
        const int length = u8(i + 2) << 8 | u8(i + 3);
        if (marker == 0xC0 || marker == 0xC2) {
            h.baseline = marker == 0xC0;
            h.progressive = marker == 0xC2;
            h.precision = u8(i + 4);
            h.height = u8(i + 5) << 8 | u8(i + 6);
            h.width = u8(i + 7) << 8 | u8(i + 8);
            h.components = u8(i + 9);
            return h;
        }
        i += 2 + length;
    }
    return h;
}

} // namespace

TEST(ChartPicture, BaselineJpegOfTheControlsSize)
{
    Chart c(101, 640, 360);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("chart.jpg");
    ASSERT_TRUE(c.diagram->SaveToPictureFile(path).saved());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const JpegHeader h = readHeader(bytes);
    EXPECT_TRUE(h.baseline);
    EXPECT_FALSE(h.progressive);
    EXPECT_EQ(h.precision, 8);
    EXPECT_EQ(h.components, 3);
    EXPECT_EQ(h.width, 640);
    EXPECT_EQ(h.height, 360);
    const QImage decoded = charttest::decodeJpeg(bytes);
    EXPECT_EQ(decoded.size(), QSize(640, 360));
    EXPECT_GT(charttest::curvePixels(decoded, c.view()->geometryNow()), 100);

    // A folder that does not exist: reported, and nothing written.
    const ChartSaveResult failed = c.diagram->SaveToPictureFile(dir.filePath("no/such/x.jpg"));
    EXPECT_EQ(failed.status, ChartSaveResult::Failed);
    EXPECT_FALSE(failed.error.isEmpty());
}
