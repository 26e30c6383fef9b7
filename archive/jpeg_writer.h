#pragma once
// Chart pictures as JPEG through libjpeg itself rather than Qt's image plugin, so that the file is
// what the chart files have always been: baseline (not progressive), three 8-bit colour
// components, the library's default 2x2 chroma subsampling, at the quality asked for.

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace chart {

struct JpegResult
{
    std::optional<QByteArray> bytes; // the whole file; empty when encoding failed
    QString error;                   // libjpeg's own message when it failed
};

// Encodes `image` (any format; converted to 24-bit RGB) at `quality` (1..100).
JpegResult encodeJpeg(const QImage &image, int quality = 100);

} // namespace chart
