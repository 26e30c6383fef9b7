/*
 * The firmware programming window: five buttons call the FirmwareModel, and each click and each
 * model change redraws the buttons, both read-only lines and the progress bar through show_state.
 * The buttons are enabled only while the model is idle, and those that need an image only once one
 * is loaded. Before the window closes, askToClose stops the model's ticking while a yes/no
 * question is open, but only if closing needs the user's word. An agreed close hands the restart
 * to the link's event recorder, so the restart can outlive the window; keepOpen withdraws an
 * agreement and resumes ticking.
 */
#include "app/firmware_window.h"

#include <utility>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include "platform/dialogs.h"

namespace {

// Registers a factory for the Prog window kind, together with a reader of an open window's device
// pair.
const ToolWindowRegistration firmwareRegistration{
    ToolWindowKind::Prog,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmProg(ctx); },
     pairOfWidget<TfmProg>([](const TfmProg &w) { return w.pair(); })}};

QToolButton *speedButton(QWidget *parent, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

} // namespace

TfmProg::TfmProg(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(640, 134), parent), m_model(ctx.link, ctx.pair, this)
{
    setCloseButtonOnly(true);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    if (ctx.link)
        setWindowTitle(ctx.link->name(ctx.pair));

    SpeedButton1 = speedButton(this, QStringLiteral("Файл"), QStringLiteral("Выберете файл ВПО"));
    SpeedButton5 = speedButton(this, QStringLiteral("Загрузчик"),
                               QStringLiteral("Включить режим программирования"));
    SpeedButton2 =
        speedButton(this, QStringLiteral("Программировать"), QStringLiteral("Программировать"));
    SpeedButton4 =
        speedButton(this, QStringLiteral("Перезагрузка"), QStringLiteral("Перезагрузка"));
    SpeedButton3 = speedButton(this, QStringLiteral("Сравнить"), QStringLiteral("Сравнить"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    Edit2 = new QLineEdit(this);
    Edit2->setReadOnly(true);
    Edit2->setAlignment(Qt::AlignCenter);
    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);

    auto *buttons = new QHBoxLayout;
    for (QToolButton *b : {SpeedButton1, SpeedButton5, SpeedButton2, SpeedButton4, SpeedButton3})
        buttons->addWidget(b);
    buttons->addWidget(ProgressBar1, 1);
    auto *column = new QVBoxLayout(this);
    column->addLayout(buttons);
    column->addWidget(Edit2);
    column->addWidget(Edit1);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        m_model.chooseFile();
        show_state();
    });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] {
        m_model.enterLoader();
        show_state();
    });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        m_model.program();
        show_state();
    });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] {
        m_model.restart();
        show_state();
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] {
        m_model.compare();
        show_state();
    });
    m_model.onChanged = [this] {
        show_state();
    };
    show_state();
    // Ticking starts only after the first show_state; askToClose and keepOpen stop and resume it.
    m_model.run().startTicking();
}

void TfmProg::show_state()
{
    const bool idle = !m_model.busy();
    const bool image = m_model.imageLoaded();
    SpeedButton1->setEnabled(idle);
    // In its loader the detector takes no switch again.
    SpeedButton5->setEnabled(idle && image && !m_model.loaderAtStake());
    SpeedButton2->setEnabled(idle && image);
    SpeedButton3->setEnabled(idle && image);
    SpeedButton4->setEnabled(idle);
    Edit2->setText(m_model.status());
    Edit1->setText(m_model.fileName());
    // A 0..0 range would turn QProgressBar into a busy indicator, so the maximum is at least 1.
    ProgressBar1->setRange(0, std::max(1, m_model.progressMaximum()));
    ProgressBar1->setValue(m_model.progressValue());
}

bool TfmProg::askToClose()
{
    // An agreement already given, or a detector that is not in its loader, or a verified image
    // closes the window without a question.
    if (m_closeAgreed || !m_model.closeNeedsAnswer())
        return true;
    // Nothing more of the programming goes out while the question is open, so what it says
    // stays true until it is answered.
    m_model.run().stopTicking();
    m_closeAgreed = platform::dialogs().message(
                        windowTitle(), m_model.closeQuestion(), platform::MsgIcon::Question,
                        platform::MsgButtons::YesNo) == platform::MsgResult::Yes;
    // A refusal resumes the ticking; an agreement leaves it stopped until the close happens or
    // keepOpen is called.
    if (!m_closeAgreed)
        m_model.run().startTicking();
    return m_closeAgreed;
}

void TfmProg::keepOpen()
{
    // Ticking resumes only if it was left stopped by an agreement.
    if (!std::exchange(m_closeAgreed, false))
        return;
    m_model.run().startTicking();
}

void TfmProg::closeEvent(QCloseEvent *event)
{
    if (!askToClose()) {
        event->ignore();
        return;
    }
    // Cleared here so that the next close of this window asks again.
    m_closeAgreed = false;
    // Without a link, nothing is handed over.
    if (DetectorLink *l = link())
        m_model.restartOnClose(&l->recordEvents(), windowTitle());
    ToolWindowBase::closeEvent(event);
}
