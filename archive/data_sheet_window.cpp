#include "archive/data_sheet_window.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QTimer>

#include "archive/data_sheet_model.h"
#include "data/model_tables.h"
#include "data/text_format.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/string_grid.h"
#include "ui/qt_text.h"

namespace {

TClockValue pcClock()
{
    const QDateTime now = platform::clock().localNow();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute()};
}

constexpr int kFillRetryMs = 100;

const ToolWindowRegistration dataSheetRegistration{
    ToolWindowKind::GaData,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new Tfm_ga_Data(ctx);
         w->SetDataDev(ctx.pair);
         return w;
     },
     pairOfWidget<Tfm_ga_Data>([](const Tfm_ga_Data &w) { return w.pair(); })}};

} // namespace

Tfm_ga_Data::Tfm_ga_Data(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(760, 460), parent)
{
    setPlacement(Placement::CascadedByConnectOrder);
    setWindowTitle(QStringLiteral("Информация о газоанализаторе"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 0, width(), C_Panel_Height);
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    auto make = [this](const QString &text) {
        auto *label = new QLabel(text, Panel1);
        return label;
    };
    Label1 = make(QStringLiteral("Условное наименование модификации"));
    Label2 = make(QStringLiteral("Уникальный идентификатор"));
    Label3 = make(QStringLiteral("Серийный номер"));
    Label7 = make(QStringLiteral("Версия ВПО, цифровой идентификатор"));
    // The first letter of the quoted word is a Latin C, as on the detector's own screen.
    Label9 = make(QStringLiteral("Пароль меню \"CЕРВИС\""));
    Label4 = make(QString());
    Label5 = make(QString());
    Label6 = make(QString());
    Label8 = make(QString());
    Label10 = make(QString());
    QLabel *captions[] = {Label1, Label2, Label3, Label7, Label9};
    QLabel *values[] = {Label4, Label5, Label6, Label8, Label10};
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(captions[r], r, 0);
        grid->addWidget(values[r], r, 1);
    }
    grid->setColumnStretch(1, 1);

    SensorData = new platform::TAllStringGrid(this);
    SensorData->SetupWariand_one();
    SensorData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SensorData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SensorData->setRowCount(C_DataSheet_Rows);
    SensorData->setColCount(1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Tfm_ga_Data::Timer1Timer);
    FillTimer = new QTimer(this);
    FillTimer->setInterval(kFillRetryMs);
    connect(FillTimer, &QTimer::timeout, this, [this] { tryFill(); });
    FormResize();
}

Tfm_ga_Data::~Tfm_ga_Data() = default;

void Tfm_ga_Data::SetDataDev(const TDevicePair &pair)
{
    setPair(pair);
    m_clockCheckPending = true;
    refill();
}

void Tfm_ga_Data::refill()
{
    m_fillPending = true;
    if (!tryFill())
        FillTimer->start();
}

void Tfm_ga_Data::pairRecordChanged(uint32_t)
{
    // Whatever changed (a confirmed write, a read, a write that left a block not read), the
    // sheet shows the record as it is now.
    refill();
}

bool Tfm_ga_Data::tryFill()
{
    if (!m_fillPending || !pair().dev)
        return false;
    const TDevicePair &p = pair();
    std::optional<TTypeDevaseStructure> record;
    bool clockDue = false;
    if (link() && link()->listed(p)) {
        // The record belongs to the worker: the link notes the execution number and takes the
        // clock check in it only while the worker is idle; the sheet is filled from a copy.
        if (!link()->noteModelExecution(p))
            return false;
        record = link()->idleRecordCopy(p);
        if (record && m_clockCheckPending)
            clockDue = link()->takeClockCheck(p).value_or(false);
    } else {
        // A record the link no longer holds is shown as it is; its clock is no detector's now.
        record = *p.dev;
    }
    if (!record)
        return false;
    m_fillPending = false;
    FillTimer->stop();
    fillFrom(*record);
    if (m_clockCheckPending) {
        m_clockCheckPending = false;
        if (clockDue)
            checkClock(*record);
    }
    return true;
}

void Tfm_ga_Data::fillFrom(const TTypeDevaseStructure &record)
{
    setCaptionWithName(QStringLiteral("Информация о газоанализаторе") + QStringLiteral("     "),
                       q(record.nameGA));

    const TTypeDev &row = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    // What the detector never sent is marked, not shown as the record's defaults.
    const QString notRead = q(C_DataSheet_NotRead);
    const bool identity = record.readState.identity;
    Label4->setText(identity ? q(row.name) : notRead);
    Label5->setText(identity ? q(makeUidString(record)) : notRead);
    Label6->setText(identity
                        ? QStringLiteral("Зав. № ") +
                              QString::number(CalcSerialNumber(record.SerialMake, record.DataMake))
                        : notRead);
    Label8->setText(identity ? QStringLiteral("3.0, AFD3") : notRead);
    Label10->setText(record.readState.system ? q(GetServicePassw(record.SystemParametr)) : notRead);

    const TDataSheetChannels channels = FaindCountChannal(record);
    std::copy(std::begin(channels.indexCell), std::end(channels.indexCell), indexCell);
    CountChannal = channels.CountChannal;

    const auto texts = FillGradDataSensor(record, channels);
    SensorData->setColCount(static_cast<int>(texts[0].size()));
    SensorData->clearCells();
    for (int r = 0; r < C_DataSheet_Rows; ++r)
        for (std::size_t c = 0; c < texts[r].size(); ++c)
            SensorData->setCell(static_cast<int>(c), r, q(texts[r][c]));
    if (record.TypeDev != -1) {
        SensorData->setColWidth(0, C_DataSheet_LabelColumn);
        FormResize();
    }
}

void Tfm_ga_Data::checkClock(TTypeDevaseStructure record)
{
    // The clock counts as read only when the synchronisation batch ended without a failure,
    // which leaves the live values marked as read. The check was due: its flag in this copy says
    // so whatever the record holds by now.
    record.SystemParametr.TimeOnOff = 0;
    const TClockCheckResult check =
        CompareData(record.SystemParametr, record.readState.live, pcClock());
    if (check.state == TClockCheck::OutOfStep)
        Timer1->start();
}

void Tfm_ga_Data::Timer1Timer()
{
    Timer1->stop();
    QString name;
    if (link() && link()->listed(pair()))
        name = link()->name(pair());
    else if (pair().dev)
        name = q(pair().dev->nameGA);
    platform::showMessage(q(clockMessageText(name.toStdString())));
}

void Tfm_ga_Data::FormResize()
{
    Panel1->setGeometry(0, 0, width(), C_Panel_Height);
    SensorData->setGeometry(0, C_Panel_Height, width(), std::max(0, height() - C_Panel_Height));
    const int colWidth = dataSheetColumnWidth(width(), CountChannal);
    for (int c = 1; c < SensorData->ColCount(); ++c)
        SensorData->setColWidth(c, colWidth);
    const int rowHeight = dataSheetRowHeight(height(), C_Panel_Height);
    for (int r = 0; r < C_DataSheet_Rows; ++r)
        SensorData->setRowHeight(r, std::max(1, rowHeight));
}

void Tfm_ga_Data::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}
