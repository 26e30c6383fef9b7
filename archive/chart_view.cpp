// The chart control's images, axes, grid, time labels, composition and picture.

#include "archive/chart_view.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>

#include "archive/chart_axes.h"
#include "archive/chart_raster.h"
#include "archive/jpeg_writer.h"
#include "platform/atomic_file.h"
#include "platform/colors.h"
#include "platform/dialogs.h"

namespace {

// The grid's dot colour, taken once as a raw pixel value for the raster.
constexpr QRgb silver = platform::colors::clSilver.rgb();

// Axis and channel colours are kept as 0x00BBGGRR; this gives the raster pixel for one.
QRgb rgbOf(uint32_t tcolor)
{
    return platform::colors::fromTColor(tcolor).rgb();
}

QFont chartFont(bool bold = false)
{
    QFont font(QStringLiteral("Times New Roman"), 8);
    font.setBold(bold);
    // The bold variant is also underlined; pain_Axis uses it for the axis names.
    font.setUnderline(bold);
    return font;
}

// Text drawn the way the chart was designed: the given point is the top-left of the text cell,
// which is filled white behind the text.
void textOut(QPainter &p, int x, int y, const QString &text)
{
    // drawText takes a baseline, so adding the ascent makes y the top of the text cell.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

void beginText(QPainter &p, const QColor &colour)
{
    // Opaque background mode fills each text cell white, hiding grid dots and ticks behind the
    // label.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setPen(colour);
}

QImage whiteImage(int w, int h)
{
    // Sizes below 1 are raised to 1, so a control not yet laid out still gets a non-null 32-bit
    // image that the raster will draw into.
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    image.fill(chart::white);
    return image;
}

} // namespace

TAllDiagram::TAllDiagram(QWidget *parent)
    : QWidget(parent), BM_work(whiteImage(1, 1)), BM_axis(whiteImage(5, 1200)), BM(whiteImage(1, 1))
{
    // Tracking makes mouseMoveEvent reach DMouseMove even while no button is held.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // paintEvent fills its whole area itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TAllDiagram::~TAllDiagram() = default;

void TAllDiagram::Add_Axis(long double Max, long double Min, uint32_t colour, const QString &name)
{
    TTypeAxis a;
    a.Max = Max;
    a.Min = Min;
    // Kus is set again by drawCurves from the plot height before any curve is drawn.
    a.Kus = 1;
    a.Color = colour;
    a.name = name;
    a.countNote = 10;
    a.LBS = GetLBS(Max - Min);
    Axis.push_back(a);
}

void TAllDiagram::AxisSetRange(int axis, long double Max, long double Min)
{
    if (axis < 0 || axis >= axisCount())
        return;
    TTypeAxis &a = Axis[static_cast<std::size_t>(axis)];
    a.Max = Max;
    a.Min = Min;
    // This Kus assumes a 1000-pixel plot; drawCurves replaces it with (Max - Min) / ymax at each
    // redraw.
    a.Kus = (Max - Min) / 1000;
    a.LBS = GetLBS(Max - Min);
}

void TAllDiagram::AxisSetColor(int axis, uint32_t colour)
{
    if (axis >= 0 && axis < axisCount())
        Axis[static_cast<std::size_t>(axis)].Color = colour;
}

void TAllDiagram::SetVisibleAxis(int axis, bool visible)
{
    if (axis >= 0 && axis < axisCount())
        Axis[static_cast<std::size_t>(axis)].visible = visible;
}

void TAllDiagram::ClearAll()
{
    // Only the axes go; the channel and stamp arrays belong to the holder and stay.
    Axis.clear();
}

void TAllDiagram::SetVisibleGraph(int channel, bool visible)
{
    // A curve's visibility is kept on the holder's channel, not on the axis; a null array or bad
    // index does nothing.
    if (ValueData && channel >= 0 && channel < static_cast<int>(ValueData->size()))
        (*ValueData)[static_cast<std::size_t>(channel)].visible = visible;
}

int TAllDiagram::GetLBS(long double range)
{
    return chart::axisDecimals(range);
}

int64_t TAllDiagram::AddOneTime(const TDatagraphTime &stamp)
{
    return chart::timeKey(stamp);
}

TDatagraphTime TAllDiagram::CalcTimeFromAxis(long double offset) const
{
    return chart::stampFromOffset(TimeStart, offset);
}

ChartGeometry TAllDiagram::geometryNow() const
{
    ChartGeometry g;
    g.width = BM_work.width();
    g.height = BM_work.height();
    // The indent follows the control's height while width and height follow BM_work, so the two
    // agree only after pain() resized the images.
    g.indent = static_cast<int>(std::trunc(height() * 0.1));
    g.axesWidth = BM_axis.width();
    g.xmax = g.width - g.axesWidth - 20;
    // Example: an 800x500 image, a 500-high control and a 120-pixel axes column give indent 50,
    // xmax 800 - 120 - 20 = 660 and ymax 500 - 100 = 400.
    g.ymax = g.height - 2 * g.indent;
    return g;
}

void TAllDiagram::pain()
{
    // Both images are made anew at the control's size; pain_Axis then rebuilds the axes column,
    // whose width depends on the labels.
    BM = whiteImage(width(), height());
    BM_work = whiteImage(width(), height());
    pain_Axis();
}

void TAllDiagram::pain_BM_Work_clear()
{
    BM_work.fill(chart::white);
}

void TAllDiagram::pain_copy_BitMap()
{
    // Nothing is drawn here: update() asks for a paint event, which copies BM to the screen.
    update();
}

void TAllDiagram::statusreadCreateData(int percent)
{
    // Positive progress leaves the picture alone; only 0 or below whitens both images and shows
    // them.
    if (percent > 0)
        return;
    BM.fill(chart::white);
    BM_work.fill(chart::white);
    pain_copy_BitMap();
}

void TAllDiagram::pain_Axis()
{
    // With no axes there is nothing to scale, and the previous axes image is kept.
    if (Axis.empty())
        return;
    const int H = std::max(height(), 1);
    const int indent = static_cast<int>(std::trunc(H * 0.1));
    int visibleCount = 0;
    for (const TTypeAxis &a : Axis)
        visibleCount += a.visible ? 1 : 0;

    const QFont regular = chartFont();
    const QFont bold = chartFont(true);
    const QFontMetrics fm(regular);
    const QFontMetrics fmBold(bold);
    const int h2 = fm.height() / 2;

    // Each visible axis widens the column by its widest label + 20 and stands at the new right
    // edge; the widths are known up front, so the column is allocated once.
    std::vector<int> right(Axis.size(), 0);
    int width = chart::axesBaseWidth(visibleCount);
    for (std::size_t i = 0; i < Axis.size(); ++i) {
        const TTypeAxis &a = Axis[i];
        if (!a.visible)
            continue;
        // The column width is measured on the band's top label alone, taken as the widest one.
        const QString widest = chart::axisLabel(a.Max * (100 - RangeStart) / 100, a.LBS);
        width += fm.horizontalAdvance(widest) + 20;
        right[i] = width;
    }
    BM_axis = whiteImage(width, H);

    chart::Raster raster(BM_axis);
    for (std::size_t i = 0; i < Axis.size(); ++i) {
        TTypeAxis &a = Axis[i];
        if (!a.visible)
            continue;
        const int w = right[i];
        // The axis line's x, five pixels left of the axis's right edge, as drawn below.
        a.CoordOffset = w - 5;
        const QRgb colour = rgbOf(a.Color);
        const double pixelStep = double(H - 2 * indent) / std::max(a.countNote, 1);
        for (int r = 0; r <= a.countNote; ++r) {
            // With H 500, indent 50 and 10 intervals, pixelStep is 40 and ticks fall at rows 50,
            // 90 up to 450.
            const int y = static_cast<int>(std::trunc(r * pixelStep)) + indent;
            // The tick runs leftward and, its end pixel left out, covers x = w-4, w-5 and w-6.
            raster.line(w - 4, y, w - 7, y, colour);
        }
        raster.line(w - 5, indent, w - 5, H - indent, colour);
    }

    QPainter p(&BM_axis);
    beginText(p, Qt::black);
    for (std::size_t i = 0; i < Axis.size(); ++i) {
        const TTypeAxis &a = Axis[i];
        if (!a.visible)
            continue;
        const int w = right[i];
        const double pixelStep = double(H - 2 * indent) / std::max(a.countNote, 1);
        const long double valueStep =
            (RangeEnd - RangeStart) * (a.Max - a.Min) / 100 / std::max(a.countNote, 1);
        // With Min 0, Max 1000, band 0..100 and 10 intervals, top is 1000 and each step down is
        // 100.
        const long double top = a.Min + (a.Max - a.Min) * (100 - RangeStart) / 100;
        p.setFont(regular);
        for (int r = 0; r <= a.countNote; ++r) {
            const int y = static_cast<int>(std::trunc(r * pixelStep)) + indent;
            const QString label = chart::axisLabel(top - r * valueStep, a.LBS);
            // Each label's right edge sits 8 pixels left of the axis's right edge, shifted up by
            // half its height to centre it on the tick.
            textOut(p, w - fm.horizontalAdvance(label) - 8, y - h2, label);
        }
        p.setFont(bold);
        // The name sits 20 pixels above the top tick, centred 18 pixels left of the axis's right
        // edge.
        textOut(p, w - fmBold.horizontalAdvance(a.name) / 2 - 18, indent - 20 - h2, a.name);
    }
}

void TAllDiagram::drawGrid(const ChartGeometry &g)
{
    chart::Raster raster(BM_work);
    // One vertical line per 200 pixels of plot width: xmax 660 gives J 3 and lines at x 220, 440
    // and 660; under 200 pixels none are drawn.
    const int J = g.xmax / 200;
    for (int i = 1; i <= J; ++i) {
        const int x = static_cast<int>(static_cast<int64_t>(i) * g.xmax / J);
        raster.dottedLine(x, 0, x, g.ymax, silver);
    }
    // pain_Work returns early when there are no axes, so front() is valid; the first axis's tick
    // count sets the horizontal lines.
    const int c = std::max(Axis.front().countNote, 1);
    for (int i = 0; i <= c; ++i) {
        const int y = static_cast<int>(static_cast<int64_t>(i) * g.ymax / c);
        raster.dottedLine(0, y, g.xmax, y, silver);
    }
}

void TAllDiagram::drawTimeLabels(const ChartGeometry &g)
{
    const int J = g.xmax / 200;
    // Without this return, a plot under 200 pixels wide would divide by zero below.
    if (J <= 0)
        return;
    QPainter p(&BM_work);
    p.setFont(chartFont());
    beginText(p, Qt::black);
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    for (int i = 1; i <= J; ++i) {
        // Each label's stamp is TimeStart plus i/J of the view's span, the same fraction as its
        // grid line's x.
        const TDatagraphTime stamp = CalcTimeFromAxis(i * TimeD / J);
        const double x = double(i) * g.xmax / J;
        const QString date = chart::dateLabel(stamp);
        const QString time = chart::timeLabel(stamp);
        // The date takes the first text row under the plot and the time the next, each centred on
        // its grid line.
        textOut(p, static_cast<int>(std::trunc(x - fm.horizontalAdvance(date) / 2.0)), g.ymax + 1,
                date);
        textOut(p, static_cast<int>(std::trunc(x - fm.horizontalAdvance(time) / 2.0)),
                g.ymax + th + 1, time);
    }
}

void TAllDiagram::compose(const ChartGeometry &g)
{
    QPainter p(&BM);
    p.drawImage(0, 0, BM_axis);
    // The plot area goes to the right of the axes column, shifted down by the indent; its height
    // of indent + ymax rows brings in the time labels under the plot.
    p.drawImage(QPoint(g.axesWidth, g.indent), BM_work,
                QRect(0, 0, g.width - g.axesWidth, g.indent + g.ymax));
}

std::optional<QByteArray> TAllDiagram::pictureJpeg(QString *error)
{
    // The picture on the screen may be older than the data or the panel's size; a hidden control
    // that was never laid out has no size of its own worth saving.
    if (!m_everShown && m_designedSize.isValid())
        resize(m_designedSize);
    // Redrawn first so the encoded picture matches the current data and size.
    redrawAtSize();
    chart::JpegResult result = chart::encodeJpeg(BM, 100);
    if (!result.bytes && error)
        *error = result.error;
    return result.bytes;
}

ChartSaveResult TAllDiagram::SAvePicture(const QString &name)
{
    QString error;
    const std::optional<QByteArray> bytes = pictureJpeg(&error);
    // An encoding failure is reported through the platform's write-failure text for this name, and
    // no file is written.
    if (!bytes)
        return {ChartSaveResult::Failed, platform::fileWriteFailure(name, error).error};
    return writeChartFile(name, *bytes);
}

void TAllDiagram::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect area = event->rect();
    // Whitened first, so any part of the area beyond BM shows white.
    p.fillRect(area, Qt::white);
    // Only the exposed rectangle is copied, from the same position in BM.
    p.drawImage(area.topLeft(), BM, area);
}

namespace {

// Event handlers are called by Qt: a failure inside one (an image that could not be allocated for
// a huge control) becomes a message instead of unwinding through the event loop.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        platform::showMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        platform::showMessage(QStringLiteral("Ошибка построения графика"));
    }
}

} // namespace

void TAllDiagram::redrawAtSize()
{
    guarded([this] {
        // The order matters: pain() sizes the images and draws the axes, pain_Work() draws and
        // composes the plot, then the result is shown.
        pain();
        pain_Work();
        pain_copy_BitMap();
    });
}

void TAllDiagram::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    redrawAtSize();
}

void TAllDiagram::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_everShown = true;
    // Only a size change since the last drawing needs a redraw here; resizeEvent handles changes
    // made while shown.
    if (BM.size() != size())
        redrawAtSize();
}

void TAllDiagram::mousePressEvent(QMouseEvent *event)
{
    // The point is read outside the guard; only the handler runs inside it, so its failure becomes
    // a message.
    const QPoint at = event->position().toPoint();
    guarded([&] { DMouseDown(at.x(), at.y()); });
}

void TAllDiagram::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    guarded([&] { DMouseMove(at.x(), at.y()); });
}

void TAllDiagram::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    guarded([&] { DMouseUp(at.x(), at.y()); });
}
