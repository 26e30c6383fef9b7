#pragma once
// The sensor installation window (TufmSetCell, "Настройка датчика"): sets up one channel after its
// sensor was replaced and writes the whole channel with its four characteristic slots. Choices
// go into the window's own copy of the record, and the write is built from it; the record takes
// over the channel only once the detector confirmed it (then it refers to the characteristics
// the detector holds, whether or not the window is still open). The write is built on a fresh
// copy of the record with the window's choices for the channel on top. A channel change takes
// the copy afresh and clears the sensor choice, so a channel is never written with another
// channel's sensor; after a failed write the window shows what the record holds.

#include <QPointer>

#include "settings/sensor_installation_model.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"
#include "ui/tool_window_base.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QToolButton;

class TufmSetCell : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr int C_Timer_Ms = 1000;

    explicit TufmSetCell(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~TufmSetCell() override;

    // Binds the window: the sensor entries, the kinds and every characteristic file.
    void SetDataDev();
    const TFeatureList &features() const { return FD; }
    void setFeatures(TFeatureList list) { FD = std::move(list); }

    // Channel 0..3, -1 for "Не выбран"; the chosen sensor's catalogue row, null for none.
    int channel() const;
    const TTypeDecriptionCell *sensor() const;
    int slot() const;

    QComboBox *ComboBox1, *ComboBox2, *ComboBox3;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QPlainTextEdit *Memo1;
    QButtonGroup *RadioGroup1;
    QToolButton *SpeedButton1;
    QProgressBar *ProgressBar1;
    BatchRun run;

    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Select();
    void RadioGroup1Click();
    void Edit5Click();
    void GetSelectFeaturs(const TPickedFeature &picked);
    void SpeedButton1Click();
    void Timer1Timer() { run.tick(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void pairRecordChanged(uint32_t groups) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WriteVCLDataFromCell(bool ranges);
    void writeEnded(const TBatchOutcome &outcome);
    void release();

    TFeatureList FD;
    RecordEdit m_edit;
};

// The last sensor installation window opened, null when none is open.
TufmSetCell *ufmSetCell();
