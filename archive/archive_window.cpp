/*
 * Builds the archive window's controls and connects them to a THistoryModel that holds the archive
 * state and does the work. The constructor's order matters: the BatchRun exists before the model
 * that takes it, and the widgets exist before wire and AddPAnelChannal use them. After that the
 * model drives the window through callbacks. A new table resizes the grid, a new channel set
 * rebuilds the legend and the chart's channels, a filtered list refills the chart's points, and
 * the end of a read applies the view switch. The grid draws lazily, asking the model's current
 * table for each cell's text and style, and the five buttons only forward to the model.
 */
#include "archive/archive_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "archive/archive_settings_dialog.h"
#include "archive/chart_data.h"
#include "archive/legend_panel.h"
#include "archive/legend_panel_group.h"
#include "data/codes.h"
#include "data/scan_tables.h"
#include "platform/colors.h"
#include "platform/string_grid.h"
#include "ui/button_pictures.h"
#include "ui/qt_text.h"

namespace {

constexpr int kTimerMs = 300;

// Pairs the History kind with a factory that builds a TfmHistory from the context, and with a
// reader of a built window's reportedPair.
const ToolWindowRegistration archiveRegistration{
    ToolWindowKind::History,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmHistory(ctx); },
     pairOfWidget<TfmHistory>([](const TfmHistory &w) { return w.reportedPair(); })}};

// Each triangle points up, with its apex at (4, top) and its base five rows lower. Indices 0 to 3
// stack index + 1 triangles with tops 14, 9, 4 and -1. Index 4 is a bar on rows 6–7 above a
// triangle from row 10. Any other index draws a triangle from row 4 above bars on rows 11–12 and
// 15–16.
QImage drawMark(int index)
{
    QImage image(9, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    auto triangle = [&p](int top) {
        const QPoint pts[] = {{4, top}, {8, top + 5}, {0, top + 5}};
        p.drawPolygon(pts, 3);
    };
    auto bar = [&p](int top) {
        p.drawRect(0, top, 9, 2);
    };
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3:
        for (int i = 0; i <= index; ++i)
            triangle(14 - 5 * i);
        break;
    case 4:
        bar(6);
        triangle(10);
        break;
    default:
        triangle(4);
        bar(11);
        bar(15);
        break;
    }
    return image;
}

} // namespace

// The six images are drawn once, on the first call, and then reused. The index is clamped, so -1
// gives mark 0 and 9 gives mark 5.
const QImage &TfmHistory::thresholdMark(int index)
{
    static const std::array<QImage, 6> marks = {drawMark(0), drawMark(1), drawMark(2),
                                                drawMark(3), drawMark(4), drawMark(5)};
    return marks.at(std::size_t(std::clamp(index, 0, 5)));
}

// The run is made first because the model takes it by reference, and the title is set only once
// the model exists. The last two calls fill the legend, the chart's channels and the grid from the
// model's state before any read.
TfmHistory::TfmHistory(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(1000, 640), parent)
{
    m_run = new BatchRun(ctx.link, kTimerMs, this);
    layOut();
    m_model = std::make_unique<THistoryModel>(ctx.link, ctx.pair, *m_run);
    setWindowTitle(m_model->caption());
    wire();
    AddPAnelChannal();
    refreshGrid();
}

void TfmHistory::layOut()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::colors::clWindowFrame);
    setPalette(pal);
    setAutoFillBackground(true);

    layOutSidePanel();

    // The grid starts hidden because the chart is the checked view. Its viewport's events pass
    // through eventFilter so the right click is caught, and every cell is painted by drawCell.
    StringGrid1 = new platform::TAllStringGrid(this);
    StringGrid1->setFixedRows(0);
    StringGrid1->setFixedCols(0);
    StringGrid1->setDefaultRowHeight(C_History_Row_Height);
    StringGrid1->hide();
    StringGrid1->viewport()->installEventFilter(this);
    StringGrid1->OnDrawCell = [this](QPainter &p, int col, int row, const QRect &rect) {
        drawCell(p, col, row, rect);
    };
    Panel2 = new QWidget(this);
    Panel2->setAutoFillBackground(true);
    Diagram = std::make_unique<TDiagram>(Panel2);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // A width of 0 leaves the panel unfixed and gives it stretch 1, so panel 2, the status text,
    // takes the spare width. Panel 3 hosts the progress bar, placed by hand with a 2-pixel inset.
    const int widths[] = {100, 100, 0, 150, 50};
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(StatusBar1);
        if (widths[i])
            label->setFixedWidth(widths[i]);
        StatusPanels[std::size_t(i)] = label;
        StatusBar1->addWidget(label, widths[i] ? 0 : 1);
    }
    ProgressBar1 = new QProgressBar(StatusPanels[3]);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(2, 2, 146, 16);
    // An empty bar while no read runs: a range of 0..0 would be drawn as a busy animation.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    // Panel1 sits at the left, the grid and the chart's panel are stacked in a column that takes
    // the spare width, and the status bar runs along the bottom.
    auto *views = new QVBoxLayout;
    views->setContentsMargins(0, 0, 0, 0);
    views->addWidget(StringGrid1);
    views->addWidget(Panel2);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(Panel1);
    body->addLayout(views, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(StatusBar1);
    // The chart's place at the window's designed size, for a picture saved before it was shown.
    Diagram->control()->setDesignedSize(
        sizeHint() - QSize(Panel1->width() + body->spacing(), StatusBar1->sizeHint().height()));
}

