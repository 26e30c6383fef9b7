/*
 * The scanner window builds a side panel, a parameter table and a status bar, then hooks them to a
 * TScanPoller whose onValues and onStatus callbacks fill the table or the chart and the two status
 * labels. Values from this window's own polls go to the chart when the chart view is chosen and to
 * the table otherwise. Record changes from any window refresh only the table, through
 * pairRecordChanged. The TDiagram is created on the first added channel or the first switch to the
 * chart view, and until then legend events, chart points and saves do nothing. N1Click adds a
 * chart channel and a legend panel together, so a legend place p is used as chart channel p.
 */
#include "archive/scanner_window.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "archive/archive_file.h"
#include "archive/legend_panel_group.h"
#include "data/detector_record.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/string_grid.h"
#include "ui/qt_text.h"

namespace {

// Copies the local time field by field into the chart's stamp, e.g. 2024-05-05 12:00:30 gives year
// 2024, month 5, Date 5, Hour 12, min 0, sec 30; each field but the year fits in its uint8_t.
TDatagraphTime stampOf(const QDateTime &t)
{
    TDatagraphTime s;
    s.year = static_cast<uint32_t>(t.date().year());
    s.month = static_cast<uint8_t>(t.date().month());
    s.Date = static_cast<uint8_t>(t.date().day());
    s.Hour = static_cast<uint8_t>(t.time().hour());
    s.min = static_cast<uint8_t>(t.time().minute());
    s.sec = static_cast<uint8_t>(t.time().second());
    return s;
}

QToolButton *makeButton(const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(25);
    return b;
}

// The factory creates the window and binds it at once to the context's pair; the second entry
// reads the pair back from an existing TfmScan.
const ToolWindowRegistration scannerRegistration{
    ToolWindowKind::Scaner,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new TfmScan(ctx);
         w->SetDataDev(ctx.pair);
         return w;
     },
     pairOfWidget<TfmScan>([](const TfmScan &w) { return w.pair(); })}};

} // namespace

// The poller is made in the initializer list with this window as its timer's parent, so Timer1 can
// alias that timer; the widgets must exist before wire() connects them.
TfmScan::TfmScan(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(900, 640), parent),
      m_poller(std::make_unique<TScanPoller>(ctx.link, ctx.pair, this))
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    setWindowTitle(q(C_Scan_Caption));
    // No timer of the window's own: ticks come from the batch run's timer.
    Timer1 = m_poller->run().timer();

    layOutSidePanel();
    layOutTable();
    layOutStatusBar();
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(Panel1);
    row->addWidget(Panel2, 1);
    main->addLayout(row, 1);
    main->addWidget(StatusBar1);

    wire();
    FormResize();
}

// The chart's control goes with the holder, before the panel that holds it.
TfmScan::~TfmScan() = default;

// The chart's panel list, the save buttons, the period, the table or chart choice and the scan
// toggle, one under another.
void TfmScan::layOutSidePanel()
{
    Panel1 = new QWidget(this);
    Panel1->setFixedWidth(C_Panel1_Width);
    auto *left = new QVBoxLayout(Panel1);
    left->setContentsMargins(2, 2, 2, 5);
    left->setSpacing(5);
    PanelList = new TAllPanelListGroup(Panel1);
    left->addWidget(PanelList, 1);
    left->addSpacing(15); // 20 px above the first button, the layout's 5 included
    SpeedButton2 = makeButton(QStringLiteral("Сохранить в Текст"), Panel1);
    SpeedButton3 = makeButton(QStringLiteral("Сохранить в jpg"), Panel1);
    ComboBox1 = new QComboBox(Panel1);
    for (int i = 0; i < C_Scan_PeriodCount; ++i)
        ComboBox1->addItem(scanPeriodText(i));
    ComboBox1->setCurrentIndex(C_Scan_DefaultPeriodIndex);
    RadioGroup1 = new QGroupBox(QStringLiteral("формат"), Panel1);
    auto *radios = new QVBoxLayout(RadioGroup1);
    RadioTable = new QRadioButton(QStringLiteral("Таблица"), RadioGroup1);
    RadioChart = new QRadioButton(QStringLiteral("График"), RadioGroup1);
    RadioTable->setChecked(true);
    radios->addWidget(RadioTable);
    radios->addWidget(RadioChart);
    SpeedButton1 = makeButton(QStringLiteral("Сканирование"), Panel1);
    SpeedButton1->setCheckable(true);
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton2, SpeedButton3, ComboBox1,
                                                       RadioGroup1, SpeedButton1})
        left->addWidget(w);
}

