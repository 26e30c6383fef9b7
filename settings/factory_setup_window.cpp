/*
 * Runs the factory setup window for one detector. It shows a working copy of the link's record
 * (m_edit), lets the channel tabs and the settings page change that copy, and sends it out through
 * a batch run (m_run). Tab callbacks and some header edits mark record groups in m_dirty, and
 * m_defined marks the groups a variant change built from scratch. Each button press stages the
 * typed texts, then starts a batch; finished routes the outcome to readEnd or writeEnd, which
 * refill only the groups the detector now holds. pairRecordChanged carries other windows' writes
 * into blocks this window has no edits of.
 */
#include "settings/factory_setup_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/characteristic_file.h"
#include "data/text_format.h"
#include "platform/dialogs.h"
#include "settings/characteristic_picker_window.h"
#include "settings/factory_channel_tab.h"
#include "ui/qt_text.h"
#include "ui/work_area_fit.h"

namespace {

void say(std::string_view text)
{
    platform::showMessage(q(text));
}

// Listed in AKBType order, so a box index and the stored code coincide.
const char *const kBatteries[] = {"не выбран", "АБ повышенной емкости (Saft MP144350)",
                                  "АБ стандартный (EEMB LP103454LC)",
                                  "АБ стандартный (EEMB 2W503450)"};

} // namespace

