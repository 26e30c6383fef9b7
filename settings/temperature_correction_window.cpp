#include "settings/temperature_correction_window.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "ui/qt_text.h"
#include "ui/tool_windows.h"
#include "ui/work_area_fit.h"
#include "ui/write_failure.h"

namespace {

const QSize C_DesignedSize(1000, 760);
constexpr int C_TimerMs = 500;
constexpr int C_BoxHeight = 22;

const char *const C_PointCaptions[C_TempPoints] = {
    "предельно минимальная температура", "рабочая минимальная температура", "температура НКУ",
    "рабочая максимальная температура", "предельно максимальная температура"};

const ToolWindowRegistration temperatureCorrectionRegistration{
    ToolWindowKind::FeatureCorrect,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmFeatureCorrect(ctx); },
     pairOfWidget<TfmFeatureCorrect>([](const TfmFeatureCorrect &w) { return w.pair(); })}};

// How a write batch ended: whether every characteristic went into the detector, and the line
// that says why not. A slot write left out (a channel this detector does not have) wrote
// nothing either: the archive would claim characteristics the detector never got.
struct WriteEnd
{
    bool written = false;
    std::string line;
};

WriteEnd writeEnd(const TBatchOutcome &outcome)
{
    if (outcome.failed())
        return {false, failedWriteLine(outcome)};
    if (!outcome.leftOut.empty())
        return {false, C_Msg_ChannelMissing};
    return {true, {}};
}

// The rest of a write whose window closed while it ran: the archive of what was written, and
// one message in place of the memo and the warning the window would have shown.
void finishWriteWithoutWindow(BatchRun *carried, const TFeatureCorrectModel &model,
                              const QString &caption)
{
    carried->onFinished = [carried, model, caption](const TBatchOutcome &outcome) {
        carried->deleteLater();
        const WriteEnd end = writeEnd(outcome);
        std::vector<std::string> lines =
            TFeatureCorrectModel::writeEndedMemo(end.written, end.line);
        bool ok = end.written;
        if (end.written) {
            DetectorLink *link = carried->link();
            const TFeatureCorrectModel::ArchiveSave saved =
                model.saveToArchiveFolder(link ? link->recordCopy(carried->pair()) : std::nullopt);
            lines.insert(lines.end(), saved.memo.begin(), saved.memo.end());
            if (!saved.ok && saved.memo.empty())
                lines.push_back(saved.warning);
            ok = saved.ok;
        }
        QString text = q(C_Msg_ClosedDuringWrite);
        for (const std::string &line : lines)
            text += QLatin1Char('\n') + q(line).trimmed();
        BatchRun::reportCarried({caption, text, ok, false});
    };
}

} // namespace

TfmFeatureCorrect::TfmFeatureCorrect(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, C_DesignedSize, parent), m_run(ctx.link, C_TimerMs, this), m_edit(m_run)
{
    setObjectName("fmFeatureCorrect");
    buildControls();
    Timer1 = m_run.timer();
    m_run.setPair(pair());
    m_run.onProgress = [this](int done, int maximum) {
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(done);
    };
    m_run.onFinished = [this](const TBatchOutcome &outcome) {
        batchFinished(outcome);
    };

    // SetDataDev: bind to the record as it stands, then read the detector.
    m_model.bind(m_edit.reload() ? m_edit.copy() : TTypeDevaseStructure{});
    setWindowTitle(q(m_model.caption()));
    fillChannelBox();
    EnTempMeas_write();
    BitBtn2Click();
}

TfmFeatureCorrect::~TfmFeatureCorrect()
{
    // The slots may hold the new characteristics already, and the archive is the only record of
    // those they replaced: a write still running is seen to its end without the window.
    if (m_write && link())
        if (BatchRun *carried = m_run.handOver(&link()->recordEvents()))
            finishWriteWithoutWindow(carried, m_model, windowTitle());
}

