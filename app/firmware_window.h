#pragma once
// The firmware programming window (TfmProg): loads an image from "release", switches the
// detector into its loader, writes and verifies the image, compares the flash with it and
// restarts the detector. One per detector; its 100 ms timer runs while the window is open.

#include "app/firmware_model.h"
#include "ui/tool_window_base.h"

class QLineEdit;
class QProgressBar;
class QToolButton;

class TfmProg : public ToolWindowBase
{
    Q_OBJECT

public:
    explicit TfmProg(const ToolWindowContext &ctx, QWidget *parent = nullptr);

    FirmwareModel &model() { return m_model; }
    bool closeAsksFirst() const override { return m_model.closeNeedsAnswer(); }
    // Nothing more of the programming goes out from the question until the window closes or is
    // kept open, so what was answered stays true.
    bool askToClose() override;
    void keepOpen() override;
    // The window's timer; tests tick it on virtual time.
    void Timer1Timer() { m_model.run().tick(); }

    QToolButton *SpeedButton1 = nullptr; // choose the image
    QToolButton *SpeedButton5 = nullptr; // loader by hand
    QToolButton *SpeedButton2 = nullptr; // program
    QToolButton *SpeedButton4 = nullptr; // restart
    QToolButton *SpeedButton3 = nullptr; // compare
    QProgressBar *ProgressBar1 = nullptr;
    QLineEdit *Edit2 = nullptr; // status
    QLineEdit *Edit1 = nullptr; // file name

protected:
    // A detector in its loader is never left there unsaid: restarted as the window closes when
    // its flash holds a verified image, else only if the user says so (otherwise the window
    // stays open, to program again).
    void closeEvent(QCloseEvent *event) override;

private:
    void show_state();

    FirmwareModel m_model;
    bool m_closeAgreed = false; // "Да" was answered, the window closes next
};
