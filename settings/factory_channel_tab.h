#pragma once
// One channel page of the factory setup ("Канал 1" to "Канал 5"): sensor kind, gas, offset and
// unit, the two ranges, four thresholds and the four characteristic slots. It shows a channel
// of the record and hands the engineer's choices to the window; it never touches the record.

#include <array>
#include <functional>

#include <QWidget>

#include "settings/factory_setup_model.h"

class QComboBox;
class QLineEdit;

class TFactoryChannelTab : public QWidget
{
    Q_OBJECT

public:
    TFactoryChannelTab(int channel, QWidget *parent = nullptr);

    int channel() const { return m_channel; }

    // Designer names without the channel digit: Box_CT_n, Box_CG_n, Edit_s_n, Box_Cel_unit_n,
    // Edit_Di_1_n / Edit_Di_2_n, Edit_Dp_1_n / Edit_Dp_2_n, Edit_Porog_t_n, Box_f_s_n, Edit_fo_s_n.
    QComboBox *Box_CT = nullptr;
    QComboBox *Box_CG = nullptr;
    QLineEdit *Edit_s = nullptr;
    QComboBox *Box_Cel_unit = nullptr;
    std::array<QLineEdit *, 2> Edit_Di{};
    std::array<QLineEdit *, 2> Edit_Dp{};
    std::array<QLineEdit *, 4> Edit_Porog{};
    std::array<QComboBox *, 4> Box_f{};
    std::array<QLineEdit *, 4> Edit_fo{};

    // Shows the channel; no handler fires.
    void load(const TTypeDataCell &cell);
    void loadOffset(const TTypeDataCell &cell);
    // The gas list for a kind, "не выбран" shown.
    void rebuildGasList(int physics);
    void showDescription(int slot, const TTypeDataCell &cell);

    TChannelTexts texts() const;
    TTypedText offsetText() const;

    // A click in a slot's description edit, as the engineer makes it.
    void clickDescription(int slot);

    // The engineer's choices: channel, then position (and slot).
    std::function<void(int channel, int position)> onKindChanged;
    std::function<void(int channel, int position)> onGasChanged;
    std::function<void(int channel, int position)> onUnitChanged;
    std::function<void(int channel, int slot, int position)> onSlotKindChanged;
    std::function<void(int channel, int slot)> onDescriptionClicked;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void show(QLineEdit *edit, const std::string &text, std::string &shown);

    int m_channel;
    std::string m_shownOffset;
    std::array<std::string, 2> m_shownDi{}, m_shownDp{};
    std::array<std::string, 4> m_shownPorog{};
};
