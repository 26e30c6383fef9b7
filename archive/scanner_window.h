#pragma once
// The live parameter scanner (TfmScan): polls a detector's live values at a period of 1 to 10
// seconds and shows them as a table of every parameter or as a chart of the parameters the user
// added, with a legend beside it; the chart is saved as a text file and as a JPEG picture. It
// also opens without a detector, and then polls and saves nothing.

#include <memory>

#include "archive/chart_data.h"
#include "archive/legend_panel.h"
#include "archive/scanner_model.h"
#include "ui/tool_window_base.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QStatusBar;
class QTimer;
class QToolButton;
class TAllPanelListGroup;
namespace platform {
class TAllStringGrid;
}

class TfmScan : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr int C_Panel1_Width = 209;
    static constexpr int C_Rows = 25;

    // FormCreate: the controls, the table and the legend.
    explicit TfmScan(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~TfmScan() override;

    // Binds the window to the pair (an empty one leaves it unbound) and sets the caption.
    void SetDataDev(const TDevicePair &pair);

    int32_t SelectChannal = 0;
    TScanPoller &poller() { return *m_poller; }
    TDiagram *diagram() const { return Diagram.get(); }
    int viewIndex() const;

    QWidget *Panel1 = nullptr;
    QWidget *Panel2 = nullptr;
    TAllPanelListGroup *PanelList = nullptr;
    QToolButton *SpeedButton1 = nullptr; // "Сканирование", stays down while polling
    QToolButton *SpeedButton2 = nullptr; // "Сохранить в Текст"
    QToolButton *SpeedButton3 = nullptr; // "Сохранить в jpg"
    QComboBox *ComboBox1 = nullptr;      // the period
    QGroupBox *RadioGroup1 = nullptr;    // "формат"
    QRadioButton *RadioTable = nullptr;  // "Таблица"
    QRadioButton *RadioChart = nullptr;  // "График"
    platform::TAllStringGrid *listData = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr; // "Добавить"
    // The poll timer (the batch run's).
    QTimer *Timer1 = nullptr;

public slots:
    void SpeedButton1Click();
    void ComboBox1Change();
    // One poll; tests call it on virtual time.
    void Timer1Timer();
    void N1Click();
    void RadioGroup1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void FormResize();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The table shows the live values the record holds after any window's read of them; the
    // chart takes this window's own polls only.
    void pairRecordChanged(uint32_t groups) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOutSidePanel();
    void layOutTable();
    void layOutStatusBar();
    void wire();
    void createDiagram();
    void showValues(const TScanValues &values);
    void ReCalc_Data(const TScanValues &values);
    void ADDDataToGraph(const TScanValues &values);
    void SendMessageFromPanelGroup(const TEventAskPanelGroup &event);
    // The chart's files are saved only with a detector and something on the chart.
    bool canSave(bool picture);

    std::unique_ptr<TScanPoller> m_poller;
    std::unique_ptr<TDiagram> Diagram;
};
