/*
 * Writes a chart file through the platform's atomic writer and returns Saved, or Failed with the
 * writer's error text.
 */
#include "archive/chart_file.h"

#include "platform/atomic_file.h"

ChartSaveResult writeChartFile(const QString &path, const QByteArray &bytes)
{
    const platform::FileWriteResult written = platform::writeFileAtomically(path, bytes);
    if (!written)
        return {ChartSaveResult::Failed, written.error};
    return {ChartSaveResult::Saved, {}};
}