void TfmScan::layOutTable()
{
    Panel2 = new QWidget(this);
    // Panel2 can change size without the window resizing (the layout's stretch), so its own resize
    // events also re-fit the table.
    Panel2->installEventFilter(this);
    listData = new platform::TAllStringGrid(Panel2);
    listData->SetupWariand_one();
    listData->FormatStringCell = platform::DT_LEFT | platform::DT_VCENTER | platform::DT_SINGLELINE;
    listData->setColCount(3);
    listData->setRowCount(C_Rows);
    listData->setFixedRows(1);
    listData->setFixedCols(0);
    listData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listData->setCell(0, 0, QStringLiteral(" $A000"));
    listData->setCell(1, 0, QStringLiteral("  Измеряемая величина"));
    listData->setCell(2, 0, QStringLiteral("  Значение"));
    // listScan rows 0..listScanCount inclusive fill table rows 1..listScanCount+1, below the fixed
    // header row 0.
    for (int i = 0; i <= listScanCount; ++i) {
        listData->setCell(0, i + 1, scanAddrText(i));
        listData->setCell(1, i + 1, q(listScan[std::size_t(i)].note));
    }
    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("Добавить"));
    // The menu is shown by the customContextMenuRequested handler in wire(), not by a widget
    // default.
    listData->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TfmScan::layOutStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel0->setFixedWidth(200);
    StatusPanel1->setMinimumWidth(200);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
}

void TfmScan::wire()
{
    PanelList->SetFuncEvent([this](const TEventAskPanelGroup &e) { SendMessageFromPanelGroup(e); });
    // The header row is fixed, so a selection is always a parameter row.
    listData->OnSelectCell = [this](int, int row, bool &) {
        // Table row r maps to listScan row r - 1, e.g. table row 18 selects row 17, the one
        // scanScaled multiplies by 0.75.
        if (row >= 1 && row <= listScanCount + 1)
            SelectChannal = row - 1;
    };
    connect(listData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(listData->mapToGlobal(pos)); });
    // The toggle's state decides, however it changed: a click, the keyboard, or an assistive
    // tool's toggle action (which changes the state without a click).
    connect(SpeedButton1, &QToolButton::toggled, this, &TfmScan::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfmScan::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfmScan::SpeedButton3Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfmScan::ComboBox1Change);
    // Both radios emit toggled on one change (one off, one on); only the one turning on calls
    // RadioGroup1Click, so it runs once per change.
    for (QRadioButton *item : {RadioTable, RadioChart})
        connect(item, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RadioGroup1Click();
        });
    connect(N1, &QAction::triggered, this, &TfmScan::N1Click);
    m_poller->onValues = [this](const TScanValues &values) {
        showValues(values);
    };
    m_poller->onStatus = [this](const QString &status, const QString &problem) {
        StatusPanel0->setText(status);
        StatusPanel1->setText(problem);
    };
}

void TfmScan::SetDataDev(const TDevicePair &pair)
{
    // The poller's bound() reads the batch run's pair, so the run must get the pair before the
    // caption is chosen.
    setPair(pair);
    m_poller->run().setPair(pair);
    QString name;
    if (m_poller->bound())
        name = link()->name(pair);
    setWindowTitle(name.isEmpty() ? q(C_Scan_Caption) : name);
    FormResize();
}

int TfmScan::viewIndex() const
{
    return RadioChart->isChecked() ? 1 : 0;
}

void TfmScan::SpeedButton1Click()
{
    const bool on = SpeedButton1->isChecked();
    // Refused only without a detector; the blocker keeps the unchecking from emitting toggled and
    // calling this slot again.
    if (!m_poller->setScanning(on)) {
        const QSignalBlocker block(SpeedButton1);
        SpeedButton1->setChecked(false);
        platform::showMessage(q(C_Scan_NoDetector));
        return;
    }
    // Shown at once rather than after the first tick.
    StatusPanel0->setText(m_poller->statusText());
}

