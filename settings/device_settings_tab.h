#pragma once
// Tab "Настройки" of the settings window: sound, key sound, vibration, the fault and immobility
// alarms with the immobility delay, the switch-off ban, brightness and the (hidden) sound
// frequency. Its write sends only the groups that differ from the record: the sound group (63),
// the system block (62) and the immobility delay (83, newer firmware only).

#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "settings/settings_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class QToolButton;

inline constexpr const char *C_Msg_DelayInvalid =
    "Некорректно введено значение времени сигнализации \"НЕПОДВИЖНОСТЬ\"";
inline constexpr const char *C_Msg_DelayTooLong =
    "Максимальное значение времени сигнализации \"НЕПОДВИЖНОСТЬ\" не должно превышать 1ч.";
inline constexpr const char *C_Msg_BanInvalid =
    "Некорректно введено время запрета на выключение газоанализатора.";
inline constexpr int C_Delay_Min = 10;
inline constexpr int C_Delay_Max = 3600;

// Sound frequency and the slider's 0..100, computed signed: a frequency above 2700 Hz must not
// wrap in unsigned arithmetic.
uint32_t ConvertSoundToHz(int position);
int ConvertSoundTo100(uint32_t soundHz);
// Minutes as hh:mm; 100 hours and more cannot show in two hour digits and show as 99:59.
std::string Calc_timeBreakS(int32_t minutes);
// Minutes of an hh:mm text as the mask shows it: blank digits count as 0; nullopt when every
// digit is blank.
std::optional<int32_t> CAlc_TimeBreak(const QString &text);
// The text with minutes of 60 or more made 59.
QString limitBanMinutes(const QString &text);

// What the tab's controls hold.
struct TDeviceSettingsValues
{
    bool sound = false;            // CheckBox1, SoundOnOff == 0
    bool keySound = false;         // CheckBox2, KeySound == 0
    bool vibro = false;            // CheckBox3, VibroOnOff == 0
    int soundPosition = 50;        // TrackBar1
    int contrast = 0;              // TrackBar2
    bool faultAlarm = false;       // CheckBox4
    bool immobility = false;       // CheckBox5
    bool motionSensor = true;      // FaindAxis != 0: CheckBox5 and Edit8 enabled
    std::string delayText;         // Edit8
    bool offBan = false;           // CheckBox6
    std::string banText = "04:00"; // MaskEdit1
    // The ban text as filled from the record: left unedited, it stands for the stored minutes
    // (a stored 100 hours or more shows clamped and is not rewritten unless edited).
    std::string banFilled;

    friend bool operator==(const TDeviceSettingsValues &, const TDeviceSettingsValues &) = default;
};

// Filling (Create_check, and Edit8 from the binding); `previous` gives MaskEdit1's text when the
// ban is off.
TDeviceSettingsValues loadDeviceSettings(const TTypeDevaseStructure &record,
                                         const TDeviceSettingsValues &previous = {});
// The write of "Установить" (SpeedButton1Click): stages the changed groups into `record`.
TSettingsWrite storeDeviceSettings(const TDeviceSettingsValues &values,
                                   TTypeDevaseStructure &record);
// The test signal (SpeedButton4Click): SountTest 1, VibroTest 0 and command 63.
TSettingsWrite storeTestSignal(TTypeDevaseStructure &record);

class TDeviceSettingsTab : public QWidget
{
    Q_OBJECT

public:
    explicit TDeviceSettingsTab(QWidget *parent = nullptr);

    // Fills the controls; no user handler runs. What it fills is the baseline of "unedited".
    void load(const TTypeDevaseStructure &record);
    TDeviceSettingsValues values() const;
    // Whether a control differs from what the last fill put there.
    bool edited() const { return !(values() == m_filled); }

    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6;
    QLabel *Label1, *Label2, *Label15, *Label20;
    QSlider *TrackBar1, *TrackBar2;
    QLineEdit *Edit8, *MaskEdit1;
    QToolButton *SpeedButton1, *SpeedButton4;
    QProgressBar *ProgressBar1;

    void MaskEdit1KeyUp();

private:
    TDeviceSettingsValues m_filled;
};
