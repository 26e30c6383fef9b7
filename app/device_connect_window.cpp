#include "app/device_connect_window.h"
#include "ui/qt_text.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace {

const ToolWindowRegistration deviceConnectRegistration{
    ToolWindowKind::DeviceConnect,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new TfmDeviceConnect(ctx);
         w->CreateDateForm();
         return w;
     },
     pairOfWidget<TfmDeviceConnect>([](const TfmDeviceConnect &w) { return w.pair(); })}};

} // namespace

TfmDeviceConnect::TfmDeviceConnect(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(492, 69), parent), run(ctx.link, C_Timer_Ms, this)
{
    setPlacement(Placement::StackedByConnectOrder);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(0, 0, 492, 41);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setStyleSheet(QStringLiteral("background-color: #F0F0F0;"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 45, 476, 16);
    ProgressBar1->setTextVisible(false);

    run.setPair(pair());
    run.setKeepTicking(true);
    run.onProgress = [this](int done, int maximum) {
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(done);
    };
    run.onFinished = [this](const TBatchOutcome &outcome) {
        m_outcome = outcome;
    };
    run.onTick = [this] {
        onTick();
    };
}

TfmDeviceConnect::~TfmDeviceConnect() = default;

void TfmDeviceConnect::CreateDateForm()
{
    steps.timecount = 0;
    tryStart();
    run.startTicking();
}

bool TfmDeviceConnect::tryStart()
{
    DetectorLink *l = link();
    if (!l || !pair())
        return false;
    // The link names the detector and marks what the batch is to read only while its worker is
    // idle, and tells every window of the detector.
    const std::optional<TTypeDevaseStructure> record =
        l->noteSynchronisationStart(pair()) ? l->idleRecordCopy(pair()) : std::nullopt;
    if (!record) {
        if (l->listed(pair()))
            return false; // still identifying: try again at the next tick
        // The list was rebuilt under this window: there is nothing left to synchronise.
        m_started = true;
        return true;
    }
    setCaptionWithName(QStringLiteral("Синхронизация г/а "), q(record->nameGA));
    Memo1->clear();
    Memo1->appendPlainText(q(identifierLine(record->UID_str)));

    run.start(BatchCommand::regs({C_Sync_Commands.begin(), C_Sync_Commands.end()}));
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(run.progressMaximum());
    m_started = true;
    return true;
}

void TfmDeviceConnect::onTick()
{
    // Once handed over (or failed) the window only waits to be closed: a late tick must not
    // hand the detector over again and make its clock check due a second time.
    if (m_failed || m_handedOver)
        return;
    if (!m_started && !tryStart())
        return;
    // Only this window's batch matters: a long batch on another detector must not hold the
    // hand-over back.
    switch (steps.tick(!run.running())) {
    case TDeviceConnectSteps::Tick::Busy:
        break;
    case TDeviceConnectSteps::Tick::Armed:
        break;
    case TDeviceConnectSteps::Tick::HandOver:
        finish();
        break;
    }
}

void TfmDeviceConnect::finish()
{
    DetectorLink *l = link();
    if (!l || !l->listed(pair())) {
        run.stopTicking();
        closeToolWindow(this);
        return;
    }
    const TBatchOutcome outcome =
        m_outcome.value_or(failedOutcome(TBatchFault::NotListed, "синхронизация не начата"));
    const std::optional<TTypeDevaseStructure> record = l->idleRecordCopy(pair());
    if (!record) {
        steps.timecount = 0; // a new batch began meanwhile: wait for two idle ticks again
        return;
    }
    const TSyncResult result = judgeSynchronisation(*record, outcome);
    l->noteSynchronisationEnd(pair(), result.read);
    run.stopTicking();
    if (!result.read) {
        showFailure(result.failure);
        return;
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    m_handedOver = true;
    l->openDataSheet(pair());
    closeToolWindow(this);
}

void TfmDeviceConnect::showFailure(const std::string &what)
{
    m_failed = true;
    Memo1->appendPlainText(QStringLiteral("    ") + q(what));
    // The bar must not look like a finished reading.
    if (ProgressBar1->maximum() < 1)
        ProgressBar1->setMaximum(1);
    ProgressBar1->setValue(std::min(ProgressBar1->value(), ProgressBar1->maximum() - 1));
    // Other detectors' data sheets may have opened over it meanwhile: the failure comes first.
    if (QMdiSubWindow *sub = subWindowOf(this)) {
        sub->showNormal();
        sub->raise();
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    }
}
