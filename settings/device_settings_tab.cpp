/*
 * Turns the device record's system parameters into the tab's control values and back, and builds
 * the tab that shows them. loadDeviceSettings reads the record, TDeviceSettingsTab::load puts the
 * result into the widgets and keeps it as the "unedited" baseline, and values() reads the widgets
 * back. storeDeviceSettings compares those values with the record, writes only the groups that
 * differ into it, and lists one write command for each changed group. The ban text goes through
 * the minute helpers, and MaskEdit1KeyUp caps typed minutes as the user types.
 */
#include "settings/device_settings_tab.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/text_format.h"
#include "ui/qt_text.h"

namespace {
// Mask over SignalErorGA: the fault alarm counts as on when any of these bits is set, and ticking
// it sets all of them.
constexpr uint32_t C_FaultAlarm_Bits = 0x1C0;

// Digit at a position of a masked text; blanks (and anything not a digit) count as 0.
int digitAt(const QString &text, int pos, bool &any)
{
    // Reading past the end of the text counts as a blank, so a short or empty text gives 0 here
    // and leaves `any` false.
    if (pos >= text.size() || !text[pos].isDigit())
        return 0;
    any = true;
    return text[pos].digitValue();
}
} // namespace

// The offset from the centre is clamped rather than the position: 50 gives 2700, 0 gives 700, 100
// gives 4700, and positions outside 0..100 stay within 700..4700.
uint32_t ConvertSoundToHz(int position)
{
    const int64_t term = std::clamp<int64_t>(40 * (int64_t(position) - 50), -2000, 2000);
    return static_cast<uint32_t>(2700 + term);
}

int ConvertSoundTo100(uint32_t soundHz)
{
    // The division truncates toward zero, so a frequency does not always come back to the same Hz:
    // 3000 gives 50 - (-300)/40 = 50 + 7 = 57, and 57 maps back to 2980. Very high frequencies
    // clamp to 100.
    const int64_t position = 50 - (2700 - int64_t(soundHz)) / 40;
    return static_cast<int>(std::clamp<int64_t>(position, 0, 100));
}

