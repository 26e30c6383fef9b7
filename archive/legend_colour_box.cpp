#include "archive/legend_colour_box.h"

#include <QPixmap>
#include <QSignalBlocker>

#include "platform/string_grid.h"

namespace {

struct NamedColour
{
    const char *name;
    uint32_t tcolor; // 0x00BBGGRR
};

// Standard, extended and system colours under their pretty names, in the order the desktop's
// colour box lists them. System colours take the default Windows scheme's values.
const NamedColour kColours[] = {
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0},
    {"Sky Blue", 0xF0CAA6},
    {"Cream", 0xF0FBFF},
    {"Medium Gray", 0xA4A0A0},
    {"Active Border", 0xB4B4B4},
    {"Active Caption", 0xD1B499},
    {"Application Workspace", 0xABABAB},
    {"Background", 0x000000},
    {"Button Face", 0xF0F0F0},
    {"Button Highlight", 0xFFFFFF},
    {"Button Shadow", 0xA0A0A0},
    {"Button Text", 0x000000},
    {"Caption Text", 0x000000},
    {"Default", 0x000000},
    {"Gradient Active Caption", 0xEAD1B9},
    {"Gradient Inactive Caption", 0xF2E4D7},
    {"Gray Text", 0x6D6D6D},
    {"Highlight Background", 0xFF9933},
    {"Highlight Text", 0xFFFFFF},
    {"Hot Light", 0xCC6600},
    {"Inactive Border", 0xFCF7F4},
    {"Inactive Caption", 0xDBCDBF},
    {"Inactive Caption Text", 0x000000},
    {"Info Background", 0xE1FFFF},
    {"Info Text", 0x000000},
    {"Menu Background", 0xF0F0F0},
    {"Menu Bar", 0xF0F0F0},
    {"Menu Highlight", 0xFF9933},
    {"Menu Text", 0x000000},
    {"Scroll Bar", 0xC8C8C8},
    {"3D Dark Shadow", 0x696969},
    {"3D Light", 0xE3E3E3},
    {"Window Background", 0xFFFFFF},
    {"Window Frame", 0x646464},
    {"Window Text", 0x000000},
};

QIcon swatch(uint32_t tcolor)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(platform::colors::fromTColor(tcolor));
    return QIcon(pixmap);
}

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
        addColour(QString::fromLatin1(c.name), c.tcolor);
    setCurrentIndex(1);
    m_lastIndex = 1;
    connect(this, &QComboBox::activated, this, &TColorBox::onActivated);
}

int TColorBox::addColour(const QString &name, uint32_t tcolor)
{
    addItem(swatch(tcolor), name, QVariant::fromValue<uint>(tcolor & 0x00FFFFFF));
    return count() - 1;
}

int TColorBox::indexOf(uint32_t tcolor) const
{
    return findData(QVariant::fromValue<uint>(tcolor & 0x00FFFFFF));
}

uint32_t TColorBox::Selected() const
{
    const QVariant v = itemData(currentIndex());
    return v.isValid() ? v.toUInt() : 0;
}

void TColorBox::setSelected(uint32_t tcolor)
{
    int i = indexOf(tcolor);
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
    if (index != customIndex()) {
        {
            const QSignalBlocker block(this);
            setCurrentIndex(index);
        }
        m_lastIndex = index;
        emit colourChosen(Selected());
        return;
    }
    const uint32_t before = itemData(m_lastIndex).isValid() ? itemData(m_lastIndex).toUInt() : 0;
    std::optional<QColor> chosen;
    if (m_chooser)
        chosen = m_chooser(platform::colors::fromTColor(before));
    if (!chosen || !chosen->isValid()) {
        const QSignalBlocker block(this);
        setCurrentIndex(m_lastIndex);
        return;
    }
    setSelected(toTColor(*chosen));
    emit colourChosen(Selected());
}
