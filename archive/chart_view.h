#pragma once
// The chart control (TAllDiagram): value axes at the left, a dotted grid, one curve per visible
// channel over a time axis, time labels below, a mouse rectangle that zooms and a click that
// returns to the whole chart, and the values under the cursor. It draws on off-screen images and
// shows the composed one, so the screen never shows a half-drawn chart. The chart data holder
// (TDiagram, archive/chart_data.h) owns the channels and stamps; the control reads them in place.

#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QString>
#include <QWidget>

#include "archive/chart_file.h"
#include "archive/chart_samples.h"

// How the view follows new data from the holder.
enum TModeGraph
{
    Graph_fullAdd, // the view is the whole range, whatever the holder gives
    Graph_Zoom,    // a user's zoom (or a drag under way): the view stays
    Graph_ZoomAdd, // a zoom that reached the newest sample: same width, ends at the newest
};

// One value axis, one per chart channel in the holder's order.
struct TTypeAxis
{
    long double Max = 1000;
    long double Min = 0;
    long double Kus = 1; // value per pixel
    uint32_t Color = 0;  // 0x00BBGGRR
    QString name;
    int32_t countNote = 10; // tick intervals
    int32_t LBS = 0;        // label decimals
    bool visible = true;
    int32_t CoordOffset = 0; // x of the axis line in the axes image
};

// Where the plot sits, from the control's size and the axes column.
struct ChartGeometry
{
    int width = 0;
    int height = 0;
    int indent = 0;    // top and bottom margin, Trunc(0.1 * height)
    int axesWidth = 0; // the value-axes column at the left
    int xmax = 0;      // plot width in pixels: width - axesWidth - 20
    int ymax = 0;      // plot height: height - 2 * indent

    bool plotHasRoom() const { return xmax > 0 && ymax > 0; }
};

class TAllDiagram : public QWidget
{
    Q_OBJECT

public:
    // Pixels the release must lie beyond the press, right and down, for a zoom.
    static constexpr int ZoomDragMin = 20;

    explicit TAllDiagram(QWidget *parent = nullptr);
    ~TAllDiagram() override;

    // Axes (one per holder channel, added and removed with them).
    void Add_Axis(long double Max, long double Min, uint32_t colour, const QString &name);
    void AxisSetRange(int axis, long double Max, long double Min);
    void AxisSetColor(int axis, uint32_t colour);
    void SetVisibleAxis(int axis, bool visible);
    void ClearAll();
    int axisCount() const { return static_cast<int>(Axis.size()); }
    const TTypeAxis &axis(int index) const { return Axis[static_cast<std::size_t>(index)]; }

    // The holder's arrays and the sample range it gives (its whole range: 0 .. samples - 1).
    // Applies the range mode; the view is kept inside the samples held.
    void SetRangeData(int32_t start, int32_t end, std::vector<TDatagraphValue> *values,
                      const std::vector<TDatagraphTime> *times, int32_t samplesHeld);
    // Samples further apart than this many minutes are not joined by a line.
    void SetLongLineTime(int32_t minutes) { Timeline = minutes; }
    int32_t longLineTime() const { return Timeline; }
    void SetVisibleGraph(int channel, bool visible);

    // Redraws. A full redraw is pain(), pain_Work(), pain_copy_BitMap(); the scanner's per-poll
    // redraw clears only the working image and keeps the axes.
    void pain();                            // images to the control's size, cleared, axes drawn
    void pain_Axis();                       // the value-axes column
    void pain_BM_Work_clear();              // working image white
    void pain_Work();                       // grid, curves, time labels, composition
    void pain_copy_BitMap();                // shows the composed picture
    void statusreadCreateData(int percent); // at 0 or below: a white chart

    // The cursor read-out below the axes, for the last cursor point.
    void PaintMouseMuve();

    // The size the picture is drawn at while the control has never been shown: its place in the
    // window as designed. Without one, the control's own size.
    void setDesignedSize(const QSize &size) { m_designedSize = size; }
    QSize designedSize() const { return m_designedSize; }

    // The chart drawn anew at the control's size (or the designed size, see above) as a baseline
    // JPEG (quality 100, 24-bit colour); an empty optional with `error` set when encoding failed.
    std::optional<QByteArray> pictureJpeg(QString *error = nullptr);
    // Saves that picture under `name`.
    ChartSaveResult SAvePicture(const QString &name);

    // Scales.
    static int GetLBS(long double range);
    static int64_t AddOneTime(const TDatagraphTime &stamp);
    TDatagraphTime CalcTimeFromAxis(long double offset) const; // from TimeStart
    static long double CalcFromRangeEnd(long double p, long double v) { return p * v / 100; }
    static long double CalcFromRangeEndText(long double p, long double Min, long double Max)
    {
        return Min + (Max - Min) * (100 - p) / 100;
    }

    // State, for the holder, the windows and tests.
    ChartGeometry geometryNow() const;
    TModeGraph rangeMode() const { return LockRange; }
    int32_t viewStart() const { return StepCountStartPos; }
    int32_t viewEnd() const { return StepCountEndPos; }
    int32_t wholeStart() const { return mStepCountStartPos; }
    int32_t wholeEnd() const { return mStepCountEndPos; }
    long double bandStart() const { return RangeStart; }
    long double bandEnd() const { return RangeEnd; }
    bool dragging() const { return buttonlick; }
    int64_t timeStart() const { return TimeStart; }
    long double timeSpan() const { return TimeD; }
    const QImage &picture() const { return BM; }
    const QImage &axesImage() const { return BM_axis; }
    const QImage &workImage() const { return BM_work; }

    // The mouse handlers (any button acts alike); the widget's events call them.
    void DMouseDown(int x, int y);
    void DMouseMove(int x, int y);
    void DMouseUp(int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A new size or a showing again draws the chart anew at the control's size: a picture made
    // while its panel was hidden has the size the control had then.
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void redrawAtSize();
    void drawGrid(const ChartGeometry &g);
    void drawCurves(const ChartGeometry &g);
    void drawTimeLabels(const ChartGeometry &g);
    void compose(const ChartGeometry &g);
    void clampView();
    // The zoom searches: the sample under p percent of the view's width.
    int32_t CalcpOSFromAxis(long double p, bool startSearch, int32_t newStart) const;
    bool haveData() const { return ValueData && TimeData; }
    int64_t keyAt(int32_t index) const;

    QImage BM_work;
    QImage BM_axis;
    QImage BM;
    std::optional<QImage> BM_mouse;
    std::vector<TTypeAxis> Axis;
    int32_t indent_from_edge = 0;
    std::vector<TDatagraphValue> *ValueData = nullptr;
    const std::vector<TDatagraphTime> *TimeData = nullptr;
    int32_t samplesHeld = 0;
    bool buttonlick = false;
    TModeGraph LockRange = Graph_fullAdd;
    int32_t MouseStartX = 0, MouseStartY = 0;
    int32_t MouseMoveX = 0, MouseMoveY = 0;
    int32_t MouseCoordX = 0, MouseCoordY = 0;
    int32_t pressWholeEnd = -1; // the whole range's end when the drag began
    long double RangeStart = 0;
    long double RangeEnd = 100;
    int32_t mStepCountStartPos = 0, mStepCountEndPos = -1;
    int64_t TimeStart = 0;
    long double TimeD = 0;
    int32_t Timeline = 0;
    int32_t StepCountStartPos = 0, StepCountEndPos = -1;
    QSize m_designedSize;
    bool m_everShown = false;
};
