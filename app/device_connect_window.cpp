#include "app/device_connect_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include "ui/tool_windows.h"
#include "archive/data_sheet_window.h"

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

const ToolWindowRegistration registration{
    ToolWindowKind::DeviceConnect,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new TfmDeviceConnect;
         w->GasAlert = ctx.pair.dev;
         w->Adapter = ctx.pair.adapter;
         w->CreateDateForm();
         return w;
     },
     pairOfWidget<TfmDeviceConnect>([](const TfmDeviceConnect &w) { return w.pair(); })}};

// The data sheet lives with the archive windows, below the tool-window registry; it is
// registered here, beside the window that hands every synchronised detector over to it.
const ToolWindowRegistration dataSheetRegistration{
    ToolWindowKind::GaData,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new Tfm_ga_Data;
         w->Procedure_CreateFormGasAlert = ctx.activated;
         w->SetDataDev(ctx.pair);
         return w;
     },
     pairOfWidget<Tfm_ga_Data>([](const Tfm_ga_Data &w) { return w.pair(); })}};

} // namespace

TfmDeviceConnect::TfmDeviceConnect(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(492, 69);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(0, 0, 492, 41);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setStyleSheet(QStringLiteral("background-color: #F0F0F0;"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 45, 476, 16);
    ProgressBar1->setTextVisible(false);
    Timer1 = new QTimer(this);
    Timer1->setInterval(C_Timer_Ms);
    connect(Timer1, &QTimer::timeout, this, &TfmDeviceConnect::Timer1Timer);
}

TfmDeviceConnect::~TfmDeviceConnect() = default;

void TfmDeviceConnect::CreateDateForm()
{
    steps.timecount = 0;
    tryStart();
    Timer1->start();
}

bool TfmDeviceConnect::tryStart()
{
    const TDevicePair p = pair();
    if (!ListDevice || !p)
        return false;
    std::string caption;
    std::string uid;
    // The record is the worker's: name it and mark what the batch is to read only while idle.
    const bool idle = ListDevice->WithRecord(p, [&](TTypeDevaseStructure &r) {
        std::string name;
        if (provisionalName(r, name))
            r.nameGA = name;
        caption = r.nameGA;
        r.UID_str = makeUidString(r);
        uid = r.UID_str;
        markSyncBlocksUnread(r);
    });
    if (!idle) {
        if (ListDevice->IsListed(p))
            return false; // still identifying: try again at the next tick
        // The list was rebuilt under this window: there is nothing left to synchronise.
        m_started = true;
        return true;
    }
    setWindowTitle(QStringLiteral("Синхронизация г/а ") + q(caption));
    Memo1->clear();
    Memo1->appendPlainText(q(identifierLine(uid)));

    for (TTypeCommand command : C_Sync_Commands)
        ListDevice->StartCommada_ThereaD(p, command);
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(ListDevice->GetFreeThereadProgress(p));
    ListDevice->StartCommada_ThereaD_exe(p);
    m_started = true;
    return true;
}

void TfmDeviceConnect::CreateNameGA(TTypeDevaseStructure &record)
{
    record.nameGA = finalName(record);
}

void TfmDeviceConnect::Timer1Timer()
{
    // Once handed over (or failed) the window only waits to be closed: a late tick must not
    // hand the detector over again and make its clock check due a second time.
    if (m_failed || m_handedOver)
        return;
    if (!m_started && !tryStart())
        return;
    const TDevicePair p = pair();
    // Only this adapter's worker matters: a long batch on another detector must not hold the
    // hand-over back.
    const bool idle = !ListDevice || ListDevice->GetFreeThereadAD(p);
    switch (steps.tick(idle)) {
    case TDeviceConnectSteps::Tick::Busy:
        ProgressBar1->setValue(ProgressBar1->maximum() - ListDevice->GetFreeThereadProgress(p));
        break;
    case TDeviceConnectSteps::Tick::Armed:
        ProgressBar1->setValue(ProgressBar1->maximum());
        break;
    case TDeviceConnectSteps::Tick::HandOver:
        ProgressBar1->setValue(ProgressBar1->maximum());
        finish();
        break;
    }
}

void TfmDeviceConnect::finish()
{
    const TDevicePair p = pair();
    if (!ListDevice || !ListDevice->IsListed(p)) {
        Timer1->stop();
        closeToolWindow(this);
        return;
    }
    const bool linkFailed = ListDevice->GetErrorThereadCommand(p);
    bool read = false;
    const bool idle = ListDevice->WithRecord(p, [&](TTypeDevaseStructure &r) {
        read = !linkFailed && syncBlocksRead(r);
        // The data sheet's clock check is due only after a whole reading: after a failure the
        // clock may be unread, or read but never corrected.
        r.SystemParametr.TimeOnOff = read ? 0 : 1;
        if (read) {
            CreateNameGA(r);
        } else {
            // Whatever part arrived is not a whole reading: nothing may be written back from it.
            markSyncBlocksUnread(r);
        }
    });
    if (!idle) {
        steps.timecount = 0; // a new batch began meanwhile: wait for two idle ticks again
        return;
    }
    if (!read) {
        m_failed = true;
        Timer1->stop();
        Memo1->appendPlainText(QStringLiteral("    Ошибка связи"));
        return;
    }
    Timer1->stop();
    m_handedOver = true;
    ListDevice->CreateForm_note_ga_Data(p);
    closeToolWindow(this);
}

void TfmDeviceConnect::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_placed || !Adapter)
        return;
    m_placed = true;
    QMdiSubWindow *sub = subWindowOf(this);
    QWidget *frame = sub ? static_cast<QWidget *>(sub) : this;
    if (Adapter->posIndex != -1) {
        // Windows of several connected adapters stand one under another in connect order.
        frame->move(5, Adapter->posIndex * frame->height());
    } else if (sub && sub->mdiArea()) {
        const QRect area = sub->mdiArea()->viewport()->rect();
        frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
    }
}