TfmSettingDevice::TfmSettingDevice(const ToolWindowContext &ctx)
    : ToolWindowBase(ctx, QSize(697, 763)), m_run(ctx.link, 500, this), m_edit(m_run)
{
    setCloseButtonOnly(true);
    setWindowTitle(QStringLiteral("Заводские настройки"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    setPlacement(Placement::Centred);
    Timer1 = m_run.timer();
    m_run.setPair(ctx.pair);
    // The bar's top is kept one step above the run's count, as startBatch also sets it.
    m_run.onProgress = [this](int done, int max) {
        ProgressBar1->setMaximum(max + 1);
        ProgressBar1->setValue(done);
    };
    m_run.onFinished = [this](const TBatchOutcome &o) {
        finished(o);
    };

    m_FD = loadFeatureLibrary();
    layOut();
    wire();

    // Creation: the record as it stands, then the read.
    {
        // Blocked so that setting the first variant neither asks the reset question nor applies
        // that variant.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(0);
    }
    if (m_edit.reload())
        showRecord(m_edit.copy());
    // A cancelled variant change returns to this position until a read shows the real variant.
    m_restorePoint = 0;
    // The read starts at once, and its readEnd replaces what showRecord has just shown.
    SpeedButton3Click();
}

TfmSettingDevice::~TfmSettingDevice() = default;

void TfmSettingDevice::layOut()
{
    // Variant, dates and channel tabs scroll on a screen lower than the window; the buttons below
    // them stay in sight.
    auto *top = new QVBoxLayout(this);
    auto *page = new QWidget;
    auto *body = new QVBoxLayout(page);
    body->setContentsMargins(0, 0, 0, 0);
    body->addLayout(layOutHead());
    body->addWidget(layOutPages(), 1);
    top->addWidget(scrollingPage(page), 1);
    top->addLayout(layOutButtons());
}

QGridLayout *TfmSettingDevice::layOutHead()
{
    auto *head = new QGridLayout;
    // Filled from variantNames, so a box index is a GetTypedev position.
    ComboBox1 = new QComboBox(this);
    for (const std::string &name : variantNames())
        ComboBox1->addItem(QString::fromStdString(name));
    Edit1 = new QLineEdit(this);
    Edit1->setEnabled(false);
    MaskEdit1 = new QLineEdit(this);
    // The date takes two, two and four digits. The serial takes four digits, matching serialText's
    // 0 to 9999.
    MaskEdit1->setInputMask(QStringLiteral("00.00.0000;_"));
    MaskEdit2 = new QLineEdit(this);
    MaskEdit2->setInputMask(QStringLiteral("0000;_"));
    head->addWidget(new QLabel(QStringLiteral("Модификация газоанализатора"), this), 0, 0);
    head->addWidget(ComboBox1, 0, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Версия ВПО"), this), 1, 0);
    head->addWidget(Edit1, 1, 1);
    head->addWidget(new QLabel(QStringLiteral("Дата изготовления прибора"), this), 2, 0);
    head->addWidget(MaskEdit1, 2, 1);
    head->addWidget(new QLabel(QStringLiteral("Зав. №"), this), 2, 2);
    head->addWidget(MaskEdit2, 2, 3);
    return head;
}

// Channels 1 to 4, the settings page, then channel 5.
QTabWidget *TfmSettingDevice::layOutPages()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setDocumentMode(true);
    // channelTabs is indexed by channel. The settings page is inserted before the last tab, so
    // channel 5 lands at C_Page_Channel5.
    for (int ch = 0; ch < int(C_Channel_Count); ++ch)
        channelTabs.push_back(new TFactoryChannelTab(ch, PageControl1));
    for (int ch = 0; ch < 4; ++ch)
        PageControl1->addTab(channelTabs[std::size_t(ch)], QStringLiteral("Канал %1").arg(ch + 1));
    auto *settings = new QWidget(PageControl1);
    buildSettingsPage(settings);
    PageControl1->addTab(settings, QStringLiteral("Настройки"));
    PageControl1->addTab(channelTabs[4], QStringLiteral("Канал 5"));
    return PageControl1;
}

QHBoxLayout *TfmSettingDevice::layOutButtons()
{
    auto *buttons = new QHBoxLayout;
    auto button = [this](const char *text) {
        auto *b = new QToolButton(this);
        b->setText(q(text));
        return b;
    };
    SpeedButton3 = button("Считать из ГА");
    SpeedButton2 = button("Записать канал");
    SpeedButton1 = button("Записать в ГА");
    ProgressBar1 = new QProgressBar(this);
    // Hidden until setRunning shows it during a batch.
    ProgressBar1->hide();
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(ProgressBar1, 1);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton1);
    return buttons;
}

void TfmSettingDevice::wire()
{
    for (TFactoryChannelTab *t : channelTabs) {
        t->onKindChanged = [this](int c, int p) {
            kindChanged(c, p);
        };
        t->onGasChanged = [this](int c, int p) {
            gasChanged(c, p);
        };
        t->onUnitChanged = [this](int c, int p) {
            unitChanged(c, p);
        };
        t->onSlotKindChanged = [this](int c, int s, int p) {
            slotKindChanged(c, s, p);
        };
        t->onDescriptionClicked = [this](int c, int s) {
            SelectListFeatures(c, s);
        };
    }
    connect(SpeedButton3, &QToolButton::clicked, this, &TfmSettingDevice::SpeedButton3Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfmSettingDevice::SpeedButton2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmSettingDevice::SpeedButton1Click);
    // Connected only after layOutHead filled the box, so filling it fires no reset question.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int p) { ComboBox1Change(p); });
}

void TfmSettingDevice::buildSettingsPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);
    // CheckBox[n][t] stands for byte t of channel n's porog_enable. Only the four threshold
    // channels get a group.
    for (int n = 0; n < 4; ++n) {
        auto *group = new QGroupBox(QStringLiteral("Канал %1 Вкл.").arg(n + 1), page);
        auto *g = new QVBoxLayout(group);
        for (int t = 0; t < 4; ++t) {
            CheckBox[std::size_t(n)][std::size_t(t)] =
                new QCheckBox(QStringLiteral("ПОРОГ %1").arg(t + 1), group);
            g->addWidget(CheckBox[std::size_t(n)][std::size_t(t)]);
        }
        grid->addWidget(group, 0, n);
    }
    auto *signals_ = new QGroupBox(QStringLiteral("Сигнализации"), page);
    auto *sg = new QVBoxLayout(signals_);
    Check_Sound = new QCheckBox(QStringLiteral("Звук вкл/выкл."), signals_);
    Check_Vibro = new QCheckBox(QStringLiteral("Виброзвонок вкл/выкл."), signals_);
    Check_SoundButton = new QCheckBox(QStringLiteral("Звук кнопок"), signals_);
    sg->addWidget(Check_Sound);
    sg->addWidget(Check_Vibro);
    sg->addWidget(Check_SoundButton);
    grid->addWidget(signals_, 1, 0, 1, 4);

    Edit2 = new QLineEdit(page);
    Edit3 = new QLineEdit(page);
    Edit4 = new QLineEdit(page);
    ComboBox2 = new QComboBox(page);
    for (const char *b : kBatteries)
        ComboBox2->addItem(q(b));
    // Pressure and temperature have no shown copy and are parsed on every staging, so a bad value
    // here stops any write from any page.
    Edit5 = new QLineEdit(QStringLiteral("750"), page);
    Edit6 = new QLineEdit(QStringLiteral("20"), page);
    const std::pair<const char *, QWidget *> rows[] = {
        {"Время выключения индикатора, мин.", Edit2},
        {"Частота сигнала звука, Гц", Edit3},
        {"Яркость индикатора, %", Edit4},
        {"Тип аккумулятора", ComboBox2},
        {"Калибровочное давление", Edit5},
        {"Калибровочная температура", Edit6},
    };
    int r = 2;
    for (const auto &[text, w] : rows) {
        grid->addWidget(new QLabel(q(text), page), r, 0, 1, 2);
        grid->addWidget(w, r, 2, 1, 2);
        ++r;
    }
    grid->setRowStretch(r, 1);
    // Enter zeroes the coefficient in the window's copy at once; this window's writes set both
    // coefficients to 1.0 again before the system block goes out.
    connect(Edit5, &QLineEdit::returnPressed, this, [this] {
        m_edit.copy().SystemParametr.Calibr_press_coff = 0;
        // The system mark keeps pairRecordChanged from overwriting the zeroed coefficient in the
        // copy.
        m_dirty |= RG_System;
    });
    connect(Edit6, &QLineEdit::returnPressed, this, [this] {
        m_edit.copy().SystemParametr.Calibr_temp_coff = 0;
        m_dirty |= RG_System;
    });
}

