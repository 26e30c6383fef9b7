#pragma once
// The data sheet of one detector (Tfm_ga_Data): its identity and a table of its channels, shown
// from the detector record as synchronisation left it, and right after a synchronisation a
// one-time check of the detector's clock against the PC's.

#include <cstdint>

#include "ui/tool_window_base.h"

class QLabel;
class QTimer;
namespace platform {
class TAllStringGrid;
}

class Tfm_ga_Data : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr int C_Panel_Height = 129;

    // FormCreate: the controls and the channel grid. The first data sheet of an adapter is
    // cascaded by its place in the connect order.
    explicit Tfm_ga_Data(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~Tfm_ga_Data() override;

    // Binds the window to the pair, fills it and checks the clock once per synchronisation.
    // While the pair's worker is busy the filling waits for it (polled by the window's own timer).
    // Afterwards the window fills itself again whenever its record changes.
    void SetDataDev(const TDevicePair &pair);

    // Called when the window comes to the front: reports the pair to the main window.
    void FormActivate() { activated(); }

    uint8_t indexCell[C_Channel_Count] = {255, 255, 255, 255, 255};
    int32_t CountChannal = 0;

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QLabel *Label9 = nullptr, *Label10 = nullptr;
    platform::TAllStringGrid *SensorData = nullptr;
    QTimer *Timer1 = nullptr;    // shows the clock message once
    QTimer *FillTimer = nullptr; // retries the filling while the worker is busy

    // Whether the filling is still waiting for an idle worker.
    bool fillPending() const { return m_fillPending; }

public slots:
    void Timer1Timer();
    void FormResize();
    // Fills the window from the record when its worker is idle; true when it did.
    bool tryFill();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void pairRecordChanged(uint32_t groups) override;

private:
    void refill();
    void fillFrom(const TTypeDevaseStructure &record);
    // The clock check the synchronisation made due, on a copy of the record.
    void checkClock(TTypeDevaseStructure record);

    bool m_fillPending = false;
    // The clock is checked by the filling that binds the window, not by a later one.
    bool m_clockCheckPending = false;
};
