#pragma once
// The settings backup and restore window (TfmProgramm): saves the detector's settings area into
// a ".bk" file in "backup" and writes such a file back. A new window per use of the toolbar
// button; both buttons are disabled while a transfer runs.

#include "app/settings_backup_model.h"
#include "ui/tool_window_base.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QToolButton;

class TfmProgramm : public ToolWindowBase
{
    Q_OBJECT

public:
    explicit TfmProgramm(const ToolWindowContext &ctx, QWidget *parent = nullptr);

    SettingsBackupModel &model() { return m_model; }
    // The window's timer (500 ms, off until a transfer); tests tick it on virtual time.
    void Timer1Timer() { m_model.run().tick(); }

    QGroupBox *GroupBox1 = nullptr;
    QToolButton *SpeedButton3 = nullptr; // backup
    QToolButton *SpeedButton4 = nullptr; // restore
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

private:
    void SpeedButton3Click();
    void SpeedButton4Click();
    void show_state();

    SettingsBackupModel m_model;
};
