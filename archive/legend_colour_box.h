#pragma once
// A colour box (TColorBox): a combo box listing colours by name with a swatch each - the sixteen
// standard colours, the four extended ones, the desktop's system colours - and a "Custom..." entry
// that asks for any colour through the platform's colour dialog. A colour that is not listed is
// added under its hexadecimal value. Colours are in the desktop's stored form, 0x00BBGGRR.

#include <cstdint>

#include <QColor>
#include <QComboBox>

class TColorBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TColorBox(QWidget *parent = nullptr);

    uint32_t Selected() const;
    // Selects the colour without raising `colourChosen`; an unlisted colour is added.
    void setSelected(uint32_t tcolor);
    // The place of "Custom..." in the list; the named colours follow it.
    static int customIndex() { return 0; }

signals:
    // The user chose a colour from the list or through "Custom...".
    void colourChosen(uint32_t tcolor);

private:
    void onActivated(int index);
    int indexOf(uint32_t tcolor) const;
    int addColour(const QString &name, uint32_t tcolor);

    int m_lastIndex = -1;
};