std::string Calc_timeBreakS(int32_t minutes)
{
    if (minutes < 0)
        minutes = 0;
    int32_t hours = minutes / 60;
    int32_t mins = minutes % 60;
    // For example, 150 minutes gives "02:30" and 6000 minutes (100 h) gives "99:59". The cap keeps
    // the text at five characters, which fit the 8-byte buffer.
    if (hours > 99) {
        hours = 99;
        mins = 59;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", int(hours), int(mins));
    return text;
}

std::optional<int32_t> CAlc_TimeBreak(const QString &text)
{
    bool any = false;
    // Positions 0, 1, 3 and 4 skip the colon. "_4:3_" gives 4 hours and 30 minutes, so 270.
    // Minutes are not capped here, so "01:75" gives 135.
    const int hours = digitAt(text, 0, any) * 10 + digitAt(text, 1, any);
    const int mins = digitAt(text, 3, any) * 10 + digitAt(text, 4, any);
    if (!any)
        return std::nullopt;
    return 60 * hours + mins;
}

QString limitBanMinutes(const QString &text)
{
    bool any = false;
    const int mins = digitAt(text, 3, any) * 10 + digitAt(text, 4, any);
    // Texts shorter than five characters are returned unchanged. Otherwise the hour part is kept
    // as typed, blanks included: "_7:60" becomes "_7:59".
    if (mins < 60 || text.size() < 5)
        return text;
    return text.left(2) + QStringLiteral(":59");
}

TDeviceSettingsValues loadDeviceSettings(const TTypeDevaseStructure &record,
                                         const TDeviceSettingsValues &previous)
{
    const TTypeSystemParametr &s = record.SystemParametr;
    TDeviceSettingsValues v;
    // The record stores these switches inverted: 0 means on.
    v.sound = s.SoundOnOff == 0;
    v.keySound = s.KeySound == 0;
    v.vibro = s.VibroOnOff == 0;
    v.faultAlarm = (static_cast<uint32_t>(s.SignalErorGA) & C_FaultAlarm_Bits) != 0;
    v.offBan = s.TimeOffBreak != 0;
    // With the ban off, the record holds no time, so MaskEdit1 keeps the text it showed before
    // instead of changing to 00:00.
    v.banText = v.offBan ? Calc_timeBreakS(s.TimeOffBreak) : previous.banText;
    v.banFilled = v.banText;
    v.immobility = s.StepStop != 0;
    v.soundPosition = ConvertSoundTo100(s.SoundHz);
    v.contrast = static_cast<int>(std::min<uint32_t>(s.Contrast, 100));
    v.motionSensor = s.FaindAxis != 0;
    // Without a motion sensor, the immobility alarm always loads unticked, whatever StepStop
    // holds.
    if (!v.motionSensor)
        v.immobility = false;
    // A stored delay of 0 or 1 shows as the 10-second minimum.
    v.delayText = s.TimeStepStop > 1 ? std::to_string(s.TimeStepStop) : std::string("10");
    return v;
}

TSettingsWrite storeDeviceSettings(const TDeviceSettingsValues &v, TTypeDevaseStructure &record)
{
    TTypeSystemParametr &s = record.SystemParametr;
    TSettingsWrite w;

    // The sound group covers only the sound and vibration switches. Key sound belongs to the
    // system block.
    const bool soundChanged = v.sound != (s.SoundOnOff == 0) || v.vibro != (s.VibroOnOff == 0);

    // An unedited ban text stands for what is stored (it may show clamped).
    std::optional<int32_t> banMinutes = v.banText == v.banFilled && s.TimeOffBreak != 0
                                            ? std::optional<int32_t>(s.TimeOffBreak)
                                            : CAlc_TimeBreak(QString::fromStdString(v.banText));
    // The check runs before anything is written to the record, so an invalid ban time leaves the
    // record, the delay included, unchanged and returns no commands. Past this point `*banMinutes`
    // is read only when offBan is set, and then it always holds a value.
    if (v.offBan && !banMinutes) {
        w.problem = C_Msg_BanInvalid;
        return w;
    }
    const bool faultOn = (static_cast<uint32_t>(s.SignalErorGA) & C_FaultAlarm_Bits) != 0;
    // The hidden frequency slider is compared too, through its Hz value. A changed ban time counts
    // only while the ban stays on.
    const bool systemChanged =
        v.keySound != (s.KeySound == 0) || ConvertSoundToHz(v.soundPosition) != s.SoundHz ||
        static_cast<uint32_t>(v.contrast) != s.Contrast || v.faultAlarm != faultOn ||
        v.offBan != (s.TimeOffBreak != 0) || (v.offBan && *banMinutes != s.TimeOffBreak) ||
        v.immobility != (s.StepStop != 0);

    // ConvertTimeStop: the delay is stored at once; a text that is not a number changes nothing.
    bool delayChanged = false;
    // Unlike the other groups, the delay is written into the record whether or not it changed.
    // Only the command depends on the change.
    if (const std::optional<int32_t> typed = parseIntegerText(v.delayText)) {
        int32_t delay = *typed;
        if (delay > C_Delay_Max) {
            delay = C_Delay_Max;
            w.notes.push_back(C_Msg_DelayTooLong);
        }
        // The cap comes first and adds a note. Raising to the minimum adds none: "5" is stored as
        // 10, and "5000" is stored as 3600 with C_Msg_DelayTooLong added.
        delay = std::max(delay, C_Delay_Min);
        // `s` refers to the same record, so this compares against the value still stored, before
        // the assignment on the next line.
        delayChanged = delay != record.SystemParametr.TimeStepStop;
        s.TimeStepStop = delay;
    } else {
        w.notes.push_back(C_Msg_DelayInvalid);
    }

    // Commands are queued in the order sound group, system block, delay, and only for groups that
    // changed.
    if (soundChanged) {
        s.SoundOnOff = v.sound ? 0 : 1;
        s.VibroOnOff = v.vibro ? 0 : 1;
        w.commands.push_back(Write_command_gasAlertSysNotFlash);
    }
    if (systemChanged) {
        s.KeySound = v.keySound ? 0 : 1;
        s.SoundHz = ConvertSoundToHz(v.soundPosition);
        s.Contrast = static_cast<uint32_t>(v.contrast);
        // Unticking the alarm clears the whole word, the channels' blocking bits included.
        s.SignalErorGA =
            v.faultAlarm
                ? static_cast<int32_t>(static_cast<uint32_t>(s.SignalErorGA) | C_FaultAlarm_Bits)
                : 0;
        s.StepStop = v.immobility ? 1 : 0;
        s.TimeOffBreak = v.offBan ? *banMinutes : 0;
        w.commands.push_back(Write_command_gasAlertSys);
    }
    if (delayChanged)
        w.commands.push_back(Write_command_gasAlertSys_array1);
    return w;
}

// Sets the test flags in the record, then queues only the sound-group command.
TSettingsWrite storeTestSignal(TTypeDevaseStructure &record)
{
    record.SystemParametr.SountTest = 1;
    record.SystemParametr.VibroTest = 0;
    TSettingsWrite w;
    w.commands.push_back(Write_command_gasAlertSysNotFlash);
    return w;
}

// Widgets are stacked top to bottom in the order created, with the delay and ban rows each in
// their own grid. The progress bar starts hidden beside the "Установить" button.
TDeviceSettingsTab::TDeviceSettingsTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto box = [&](const char *text) {
        auto *b = new QCheckBox(q(text), this);
        layout->addWidget(b);
        return b;
    };
    CheckBox1 = box("Звуковые сигналы газоанализатора Вкл./Выкл.");
    CheckBox2 = box("Звуковые сигналы нажатия клавиш Вкл./Выкл.");
    CheckBox3 = box("Вибросигналы Вкл./Выкл.");
    SpeedButton4 = new QToolButton(this);
    SpeedButton4->setText(QStringLiteral("Тестовый сигнал"));
    layout->addWidget(SpeedButton4);

    auto slider = [&](QLabel *&label, const char *text) {
        label = new QLabel(q(text), this);
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setRange(0, 100);
        s->setTickPosition(QSlider::TicksBothSides);
        // Ticks every 2 across the 0..100 range.
        s->setTickInterval(2);
        layout->addWidget(label);
        layout->addWidget(s);
        return s;
    };
    // The frequency bar is hidden but live: it still takes part in the comparison.
    TrackBar1 = slider(Label1, "Громкость сигнала.");
    Label1->hide();
    TrackBar1->hide();
    TrackBar2 = slider(Label2, "Яркость индикатора.");

    CheckBox4 = box("Сигнализация \"НЕИСПРАВНОСТЬ\" Вкл./Выкл.");
    CheckBox5 = box("Сигнализация \"НЕПОДВИЖНОСТЬ\" Вкл./Выкл.");
    auto *row = new QGridLayout;
    Label20 = new QLabel(QStringLiteral("Время задержки, с"), this);
    Edit8 = new QLineEdit(this);
    Edit8->setAlignment(Qt::AlignCenter);
    row->addWidget(Label20, 0, 0);
    row->addWidget(Edit8, 0, 1);
    layout->addLayout(row);
    CheckBox6 = box("Запрет на выключение газоанализатора Вкл./Выкл.");
    auto *row2 = new QGridLayout;
    Label15 = new QLabel(QStringLiteral("Время запрета, ч:мин."), this);
    MaskEdit1 = new QLineEdit(this);
    // Two hour digits (the first may stay blank), a fixed colon, two minute digits.
    MaskEdit1->setInputMask(QStringLiteral("09:99;_"));
    MaskEdit1->setText(QStringLiteral("04:00"));
    row2->addWidget(Label15, 0, 0);
    row2->addWidget(MaskEdit1, 0, 1);
    layout->addLayout(row2);
    layout->addStretch();

    auto *bottom = new QGridLayout;
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Установить"));
    bottom->addWidget(ProgressBar1, 0, 0);
    bottom->setColumnStretch(0, 1);
    bottom->addWidget(SpeedButton1, 0, 1);
    layout->addLayout(bottom);

    // textEdited fires only on user input, not on the setText calls in load or MaskEdit1KeyUp, so
    // filling never triggers the minute cap.
    connect(MaskEdit1, &QLineEdit::textEdited, this, [this] { MaskEdit1KeyUp(); });
}

