/*
 * Builds the board check window and ties it to BoardCheckModel, which does all the work. The two
 * buttons pass the lists' current row numbers straight to the model's startCheck and startSetup.
 * The model sends its report back through onReportCleared, which empties the view, and onLine,
 * which S_Add turns into styled HTML. The model's batch run starts ticking as the window is built,
 * and each tick drives the model's steps. The registration lets the main window create the window
 * for a detector pair and find an open one by its pair.
 */
#include "app/board_check_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The factory builds the window from the context; the lookup tells which detector pair an open
// window serves.
const ToolWindowRegistration boardCheckRegistration{
    ToolWindowKind::TestPSB,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmTestPSB(ctx); },
     pairOfWidget<TfmTestPSB>([](const TfmTestPSB &w) { return w.pair(); })}};

} // namespace

TfmTestPSB::TfmTestPSB(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(640, 480), parent), m_model(ctx.link, ctx.pair, this)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // A confirmed setup renames the detector: the kit's caption follows it.
    if (ctx.link)
        setWindowTitle(ctx.link->name(ctx.pair));

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Проверка"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setText(QStringLiteral("Настроить"));
    SpeedButton2->setEnabled(false);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setPlaceholderText(QStringLiteral("выберете исполнение г/а"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setPlaceholderText(QStringLiteral("выберете номер платы"));
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont report(QStringLiteral("Times New Roman"));
    report.setPixelSize(16);
    RichEdit1->setFont(report);

    auto *panel = new QHBoxLayout;
    panel->addWidget(SpeedButton1);
    panel->addWidget(SpeedButton2);
    panel->addWidget(ComboBox2, 1);
    panel->addWidget(ComboBox1, 1);
    auto *column = new QVBoxLayout(this);
    column->addLayout(panel);
    column->addWidget(RichEdit1, 1);

    FillTypePSB();
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmTestPSB::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfmTestPSB::SpeedButton2Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfmTestPSB::ComboBox1Change);
    // Both lists share one handler, which looks at the board list alone: choosing a variant never
    // enables the setup button by itself.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TfmTestPSB::ComboBox1Change);
    m_model.onReportCleared = [this] {
        RichEdit1->clear();
    };
    m_model.onLine = [this](const ReportLine &line) {
        S_Add(line.text, line.par);
    };
    // The run ticks from the moment the window exists, before any button is pressed.
    m_model.run().startTicking();
}

void TfmTestPSB::FillTypePSB()
{
    // Every row of both tables, so an item's place is its row number.
    const QSignalBlocker b1(ComboBox1), b2(ComboBox2);
    for (const TTypeDev &row : TypeDev_R72())
        ComboBox2->addItem(QString::fromStdString(row.name));
    for (const TTypePSB &row : TypePSB())
        ComboBox1->addItem(QString::fromStdString(row.name));
    // addItem on an empty list selects its first row; -1 shows the placeholder with nothing
    // chosen, so the setup button stays off.
    ComboBox1->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
}

void TfmTestPSB::ComboBox1Change()
{
    // Setup needs a board row; a missing variant is left to the model's startSetup to refuse.
    SpeedButton2->setEnabled(ComboBox1->currentIndex() >= 0);
}

void TfmTestPSB::SpeedButton1Click()
{
    // -1 when no board is chosen, which startCheck turns into a message instead of a check.
    m_model.startCheck(ComboBox1->currentIndex());
}

void TfmTestPSB::SpeedButton2Click()
{
    m_model.startSetup(ComboBox2->currentIndex(), ComboBox1->currentIndex());
}

void TfmTestPSB::S_Add(const QString &text, int par)
{
    // Any other value adds nothing at all, not even an empty line.
    if (par < 0 || par > 2)
        return;
    // Spaces become non-breaking so leading indents, such as the three spaces of
    // C_Board_StatusUnread, survive HTML whitespace collapsing.
    const QString escaped =
        text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    QString html;
    switch (par) {
    case 0:
        html = QStringLiteral("<span style=\"color:black\">%1</span>").arg(escaped);
        break;
    case 1:
        html = QStringLiteral("<span style=\"color:red\">%1</span>").arg(escaped);
        break;
    case 2:
        html = QStringLiteral("<b><i>%1</i></b>").arg(escaped);
        break;
    }
    RichEdit1->append(html);
}
