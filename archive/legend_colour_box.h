#pragma once
// A colour box (TColorBox): a combo box listing colours by name with a swatch each - the sixteen
// standard colours, the four extended ones, the desktop's system colours - and a "Custom..." entry
// that asks for any colour. A colour that is not listed is added under its hexadecimal value.
// Colours are in the desktop's stored form, 0x00BBGGRR.

#include <cstdint>
#include <functional>
#include <optional>

#include <QColor>
#include <QComboBox>

class TColorBox : public QComboBox
{
    Q_OBJECT

public:
    // Asks for a colour, starting from `initial`; nullopt when the user cancelled.
    using CustomChooser = std::function<std::optional<QColor>(const QColor &initial)>;

    explicit TColorBox(QWidget *parent = nullptr);

    uint32_t Selected() const;
    // Selects the colour without raising `colourChosen`; an unlisted colour is added.
    void setSelected(uint32_t tcolor);
    // Where "Custom..." asks; without one the entry only keeps the colour chosen before.
    void setCustomChooser(CustomChooser chooser) { m_chooser = std::move(chooser); }

    // The place of "Custom..." in the list; the named colours follow it.
    static int customIndex() { return 0; }

signals:
    // The user chose a colour from the list or through "Custom...".
    void colourChosen(uint32_t tcolor);

private:
    void onActivated(int index);
    int indexOf(uint32_t tcolor) const;
    int addColour(const QString &name, uint32_t tcolor);

    CustomChooser m_chooser;
    int m_lastIndex = -1;
};