void TfmHistory::layOutSidePanel()
{
    Panel1 = new QWidget(this);
    Panel1->setFixedWidth(210);
    RadioGroup1 = new QGroupBox(QStringLiteral("Формат архива"), Panel1);
    auto *radioLayout = new QVBoxLayout(RadioGroup1);
    m_viewSwitch = new QButtonGroup(RadioGroup1);
    const QString items[] = {QStringLiteral("Таблица"), QStringLiteral("График")};
    for (int i = 0; i < 2; ++i) {
        RadioItems[std::size_t(i)] = new QRadioButton(items[i], RadioGroup1);
        m_viewSwitch->addButton(RadioItems[std::size_t(i)], i);
        radioLayout->addWidget(RadioItems[std::size_t(i)]);
    }
    // The chart view is checked by default. The toggle is connected only later in wire, so this
    // does not run RadioGroup1Click.
    RadioItems[1]->setChecked(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Работа с архивом"), Panel1);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(new QLabel(QStringLiteral("Интервал"), GroupBox1));
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->addItems({QStringLiteral("12 часов"), QStringLiteral("24 часа"),
                         QStringLiteral("неделя"), QStringLiteral("месяц"),
                         QStringLiteral("2 месяца")});
    // The model's period mirrors this index through ComboBox1Change and onPeriodChanged.
    ComboBox1->setCurrentIndex(0);
    groupLayout->addWidget(ComboBox1);
    auto *buttons = new QHBoxLayout;
    const QString hints[] = {QStringLiteral("Запуск чтения архива газоанализатора"),
                             QStringLiteral("Запись архива в файл"),
                             QStringLiteral("Запись архива ввиде текстового файла"),
                             QStringLiteral("Чтение архива из файла"),
                             QStringLiteral("Сохраниение графика в файл")};
    const ButtonPicture pictures[] = {ButtonPicture::Start, ButtonPicture::Save,
                                      ButtonPicture::Text, ButtonPicture::Open,
                                      ButtonPicture::Picture};
    // Button i gets hints[i] and pictures[i]. wire connects the buttons in this order to
    // SpeedButton1Click through SpeedButton5Click.
    for (int i = 0; i < 5; ++i) {
        auto *b = new QToolButton(GroupBox1);
        b->setAutoRaise(true);
        b->setToolTip(hints[i]);
        b->setText(hints[i]);
        b->setIcon(buttonPicture(pictures[i]));
        b->setIconSize(QSize(20, 20));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        SpeedButton[std::size_t(i)] = b;
        buttons->addWidget(b);
    }
    groupLayout->addLayout(buttons);

    auto *left = new QVBoxLayout(Panel1);
    left->setContentsMargins(5, 5, 5, 5);
    left->setSpacing(5);
    left->addStretch(); // the legend stands above the switch
    left->addWidget(RadioGroup1);
    left->addWidget(GroupBox1);
}

void TfmHistory::wire()
{
    THistoryModel &m = *m_model;
    m.onStatus = [this](const QString &s) {
        StatusPanels[2]->setText(s);
        ProgressBar1->setRange(0, 1);
        ProgressBar1->setValue(0);
    };
    // The maximum is raised to at least 1. Done 0 of maximum 0 shows an empty bar on 0..1, and
    // done 30 of 120 shows a quarter-filled one.
    m_run->onProgress = [this](int done, int maximum) {
        ProgressBar1->setRange(0, std::max(maximum, 1));
        ProgressBar1->setValue(done);
    };
    m.onTableChanged = [this] {
        refreshGrid();
    };
    m.onChannelsChanged = [this] {
        AddPAnelChannal();
    };
    m.onFiltered = [this] {
        CreateNewDataToGraph();
    };
    m.savePicture = [this](const QString &path) {
        return Diagram->SaveToPictureFile(path);
    };
    // Copies the model's period into the combo with its signals blocked while the index changes.
    m.onPeriodChanged = [this] {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(m_model->period);
    };
    // After a read the bar empties and the view switch is applied again, because RadioGroup1Click
    // does nothing while the merged list is empty.
    m.onReadFinished = [this] {
        ProgressBar1->setRange(0, 1);
        ProgressBar1->setValue(0);
        RadioGroup1Click();
    };

    // By the state, so that the keyboard and assistive tools (which toggle without a click)
    // switch the view as the mouse does.
    connect(m_viewSwitch, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroup1Click();
    });
    // activated fires only on a user's choice, so the index set in onPeriodChanged is not written
    // back into the model.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    connect(SpeedButton[0], &QToolButton::clicked, this, [this] { m_model->SpeedButton1Click(); });
    connect(SpeedButton[1], &QToolButton::clicked, this, [this] { m_model->SpeedButton2Click(); });
    connect(SpeedButton[2], &QToolButton::clicked, this, [this] { m_model->SpeedButton3Click(); });
    connect(SpeedButton[3], &QToolButton::clicked, this, [this] { m_model->SpeedButton4Click(); });
    connect(SpeedButton[4], &QToolButton::clicked, this, [this] { m_model->SpeedButton5Click(); });
}

