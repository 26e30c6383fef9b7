#pragma once
// The colours the windows name, under their desktop names (clBtnFace, clMoneyGreen, ...), with
// fixed values so that the program looks the same under every theme. Named colours take the
// standard palette values; system colours take the default Windows scheme, since the windows
// were laid out against it.
//
// A name converts to QColor wherever one is taken (`painter.fillRect(r, colors::clRed)`); the
// call form `colors::clRed()` gives the same QColor.

#include <QColor>
#include <QRgb>

namespace platform::colors {

class NamedColor
{
public:
    // From the desktop's stored form, 0x00BBGGRR (red in the low byte).
    static constexpr NamedColor fromTColor(quint32 tcolor) { return NamedColor(tcolor); }

    constexpr int red() const { return int(m_tcolor & 0xFF); }
    constexpr int green() const { return int((m_tcolor >> 8) & 0xFF); }
    constexpr int blue() const { return int((m_tcolor >> 16) & 0xFF); }
    // The stored form, 0x00BBGGRR.
    constexpr quint32 tcolor() const { return m_tcolor; }
    // Qt's form, 0xAARRGGBB, opaque.
    constexpr QRgb rgb() const { return qRgb(red(), green(), blue()); }

    constexpr QColor color() const { return QColor(red(), green(), blue()); }
    constexpr operator QColor() const { return color(); }
    constexpr QColor operator()() const { return color(); }

    friend constexpr bool operator==(NamedColor, NamedColor) = default;

private:
    constexpr explicit NamedColor(quint32 tcolor) : m_tcolor(tcolor & 0x00FFFFFF) {}

    quint32 m_tcolor;
};

// A stored colour value (0x00BBGGRR) as a colour.
constexpr QColor fromTColor(quint32 tcolor)
{
    return NamedColor::fromTColor(tcolor).color();
}

// Named colours, in the stored form 0x00BBGGRR.
inline constexpr NamedColor clBlack = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clMaroon = NamedColor::fromTColor(0x000080);
inline constexpr NamedColor clGreen = NamedColor::fromTColor(0x008000);
inline constexpr NamedColor clOlive = NamedColor::fromTColor(0x008080);
inline constexpr NamedColor clNavy = NamedColor::fromTColor(0x800000);
inline constexpr NamedColor clPurple = NamedColor::fromTColor(0x800080);
inline constexpr NamedColor clTeal = NamedColor::fromTColor(0x808000);
inline constexpr NamedColor clGray = NamedColor::fromTColor(0x808080);
inline constexpr NamedColor clSilver = NamedColor::fromTColor(0xC0C0C0);
inline constexpr NamedColor clRed = NamedColor::fromTColor(0x0000FF);
inline constexpr NamedColor clLime = NamedColor::fromTColor(0x00FF00);
inline constexpr NamedColor clYellow = NamedColor::fromTColor(0x00FFFF);
inline constexpr NamedColor clBlue = NamedColor::fromTColor(0xFF0000);
inline constexpr NamedColor clFuchsia = NamedColor::fromTColor(0xFF00FF);
inline constexpr NamedColor clAqua = NamedColor::fromTColor(0xFFFF00);
inline constexpr NamedColor clWhite = NamedColor::fromTColor(0xFFFFFF);
inline constexpr NamedColor clLtGray = NamedColor::fromTColor(0xC0C0C0);
inline constexpr NamedColor clDkGray = NamedColor::fromTColor(0x808080);
inline constexpr NamedColor clMoneyGreen = NamedColor::fromTColor(0xC0DCC0);
inline constexpr NamedColor clSkyBlue = NamedColor::fromTColor(0xF0CAA6);
inline constexpr NamedColor clCream = NamedColor::fromTColor(0xF0FBFF);
inline constexpr NamedColor clMedGray = NamedColor::fromTColor(0xA4A0A0);

// System colours, as the default Windows scheme has them.
inline constexpr NamedColor clScrollBar = NamedColor::fromTColor(0xC8C8C8);
inline constexpr NamedColor clBackground = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clActiveCaption = NamedColor::fromTColor(0xD1B499);
inline constexpr NamedColor clInactiveCaption = NamedColor::fromTColor(0xDBCDBF);
inline constexpr NamedColor clMenu = NamedColor::fromTColor(0xF0F0F0);
inline constexpr NamedColor clWindow = NamedColor::fromTColor(0xFFFFFF);
inline constexpr NamedColor clWindowFrame = NamedColor::fromTColor(0x646464);
inline constexpr NamedColor clMenuText = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clWindowText = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clCaptionText = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clActiveBorder = NamedColor::fromTColor(0xB4B4B4);
inline constexpr NamedColor clInactiveBorder = NamedColor::fromTColor(0xFCF7F4);
inline constexpr NamedColor clAppWorkSpace = NamedColor::fromTColor(0xABABAB);
inline constexpr NamedColor clHighlight = NamedColor::fromTColor(0xFF9933);
inline constexpr NamedColor clHighlightText = NamedColor::fromTColor(0xFFFFFF);
inline constexpr NamedColor clBtnFace = NamedColor::fromTColor(0xF0F0F0);
inline constexpr NamedColor clBtnShadow = NamedColor::fromTColor(0xA0A0A0);
inline constexpr NamedColor clGrayText = NamedColor::fromTColor(0x6D6D6D);
inline constexpr NamedColor clBtnText = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clInactiveCaptionText = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clBtnHighlight = NamedColor::fromTColor(0xFFFFFF);
inline constexpr NamedColor cl3DDkShadow = NamedColor::fromTColor(0x696969);
inline constexpr NamedColor cl3DLight = NamedColor::fromTColor(0xE3E3E3);
inline constexpr NamedColor clInfoText = NamedColor::fromTColor(0x000000);
inline constexpr NamedColor clInfoBk = NamedColor::fromTColor(0xE1FFFF);
inline constexpr NamedColor clHotLight = NamedColor::fromTColor(0xCC6600);
inline constexpr NamedColor clGradientActiveCaption = NamedColor::fromTColor(0xEAD1B9);
inline constexpr NamedColor clGradientInactiveCaption = NamedColor::fromTColor(0xF2E4D7);
inline constexpr NamedColor clMenuHighlight = NamedColor::fromTColor(0xFF9933);
inline constexpr NamedColor clMenuBar = NamedColor::fromTColor(0xF0F0F0);

} // namespace platform::colors
