#pragma once
// Tab "Каналы" of the settings window: per listed channel the automatic correction and the
// blocking of the channel's fault signalling (bit c of SignalErorGA for channel c, both when shown
// and when written). Its write sends the changed channels' settings blocks and one system block.

#include <array>
#include <vector>

#include <QWidget>

#include "settings/settings_model.h"

class QCheckBox;
class QGroupBox;
class QProgressBar;
class QToolButton;

inline constexpr const char *C_Msg_NoChanges = "Изменений нет. Запись прекращена.";

// What the boxes hold, by channel (0..4); only listed channels count.
struct TChannelFlags
{
    std::array<bool, C_Channel_Count> autoCorrection{}; // ticked: autoCalibrovka == 0
    std::array<bool, C_Channel_Count> faultBlocked{};   // ticked: the channel's bit is clear

    friend bool operator==(const TChannelFlags &, const TChannelFlags &) = default;
};
TChannelFlags loadChannelFlags(const TTypeDevaseStructure &record);
// The write (SpeedButton3Click); no change: the message as the problem, nothing queued.
TSettingsWrite storeChannelFlags(const TChannelFlags &flags, const TListedChannels &channels,
                                 TTypeDevaseStructure &record);

class TChannelsTab : public QWidget
{
    Q_OBJECT

public:
    explicit TChannelsTab(QWidget *parent = nullptr);

    void load(const TTypeDevaseStructure &record, const TListedChannels &channels);
    TChannelFlags flags() const;
    // Whether a box differs from what the last fill put there.
    bool edited() const { return !(flags() == m_filled); }

    // One channel's controls.
    struct ChannelBoxes
    {
        QCheckBox *Auto_calibr = nullptr;
        QCheckBox *Error_channal = nullptr;
    };
    std::vector<ChannelBoxes> boxes; // by channel, five
    QGroupBox *GroupBox1, *GroupBox2;
    QToolButton *SpeedButton3;
    QProgressBar *ProgressBar3;

private:
    TChannelFlags m_filled;
};