void TfmScan::ComboBox1Change()
{
    // setPeriodIndex ignores an index outside the box, such as -1 for a cleared combo box.
    m_poller->setPeriodIndex(ComboBox1->currentIndex());
}

void TfmScan::Timer1Timer()
{
    m_poller->tick();
}

void TfmScan::showValues(const TScanValues &values)
{
    if (viewIndex() == 1)
        ADDDataToGraph(values);
    else
        ReCalc_Data(values);
}

void TfmScan::pairRecordChanged(uint32_t groups)
{
    // Only a change in the live group of a bound window counts, and only a record that holds live
    // values refreshes the table, whichever view is shown.
    if (!(groups & RG_Live) || !m_poller->bound())
        return;
    const std::optional<TTypeDevaseStructure> record = link()->recordCopy(pair());
    if (!record || !record->readState.live)
        return;
    TScanValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = record->MeasurParametr.Conc[i];
    ReCalc_Data(values);
}

void TfmScan::ReCalc_Data(const TScanValues &values)
{
    // Rows of other data types keep whatever their value cell already holds.
    for (int i = 0; i <= listScanCount; ++i)
        if (listScan[std::size_t(i)].TypeData == Scan_data_single)
            listData->setCell(2, i + 1, scanValueText(i, values[std::size_t(i)]));
}

void TfmScan::ADDDataToGraph(const TScanValues &values)
{
    // Before any channel is added there is no chart, and the poll's values go nowhere.
    if (!Diagram)
        return;
    // One stamp for all channels of a poll, so their points share a time.
    const TDatagraphTime stamp = stampOf(platform::clock().localNow());
    for (int p = 0; p < PanelList->panelCount(); ++p) {
        const int row = PanelList->GetNumber(p);
        // GetNumber gives -1 for a place with no panel; rows outside listScan are skipped.
        if (row < 0 || row > listScanCount)
            continue;
        Diagram->AddPointValue(p, stamp, scanScaled(row, values[std::size_t(row)]));
    }
    Diagram->SetRangeAutoFull();
    Diagram->PictureUpData_onlyData();
}

void TfmScan::createDiagram()
{
    if (Diagram)
        return;
    Diagram = std::make_unique<TDiagram>(Panel2);
    // The chart's place at the window's designed size, for a picture saved before it was shown.
    Diagram->control()->setDesignedSize(sizeHint() -
                                        QSize(Panel1->width(), StatusBar1->sizeHint().height()));
    // The chart is a later child of Panel2 and would cover the table, so the table is raised back
    // on top.
    listData->raise();
}

void TfmScan::N1Click()
{
    createDiagram();
    // The count of existing panels picks the colour, the table repeating past its end.
    const auto before = static_cast<std::size_t>(PanelList->panelCount());
    const TScanChannel c = scanChannelFor(SelectChannal, before);
    // Read before AddChannal, so it is the index the new channel gets.
    const int ch = Diagram->data().CountRecordChannal;
    Diagram->AddChannal(c.name, QStringLiteral(" "));
    Diagram->SetRange(ch, c.max, c.min);
    Diagram->SetColor(ch, c.colour);
    Diagram->SetLongLineTime(2);
    Diagram->SetRangeAutoFull();
    Diagram->UpData();
    Diagram->PictureUpData();
    // The listScan row is the number GetNumber later returns for this panel, which ADDDataToGraph
    // uses to pick the value.
    PanelList->AddBasePanel(c.row, c.name, c.max, c.min, c.colour, false, false);
    PanelList->collapseAll();
}

void TfmScan::RadioGroup1Click()
{
    // With no channel on the chart the chart view is refused: the table radio is rechecked under
    // blockers so RadioGroup1Click is not entered again.
    if (PanelList->panelCount() == 0) {
        const QSignalBlocker blockTable(RadioTable), blockChart(RadioChart);
        RadioTable->setChecked(true);
        listData->setVisible(true);
        return;
    }
    createDiagram();
    listData->setVisible(viewIndex() == 0);
}

