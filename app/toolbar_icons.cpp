/*
 * Builds a toolbar icon from three 64 by 64 pixel tiles drawn by one painter routine: the normal
 * state uses the colour as given, the active state a lighter shade, and the disabled state its
 * grey.
 */
#include "app/toolbar_icons.h"

#include <QPainter>
#include <QPixmap>

namespace {
QPixmap tile(const QString &sign, const QColor &colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(150), 2));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    QFont font = p.font();
    // Signs of three or more characters get a 16 pixel font so they fit the 56 pixel tile; one or
    // two characters get 26.
    font.setPixelSize(sign.size() > 2 ? 16 : 26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(4, 4, 56, 56), Qt::AlignCenter, sign);
    return pixmap;
}

QColor grey(const QColor &colour)
{
    const int g = qGray(colour.rgb());
    return QColor(g, g, g);
}
} // namespace

QIcon makeToolIcon(const QString &sign, const QColor &colour)
{
    QIcon icon;
    icon.addPixmap(tile(sign, colour), QIcon::Normal);
    icon.addPixmap(tile(sign, colour.lighter(130)), QIcon::Active);
    icon.addPixmap(tile(sign, grey(colour)), QIcon::Disabled);
    return icon;
}
