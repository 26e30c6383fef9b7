#pragma once
// Tab "Датчики" of the settings window: one listed channel at a time, its component (display gas),
// three thresholds shown in the display unit and stored in the device unit, the three threshold
// flags, the display unit, and the detector-wide correction period. Edits stay in the tab until
// its own write, which puts them on the window's copy of the record and sends every listed
// channel's settings block and the supplementary block; no other tab's write carries them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "settings/settings_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

inline constexpr const char *C_Msg_UnitNotAllowed = "Для данного датчика не устанавливается.";
// The block check's refusal, and that nothing was written.
inline const std::string C_Msg_OxygenThresholds =
    std::string(C_Msg_ThresholdsNotAllowed) + " Установка отменена.";

// "Канал " + number + the sensor kind's suffix.
std::string channelEntry(const TTypeDataCell &cell, int channel);
// The component list of a channel and the entry selected (-1 for none).
std::vector<std::string> componentList(const TTypeDataCell &cell, int &selected);
// The component chosen: changes gas_scrin only where the list offers a choice.
void applyComponent(TTypeDataCell &cell, int position);

// Unit list: "% lel", "% vol", "mg/m3", "ppm".
int unitCodeAt(int position);
int unitPositionOf(int code); // -1 for a code not in the list

// Threshold fields in list order: Porog[0], Porog[2], Porog[1].
inline constexpr int C_Threshold_Porog[3] = {0, 2, 1};
std::string thresholdText(const TTypeDataCell &cell, int field);
// A typed threshold: the device-unit value, or the message why nothing is staged.
struct TThresholdEntry
{
    std::optional<float> value;
    std::string problem;
};
TThresholdEntry parseThreshold(const TTypeDataCell &cell, const std::string &text);
// The unit chosen: the message when the pair cannot be converted (nothing changes), else empty.
std::string chooseUnit(TTypeDataCell &cell, int code);

// Flags (ticked = 0): Квитирование, Включить/выключить, Блокировка.
void setAcknowledge(TTypeDataCell &cell, bool ticked);
void setThresholdOn(TTypeDataCell &cell, bool ticked);
void setBlocking(TTypeDataCell &cell, bool ticked);

// The correction period after an edit: the text when it is an integer 1..24, else `last`.
int periodAfterEdit(const std::string &text, int last);

// The fields this tab edits, taken from its channel into a channel about to be written.
void applyThresholdEdits(const TTypeDataCell &edited, TTypeDataCell &to);
// Whether any field this tab edits differs between the two channels.
bool thresholdsDiffer(const TTypeDataCell &a, const TTypeDataCell &b);

// The write (SpeedButton2Click).
TSettingsWrite storeThresholds(TTypeDevaseStructure &record, const TListedChannels &channels,
                               int period);

class TThresholdsTab : public QWidget
{
    Q_OBJECT

public:
    explicit TThresholdsTab(QWidget *parent = nullptr);

    // Fills the tab, its edits dropped; the channel shown stays when it is still listed.
    void load(const TTypeDevaseStructure &record, const TListedChannels &channels);
    // The channels as edited (only the fields this tab edits differ from the copy it was filled
    // from).
    const TTypeDevaseStructure &edits() const { return m_view; }
    // Whether an edit of this tab is not yet written.
    bool edited() const;
    // The channel shown (0..4), -1 without a listed channel.
    int channel() const;
    int TimeCorrect = 12;

    QComboBox *ComboBox1, *ComboBox2, *ComboBox5;
    QLineEdit *Edit_porog_1, *Edit_porog_1_cc, *Edit_porog_2, *Edit_time_correct;
    QCheckBox *CheckBox9, *CheckBox10, *CheckBox11;
    QLabel *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label21;
    QToolButton *SpeedButton2;
    QProgressBar *ProgressBar2;

    void ComboBox2Change();
    void porog_filing_full();

private:
    bool stageCell(const std::function<void(TTypeDataCell &)> &fn);
    void thresholdEdited(int field, QLineEdit *edit);

    TTypeDevaseStructure m_view;
    TTypeDevaseStructure m_filled; // what the last fill showed
    TListedChannels m_channels;
};