// The shown texts are kept so that fields left untouched count as unedited when staged.
void TfmSettingDevice::showIdentity(const TTypeDevaseStructure &r)
{
    Edit1->setText(q(ConvertVPOtoString(r.VersionPO)));
    MaskEdit1->setText(q(ConvertDatatoString(r.DataMake)));
    m_shownDate = MaskEdit1->text().toStdString();
    MaskEdit2->setText(q(serialText(r.SerialMake)));
    m_shownSerial = MaskEdit2->text().toStdString();
}

void TfmSettingDevice::showRecord(const TTypeDevaseStructure &r)
{
    showIdentity(r);
    for (TFactoryChannelTab *t : channelTabs)
        t->load(r.cell[std::size_t(t->channel())]);
    Load_DeviseGas_Sys(r);
}

// Only channels below C_Threshold_Channels have boxes.
void TfmSettingDevice::Load_DeviseGas_Sys(const TTypeDevaseStructure &r)
{
    for (int n = 0; n < C_Threshold_Channels; ++n)
        showThresholdBoxes(n, r.cell[std::size_t(n)]);
    showSystemSettings(r);
}

void TfmSettingDevice::showThresholdBoxes(int channel, const TTypeDataCell &cell)
{
    // Any non-zero byte ticks its box.
    for (std::size_t t = 0; t < 4; ++t)
        CheckBox[std::size_t(channel)][t]->setChecked(
            ((uint32_t(cell.porog_enable) >> (8 * t)) & 0xFF) != 0);
}