void TfmScan::SendMessageFromPanelGroup(const TEventAskPanelGroup &event)
{
    if (!Diagram)
        return;
    // The legend place is used as the chart channel index.
    const int ch = event.index;
    switch (event.mode) {
    case Event_Graph_visible:
        Diagram->SetVisibleGraph(ch, event.value != 0);
        break;
    case Event_Graph_Axis_visible:
        Diagram->SetVisibleAxis(ch, event.value != 0);
        break;
    case Event_Graph_Color:
        Diagram->SetColor(ch, event.vColor);
        break;
    case Event_Graph_Max:
        Diagram->SetRangeMax(ch, event.value);
        break;
    case Event_Graph_Min:
        Diagram->SetRangeMin(ch, event.value);
        break;
    // Name and unit visibility change nothing on the chart, though the picture is still redrawn
    // below.
    case Event_Graph_V_name_visible:
    case Event_Graph_V_unit_visible:
        break;
    }
    Diagram->PictureUpData();
}

bool TfmScan::canSave(bool picture)
{
    if (!m_poller->bound()) {
        platform::showMessage(q(C_Scan_NoDetector));
        return false;
    }
    // A picture needs at least one used record on the chart; a text file needs the chart to
    // produce its bytes.
    const bool empty = !Diagram || (picture ? Diagram->data().CountRecordUse == 0
                                            : !Diagram->textFileBytes().has_value());
    if (empty) {
        platform::showMessage(q(C_Scan_NothingToSave));
        return false;
    }
    return true;
}

void TfmScan::SpeedButton2Click()
{
    if (!canSave(false))
        return;
    const std::optional<TTypeDevaseStructure> record = link()->recordCopy(pair());
    // Without a record the name and UID are empty, and the proposed file name is built from empty
    // parts.
    const std::string name = record ? record->nameGA : std::string();
    const std::string uid = record ? makeUidString(*record) : std::string();
    const std::optional<QString> path =
        platform::saveProgramFile(QString(), C_Archive_Folder, QStringLiteral("*.arch"),
                                  scanTextFileName(name, uid, platform::clock().localNow()));
    if (!path)
        return;
    // The chart can still find nothing to write, reported like an empty chart.
    const ChartSaveResult r = Diagram->SaveToTextFile(*path);
    if (r.status == ChartSaveResult::Failed)
        platform::showMessage(r.error);
    else if (r.status == ChartSaveResult::NothingToSave)
        platform::showMessage(q(C_Scan_NothingToSave));
}

void TfmScan::SpeedButton3Click()
{
    if (!canSave(true))
        return;
    // The picture's name comes from the link's name for the pair, the text file's from the
    // record's nameGA.
    const QString name = link()->name(pair());
    const std::optional<QString> path = platform::saveProgramFile(
        QString(), C_Archive_Folder, QStringLiteral("*.jpg"),
        scanPictureFileName(name.toStdString(), platform::clock().localNow()));
    if (!path)
        return;
    const ChartSaveResult r = Diagram->SaveToPictureFile(*path);
    if (r.status == ChartSaveResult::Failed)
        platform::showMessage(r.error);
    else if (r.status == ChartSaveResult::NothingToSave)
        platform::showMessage(q(C_Scan_NothingToSave));
}

void TfmScan::FormResize()
{
    // Resize events can arrive before layOutTable has made the grid.
    if (!listData)
        return;
    listData->setGeometry(Panel2->rect());
    // The description column takes what the 60 px address column, the 150 px value column and 24
    // px more leave, never under 60; e.g. a Panel2 691 px wide gives 691 - 234 = 457.
    const int rest = std::max(60, Panel2->width() - 60 - 150 - 24);
    listData->setColWidth(0, 60);
    listData->setColWidth(1, rest);
    listData->setColWidth(2, 150);
}

void TfmScan::resizeEvent(QResizeEvent *event)
{
    ToolWindowBase::resizeEvent(event);
    FormResize();
}

bool TfmScan::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel2 && event->type() == QEvent::Resize)
        FormResize();
    return ToolWindowBase::eventFilter(watched, event);
}