// The chart goes before its panel, which holds the control.
TfmHistory::~TfmHistory()
{
    Diagram.reset();
}

// clearAll drops every chart channel, sample and axis, and the old legend is deleted. A new legend
// is then built hidden and shown only once it has been placed. The method does nothing if Diagram
// is gone.
void TfmHistory::AddPAnelChannal()
{
    if (!Diagram)
        return;
    const TTypeDevaseStructure &view = m_model->view();
    const TShownChannels &shown = m_model->shown();
    Diagram->clearAll();
    delete PanelList;
    PanelList = new TAllPanelListGroup(Panel1);
    PanelList->hide();
    PanelList->SetFuncEvent([this](const TEventAskPanelGroup &e) { SendMessageFromPanelGroup(e); });
    // Channel n is model cell indexCell[n]. The legend numbers it n + 1, and chart channel n
    // matches it because both are added in the same loop.
    for (int n = 0; n < shown.CountChannal; ++n) {
        const TTypeDataCell &cell = view.cell[shown.indexCell[std::size_t(n)]];
        // Colours cycle: with a table of k colours, channel k takes colour 0 again.
        const uint32_t colour = Const_Color_G[std::size_t(n) % Const_Color_G.size()];
        const QString name = q(GetNameCell(cell.gas_scrin));
        const std::string_view unit = GetUnitCell(cell.Unitp_scrin);
        PanelList->AddBasePanel(n + 1, name, cell.EndRange, cell.startRange, colour,
                                m_model->TableVisible.name_visible[std::size_t(n)],
                                m_model->TableVisible.unit_visible[std::size_t(n)]);
        Diagram->AddChannal(name, q(unit));
        // The upper bound is the range's end: the other way round the axis would be inverted.
        Diagram->SetRange(n, cell.EndRange, cell.startRange);
        Diagram->SetColor(n, colour);
    }
    PanelList->collapseAll();
    // Panel1's layout comes from layOutSidePanel. The legend goes to the top with stretch 1 and
    // takes the space the stretch held.
    if (auto *left = qobject_cast<QVBoxLayout *>(Panel1->layout())) {
        // The stretch that stood for the legend before the first one.
        if (left->count() > 0 && left->itemAt(0)->spacerItem())
            delete left->takeAt(0);
        left->insertWidget(0, PanelList, 1);
    }
    PanelList->show();
}

// Keeps the channels and refills only the samples. Records whose TypeRecord exceeds 2 are skipped.
// Each shown channel reads the float at MeasCh + slot × ChannelSize. AddPointValue joins values at
// one stamp into one sample and drops NaN, so a record whose values are all NaN adds no sample.
void TfmHistory::CreateNewDataToGraph()
{
    const TShownChannels &shown = m_model->shown();
    Diagram->clearAllData();
    for (const TTypeHistoryR4 &r : m_model->merged()) {
        if (r.TypeRecord() > 2)
            continue;
        const TTypeHistoryR4_Head h = r.head();
        const TDatagraphTime stamp{uint32_t(h.Year), h.Month, h.Day, h.Hour, h.Min, h.Sec};
        for (int n = 0; n < shown.CountChannal; ++n) {
            const std::size_t slot = shown.indexCell[std::size_t(n)];
            Diagram->AddPointValue(n, stamp, r.floatAt(hr4::MeasCh + slot * hr4::ChannelSize));
        }
    }
    Diagram->SetLongLineTime(m_model->view().SystemParametr.ExternFlash ? 2 : 11);
    Diagram->SetRangeAutoFull();
    Diagram->UpData();
    // Also with no points, so that an empty result leaves no earlier curves on the screen.
    Diagram->PictureUpData();
}

