#include "settings/settings_window.h"

#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/model_tables.h"
#include "platform/dialogs.h"
#include "settings/device_settings_tab.h"
#include "settings/thresholds_tab.h"

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

void tell(const std::string &text)
{
    platform::showMessage(q(text));
}

const ToolWindowRegistration registration{
    ToolWindowKind::Setting,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new TfmSetting(ctx);
         w->SetDataDev();
         return w;
     },
     pairOfWidget<TfmSetting>([](const TfmSetting &w) { return w.pair(); })}};

} // namespace

TfmSetting::TfmSetting(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(641, 502), parent), run(ctx.link, C_Timer_Ms, this)
{
    setPlacement(Placement::Centred);
    setWindowTitle(QStringLiteral("Настройки газоанализатора"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setDocumentMode(true);
    layout->addWidget(PageControl1);

    TabSheet1 = new TDeviceSettingsTab(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("Настройки"));
    TabSheet2 = new TThresholdsTab(PageControl1);
    PageControl1->addTab(TabSheet2, QStringLiteral("Датчики"));
    TabSheet2->setStager([this](const std::function<void(TTypeDevaseStructure &)> &fn) {
        return link() && !run.running() && link()->withRecord(pair(), fn);
    });

    connect(TabSheet1->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(TabSheet1->SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(TabSheet2->SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

    run.setPair(pair());
    run.onProgress = [this](int done, int maximum) {
        if (!m_bar)
            return;
        m_bar->setMaximum(maximum);
        m_bar->setValue(done);
    };
    run.onFinished = [this](const TBatchOutcome &outcome) {
        batchEnded(outcome);
    };
}

TfmSetting::~TfmSetting() = default;

void TfmSetting::SetDataDev()
{
    DetectorLink *l = link();
    if (!l)
        return;
    Scan_GA = false;
    // The test signal is a one-shot value: whatever left it set must not fire it again.
    l->withRecord(pair(), [](TTypeDevaseStructure &r) { r.SystemParametr.SountTest = 0; });
    const std::optional<TTypeDevaseStructure> record = l->recordCopy(pair());
    if (!record)
        return;
    setWindowTitle(QString::fromUtf8(C_Caption_Setting) + q(record->nameGA));
    fill(*record);
    PageControl1->setCurrentIndex(0);
}

void TfmSetting::fill(const TTypeDevaseStructure &record)
{
    m_channels = findeChannal(record);
    TabSheet2->load(record, m_channels);
    TabSheet1->load(record);
}

void TfmSetting::setBusy(bool busy)
{
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->widget(i)->setEnabled(!busy);
}

bool TfmSetting::runWrite(QProgressBar *bar,
                          const std::function<TSettingsWrite(TTypeDevaseStructure &)> &store,
                          EndAction end,
                          const std::function<void(TTypeDevaseStructure &)> &afterQueued)
{
    DetectorLink *l = link();
    if (!l || run.running())
        return false;
    TSettingsWrite write;
    bool notRead = false;
    const bool idle = l->withRecord(pair(), [&](TTypeDevaseStructure &r) {
        TTypeDevaseStructure staged = r;
        write = store(staged);
        if (write.stopped() || write.empty())
            return;
        if (!blocksRead(r, write.commands)) {
            notRead = true;
            return;
        }
        r = staged;
    });
    if (!idle) {
        tell(C_Msg_Busy);
        return false;
    }
    for (const std::string &note : write.notes)
        tell(note);
    if (notRead) {
        tell(C_Msg_NotRead);
        return false;
    }
    if (write.stopped()) {
        tell(write.problem);
        return false;
    }
    if (write.empty())
        return false;

    std::vector<BatchCommand> commands;
    for (TTypeCommand c : batchCommands(write))
        commands.push_back(BatchCommand::reg(c));
    m_bar = bar;
    m_end = end;
    bool putBack = false;
    run.start(commands, [&] {
        if (afterQueued)
            putBack = l->withRecord(pair(), afterQueued);
    });
    // A batch refused up front never built its frames: the one-shot value goes back all the same.
    if (afterQueued && !putBack)
        l->withRecord(pair(), afterQueued);
    bar->setMinimum(0);
    bar->setValue(0);
    bar->setMaximum(std::max(1, run.progressMaximum() + 1));
    bar->show();
    setBusy(true);
    return true;
}

void TfmSetting::batchEnded(const TBatchOutcome &outcome)
{
    const bool failed = batchFailed(outcome, run.queueResults());
    if (m_bar) {
        m_bar->setValue(m_bar->maximum());
        m_bar->hide();
    }
    m_bar = nullptr;
    setBusy(false);
    switch (m_end) {
    case EndAction::Write:
        if (failed)
            tell(C_Msg_WriteFailed);
        break;
    }
}

void TfmSetting::SpeedButton1Click()
{
    const TDeviceSettingsValues values = TabSheet1->values();
    runWrite(
        TabSheet1->ProgressBar1,
        [&](TTypeDevaseStructure &r) { return storeDeviceSettings(values, r); }, EndAction::Write);
}

void TfmSetting::SpeedButton4Click()
{
    runWrite(TabSheet1->ProgressBar1, storeTestSignal, EndAction::Write,
             [](TTypeDevaseStructure &r) { r.SystemParametr.SountTest = 0; });
}

void TfmSetting::SpeedButton2Click()
{
    const int period = TabSheet2->TimeCorrect;
    const TListedChannels listed = m_channels;
    runWrite(
        TabSheet2->ProgressBar2,
        [&](TTypeDevaseStructure &r) { return storeThresholds(r, listed, period); },
        EndAction::Write);
}
