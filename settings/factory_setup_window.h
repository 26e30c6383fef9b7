#pragma once
// The factory setup window (TfmSettingDevice, "Заводские настройки"): reads a detector's whole
// factory configuration, lets the engineer change variant, identity, settings and every
// channel, and writes it back whole or one page at a time. A new window opens on every request;
// several may work on one record. Edits are staged in the record as they are made.

#include <array>
#include <vector>

#include "settings/factory_setup_model.h"
#include "ui/batch_run.h"
#include "ui/tool_window_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TFactoryChannelTab;

class TfmSettingDevice : public ToolWindowBase
{
    Q_OBJECT

public:
    explicit TfmSettingDevice(const ToolWindowContext &ctx);
    ~TfmSettingDevice() override;

    QComboBox *ComboBox1 = nullptr; // variant
    QLineEdit *Edit1 = nullptr;     // firmware
    QLineEdit *MaskEdit1 = nullptr; // manufacturing date
    QLineEdit *MaskEdit2 = nullptr; // serial
    QTabWidget *PageControl1 = nullptr;
    std::vector<TFactoryChannelTab *> channelTabs; // channel 1 to 5
    // Settings page. CheckBox[n][t]: channel n + 1, threshold t + 1.
    std::array<std::array<QCheckBox *, 4>, 4> CheckBox{};
    QCheckBox *Check_Sound = nullptr;
    QCheckBox *Check_Vibro = nullptr;
    QCheckBox *Check_SoundButton = nullptr;
    QLineEdit *Edit2 = nullptr;          // display off, minutes
    QLineEdit *Edit3 = nullptr;          // sound frequency
    QLineEdit *Edit4 = nullptr;          // brightness
    QComboBox *ComboBox2 = nullptr;      // battery
    QLineEdit *Edit5 = nullptr;          // calibration pressure, mm Hg
    QLineEdit *Edit6 = nullptr;          // calibration temperature, °C
    QToolButton *SpeedButton3 = nullptr; // read
    QToolButton *SpeedButton2 = nullptr; // write the page shown
    QToolButton *SpeedButton1 = nullptr; // full write
    QProgressBar *ProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr;

    const TFeatureList &FD() const { return m_FD; }
    bool Scan_GA() const { return m_scan; }
    bool Write_GA() const { return m_write; }
    int restorePoint() const { return m_restorePoint; }
    const BatchRun &run() const { return m_run; }
    TFactoryChannelTab *tab(int channel) const { return channelTabs.at(std::size_t(channel)); }

public slots:
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildSettingsPage(QWidget *page);
    void ComboBox1Change(int position);
    void reloadTab(int channel);
    void kindChanged(int channel, int position);
    void gasChanged(int channel, int position);
    void unitChanged(int channel, int position);
    void slotKindChanged(int channel, int slot, int position);
    void SelectListFeatures(int channel, int slot);
    void GetSelectFeaturs(const TPickedFeature &picked);

    // Stages into the record while the worker is idle; false (and says so) when it is busy.
    bool stage(const std::function<void(TTypeDevaseStructure &)> &fn);
    void showRecord(const TTypeDevaseStructure &record);
    void Load_DeviseGas_Sys(const TTypeDevaseStructure &record);
    TSettingsTexts settingsTexts() const;
    // Copies the settings page (and the channel pages asked for) into the record; false when a
    // problem stopped it.
    bool stageForWrite(const std::vector<int> &channels);
    void startBatch(const std::vector<TTypeCommand> &commands, bool read);
    void finished(const TBatchOutcome &outcome);
    bool readEnd();
    void setRunning(bool running);
    void release();

    BatchRun m_run;
    TFeatureList m_FD;
    bool m_scan = false;
    bool m_write = false;
    bool m_readEndPending = false;
    bool m_released = false;
    bool m_flagsSet = false;
    int m_restorePoint = 0;
    std::string m_shownDate, m_shownSerial, m_shownDisplayOff, m_shownSoundHz, m_shownContrast;
};