// The chart's setters ignore a channel number outside its channels. The name and unit flags change
// only for channels 0 to 4, after which the model rebuilds its table. Every event, even one with
// an unmatched mode, ends in a full redraw.
void TfmHistory::SendMessageFromPanelGroup(const TEventAskPanelGroup &e)
{
    const int n = e.index;
    switch (e.mode) {
    case Event_Graph_visible:
        Diagram->SetVisibleGraph(n, e.value != 0);
        break;
    case Event_Graph_Axis_visible:
        Diagram->SetVisibleAxis(n, e.value != 0);
        break;
    case Event_Graph_Color:
        Diagram->SetColor(n, e.vColor);
        break;
    case Event_Graph_Max:
        Diagram->SetRangeMax(n, e.value);
        break;
    case Event_Graph_Min:
        Diagram->SetRangeMin(n, e.value);
        break;
    case Event_Graph_V_name_visible:
    case Event_Graph_V_unit_visible:
        if (n >= 0 && n < 5) {
            auto &flags = e.mode == Event_Graph_V_name_visible ? m_model->TableVisible.name_visible
                                                               : m_model->TableVisible.unit_visible;
            flags[std::size_t(n)] = e.value != 0;
            m_model->refreshTable();
        }
        break;
    }
    Diagram->PictureUpData();
}

void TfmHistory::activated()
{
    if (context().activated)
        context().activated(m_model->reportedPair());
}

// Only stores the new index; no read starts here.
void TfmHistory::ComboBox1Change()
{
    m_model->period = ComboBox1->currentIndex();
}

// With an empty merged list nothing changes, so before the first read the chart panel stays shown
// whatever the switch says. onReadFinished calls this again once a read ends.
void TfmHistory::RadioGroup1Click()
{
    if (m_model->merged().empty())
        return;
    const bool table = RadioItems[0]->isChecked();
    StringGrid1->setVisible(table);
    Panel2->setVisible(!table);
}

// Counts and widths come from t while the row source is cleared. The new source reads
// m_model->table() at every call rather than t, so it always sees the model's current table.
void TfmHistory::refreshGrid()
{
    const THistoryTable &t = m_model->table();
    StringGrid1->setRowSource({});
    StringGrid1->setColCount(t.colCount());
    StringGrid1->setRowCount(t.rowCount());
    for (int c = 0; c < t.colCount(); ++c)
        StringGrid1->setColWidth(c, t.colWidth(c));
    StringGrid1->setRowSource([this](int col, int row) { return m_model->table().text(col, row); });
    StringGrid1->refreshRows();
}

// The mark is placed 1 pixel from the right edge and 2 from the top. For a cell whose right is x
// 179, the 9-wide image covers x 170 to 178.
void TfmHistory::drawCell(QPainter &painter, int col, int row, const QRect &rect)
{
    const THistoryCell cell = m_model->table().cell(col, row);
    painter.fillRect(rect, cell.brush);
    painter.setPen(cell.font);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, cell.text);
    if (cell.mark >= 0)
        painter.drawImage(QPoint(rect.right() + 1 - 10, rect.top() + 2), thresholdMark(cell.mark));
}

// The dialog is made once, parented to the window, and its repaint request is forwarded to the
// model. Each right click hands it the model's TableVisible again and brings it to the front.
void TfmHistory::StringGrid1RightClick()
{
    if (!TableDialog) {
        TableDialog = new TfmTableHistory(this);
        TableDialog->repaintTable = [this] {
            m_model->RepaintTable();
        };
    }
    TableDialog->SetData(&m_model->TableVisible);
    TableDialog->show();
    TableDialog->raise();
}

// A right-button press on the grid's viewport is consumed, so the grid never sees it. Every other
// event goes to the base class.
bool TfmHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StringGrid1->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        StringGrid1RightClick();
        return true;
    }
    return ToolWindowBase::eventFilter(watched, event);
}