void TfmSettingDevice::showSystemSettings(const TTypeDevaseStructure &r)
{
    const TTypeSystemParametr &s = r.SystemParametr;
    // A stored 0 means on, so it ticks the box.
    Check_Sound->setChecked(s.SoundOnOff == 0);
    Check_Vibro->setChecked(s.VibroOnOff == 0);
    Check_SoundButton->setChecked(s.KeySound == 0);
    Edit2->setText(QString::number(s.TimeOledOff));
    m_shownDisplayOff = Edit2->text().toStdString();
    Edit3->setText(QString::number(s.SoundHz));
    m_shownSoundHz = Edit3->text().toStdString();
    Edit4->setText(QString::number(s.Contrast));
    m_shownContrast = Edit4->text().toStdString();
    const QSignalBlocker block(ComboBox2);
    // A code outside the list leaves index -1, which staging reads as keeping AKBType.
    ComboBox2->setCurrentIndex(s.AKBType < C_Count_TTypeAKB ? int(s.AKBType) : -1);
}

// Each editable field is paired with the text it showed at the last fill, so staging and
// editedGroups see only real changes.
TSettingsTexts TfmSettingDevice::settingsTexts() const
{
    auto text = [](const QLineEdit *e) {
        return e->text().toStdString();
    };
    TSettingsTexts t;
    for (const TFactoryChannelTab *tab : channelTabs)
        t.offset[std::size_t(tab->channel())] = tab->offsetText();
    t.date = {text(MaskEdit1), m_shownDate};
    t.displayOff = {text(Edit2), m_shownDisplayOff};
    t.sound = Check_Sound->isChecked();
    t.vibro = Check_Vibro->isChecked();
    t.keySound = Check_SoundButton->isChecked();
    t.soundHz = {text(Edit3), m_shownSoundHz};
    t.contrast = {text(Edit4), m_shownContrast};
    t.battery = ComboBox2->currentIndex();
    t.pressureMmHg = text(Edit5);
    t.temperatureC = text(Edit6);
    t.serial = {text(MaskEdit2), m_shownSerial};
    for (std::size_t n = 0; n < 4; ++n)
        for (std::size_t b = 0; b < 4; ++b)
            t.thresholds[n][b] = CheckBox[n][b]->isChecked();
    return t;
}

void TfmSettingDevice::setRunning(bool running)
{
    // The pages are disabled along with the buttons, so no tab or box can change the copy while a
    // batch runs.
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton1, SpeedButton2, SpeedButton3,
                                                       ComboBox1, MaskEdit1, MaskEdit2})
        w->setEnabled(!running);
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->widget(i)->setEnabled(!running);
    ProgressBar1->setVisible(running);
}

void TfmSettingDevice::startBatch(const std::vector<TTypeCommand> &commands, bool read,
                                  std::shared_ptr<const TTypeDevaseStructure> staged,
                                  uint32_t defined)
{
    // The flag set here is read by finished to tell a read from a write.
    const std::vector<BatchCommand> batch = BatchCommand::regs(commands);
    (read ? m_scan : m_write) = true;
    setRunning(true);
    ProgressBar1->setValue(0);
    // An adapter that gave up is taken up again by the user's next press, as in the firmware
    // and backup windows; a new failure ends this batch as it would any other.
    if (link())
        link()->setAccepting(pair(), true);
    // A block never read goes out only where this window set it from scratch (`defined`): the
    // run refuses the rest and names them.
    if (staged)
        m_run.startWrite(batch, std::move(staged), defined);
    else
        m_run.start(batch);
    // One above the run's count, matching onProgress.
    ProgressBar1->setMaximum(m_run.progressMaximum() + 1);
}

void TfmSettingDevice::SpeedButton3Click()
{
    // A press while a batch runs is ignored, as on both write buttons.
    if (m_run.running())
        return;
    startBatch(readCommands(), true);
}

