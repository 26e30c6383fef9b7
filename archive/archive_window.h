#pragma once
// The archive window (TfmHistory): reads a detector's event, measurement and external archives
// through the window kit, or, bound to none, views archive files; shows the result as a table
// (or the chart panel), saves and loads archive files and exports the table as text. The state
// and steps live in THistoryModel (archive/archive_model.h); this file lays out the controls and
// wires them.

#include <array>
#include <memory>

#include <QImage>

#include "archive/archive_model.h"
#include "ui/tool_window_base.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QStatusBar;
class QToolButton;
class TAllPanelListGroup;
class TDiagram;
class TfmTableHistory;
struct TEventAskPanelGroup;
namespace platform {
class TAllStringGrid;
}

class TfmHistory : public ToolWindowBase
{
    Q_OBJECT

public:
    explicit TfmHistory(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~TfmHistory() override;

    THistoryModel &model() { return *m_model; }
    BatchRun &run() { return *m_run; }
    TDevicePair reportedPair() const { return m_model->reportedPair(); }

    QWidget *Panel1 = nullptr;
    QGroupBox *RadioGroup1 = nullptr; // "Формат архива"
    std::array<QRadioButton *, 2> RadioItems{};
    QGroupBox *GroupBox1 = nullptr; // "Работа с архивом"
    QComboBox *ComboBox1 = nullptr;
    std::array<QToolButton *, 5> SpeedButton{}; // SpeedButton1 .. SpeedButton5
    platform::TAllStringGrid *StringGrid1 = nullptr;
    QWidget *Panel2 = nullptr; // the chart's place
    QStatusBar *StatusBar1 = nullptr;
    std::array<QLabel *, 5> StatusPanels{};
    QProgressBar *ProgressBar1 = nullptr;
    // The chart on Panel2 and its legend in Panel1, rebuilt with the channels.
    std::unique_ptr<TDiagram> Diagram;
    TAllPanelListGroup *PanelList = nullptr;
    // The settings dialog, made on the first right click and reused.
    TfmTableHistory *TableDialog = nullptr;

    // The threshold marks (9 x 20, black on transparent).
    static const QImage &thresholdMark(int index);

public slots:
    void RadioGroup1Click();
    void ComboBox1Change();
    // A right-button press on the table opens the settings dialog.
    void StringGrid1RightClick();

protected:
    void activated() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The controls in their layouts, as designed; then the model's news and the controls'
    // signals wired to the window and the model.
    void layOut();
    // Panel1: the view switch, the interval and the five buttons.
    void layOutSidePanel();
    void wire();
    // The channel set-up of the legend and the chart; the chart's points from the merged list.
    void AddPAnelChannal();
    void CreateNewDataToGraph();
    void SendMessageFromPanelGroup(const TEventAskPanelGroup &value);
    void refreshGrid();
    void drawCell(QPainter &painter, int col, int row, const QRect &rect);

    BatchRun *m_run = nullptr;
    QButtonGroup *m_viewSwitch = nullptr; // RadioItems: table or chart
    std::unique_ptr<THistoryModel> m_model;
};
