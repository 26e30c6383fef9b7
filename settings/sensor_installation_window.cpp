#include "settings/sensor_installation_window.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolButton>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "data/text_format.h"
#include "platform/dialogs.h"
#include "settings/characteristic_picker_window.h"
#include "settings/factory_setup_model.h"
#include "ui/designed_font.h"
#include "ui/qt_text.h"
#include "ui/write_failure.h"

namespace {

QPointer<TufmSetCell> &lastOpened()
{
    static QPointer<TufmSetCell> window;
    return window;
}

// The settings window opens it; the kind lets the main window find it with the other windows
// bound to the detector, and close it before the device list is rebuilt.
const ToolWindowRegistration sensorInstallationRegistration{
    ToolWindowKind::SetCell,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new TufmSetCell(ctx);
         w->SetDataDev();
         return w;
     },
     pairOfWidget<TufmSetCell>([](const TufmSetCell &w) { return w.pair(); })}};

} // namespace

TufmSetCell *ufmSetCell()
{
    return lastOpened();
}

TufmSetCell::TufmSetCell(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(460, 340), parent), run(ctx.link, C_Timer_Ms, this), m_edit(run)
{
    setPlacement(Placement::Centred);
    setWindowTitle(QStringLiteral("Настройка датчика"));
    setFont(designedFont());
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Канал"), this), 0, 0);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("Не выбран"), QStringLiteral("Канал 1"),
                         QStringLiteral("Канал 2"), QStringLiteral("Канал 3"),
                         QStringLiteral("Канал 4")});
    g->addWidget(ComboBox1, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Газ"), this), 1, 0);
    ComboBox2 = new QComboBox(this);
    g->addWidget(ComboBox2, 1, 1, 1, 3);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setPlainText(QStringLiteral("Откорректируйте при необходимости диапазон измерений и \n"
                                       "диапазон показаний"));
    // The hint is read, not scrolled: room for it wrapped into three lines, and no scroll bar.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFixedHeight(3 * Memo1->fontMetrics().lineSpacing() +
                          2 * int(Memo1->document()->documentMargin()) + 2);
    g->addWidget(Memo1, 2, 0, 1, 4);
    auto edit = [&](QLineEdit *&e, int row, int col) {
        e = new QLineEdit(QStringLiteral("0"), this);
        g->addWidget(e, row, col);
    };
    g->addWidget(new QLabel(QStringLiteral("Диапазон измерений"), this), 3, 0);
    edit(Edit1, 3, 1);
    edit(Edit2, 3, 2);
    g->addWidget(new QLabel(QStringLiteral("Диапазон показаний"), this), 4, 0);
    edit(Edit3, 4, 1);
    edit(Edit4, 4, 2);
    auto *box = new QGroupBox(QStringLiteral("Характеристика №"), this);
    auto *row = new QHBoxLayout(box);
    RadioGroup1 = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(QString::number(i + 1), box);
        row->addWidget(b);
        RadioGroup1->addButton(b, i);
    }
    RadioGroup1->button(0)->setChecked(true);
    g->addWidget(box, 5, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Вид"), this), 6, 0);
    ComboBox3 = new QComboBox(this);
    g->addWidget(ComboBox3, 6, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Описание"), this), 7, 0);
    Edit5 = new QLineEdit(QStringLiteral("не выбран"), this);
    Edit5->setReadOnly(true);
    Edit5->installEventFilter(this);
    g->addWidget(Edit5, 7, 1, 1, 3);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    g->addWidget(ProgressBar1, 8, 0, 1, 3);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Установить"));
    g->addWidget(SpeedButton1, 8, 3);

    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Select(); });
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    run.setPair(pair());
    run.onProgress = [this](int done, int maximum) {
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(done);
    };
    run.onFinished = [this](const TBatchOutcome &outcome) {
        writeEnded(outcome);
    };
    lastOpened() = this;
}

TufmSetCell::~TufmSetCell()
{
    release();
}

void TufmSetCell::SetDataDev()
{
    if (m_edit.reload())
        setWindowTitle(windowTitle() + QStringLiteral("  ") + q(m_edit.copy().nameGA));
    {
        const QSignalBlocker b(ComboBox2), k(ComboBox3);
        ComboBox2->clear();
        for (const TSensorEntry &e : sensorEntries())
            ComboBox2->addItem(q(e.name));
        // Separators are visual only: they cannot be chosen.
        if (auto *m = qobject_cast<QStandardItemModel *>(ComboBox2->model())) {
            for (int i = 0; i < ComboBox2->count(); ++i)
                if (!sensorEntries()[i].row)
                    m->item(i)->setEnabled(false);
        }
        ComboBox2->setCurrentIndex(-1);
        ComboBox2->setPlaceholderText(QStringLiteral("не выбран"));
        ComboBox3->clear();
        for (int k = 0; k < 5; ++k)
            ComboBox3->addItem(q(featureName(k)));
        ComboBox3->setCurrentIndex(-1);
    }
    FD = loadFeatureLibrary();
}

int TufmSetCell::channel() const
{
    return ComboBox1->currentIndex() - 1;
}

const TTypeDecriptionCell *TufmSetCell::sensor() const
{
    const int i = ComboBox2->currentIndex();
    return i >= 0 && i < static_cast<int>(sensorEntries().size()) ? sensorEntries()[i].row
                                                                  : nullptr;
}

int TufmSetCell::slot() const
{
    return std::max(0, RadioGroup1->checkedId());
}

void TufmSetCell::ComboBox1Change()
{
    // A sensor chosen for another channel does not carry over: the channel shows what the
    // detector holds.
    const QSignalBlocker b(ComboBox2);
    ComboBox2->setCurrentIndex(-1);
    m_edit.reload();
    WriteVCLDataFromCell(true);
}