// Works on a copy, and the window's copy is replaced only when every stage passes, so a refused
// press loses no edit. An offset problem is shown but the write goes on; any other problem stops
// it. The settings texts are staged whatever page is written, and channels in the order given.
bool TfmSettingDevice::stageForWrite(const std::vector<int> &channels)
{
    TTypeDevaseStructure staged = m_edit.copy();
    staged.SystemParametr.Calibr_temp_coff = 1.0f;
    staged.SystemParametr.Calibr_press_coff = 1.0f;
    const TSettingsStage st = SetParametyrFromForm(staged, settingsTexts());
    if (!st.offsetProblem.empty())
        say(st.offsetProblem);
    if (!st.problem.empty()) {
        say(st.problem);
        return false;
    }
    for (int ch : channels)
        if (const std::string problem =
                WriteCellData(staged.cell[std::size_t(ch)], tab(ch)->texts());
            !problem.empty()) {
            say(problem);
            return false;
        }
    m_edit.copy() = std::move(staged);
    return true;
}

void TfmSettingDevice::SpeedButton1Click()
{
    if (m_run.running())
        return;
    // All five channels are staged. Clearing m_wroteSettingsPage makes writeEnd reload every
    // written group whole.
    if (!stageForWrite({0, 1, 2, 3, 4}))
        return;
    const std::vector<TTypeCommand> commands = fullWriteCommands();
    m_wroteSettingsPage = false;
    m_writeCommands = commands;
    startBatch(commands, false, m_edit.snapshot(), m_defined);
}

void TfmSettingDevice::SpeedButton2Click()
{
    if (m_run.running())
        return;
    const int page = PageControl1->currentIndex();
    const int ch = pageChannel(page);
    // The link's record, not the window's copy, tells whether the detector has channel 5. With no
    // record, the check is skipped.
    const auto record = link() ? link()->recordCopy(pair()) : std::nullopt;
    if (page == C_Page_Channel5 && record && !GetStatusCOH2S(5, *record)) {
        // Only the bracket would go out, and the engineer would read "written".
        say(C_Msg_NoChannel5);
        return;
    }
    // The settings page (channel -1) stages no channel texts.
    if (!stageForWrite(ch >= 0 ? std::vector<int>{ch} : std::vector<int>{}))
        return;
    const std::vector<TTypeCommand> commands = pageWriteCommands(page);
    std::shared_ptr<const TTypeDevaseStructure> staged = m_edit.snapshot();
    uint32_t defined = m_defined;
    if (page == C_Page_Settings && record) {
        // The threshold boxes go out with their channel blocks, and nothing else of those.
        staged = std::make_shared<const TTypeDevaseStructure>(settingsPageStage(*staged, *record));
        // These channel blocks are the detector's own with new threshold enables, so none of them
        // may go out unread as if set from scratch.
        defined &= ~RG_Cells;
    }
    // Both are read back by writeEnd when the batch finishes.
    m_wroteSettingsPage = page == C_Page_Settings;
    m_writeCommands = commands;
    startBatch(commands, false, std::move(staged), defined);
}

void TfmSettingDevice::Timer1Timer()
{
    // Advances the batch on the run's own timer.
    m_run.tick();
}

void TfmSettingDevice::finished(const TBatchOutcome &outcome)
{
    // Taken before the flags are cleared. Controls come back before the record is refilled, and
    // the message comes last, over the refreshed window.
    const bool wasRead = m_scan;
    m_scan = false;
    m_write = false;
    setRunning(false);
    if (wasRead)
        readEnd();
    else
        writeEnd(outcome);
    std::string text;
    if (wasRead) {
        text = outcome.failed() ? failedReadLine(outcome, C_Msg_FactoryReadFailed)
                                : std::string(C_Msg_ReadDone);
        // A read the builder refused appends the run's own account of it.
        if (outcome.has(TBatchFault::RefusedByBuilder))
            text += "\n" + outcome.describe();
    } else {
        text = outcome.failed() ? failedWriteLine(outcome) : std::string(C_Msg_WriteDone);
    }
    say(text);
}

