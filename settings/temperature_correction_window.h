#pragma once
// The temperature correction window (TfmFeatureCorrect): reads a detector's channels and
// characteristic slots, takes the readings of three reference mixtures at five temperatures per
// channel, recomputes the Kus and Ifon characteristics and writes them into the slots, keeping
// a correction archive of each write. One window per detector. The logic lives in
// TFeatureCorrectModel; this file wires controls and the link to it.

#include <array>
#include <memory>
#include <vector>

#include "settings/temperature_correction_model.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"
#include "ui/tool_window_base.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

class TfmFeatureCorrect : public ToolWindowBase
{
    Q_OBJECT

public:
    explicit TfmFeatureCorrect(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~TfmFeatureCorrect() override;

    // Controls, by their designer names.
    QComboBox *ComboBox1 = nullptr;
    QLabel *L_NameChannal = nullptr;
    QPushButton *BitBtn1 = nullptr; // Применить изм.
    QPushButton *Button1 = nullptr; // Расчитать
    QPushButton *BitBtn5 = nullptr; // Запись в г/а
    QPushButton *BitBtn2 = nullptr; // Читать г/а
    QPushButton *BitBtn3 = nullptr; // Сохранить в файл
    QPushButton *BitBtn4 = nullptr; // Читать файл
    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr; // the batch run's timer, 500 ms

    // One group per temperature point: the temperature and the three mixtures and readings.
    struct PointControls
    {
        QGroupBox *group = nullptr;
        QSpinBox *temp = nullptr;
        std::array<QDoubleSpinBox *, C_EntryBoxes> boxes{};
    };
    std::array<PointControls, C_TempPoints> points;

    const TFeatureCorrectModel &model() const { return m_model; }
    bool GA_scan() const { return m_scan; }
    bool GA_Write() const { return m_write; }
    // The timer's tick, for tests on virtual time.
    void Timer1Timer();
    // The archive written last (the automatic save after a write included); empty when none.
    const std::string &lastArchive() const { return m_lastArchive; }

    void BitBtn2Click(); // read
    void ComboBox1Change();
    void BitBtn1Click(); // apply
    void Button1Click(); // compute
    void BitBtn5Click(); // write
    void BitBtn3Click(); // save
    void BitBtn4Click(); // load

protected:
    // Another window's write of a channel's slots since the read is noted in the memo; the
    // write of that channel is then refused until the detector is read again.
    void pairRecordChanged(uint32_t groups) override;

private:
    void buildControls();
    void fillChannelBox();
    int shownCell() const;
    void EnTempMeas_write();     // entries of the shown channel into the boxes
    void Features_Channal_out(); // memo of the shown channel
    void updateButtons();
    void memoLines(const std::vector<std::string> &lines);
    void batchFinished(const TBatchOutcome &outcome);
    bool saveArchive();
    void warn(const std::string &text);

    TFeatureCorrectModel m_model;
    // The window's copy of the record: the slot writes are built from a snapshot of it.
    RecordEdit m_edit;
    BatchRun m_run;
    bool m_scan = false;
    bool m_write = false;
    TFeatureCorrectModel::WritePlan m_writing;          // the write running, for what it confirmed
    std::array<bool, C_Channel_Count> m_changedNoted{}; // noted in the memo since the read
    std::string m_lastArchive;
};
