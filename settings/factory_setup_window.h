#pragma once
// The factory setup window (TfmSettingDevice, "Заводские настройки"): reads a detector's whole
// factory configuration, lets the engineer change variant, identity, settings and every
// channel, and writes it back whole or one page at a time. A new window opens on every request;
// several may work on one detector. Edits go into the window's own copy of the record and the
// writes are built from it; after each batch, and whenever another window changed the record,
// the copy takes again what the record now holds (only what the detector confirmed) for every
// block it holds no unsent edit of.

#include <array>
#include <vector>

#include "settings/factory_setup_model.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"
#include "ui/tool_window_base.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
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
    // The window's copy: what its controls show and its next write sends.
    const TTypeDevaseStructure &edited() const { return m_edit.copy(); }
    TFactoryChannelTab *tab(int channel) const { return channelTabs.at(std::size_t(channel)); }

public slots:
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Timer1Timer();

protected:
    // Another window wrote (or read) this detector: the blocks without edits here follow it.
    void pairRecordChanged(uint32_t groups) override;

private:
    void layOut();
    QGridLayout *layOutHead();
    QTabWidget *layOutPages();
    QHBoxLayout *layOutButtons();
    void wire();
    void buildSettingsPage(QWidget *page);
    void ComboBox1Change(int position);
    void kindChanged(int channel, int position);
    void gasChanged(int channel, int position);
    void unitChanged(int channel, int position);
    void slotKindChanged(int channel, int slot, int position);
    void SelectListFeatures(int channel, int slot);
    void GetSelectFeaturs(const TPickedFeature &picked);

    void showIdentity(const TTypeDevaseStructure &record);
    void showRecord(const TTypeDevaseStructure &record);
    void Load_DeviseGas_Sys(const TTypeDevaseStructure &record);
    void showThresholdBoxes(int channel, const TTypeDataCell &cell);
    void showSystemSettings(const TTypeDevaseStructure &record);
    TSettingsTexts settingsTexts() const;
    // Copies the settings page (and the channel pages asked for) into the window's copy; false
    // when a problem stopped it (the copy is then as before).
    bool stageForWrite(const std::vector<int> &channels);
    // A read, or a write built from `staged`; `defined` lists the groups this window set from
    // scratch, which may go out unread.
    void startBatch(const std::vector<TTypeCommand> &commands, bool read,
                    std::shared_ptr<const TTypeDevaseStructure> staged = {}, uint32_t defined = 0);
    void finished(const TBatchOutcome &outcome);
    // The copy taken again after a batch, and the controls the batch concerned filled from it.
    void readEnd();
    void writeEnd(const TBatchOutcome &outcome);
    // Fills the controls of these groups from the copy (the threshold boxes of `boxes`), which
    // hold what the detector holds again.
    void refill(uint32_t groups, uint32_t boxes);
    // The groups this window has edits of that the record does not hold.
    uint32_t editedGroups() const;
    void showVariant(const TTypeDevaseStructure &record);
    void setRunning(bool running);

    BatchRun m_run;
    RecordEdit m_edit;
    TFeatureList m_FD;
    bool m_scan = false;
    bool m_write = false;
    // The write running: its commands, and whether it is the settings page's.
    std::vector<TTypeCommand> m_writeCommands;
    bool m_wroteSettingsPage = false;
    // Groups (TRecordGroup) the copy holds from a variant change: set from scratch, they may go
    // out although the detector never sent them.
    uint32_t m_defined = 0;
    // Groups whose choices (kind, gas, unit, slot, pick, variant) went into the copy since it was
    // taken; typed texts count as edits by themselves.
    uint32_t m_dirty = 0;
    int m_restorePoint = 0;
    std::string m_shownDate, m_shownSerial, m_shownDisplayOff, m_shownSoundHz, m_shownContrast;
};