void TfmSettingDevice::showVariant(const TTypeDevaseStructure &r)
{
    // A model code matching no name shows position 0. The box is set under a blocker so showing it
    // asks nothing, and the position becomes where a cancelled change returns.
    const int position = variantPositionOf(r);
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(position);
    }
    m_restorePoint = position;
}

void TfmSettingDevice::readEnd()
{
    // After a failure too: the window shows what the record holds.
    m_edit.reload();
    // Edits and from-scratch marks are dropped, since the window now stands on what was read.
    m_defined = 0;
    m_dirty = 0;
    // Slots are matched against the library before the tabs show them.
    for (TTypeDataCell &cell : m_edit.copy().cell)
        matchReadFeatures(cell, m_FD);
    showVariant(m_edit.copy());
    showRecord(m_edit.copy());
}

void TfmSettingDevice::writeEnd(const TBatchOutcome &outcome)
{
    // The copy follows what the detector now holds for the blocks the write changed; a block
    // refused or never sent keeps the engineer's edits, and so do the other pages.
    const uint32_t groups = groupsWrittenBy(m_writeCommands, outcome);
    if (groups == 0)
        return;
    // A settings page write changed only porog_enable in the channel blocks, so the copy takes
    // those alone. For groups System and channels 0 to 3, it refills the header and settings page
    // and re-ticks four box groups, but reloads no channel tab.
    if (m_wroteSettingsPage) {
        if (const auto record = link() ? link()->recordCopy(pair()) : std::nullopt)
            takeSettingsPage(*record, m_edit.copy(), groups);
        // Only the threshold enables of the channels were taken: their pages keep their edits.
        refill(groups & ~RG_Cells, groups & RG_Cells);
    } else {
        m_edit.reload(groups);
        refill(groups, groups);
    }
}

// Groups in `groups` lose their dirty and defined marks. A channel among them gets its slots
// matched again and its tab reloaded, and the system group refreshes the variant box, header and
// settings page. `boxes` only re-ticks threshold boxes.
void TfmSettingDevice::refill(uint32_t groups, uint32_t boxes)
{
    m_defined &= ~groups;
    m_dirty &= ~groups;
    TTypeDevaseStructure &r = m_edit.copy();
    for (TFactoryChannelTab *t : channelTabs) {
        const int ch = t->channel();
        TTypeDataCell &cell = r.cell[std::size_t(ch)];
        if (groups & recordGroupOfCell(ch)) {
            matchReadFeatures(cell, m_FD);
            t->load(cell);
        }
        if ((boxes & recordGroupOfCell(ch)) && ch < C_Threshold_Channels)
            showThresholdBoxes(ch, cell);
    }
    if (groups & RG_System) {
        showVariant(r);
        showIdentity(r);
        showSystemSettings(r);
    }
}

uint32_t TfmSettingDevice::editedGroups() const
{
    // Edits are counted three ways: marks set by callbacks, header and settings texts against the
    // copy, and tab texts against what each tab showed.
    uint32_t groups = m_dirty | settingsEdits(settingsTexts(), m_edit.copy());
    for (const TFactoryChannelTab *t : channelTabs)
        if (channelTextsEdited(t->texts()))
            groups |= recordGroupOfCell(t->channel());
    if (groups & RG_System)
        groups |= RG_Identity; // the header's date and serial travel in the system block
    return groups;
}

void TfmSettingDevice::pairRecordChanged(uint32_t groups)
{
    // Another window wrote (or read) this detector: the blocks this window has no edits of show
    // what the detector now holds, so its next write does not send them back as they were.
    const uint32_t take = groups & (RG_Identity | RG_System | RG_Cells) & ~editedGroups();
    if (take == 0)
        return;
    m_edit.reload(take);
    refill(take, take);
}