void TufmSetCell::ComboBox2Change()
{
    const int c = channel();
    const TTypeDecriptionCell *row = sensor();
    if (c < 0 || !row)
        return;
    CreateNewCell(m_edit.copy(), c, *row, packedToday(), FD);
    WriteVCLDataFromCell(true);
}

void TufmSetCell::ComboBox3Select()
{
    const int c = channel(), s = slot(), kind = ComboBox3->currentIndex();
    if (c < 0 || !sensor() || kind < 0)
        return;
    setSlotKind(m_edit.copy().cell[c], s, kind);
    WriteVCLDataFromCell(false);
}

void TufmSetCell::RadioGroup1Click()
{
    // Only the slot's kind and description: ranges typed but not yet written stay.
    WriteVCLDataFromCell(false);
}

void TufmSetCell::WriteVCLDataFromCell(bool ranges)
{
    const int c = channel();
    const QSignalBlocker k(ComboBox3);
    if (c < 0) {
        ComboBox3->setCurrentIndex(-1);
        Edit5->setText(QStringLiteral("не выбран"));
        return;
    }
    const TTypeDataCell &cell = m_edit.copy().cell[c];
    if (ranges) {
        Edit1->setText(q(ConvertRangeSingleToString(cell.startRange)));
        Edit2->setText(q(ConvertRangeSingleToString(cell.EndRange)));
        Edit3->setText(q(ConvertRangeSingleToString(cell.startMeasure)));
        Edit4->setText(q(ConvertRangeSingleToString(cell.EndMeasure)));
    }
    const int s = slot();
    ComboBox3->setCurrentIndex(cell.Feature[s] < 5 ? cell.Feature[s] : -1);
    Edit5->setText(cell.FeatyreVect[s] ? q(cell.FeatyreVect[s]->mNote)
                                       : QStringLiteral("не выбран"));
}

bool TufmSetCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit5 && event->type() == QEvent::MouseButtonRelease)
        Edit5Click();
    return ToolWindowBase::eventFilter(watched, event);
}

void TufmSetCell::Edit5Click()
{
    const int c = channel(), s = slot();
    if (c < 0 || !sensor())
        return;
    const TTypeDataCell &cell = m_edit.copy().cell[c];
    TfmListFeatures::SelectListFeatures(
        this, FD, featureGasName(cell.gas_scrin), cell.Feature[s], c, s,
        [this](const TPickedFeature &picked) { GetSelectFeaturs(picked); }, window());
}

void TufmSetCell::GetSelectFeaturs(const TPickedFeature &picked)
{
    // The answer names the channel and slot it was asked for; a channel changed meanwhile wins.
    if (picked.channel != channel() || !sensor())
        return;
    pickFeature(m_edit.copy().cell[picked.channel], picked.slot, picked);
    WriteVCLDataFromCell(false);
}

void TufmSetCell::SpeedButton1Click()
{
    DetectorLink *l = link();
    const int c = channel();
    const TTypeDecriptionCell *row = sensor();
    if (!l || run.running())
        return;
    const std::string ranges[4] = {Edit1->text().toStdString(), Edit2->text().toStdString(),
                                   Edit3->text().toStdString(), Edit4->text().toStdString()};
    // What the detector holds now, so the write carries no value that another window's
    // confirmed write has replaced since the channel was chosen; this window's choices go on it.
    const std::optional<TTypeDevaseStructure> record = l->recordCopy(pair());
    TTypeDevaseStructure staged = record ? *record : m_edit.copy();
    if (c >= 0 && row)
        installOnto(staged, c, *row, m_edit.copy().cell[c], packedToday(), FD);
    const TSettingsWrite w = storeInstallation(staged, c, row, ranges);
    if (w.stopped()) {
        platform::showMessage(q(w.problem));
        return;
    }
    // A channel never read (or forgotten by a write without a valid reply) is refused by the
    // run, which says which one.
    run.startWrite(BatchCommand::regs(batchCommands(w)),
                   std::make_shared<const TTypeDevaseStructure>(std::move(staged)));
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(run.progressMaximum() + 1);
    ProgressBar1->show();
    SpeedButton1->setEnabled(false);
}

void TufmSetCell::writeEnded(const TBatchOutcome &outcome)
{
    ProgressBar1->hide();
    SpeedButton1->setEnabled(true);
    if (refusedBeforeSending(outcome)) {
        // Nothing went out: the sensor chosen and its ranges stay for the write after a read.
        platform::showMessage(q(failedWriteLine(outcome)));
        return;
    }
    const bool failed = batchFailed(outcome, run.queueResults());
    // The window shows what the detector holds: the channel as confirmed, or as it was.
    m_edit.reload();
    if (failed) {
        const QSignalBlocker b(ComboBox2);
        ComboBox2->setCurrentIndex(-1);
    }
    WriteVCLDataFromCell(true);
    platform::showMessage(q(failed ? failedWriteLine(outcome) : std::string(C_Msg_InstallDone)));
}

void TufmSetCell::pairRecordChanged(uint32_t groups)
{
    // Another window's write or read: a channel without a sensor chosen shows what the detector
    // now holds. A sensor chosen keeps its edits, and its write goes onto the record as it is
    // then. This window's own batch is followed when it ends.
    const int c = channel();
    if (c < 0 || sensor() || run.owns(changeBatch()) ||
        !(groups & (RG_System | recordGroupOfCell(c))))
        return;
    m_edit.reload();
    WriteVCLDataFromCell(true);
}

void TufmSetCell::release()
{
    if (lastOpened() == this)
        lastOpened() = nullptr;
}

void TufmSetCell::closeEvent(QCloseEvent *event)
{
    release();
    ToolWindowBase::closeEvent(event);
}