void TfmFeatureCorrect::buildControls()
{
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Канал")));
    ComboBox1 = new QComboBox;
    ComboBox1->setEditable(false); // only listed channel numbers can be chosen
    top->addWidget(ComboBox1);
    L_NameChannal = new QLabel;
    L_NameChannal->setMinimumWidth(120);
    top->addWidget(L_NameChannal);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        top->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", QStringLiteral("Применить изм."));
    Button1 = button("Button1", QStringLiteral("Расчитать"));
    BitBtn5 = button("BitBtn5", QStringLiteral("Запись в г/а"));
    BitBtn2 = button("BitBtn2", QStringLiteral("Читать г/а"));
    BitBtn3 = button("BitBtn3", QStringLiteral("Сохранить в файл"));
    BitBtn4 = button("BitBtn4", QStringLiteral("Читать файл"));
    top->addStretch();

    auto *left = new QVBoxLayout;
    for (int p = 0; p < C_TempPoints; ++p) {
        PointControls &pc = points[p];
        pc.group = new QGroupBox(q(C_PointCaptions[p]));
        auto *grid = new QGridLayout(pc.group);
        grid->addWidget(new QLabel(QStringLiteral("Температура, C")), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("ПГС,1,2,3")), 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Показания")), 2, 0);
        pc.temp = new QSpinBox;
        pc.temp->setRange(-50, 60);
        // The point temperatures are fixed (or an archive's): shown, not typed.
        pc.temp->setReadOnly(true);
        pc.temp->setButtonSymbols(QAbstractSpinBox::NoButtons);
        pc.temp->setFrame(false);
        pc.temp->setFixedHeight(C_BoxHeight);
        grid->addWidget(pc.temp, 0, 1);
        for (int b = 0; b < C_EntryBoxes; ++b) {
            auto *box = new QDoubleSpinBox;
            box->setFrame(false);
            box->setFixedHeight(C_BoxHeight);
            box->setButtonSymbols(QAbstractSpinBox::NoButtons);
            pc.boxes[b] = box;
            grid->addWidget(box, 1 + b / 3, 1 + b % 3);
        }
        left->addWidget(pc.group);
    }
    left->addStretch();

    auto *right = new QVBoxLayout;
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    right->addWidget(Memo1);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setVisible(false);
    right->addWidget(ProgressBar1);

    // The five temperature groups scroll on a screen lower than the window.
    auto *pointPage = new QWidget;
    pointPage->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    auto *body = new QHBoxLayout;
    body->addWidget(scrollingPage(pointPage), 0);
    body->addLayout(right, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(body, 1);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
}

void TfmFeatureCorrect::fillChannelBox()
{
    QStringList items;
    for (const std::string &item : m_model.channelItems())
        items << q(item);
    QStringList shown;
    for (int i = 0; i < ComboBox1->count(); ++i)
        shown << ComboBox1->itemText(i);
    if (items == shown)
        return;
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItems(items);
    ComboBox1->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

int TfmFeatureCorrect::shownCell() const
{
    return m_model.cellOfItem(ComboBox1->currentIndex());
}

void TfmFeatureCorrect::memoLines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        Memo1->appendPlainText(q(line));
}

void TfmFeatureCorrect::warn(const std::string &text)
{
    platform::dialogs().message(windowTitle(), q(text), platform::MsgIcon::Warning,
                                platform::MsgButtons::Ok);
}

void TfmFeatureCorrect::updateButtons()
{
    const int item = ComboBox1->currentIndex();
    BitBtn2->setEnabled(m_model.canRead());
    BitBtn1->setEnabled(m_model.canApply(item));
    ComboBox1->setEnabled(!m_model.channelItems().empty());
    for (QPushButton *b : {Button1, BitBtn5, BitBtn3, BitBtn4})
        b->setEnabled(m_model.canUsePrevious());
}

void TfmFeatureCorrect::EnTempMeas_write()
{
    const int cell = shownCell();
    const auto view = m_model.entriesView(cell);
    for (int p = 0; p < C_TempPoints; ++p) {
        PointControls &pc = points[p];
        const QSignalBlocker blockTemp(pc.temp);
        pc.temp->setValue(static_cast<int>(std::lround(view[p].temp)));
        for (int b = 0; b < C_EntryBoxes; ++b) {
            QDoubleSpinBox *box = pc.boxes[b];
            const TEntryBoxView &v = view[p].boxes[b];
            const QSignalBlocker block(box);
            // The box rounds to the gas's decimals, as the value is then taken back: the
            // figures computed with are the ones shown.
            box->setDecimals(v.decimals);
            box->setRange(v.minimum, v.maximum);
            box->setValue(v.value);
            box->setReadOnly(v.readOnly || cell < 0);
        }
    }
    L_NameChannal->setText(q(m_model.gasName(cell)));
    updateButtons();
}

void TfmFeatureCorrect::Features_Channal_out()
{
    Memo1->clear();
    memoLines(m_model.channelMemo(shownCell(), ComboBox1->currentText().toStdString()));
}

void TfmFeatureCorrect::BitBtn2Click()
{
    if (!m_model.canRead())
        return;
    m_scan = true;
    m_model.setBusy(true);
    updateButtons();
    m_run.start(BatchCommand::regs(TFeatureCorrectModel::readPlan()));
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    // A start that waits for another window's poll (or was refused) has no length yet: an empty
    // bar, not the busy animation of a range 0..0.
    ProgressBar1->setMaximum(std::max(1, m_run.progressMaximum()));
    ProgressBar1->setVisible(true);
}

void TfmFeatureCorrect::Timer1Timer()
{
    m_run.tick();
}

void TfmFeatureCorrect::batchFinished(const TBatchOutcome &outcome)
{
    ProgressBar1->setValue(ProgressBar1->maximum());
    ProgressBar1->setVisible(false);
    m_model.setBusy(false);
    if (m_scan) {
        m_scan = false;
        const bool copied = m_edit.reload();
        if (!outcome.failed() && copied) {
            m_model.readEnded(m_edit.copy(), true);
            m_changedNoted = {};
        }
        fillChannelBox();
        EnTempMeas_write();
        Features_Channal_out();
        if (outcome.failed() || !copied)
            memoLines({"   Чтение г/а не завершено: " +
                       (outcome.failed() ? failedReadLine(outcome, outcome.describe())
                                         : std::string("ошибка связи."))});
    } else if (m_write && refusedBeforeSending(outcome)) {
        m_write = false;
        warn(failedWriteLine(outcome));
    } else if (m_write) {
        m_write = false;
        // The record took over each slot the detector confirmed (and refers to its new
        // characteristic); a slot written without a valid reply now reads "not read".
        m_edit.reload();
        m_model.writeConfirmed(m_writing, m_edit.copy());
        const WriteEnd end = writeEnd(outcome);
        memoLines(TFeatureCorrectModel::writeEndedMemo(end.written, end.line));
        if (end.written)
            saveArchive();
        else
            warn(end.line);
    }
    updateButtons();
}

void TfmFeatureCorrect::pairRecordChanged(uint32_t groups)
{
    // This window's own batches are followed when they end.
    if (!(groups & RG_Cells) || m_model.busy())
        return;
    const std::optional<TTypeDevaseStructure> record = link()->recordCopy(pair());
    if (!record)
        return;
    std::vector<std::string> lines;
    for (int cell : m_model.changedSinceRead(*record))
        if (!m_changedNoted[std::size_t(cell)]) {
            m_changedNoted[std::size_t(cell)] = true;
            lines.push_back("   " + TFeatureCorrectModel::changedChannelText(cell) +
                            " Прочитайте г/а заново.");
        }
    memoLines(lines);
}

void TfmFeatureCorrect::ComboBox1Change()
{
    EnTempMeas_write();
    Features_Channal_out();
}

void TfmFeatureCorrect::BitBtn1Click()
{
    const int cell = shownCell();
    if (cell < 0)
        return;
    std::array<std::array<float, C_EntryBoxes>, C_TempPoints> values{};
    for (int p = 0; p < C_TempPoints; ++p)
        for (int b = 0; b < C_EntryBoxes; ++b)
            values[p][b] = static_cast<float>(points[p].boxes[b]->value());
    memoLines({m_model.apply(cell, values)});
}

void TfmFeatureCorrect::Button1Click()
{
    if (!m_model.canUsePrevious())
        return;
    const auto result = m_model.compute();
    Memo1->clear();
    memoLines(result.memo);
    if (!result.problems.empty()) {
        std::string text;
        for (const std::string &p : result.problems)
            text += (text.empty() ? "" : "\n") + p;
        warn(text);
    }
}

void TfmFeatureCorrect::BitBtn5Click()
{
    if (!m_model.canUsePrevious() || !link())
        return;
    const auto plan = m_model.writePlan();
    if (!plan.problem.empty()) {
        warn(plan.problem);
        return;
    }
    // The copy is taken again: another window's write since the read may have changed it.
    if (!m_edit.reload()) {
        warn("Газоанализатор не подключён: запись не начата.");
        return;
    }
    if (const std::string problem = m_model.changedChannelProblem(plan, m_edit.copy());
        !problem.empty()) {
        warn(problem);
        return;
    }
    auto staged = std::make_shared<TTypeDevaseStructure>(m_edit.copy());
    TFeatureCorrectModel::chooseWrittenSlots(plan, *staged);
    m_write = true;
    m_writing = plan;
    m_model.setBusy(true);
    // A slot of a channel never read (or forgotten since), or a detector another window's
    // operation has, is refused by the run, which says so; the computed lines stay meanwhile.
    if (m_run.startWrite(BatchCommand::regs(plan.commands), std::move(staged))) {
        Memo1->clear();
        memoLines(plan.memo);
    }
    updateButtons();
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(std::max(1, m_run.progressMaximum()));
    ProgressBar1->setVisible(true);
}

bool TfmFeatureCorrect::saveArchive()
{
    const TFeatureCorrectModel::ArchiveSave saved =
        m_model.saveToArchiveFolder(link() ? link()->recordCopy(pair()) : std::nullopt);
    memoLines(saved.memo);
    if (!saved.ok) {
        warn(saved.warning);
        return false;
    }
    m_lastArchive = saved.path;
    return true;
}

void TfmFeatureCorrect::BitBtn3Click()
{
    if (m_model.canUsePrevious())
        saveArchive();
}

void TfmFeatureCorrect::BitBtn4Click()
{
    if (!m_model.canUsePrevious() || !link())
        return;
    const auto chosen = platform::openProgramFile(QStringLiteral("Читать файл"),
                                                  std::string(C_CorrectionArchive_Folder),
                                                  QStringLiteral("Архив коррекции (*.tmp)"));
    if (!chosen)
        return;
    TFeatureCorrectModel loaded = m_model;
    const auto result = loaded.load(chosen->toStdString());
    if (!result.ok) {
        warn(result.message);
        return;
    }
    // The archive's previous characteristics are this window's to compute from and show; the
    // record keeps what the detector was read to hold.
    m_model = std::move(loaded);
    EnTempMeas_write();
    Features_Channal_out();
}
