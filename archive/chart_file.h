#pragma once
// Saving a chart's files: the holder and the control produce the bytes, and this one place writes
// them whole or not at all, so a failed save never leaves half a file over a good one.

#include <QByteArray>
#include <QString>

// What a save of the chart gave. The holder's content never changes by a save.
struct ChartSaveResult
{
    enum Status
    {
        Saved,
        NothingToSave, // no sample since creation or the last clearing: no file is written
        Failed,
    };
    Status status = Failed;
    QString error; // why it failed, for the window's message

    bool saved() const { return status == Saved; }
};

ChartSaveResult writeChartFile(const QString &path, const QByteArray &bytes);
