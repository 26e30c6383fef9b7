/*
 * Fills a combo box with a "Custom..." entry followed by the named colours, each of which carries
 * its colour masked to 0x00BBGGRR as item data, and remembers the last real selection in
 * m_lastIndex. setSelected looks a colour up by that data and appends a hexadecimal entry when it
 * is missing, moving the selection with signals blocked. onActivated turns a user's pick into
 * colourChosen. Picking "Custom..." opens the platform colour dialog seeded with the previous
 * colour, and cancelling returns the box to the previous entry.
 */
#include "archive/legend_colour_box.h"

#include <QPixmap>
#include <QSignalBlocker>

#include "platform/colors.h"
#include "platform/dialogs.h"

namespace {

namespace colors = platform::colors;

struct NamedColour
{
    const char *name;
    colors::NamedColor colour;
};

// Standard, extended and system colours under their pretty names, in the order the desktop's
// colour box lists them.
const NamedColour kColours[] = {
    {"Black", colors::clBlack},
    {"Maroon", colors::clMaroon},
    {"Green", colors::clGreen},
    {"Olive", colors::clOlive},
    {"Navy", colors::clNavy},
    {"Purple", colors::clPurple},
    {"Teal", colors::clTeal},
    {"Gray", colors::clGray},
    {"Silver", colors::clSilver},
    {"Red", colors::clRed},
    {"Lime", colors::clLime},
    {"Yellow", colors::clYellow},
    {"Blue", colors::clBlue},
    {"Fuchsia", colors::clFuchsia},
    {"Aqua", colors::clAqua},
    {"White", colors::clWhite},
    {"Money Green", colors::clMoneyGreen},
    {"Sky Blue", colors::clSkyBlue},
    {"Cream", colors::clCream},
    {"Medium Gray", colors::clMedGray},
    {"Active Border", colors::clActiveBorder},
    {"Active Caption", colors::clActiveCaption},
    {"Application Workspace", colors::clAppWorkSpace},
    {"Background", colors::clBackground},
    {"Button Face", colors::clBtnFace},
    {"Button Highlight", colors::clBtnHighlight},
    {"Button Shadow", colors::clBtnShadow},
    {"Button Text", colors::clBtnText},
    {"Caption Text", colors::clCaptionText},
    {"Gradient Active Caption", colors::clGradientActiveCaption},
    {"Gradient Inactive Caption", colors::clGradientInactiveCaption},
    {"Gray Text", colors::clGrayText},
    {"Highlight Background", colors::clHighlight},
    {"Highlight Text", colors::clHighlightText},
    {"Hot Light", colors::clHotLight},
    {"Inactive Border", colors::clInactiveBorder},
    {"Inactive Caption", colors::clInactiveCaption},
    {"Inactive Caption Text", colors::clInactiveCaptionText},
    {"Info Background", colors::clInfoBk},
    {"Info Text", colors::clInfoText},
    {"Menu Background", colors::clMenu},
    {"Menu Bar", colors::clMenuBar},
    {"Menu Highlight", colors::clMenuHighlight},
    {"Menu Text", colors::clMenuText},
    {"Scroll Bar", colors::clScrollBar},
    {"3D Dark Shadow", colors::cl3DDkShadow},
    {"3D Light", colors::cl3DLight},
    {"Window Background", colors::clWindow},
    {"Window Frame", colors::clWindowFrame},
    {"Window Text", colors::clWindowText},
};

// The 16x12 solid swatch beside each entry, converted from the stored form by fromTColor.
QIcon swatch(uint32_t tcolor)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(platform::colors::fromTColor(tcolor));
    return QIcon(pixmap);
}

// Packs red into the low byte, green into the second and blue into the third, dropping alpha: red
// 0x12, green 0x34, blue 0x56 gives 0x00563412.
uint32_t toTColor(const QColor &c)
{
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

} // namespace

TColorBox::TColorBox(QWidget *parent) : QComboBox(parent)
{
    addItem(QStringLiteral("Custom..."));
    for (const NamedColour &c : kColours)
        addColour(QString::fromLatin1(c.name), c.colour.tcolor());
    // Index 1 is Black, the first named colour, because "Custom..." holds index 0; m_lastIndex
    // starts there so that a cancelled custom pick has an entry to return to.
    setCurrentIndex(1);
    m_lastIndex = 1;
    // QComboBox raises activated only for a user's choice, so the programmatic selection changes
    // in setSelected never reach onActivated.
    connect(this, &QComboBox::activated, this, &TColorBox::onActivated);
}

int TColorBox::addColour(const QString &name, uint32_t tcolor)
{
    // The high byte is masked off so that indexOf matches the same value it stores; the return is
    // the new last item's index.
    addItem(swatch(tcolor), name, QVariant::fromValue<uint>(tcolor & 0x00FFFFFF));
    return count() - 1;
}

int TColorBox::indexOf(uint32_t tcolor) const
{
    // findData gives the first item whose data matches, or -1 when none does.
    return findData(QVariant::fromValue<uint>(tcolor & 0x00FFFFFF));
}

uint32_t TColorBox::Selected() const
{
    const QVariant v = itemData(currentIndex());
    // "Custom..." carries no item data, so while it is current this yields 0.
    return v.isValid() ? v.toUInt() : 0;
}

void TColorBox::setSelected(uint32_t tcolor)
{
    int i = indexOf(tcolor);
    // An unlisted colour is appended under its value as eight upper-case hex digits: 0x00563412
    // becomes "$00563412".
    if (i < 0)
        i = addColour(
            QStringLiteral("$%1").arg(tcolor & 0x00FFFFFF, 8, 16, QLatin1Char('0')).toUpper(),
            tcolor);
    const QSignalBlocker block(this);
    setCurrentIndex(i);
    m_lastIndex = i;
}

void TColorBox::onActivated(int index)
{
    if (index < 0 || index >= count())
        return;
    // A named entry is set again with signals blocked, remembered as the last choice and reported.
    if (index != customIndex()) {
        {
            const QSignalBlocker block(this);
            setCurrentIndex(index);
        }
        m_lastIndex = index;
        emit colourChosen(Selected());
        return;
    }
    // The dialog opens on the colour of the entry current before "Custom..."; an entry without
    // data seeds it with 0.
    const uint32_t before = itemData(m_lastIndex).isValid() ? itemData(m_lastIndex).toUInt() : 0;
    const std::optional<QColor> chosen =
        platform::dialogs().chooseColor(QString(), platform::colors::fromTColor(before));
    // The box is showing "Custom..." at this point, so a cancelled or invalid choice puts the
    // previous entry back without a signal.
    if (!chosen || !chosen->isValid()) {
        const QSignalBlocker block(this);
        setCurrentIndex(m_lastIndex);
        return;
    }
    // setSelected reuses a listed entry or appends a hexadecimal one, and the event reports the
    // masked value the box now holds.
    setSelected(toTColor(*chosen));
    emit colourChosen(Selected());
}
