#pragma once
// The synchronisation window (TfmDeviceConnect): reads a newly connected detector once (service
// parameters, the channels, live values), writes the PC's clock into it, names it and hands it
// over to its data sheet. One per connected adapter; it closes itself after the hand-over.

#include <QWidget>

#include "app/device_connect_steps.h"
#include "link/device_list.h"

class QPlainTextEdit;
class QProgressBar;
class QTimer;

class TfmDeviceConnect : public QWidget
{
    Q_OBJECT

public:
    static constexpr int C_Timer_Ms = 500;

    explicit TfmDeviceConnect(QWidget *parent = nullptr);
    ~TfmDeviceConnect() override;

    std::shared_ptr<TTypeDevaseStructure> GasAlert;
    std::shared_ptr<TDeviseParam> Adapter;
    TDevicePair pair() const { return {GasAlert, Adapter}; }

    // Names the detector provisionally, shows its identifier, queues the synchronisation batch
    // and starts it. When the worker is still busy with its identification the start waits for
    // the next idle tick.
    void CreateDateForm();
    // The final name, from the model row and battery kind.
    void CreateNameGA(TTypeDevaseStructure &record);

    QSize sizeHint() const override { return QSize(492, 69); }

    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr;

    TDeviceConnectSteps steps;
    // The batch is queued and running (or over).
    bool started() const { return m_started; }
    // The batch failed: "Ошибка связи" is shown and nothing is handed over.
    bool failed() const { return m_failed; }

public slots:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool tryStart();
    void finish();

    bool m_started = false;
    bool m_failed = false;
    bool m_handedOver = false;
    bool m_placed = false;
};
