#include "archive/chart_data.h"

#include <limits>

#include <cmath>

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "archive/chart_text_file.h"
#include "platform/atomic_file.h"

TDiagram::TDiagram(QWidget *container)
{
    graphDiagram = new TAllDiagram(container);
    if (container) {
        QLayout *layout = container->layout();
        if (!layout) {
            layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        layout->addWidget(graphDiagram);
    }
    graphDiagram->show();
}

TDiagram::~TDiagram()
{
    // The control reads the arrays in place; it must not outlive them.
    delete graphDiagram.data();
}

void TDiagram::AddChannal(const QString &name, const QString &units)
{
    TDatagraphValue channel;
    channel.Color = 0;
    channel.name = name;
    channel.units = units;
    channel.Max = 1000;
    channel.Min = 0;
    channel.visible = true;
    // A channel added after samples exist was not measured at their times: those samples are
    // gaps (drawn as none, written as "NAN"), never zeros that read like a measured value.
    channel.Value.assign(static_cast<std::size_t>(Data.CountRecordMax),
                         std::numeric_limits<long double>::quiet_NaN());
    Data.Data.push_back(std::move(channel));
    ++Data.CountRecordChannal;
    if (graphDiagram)
        graphDiagram->Add_Axis(1000, 0, 0, name);
}

void TDiagram::SetRange(int channel, long double Max, long double Min)
{
    if (!validChannel(channel))
        return;
    TDatagraphValue &ch = Data.Data[static_cast<std::size_t>(channel)];
    ch.Max = Max;
    ch.Min = Min;
    if (graphDiagram)
        graphDiagram->AxisSetRange(channel, Max, Min);
}

void TDiagram::SetRangeMax(int channel, long double Max)
{
    if (validChannel(channel))
        SetRange(channel, Max, Data.Data[static_cast<std::size_t>(channel)].Min);
}

void TDiagram::SetRangeMin(int channel, long double Min)
{
    if (validChannel(channel))
        SetRange(channel, Data.Data[static_cast<std::size_t>(channel)].Max, Min);
}

void TDiagram::SetColor(int channel, uint32_t colour)
{
    if (!validChannel(channel))
        return;
    Data.Data[static_cast<std::size_t>(channel)].Color = colour;
    if (graphDiagram)
        graphDiagram->AxisSetColor(channel, colour);
}

void TDiagram::SetVisibleAxis(int channel, bool visible)
{
    if (validChannel(channel) && graphDiagram)
        graphDiagram->SetVisibleAxis(channel, visible);
}

void TDiagram::SetVisibleGraph(int channel, bool visible)
{
    if (!validChannel(channel))
        return;
    // Also before the control has been given the arrays.
    Data.Data[static_cast<std::size_t>(channel)].visible = visible;
}

void TDiagram::SetLongLineTime(int32_t minutes)
{
    if (graphDiagram)
        graphDiagram->SetLongLineTime(minutes);
}

void TDiagram::AddStepRecords()
{
    // resize grows the storage geometrically underneath, so a long scan does not copy every
    // array at each step of 1000; the capacity the holder reports stays a multiple of 1000.
    Data.CountRecordMax += CapacityStep;
    const auto capacity = static_cast<std::size_t>(Data.CountRecordMax);
    Data.Time.resize(capacity);
    for (TDatagraphValue &ch : Data.Data)
        ch.Value.resize(capacity, std::numeric_limits<long double>::quiet_NaN());
}

void TDiagram::AddPointValue(int channel, const TDatagraphTime &stamp, long double value)
{
    if (std::isnan(value) || !validChannel(channel))
        return;
    if (Data.CountRecordUse == Data.CountRecordMax)
        AddStepRecords();
    auto &values = Data.Data[static_cast<std::size_t>(channel)].Value;
    const int32_t used = Data.CountRecordUse;
    if (used > 0 && Data.Time[static_cast<std::size_t>(used - 1)] == stamp) {
        values[static_cast<std::size_t>(used - 1)] = value;
        return;
    }
    values[static_cast<std::size_t>(used)] = value;
    Data.Time[static_cast<std::size_t>(used)] = stamp;
    ++Data.CountRecordUse;
}

void TDiagram::SetRangeAutoFull()
{
    StepCountStartPos = 0;
    StepCountEndPos = Data.CountRecordUse - 1;
    UpData();
}

void TDiagram::UpData()
{
    // Also with no samples: the control then holds an empty view instead of one left over from
    // before a clearing.
    if (graphDiagram)
        graphDiagram->SetRangeData(StepCountStartPos, StepCountEndPos, &Data.Data, &Data.Time,
                                   Data.CountRecordUse);
}

void TDiagram::PictureUpData()
{
    // Also after a clearing, so that the chart does not go on showing curves it no longer holds.
    if (!graphDiagram)
        return;
    graphDiagram->pain();
    graphDiagram->pain_Work();
    graphDiagram->pain_copy_BitMap();
}

void TDiagram::PictureUpData_onlyData()
{
    if (!graphDiagram)
        return;
    graphDiagram->pain_BM_Work_clear();
    graphDiagram->pain_Work();
    graphDiagram->pain_copy_BitMap();
}

void TDiagram::clearAll()
{
    Data.Data.clear();
    Data.Time.clear();
    Data.CountRecordMax = 0;
    Data.CountRecordUse = 0;
    Data.CountRecordChannal = 0;
    StepCountStartPos = 0;
    StepCountEndPos = -1;
    if (graphDiagram) {
        graphDiagram->ClearAll();
        UpData();
    }
}

void TDiagram::clearAllData()
{
    Data.Time.clear();
    for (TDatagraphValue &ch : Data.Data)
        ch.Value.clear();
    Data.CountRecordMax = 0;
    Data.CountRecordUse = 0;
    StepCountStartPos = 0;
    StepCountEndPos = -1;
    UpData();
}

std::optional<QByteArray> TDiagram::textFileBytes() const
{
    return chart::chartTextFileBytes(Data);
}

ChartSaveResult TDiagram::SaveToTextFile(const QString &name) const
{
    const std::optional<QByteArray> bytes = textFileBytes();
    if (!bytes)
        return {ChartSaveResult::NothingToSave, {}};
    return writeChartFile(name, *bytes);
}

ChartSaveResult TDiagram::SaveToPictureFile(const QString &name)
{
    if (!graphDiagram)
        return {ChartSaveResult::Failed,
                platform::fileWriteFailure(name, QStringLiteral("нет графика")).error};
    return graphDiagram->SAvePicture(name);
}
