/*
 * Draws each button picture by hand into a 20-pixel transparent pixmap and packs two of them into
 * an icon: the coloured one for the normal state and a grey, lightened one for the disabled state.
 * Every shape goes through draw(), whose tint lambda picks the colours, so both states share one
 * geometry.
 */
#include "ui/button_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int C_Side = 20;

void fill(QPainter &p, const QColor &colour, std::initializer_list<QPointF> corners)
{
    QPainterPath path;
    // The path starts at the first corner, and the loop then visits every corner again, the first
    // included, so its first edge has zero length; closeSubpath joins the last corner back to the
    // start.
    path.moveTo(*corners.begin());
    for (const QPointF &corner : corners)
        path.lineTo(corner);
    path.closeSubpath();
    p.setBrush(colour);
    p.drawPath(path);
}

void draw(QPainter &p, ButtonPicture picture, bool enabled)
{
    // A disabled colour is the colour's grey level lightened by 130 percent; for example, the ink
    // (40,40,40) has grey 40 and becomes about (52,52,52).
    const auto tint = [enabled](const QColor &c) {
        const int g = qGray(c.rgb());
        return enabled ? c : QColor(g, g, g).lighter(130);
    };
    const QColor ink = tint(QColor(40, 40, 40));
    p.setPen(QPen(ink, 1.2));
    switch (picture) {
    case ButtonPicture::Start:
        fill(p, tint(QColor(40, 150, 60)), {{5, 3}, {17, 10}, {5, 17}});
        break;
    case ButtonPicture::Save:
        p.setBrush(tint(QColor(50, 90, 170)));
        p.drawRect(QRectF(2.5, 2.5, 15, 15));
        p.setBrush(tint(QColor(235, 235, 235)));
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(tint(QColor(250, 250, 250)));
        p.drawRect(QRectF(5.5, 11.5, 9, 6));
        break;
    case ButtonPicture::Text:
        p.setBrush(tint(QColor(250, 250, 250)));
        p.drawRect(QRectF(4.5, 2.5, 11, 15));
        // Three text lines are drawn, at y 6, 9 and 12; the next step, 15, is past 14.
        for (int y = 6; y <= 14; y += 3)
            p.drawLine(QPointF(7, y), QPointF(13, y));
        break;
    case ButtonPicture::Open:
        p.setBrush(tint(QColor(230, 180, 60)));
        p.drawRect(QRectF(2.5, 5.5, 13, 11));
        fill(p, tint(QColor(250, 210, 100)), {{2.5, 16.5}, {6.5, 9.5}, {18.5, 9.5}, {15.5, 16.5}});
        break;
    case ButtonPicture::Picture:
        p.setBrush(tint(QColor(170, 215, 250)));
        p.drawRect(QRectF(2.5, 3.5, 15, 13));
        fill(p, tint(QColor(60, 140, 60)), {{3, 16}, {8, 9}, {11, 13}, {13, 11}, {17, 16}});
        p.setBrush(tint(QColor(250, 200, 40)));
        p.drawEllipse(QPointF(13.5, 7), 1.8, 1.8);
        break;
    }
}

QPixmap pixmap(ButtonPicture picture, bool enabled)
{
    QPixmap pm(C_Side, C_Side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, picture, enabled);
    return pm;
}

} // namespace

QIcon buttonPicture(ButtonPicture picture)
{
    QIcon icon;
    icon.addPixmap(pixmap(picture, true), QIcon::Normal);
    // A button that is disabled shows this grey pixmap in place of the normal one.
    icon.addPixmap(pixmap(picture, false), QIcon::Disabled);
    return icon;
}
