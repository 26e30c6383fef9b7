#include "ui/button_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int C_Side = 20;

void draw(QPainter &p, ButtonPicture picture, bool enabled)
{
    const auto tint = [enabled](const QColor &c) {
        const int g = qGray(c.rgb());
        return enabled ? c : QColor(g, g, g).lighter(130);
    };
    const QColor ink = tint(QColor(40, 40, 40));
    p.setPen(QPen(ink, 1.2));
    switch (picture) {
    case ButtonPicture::Start: {
        QPainterPath path;
        path.moveTo(5, 3);
        path.lineTo(17, 10);
        path.lineTo(5, 17);
        path.closeSubpath();
        p.setBrush(tint(QColor(40, 150, 60)));
        p.drawPath(path);
        break;
    }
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
        for (int y = 6; y <= 14; y += 3)
            p.drawLine(QPointF(7, y), QPointF(13, y));
        break;
    case ButtonPicture::Open: {
        p.setBrush(tint(QColor(230, 180, 60)));
        p.drawRect(QRectF(2.5, 5.5, 13, 11));
        QPainterPath flap;
        flap.moveTo(2.5, 16.5);
        flap.lineTo(6.5, 9.5);
        flap.lineTo(18.5, 9.5);
        flap.lineTo(15.5, 16.5);
        flap.closeSubpath();
        p.setBrush(tint(QColor(250, 210, 100)));
        p.drawPath(flap);
        break;
    }
    case ButtonPicture::Picture: {
        p.setBrush(tint(QColor(170, 215, 250)));
        p.drawRect(QRectF(2.5, 3.5, 15, 13));
        QPainterPath hill;
        hill.moveTo(3, 16);
        hill.lineTo(8, 9);
        hill.lineTo(11, 13);
        hill.lineTo(13, 11);
        hill.lineTo(17, 16);
        hill.closeSubpath();
        p.setBrush(tint(QColor(60, 140, 60)));
        p.drawPath(hill);
        p.setBrush(tint(QColor(250, 200, 40)));
        p.drawEllipse(QPointF(13.5, 7), 1.8, 1.8);
        break;
    }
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
    icon.addPixmap(pixmap(picture, false), QIcon::Disabled);
    return icon;
}
