/*
 * Writes a chart file through QSaveFile, so the target is replaced only when every byte was
 * written.
 */
#include <QSaveFile>

#include "archive/chart_data.h"

ChartSaveResult writeChartFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // commit() runs only after a full write succeeded; any failed step returns the file's error
    // text and leaves the target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {ChartSaveResult::Failed, file.errorString()};
    return {ChartSaveResult::Saved, {}};
}