void TDeviceSettingsTab::MaskEdit1KeyUp()
{
    // displayText is used instead of text because it keeps the mask's blank characters. That way
    // the hour and minute digits stay at positions 0, 1, 3 and 4, which limitBanMinutes expects.
    const QString fixed = limitBanMinutes(MaskEdit1->displayText());
    if (fixed != MaskEdit1->displayText()) {
        // Blocks the edit's other signals while the corrected text replaces what was typed.
        const QSignalBlocker block(MaskEdit1);
        MaskEdit1->setText(fixed);
    }
}

void TDeviceSettingsTab::load(const TTypeDevaseStructure &record)
{
    // values() is read before any control is overwritten, so `previous` carries the ban text
    // currently shown. m_filled becomes the baseline that edited() compares against.
    m_filled = loadDeviceSettings(record, values());
    const TDeviceSettingsValues &v = m_filled;
    // Every filled control is blocked, so no connected handler sees the programmatic changes.
    const QSignalBlocker b1(CheckBox1), b2(CheckBox2), b3(CheckBox3), b4(CheckBox4), b5(CheckBox5),
        b6(CheckBox6), t1(TrackBar1), t2(TrackBar2), e8(Edit8), m1(MaskEdit1);
    CheckBox1->setChecked(v.sound);
    CheckBox2->setChecked(v.keySound);
    CheckBox3->setChecked(v.vibro);
    CheckBox4->setChecked(v.faultAlarm);
    CheckBox5->setChecked(v.immobility);
    CheckBox5->setEnabled(v.motionSensor);
    Edit8->setEnabled(v.motionSensor);
    Edit8->setText(QString::fromStdString(v.delayText));
    CheckBox6->setChecked(v.offBan);
    MaskEdit1->setText(QString::fromStdString(v.banText));
    TrackBar1->setValue(v.soundPosition);
    TrackBar2->setValue(v.contrast);
}

TDeviceSettingsValues TDeviceSettingsTab::values() const
{
    // Starting from m_filled carries over motionSensor and banFilled, which no control holds, so
    // storeDeviceSettings can still tell whether the ban text was edited.
    TDeviceSettingsValues v = m_filled;
    v.sound = CheckBox1->isChecked();
    v.keySound = CheckBox2->isChecked();
    v.vibro = CheckBox3->isChecked();
    v.faultAlarm = CheckBox4->isChecked();
    v.immobility = CheckBox5->isChecked();
    v.delayText = Edit8->text().toStdString();
    v.offBan = CheckBox6->isChecked();
    // displayText, with the mask's blanks, is what CAlc_TimeBreak parses, and it is also what the
    // baseline holds.
    v.banText = MaskEdit1->displayText().toStdString();
    v.soundPosition = TrackBar1->value();
    v.contrast = TrackBar2->value();
    return v;
}