void TfmSettingDevice::ComboBox1Change(int position)
{
    const TTypeDev *row = GetTypedev(position);
    // The question is asked for any position, even one with no row. No, or a null row, puts the
    // previous position back under a blocker, so no second question follows.
    const auto answer =
        platform::dialogs().message(windowTitle(), q(C_Msg_VariantReset),
                                    platform::MsgIcon::Information, platform::MsgButtons::YesNo);
    if (answer != platform::MsgResult::Yes || !row) {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(m_restorePoint);
        return;
    }
    // The window's copy only: the record keeps what the detector holds until a write goes out.
    applyVariant(m_edit.copy(), *row, packedToday(), m_FD);
    // Every group is marked defined, so blocks never read may go out, and dirty, so other windows'
    // writes do not replace them.
    m_defined = m_dirty = RG_Identity | RG_System | RG_Cells;
    showRecord(m_edit.copy());
    m_restorePoint = position;
}

void TfmSettingDevice::kindChanged(int channel, int position)
{
    // The gas goes back to none with the kind, and the tab's gas list is rebuilt for the new kind.
    changeSensorKind(m_edit.copy().cell[std::size_t(channel)], position);
    m_dirty |= recordGroupOfCell(channel);
    tab(channel)->rebuildGasList(position);
}

void TfmSettingDevice::gasChanged(int channel, int position)
{
    TTypeDevaseStructure &r = m_edit.copy();
    CreateNewGas(r, channel, position, packedToday(), m_FD);
    m_dirty |= recordGroupOfCell(channel);
    TFactoryChannelTab *t = tab(channel);
    // Blocked so that reloading the tab, which refills the gas box, does not call this handler
    // again.
    const QSignalBlocker block(t->Box_CG);
    t->load(r.cell[std::size_t(channel)]);
    // The gas box keeps the engineer's choice (the free row's kind has no gases listed).
    if (position < t->Box_CG->count())
        t->Box_CG->setCurrentIndex(position);
}

void TfmSettingDevice::unitChanged(int channel, int position)
{
    // -1 comes from a box left with no selection.
    if (position < 0)
        return;
    SetUnitChannal(m_edit.copy().cell[std::size_t(channel)], GetUnitGasFromListing(position));
    m_dirty |= recordGroupOfCell(channel);
}

void TfmSettingDevice::slotKindChanged(int channel, int slot, int position)
{
    // Positions 0 to 4 are stored as the slot's kind, 0 meaning none. The slot's chosen file is
    // left as it was.
    if (position < 0 || position > 4)
        return;
    m_edit.copy().cell[std::size_t(channel)].Feature[slot] = uint8_t(position);
    m_dirty |= recordGroupOfCell(channel);
}

void TfmSettingDevice::SelectListFeatures(int channel, int slot)
{
    const TTypeDataCell &cell = m_edit.copy().cell[std::size_t(channel)];
    // The picker gets the channel's shown gas name and the slot's kind, and its choice comes back
    // through GetSelectFeaturs.
    TfmListFeatures::SelectListFeatures(
        this, m_FD, featureGasName(cell.gas_scrin), cell.Feature[slot], channel, slot,
        [this](const TPickedFeature &picked) { GetSelectFeaturs(picked); }, context().mainWindow);
}

void TfmSettingDevice::GetSelectFeaturs(const TPickedFeature &picked)
{
    // A channel outside the five is dropped, and pickFeature drops a bad slot.
    if (picked.channel < 0 || picked.channel >= int(C_Channel_Count))
        return;
    TTypeDataCell &cell = m_edit.copy().cell[std::size_t(picked.channel)];
    pickFeature(cell, picked.slot, picked);
    m_dirty |= recordGroupOfCell(picked.channel);
    tab(picked.channel)->showDescription(picked.slot, cell);
}

namespace {
// No window is made without a detector pair, and pairOfWidget lets the registry find an open
// window by its pair.
const ToolWindowRegistration factorySetupRegistration{
    ToolWindowKind::SettingDevice,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         if (!ctx.pair)
             return nullptr; // nothing without a detector
         return new TfmSettingDevice(ctx);
     },
     pairOfWidget<TfmSettingDevice>([](const TfmSettingDevice &w) { return w.pair(); })}};
} // namespace
