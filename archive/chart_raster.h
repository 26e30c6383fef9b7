#pragma once
// Pixel drawing of the chart into a 32-bit image, with the line rule of the desktop the chart was
// designed on: a line covers its start pixel and stops one pixel short of its end. Every pixel is
// checked against the image, so a point pinned one row outside the plot writes nothing. A curve of
// a hundred thousand samples is mostly sub-pixel segments, which this draws far faster than a
// painter call per segment.

#include <QImage>
#include <QRgb>

namespace chart {

// The chart's own white and black pixels, beside the curves' colours.
constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb black = 0xFF000000;

class Raster
{
public:
    // `image` must be Format_RGB32 or Format_ARGB32; it must outlive the raster.
    explicit Raster(QImage &image);

    void pixel(int x, int y, QRgb colour)
    {
        if (unsigned(x) < unsigned(m_width) && unsigned(y) < unsigned(m_height))
            m_bits[y * m_stride + x] = colour;
    }
    // From (x0, y0) to (x1, y1), the end pixel left out; nothing for a line of no length.
    void line(int x0, int y0, int x1, int y1, QRgb colour);
    // The same, every other pixel from the start (a dotted pen).
    void dottedLine(int x0, int y0, int x1, int y1, QRgb colour);
    // Fills rows [y0, y1] across the image.
    void fillRows(int y0, int y1, QRgb colour);

private:
    template <bool Dotted> void bresenham(int x0, int y0, int x1, int y1, QRgb colour);

    QRgb *m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0; // in pixels
};

} // namespace chart
