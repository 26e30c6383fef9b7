/*
 * Registers metric-compatible fallback families for the designed serif family and builds fonts of
 * it at a pixel size, so the designed widths hold where the family is missing.
 */
#include "ui/designed_font.h"

#include <QStringList>

void installDesignedFontSubstitutes()
{
    QFont::insertSubstitutions(C_DesignedFamily, QStringList{QStringLiteral("Liberation Serif"),
                                                             QStringLiteral("Tinos"),
                                                             QStringLiteral("DejaVu Serif")});
}

QFont designedFont(int pixels)
{
    QFont font(C_DesignedFamily);
    font.setPixelSize(pixels);
    return font;
}
