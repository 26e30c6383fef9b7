/*
 * Draws pixels, solid or dotted lines and whole rows straight into a 32-bit QImage's memory. The
 * constructor takes the image's bits, size and stride once, and each drawing call writes through
 * them. A null or non-32-bit image leaves the bits null, so every call does nothing.
 */
#include "archive/chart_raster.h"

#include <cstdlib>

namespace chart {

Raster::Raster(QImage &image)
{
    // Any other depth would break the one-QRgb-per-pixel indexing below.
    if (image.isNull() || image.depth() != 32)
        return;
    m_bits = reinterpret_cast<QRgb *>(image.bits()); // detaches a shared image once, here
    m_width = image.width();
    m_height = image.height();
    // bytesPerLine may include row padding, so the stride in pixels is kept apart from the width.
    m_stride = static_cast<int>(image.bytesPerLine() / 4);
}

template <bool Dotted> void Raster::bresenham(int x0, int y0, int x1, int y1, QRgb colour)
{
    if (!m_bits)
        return;
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // Example: (0,0) to (3,1) gives dx 3, dy -1 and 3 steps, drawing (0,0), (1,0) and (2,1) but
    // not (3,1); equal ends give 0 steps and nothing.
    const int steps = dx > -dy ? dx : -dy; // pixels drawn: the end one is left out
    // Both ends inside: no check per pixel (the common case of a curve inside the plot).
    const bool inside = unsigned(x0) < unsigned(m_width) && unsigned(y0) < unsigned(m_height) &&
                        unsigned(x1) < unsigned(m_width) && unsigned(y1) < unsigned(m_height);
    int err = dx + dy;
    int x = x0;
    int y = y0;
    for (int i = 0; i < steps; ++i) {
        // The dotted pen draws steps 0, 2, 4 and so on, so the dots start at the start pixel
        // whichever way the line runs.
        if (!Dotted || (i & 1) == 0) {
            if (inside)
                m_bits[y * m_stride + x] = colour;
            else
                pixel(x, y, colour);
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Raster::line(int x0, int y0, int x1, int y1, QRgb colour)
{
    bresenham<false>(x0, y0, x1, y1, colour);
}

void Raster::dottedLine(int x0, int y0, int x1, int y1, QRgb colour)
{
    bresenham<true>(x0, y0, x1, y1, colour);
}

void Raster::fillRows(int y0, int y1, QRgb colour)
{
    if (!m_bits)
        return;
    // Both ends are clamped to the image, so a range partly outside fills only its inside part,
    // and y0 above y1 fills nothing.
    if (y0 < 0)
        y0 = 0;
    if (y1 >= m_height)
        y1 = m_height - 1;
    for (int y = y0; y <= y1; ++y) {
        QRgb *row = m_bits + y * m_stride;
        for (int x = 0; x < m_width; ++x)
            row[x] = colour;
    }
}

} // namespace chart
