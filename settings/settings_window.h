#pragma once
// The settings window (TfmSetting): the settings of one connected detector that a user may change
// in the field, on five tabs. It shows the record as the last reading left it. Edits stay in the
// tabs; a tab's write builds its blocks from the window's own copy of the record, taken afresh,
// with that tab's edits alone on top, and the record takes over only what the detector confirmed.
// After each batch the copy is taken again and the tab that wrote (and every tab without unsent
// edits) shows what the detector holds. While one of its batches runs the tabs are disabled, so a
// second batch cannot hide the first one's failure.

#include <functional>

#include "settings/settings_model.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"
#include "ui/tool_window_base.h"

class QTabWidget;
class QProgressBar;
class TDeviceSettingsTab;
class TThresholdsTab;
class TChannelsTab;
class TServiceTab;
class TRadioTab;
class TfmChengePassword;

class TfmSetting : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr int C_Timer_Ms = 100;

    explicit TfmSetting(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~TfmSetting() override;

    // Binds the window to its pair: clears the test signal flag and fills every tab.
    void SetDataDev();

    QTabWidget *PageControl1 = nullptr;
    TDeviceSettingsTab *TabSheet1 = nullptr;
    TThresholdsTab *TabSheet2 = nullptr;
    TChannelsTab *TabSheet3 = nullptr;
    TServiceTab *TabSheet4 = nullptr;
    TRadioTab *TabSheet5 = nullptr;
    // Reused at every press, freed with the window.
    TfmChengePassword *fmChengePassword = nullptr;
    BatchRun run;

    const TListedChannels &channels() const { return m_channels; }
    bool Scan_GA = false;
    std::string stringFile;

    // Handlers of the write buttons, public for tests.
    void SpeedButton1Click();
    void SpeedButton4Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    // Sensor installation: a new TufmSetCell on this pair in the work area; this window closes.
    void SpeedButton9Click();
    // Whether the radio tab is shown (the model row has a radio module).
    bool radioShown() const;

    // One tick of Timer1.
    void Timer1Timer() { run.tick(); }

protected:
    void pairRecordChanged(uint32_t groups) override;
    // What runs when a batch of this window ends.
    enum class EndAction
    {
        Write,
        Copy,     // Label9 shows the copy's date
        Restore,  // the restored settings are read back
        ReadBack, // the tabs are filled anew
        Report,   // the report is written from what was read
    };
    // Asks a password through the dialogs: true only for the right one; a cancel says nothing.
    static bool passwordGranted(const char *caption, const std::string &expected,
                                const char *wrong);

    // Takes the copy afresh, lets the tab put its edits on a copy of it, and sends what that
    // gives, built from it; nothing when the tab stopped it or a block it sends was never read.
    bool runWrite(QProgressBar *bar,
                  const std::function<TSettingsWrite(TTypeDevaseStructure &)> &store,
                  EndAction end);

private:
    void fill(const TTypeDevaseStructure &record);
    // Takes the copy again and fills the tab that wrote and every tab without unsent edits (all
    // of them when the listed channels changed or `all` is set).
    void refresh(const QWidget *writer, bool all = false);
    void batchEnded(const TBatchOutcome &outcome);
    void setBusy(bool busy);
    void showCopyDate(const TTypeDevaseStructure &record, bool made);

    RecordEdit m_edit;
    TListedChannels m_channels;
    QProgressBar *m_bar = nullptr;
    EndAction m_end = EndAction::Write;
};
