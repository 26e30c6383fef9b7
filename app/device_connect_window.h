#pragma once
// The synchronisation window (TfmDeviceConnect): reads a newly connected detector once (service
// parameters, the channels, live values), writes the PC's clock into it, names it and hands it
// over to its data sheet. One per connected adapter; it closes itself after the hand-over, and
// stays in front with what failed when the reading did not succeed.

#include "app/device_connect_model.h"
#include "ui/batch_run.h"
#include "ui/tool_window_base.h"

class QPlainTextEdit;
class QProgressBar;

class TfmDeviceConnect : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr int C_Timer_Ms = 500;

    explicit TfmDeviceConnect(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~TfmDeviceConnect() override;

    // Names the detector provisionally, shows its identifier, queues the synchronisation batch
    // and starts it. When the worker is still busy with its identification the start waits for
    // the next tick.
    void CreateDateForm();

    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    BatchRun run;

    TDeviceConnectSteps steps;
    // The batch is queued and running (or over).
    bool started() const { return m_started; }
    // The reading failed: what failed is shown and nothing is handed over.
    bool failed() const { return m_failed; }

    // One tick of the window's timer.
    void Timer1Timer() { run.tick(); }

private:
    bool tryStart();
    void onTick();
    void finish();
    void showFailure(const std::string &what);

    bool m_started = false;
    bool m_failed = false;
    bool m_handedOver = false;
    std::optional<TBatchOutcome> m_outcome;
};
