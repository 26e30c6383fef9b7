/*
 * Builds the backup window around a SettingsBackupModel and keeps its widgets in step with it. The
 * two buttons start a backup or a restore on the model. Both click handlers and the model's
 * onChanged callback end in show_state, the one place that reads the busy flag, the file label and
 * the progress into the widgets. The registration lets the tool window registry create this window
 * for ToolWindowKind::Programm and report the pair it holds.
 */
#include "app/settings_backup_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/elided_label.h"

namespace {

// The second entry reads a window's pair() back, which routing compares when it looks a window up
// by kind and pair.
const ToolWindowRegistration settingsBackupRegistration{
    ToolWindowKind::Programm,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmProgramm(ctx); },
     pairOfWidget<TfmProgramm>([](const TfmProgramm &w) { return w.pair(); })}};

} // namespace

TfmProgramm::TfmProgramm(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(457, 105), parent), m_model(ctx.link, ctx.pair, this)
{
    setCloseButtonOnly(true);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    // Without a link the title stays unset; the model still receives the null link.
    if (ctx.link)
        setWindowTitle(ctx.link->name(ctx.pair));

    GroupBox1 = new QGroupBox(
        QStringLiteral("Сохранение/Восстановление текущих настроек газоанализатора"), this);
    SpeedButton3 = new QToolButton(GroupBox1);
    SpeedButton3->setText(QStringLiteral("Сохранить"));
    SpeedButton3->setToolTip(QStringLiteral("Сохранить настройки газоанализатора в файл"));
    SpeedButton4 = new QToolButton(GroupBox1);
    SpeedButton4->setText(QStringLiteral("Восстановить"));
    SpeedButton4->setToolTip(QStringLiteral("Записать настройки из файла в газоанализатор"));
    Label1 = new QLabel(QStringLiteral("Файл:"), GroupBox1);
    // A file name longer than the room left shows its start and end, and whole as a tool tip.
    Label3 = new ElidedLabel(Qt::ElideMiddle, GroupBox1);
    auto *row = new QHBoxLayout(GroupBox1);
    row->addWidget(SpeedButton3);
    row->addWidget(SpeedButton4);
    row->addWidget(Label1);
    row->addWidget(Label3, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    // A range of 0..1 at value 0 shows an empty bar before any transfer. show_state keeps the
    // maximum at least 1, so a zero maximum never gives the 0..0 range that QProgressBar draws as
    // a busy indicator.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    auto *column = new QVBoxLayout(this);
    column->addWidget(GroupBox1);
    column->addWidget(ProgressBar1);

    connect(SpeedButton3, &QToolButton::clicked, this, &TfmProgramm::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfmProgramm::SpeedButton4Click);
    m_model.onChanged = [this] {
        show_state();
    };
}

void TfmProgramm::SpeedButton3Click()
{
    // The result is ignored: show_state runs either way, so a refused start still leaves the
    // widgets matching the model.
    m_model.startBackup();
    show_state();
}

void TfmProgramm::SpeedButton4Click()
{
    m_model.startRestore();
    show_state();
}

void TfmProgramm::show_state()
{
    const bool idle = !m_model.busy();
    SpeedButton3->setEnabled(idle);
    SpeedButton4->setEnabled(idle);
    setLabelText(Label3, m_model.fileLabel());
    ProgressBar1->setRange(0, std::max(1, m_model.progressMaximum()));
    ProgressBar1->setValue(m_model.progressValue());
}
