#pragma once
// The chart data holder (TDiagram): channels with one value per sample and the samples' time
// stamps, and the chart control that draws them, placed in the calling window's container. The
// archive window and the scanner feed it and pass their legend's events on to it.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "archive/chart_file.h"
#include "archive/chart_samples.h"
#include "archive/chart_view.h"

class QWidget;

class TDiagram
{
public:
    static constexpr int32_t CapacityStep = 1000;

    // The control fills `container` (a zero-margin layout is added when it has none); it belongs
    // to the container and goes with it, or earlier with the holder.
    explicit TDiagram(QWidget *container);
    ~TDiagram();
    TDiagram(const TDiagram &) = delete;
    TDiagram &operator=(const TDiagram &) = delete;

    // Channels. A channel number outside 0 .. CountRecordChannal - 1 changes nothing.
    void AddChannal(const QString &name, const QString &units); // black, 0 .. 1000, visible
    void SetRange(int channel, long double Max, long double Min);
    void SetRangeMax(int channel, long double Max);
    void SetRangeMin(int channel, long double Min);
    void SetColor(int channel, uint32_t colour); // 0x00BBGGRR
    void SetVisibleAxis(int channel, bool visible);
    void SetVisibleGraph(int channel, bool visible);
    void SetLongLineTime(int32_t minutes);

    // One value of one channel at a stamp. Not-a-number is dropped. A stamp equal to the last
    // sample's fills (or replaces) that channel's value there; any other stamp opens a new sample.
    void AddPointValue(int channel, const TDatagraphTime &stamp, long double value);

    // The view's range: the whole range (0 .. samples - 1), then handed to the control.
    void SetRangeAutoFull();
    void UpData();
    void PictureUpData();          // full redraw: axes, grid, curves, labels
    void PictureUpData_onlyData(); // the scanner's per-poll redraw: the axes stay

    void clearAll();     // no channels, no samples, no axes
    void clearAllData(); // no samples; channels keep their names, units, colours, ranges, flags

    // Files. The text file is written only when there is something in it.
    std::optional<QByteArray> textFileBytes() const;
    ChartSaveResult SaveToTextFile(const QString &name) const;
    ChartSaveResult SaveToPictureFile(const QString &name);

    const TgraphParam &data() const { return Data; }
    TAllDiagram *control() const { return graphDiagram.data(); }
    int32_t StepCountStartPos = 0;
    int32_t StepCountEndPos = -1;

private:
    bool validChannel(int channel) const
    {
        return channel >= 0 && channel < Data.CountRecordChannal;
    }
    void AddStepRecords();

    QPointer<TAllDiagram> graphDiagram;
    TgraphParam Data;
};
