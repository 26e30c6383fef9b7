#pragma once
// The toolbar's own icons, drawn in code: a coloured tile with a short sign, in the normal,
// hot (lighter) and disabled (grey) variants of a 64 by 64 pixel image.

#include <QColor>
#include <QIcon>
#include <QString>

QIcon makeToolIcon(const QString &sign, const QColor &colour);
