#pragma once
// Looking at chart pictures in tests: a JPEG file decoded by libjpeg itself (not Qt's plugin, so
// a file Qt would accept but other programs would not still fails), and the curve pixels in the
// plot area of a picture, where only a curve draws anything other than the white ground and the
// silver grid.

#include <csetjmp>
#include <vector>

#include <QByteArray>
#include <QImage>

#include <jpeglib.h>

#include "archive/chart_view.h"

namespace charttest {

struct DecodeError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" inline void decodeFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<DecodeError *>(info->err)->jump, 1);
}

// The decoded picture (RGB888); a null image when the bytes do not decode.
inline QImage decodeJpeg(const QByteArray &bytes)
{
    jpeg_decompress_struct info;
    DecodeError err;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = decodeFailed;
    QImage image;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// Pixels of the plot area (as the control's geometry places it) darker than the silver grid:
// the curves. A JPEG softens edges, hence a threshold rather than exact colours.
inline int curvePixels(const QImage &picture, const ChartGeometry &g)
{
    int count = 0;
    for (int y = g.indent + 1; y < g.indent + g.ymax - 1 && y < picture.height(); ++y)
        for (int x = g.axesWidth + 1; x < g.axesWidth + g.xmax - 1 && x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) + qGreen(c) + qBlue(c) < 3 * 120)
                ++count;
        }
    return count;
}

} // namespace charttest
