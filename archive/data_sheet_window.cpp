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

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

TClockValue pcClock()
{
    const QDateTime now = platform::clock().localNow();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute()};
}

constexpr int kFillRetryMs = 100;

} // namespace

Tfm_ga_Data::Tfm_ga_Data(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Информация о газоанализаторе"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    resize(760, 460);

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

void Tfm_ga_Data::placeAt(const QPoint &pos)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        sub->move(pos);
        return;
    }
    if (isWindow()) {
        m_place = pos;
        m_placePending = true; // not in the work area yet: placed when it is shown there
        return;
    }
    move(pos);
}

void Tfm_ga_Data::SetDataDev(const TDevicePair &pair)
{
    PGasAlert = pair.dev;
    PAdapter = pair.adapter;
    if (PAdapter && PAdapter->posIndex != -1) {
        // The first window opened for each adapter is cascaded by the adapter's place.
        const int at = PAdapter->posIndex * 25 + 5;
        placeAt(QPoint(at, at));
        PAdapter->posIndex = -1;
    }
    m_fillPending = true;
    if (!tryFill())
        FillTimer->start();
}

bool Tfm_ga_Data::tryFill()
{
    if (!m_fillPending || !PGasAlert)
        return false;
    const TDevicePair p = pair();
    bool done = false;
    if (ListDevice && ListDevice->IsListed(p)) {
        // The record belongs to the worker: read it, and write isp and the clock flag, only
        // under its lock while it is idle.
        done = ListDevice->WithRecord(p, [this](TTypeDevaseStructure &r) { fillFrom(r); });
    } else {
        // A record the link no longer holds is written by nobody else.
        fillFrom(*PGasAlert);
        done = true;
    }
    if (done) {
        m_fillPending = false;
        FillTimer->stop();
    }
    return done;
}

void Tfm_ga_Data::fillFrom(TTypeDevaseStructure &record)
{
    setWindowTitle(QStringLiteral("Информация о газоанализаторе") + QStringLiteral("     ") +
                   q(record.nameGA));

    const TTypeDev &row = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    record.isp = row.isp;
    Label4->setText(q(row.name));
    Label5->setText(q(makeUidString(record)));
    Label6->setText(QStringLiteral("Зав. № ") +
                    QString::number(CalcSerialNumber(record.SerialMake, record.DataMake)));
    Label8->setText(QStringLiteral("3.0, AFD3"));
    Label10->setText(q(GetServicePassw(record.SystemParametr)));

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

    // The clock counts as read only when the synchronisation batch ended without a failure,
    // which leaves the live values marked as read.
    const TClockCheckResult check =
        CompareData(record.SystemParametr, record.readState.live, pcClock());
    if (check.state == TClockCheck::OutOfStep)
        Timer1->start();
}

void Tfm_ga_Data::Timer1Timer()
{
    Timer1->stop();
    const std::string name = PGasAlert ? PGasAlert->nameGA : std::string();
    platform::showMessage(q(clockMessageText(name)));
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

void Tfm_ga_Data::FormActivate()
{
    if (Procedure_CreateFormGasAlert)
        Procedure_CreateFormGasAlert(pair());
}

void Tfm_ga_Data::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void Tfm_ga_Data::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (sub && m_placePending) {
        sub->move(m_place);
        m_placePending = false;
    }
    if (sub && !m_hooked) {
        m_hooked = true;
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
                        FormActivate();
                });
    }
}
