#pragma once
// Tab "Радио" of the settings window (variants with a radio module): radio on or off, the manual
// network identifier (EPID, 16 hexadecimal digits), transmit power and device type. Written with
// the system block when anything differs.

#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

#include "settings/settings_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

inline constexpr const char *C_Epid_Default = "FF167785922377DE";

// ConvertEPID: 0 to 16 hexadecimal digits, first most significant (empty is 0); nullopt for any
// other character, a longer text, or all ones (which the detector cannot take as an EPID).
std::optional<uint64_t> ConvertEPID(const std::string &text);
std::string epidText(uint64_t value);

struct TRadioValues
{
    bool radioOn = false;
    bool manualEpid = false;
    std::string epid = C_Epid_Default;
    int powerPosition = -1; // -1: none chosen
    int typePosition = -1;

    friend bool operator==(const TRadioValues &, const TRadioValues &) = default;
};
TRadioValues loadRadio(const TTypeDevaseStructure &record);
// The write (SpeedButton10Click): nothing when nothing differs.
TSettingsWrite storeRadio(const TRadioValues &values, TTypeDevaseStructure &record);

class TRadioTab : public QWidget
{
    Q_OBJECT

public:
    explicit TRadioTab(QWidget *parent = nullptr);

    void load(const TTypeDevaseStructure &record);
    TRadioValues values() const;
    // Whether a control differs from what the last fill put there.
    bool edited() const { return !(values() == m_filled); }
    std::string PREditText;

    QCheckBox *CheckBox7, *CheckBox8;
    QLineEdit *Edit7;
    QComboBox *ComboBox3, *ComboBox4;
    QLabel *Label18, *Label19;
    QToolButton *SpeedButton10;
    QProgressBar *ProgressBar5;

    void Edit7Change();

private:
    TRadioValues m_filled;
};
