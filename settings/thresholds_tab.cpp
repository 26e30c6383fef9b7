/*
 * Edits the thresholds, displayed component and unit, threshold flags and correction period of the
 * detector's listed channels, and builds the commands that write them. The free functions hold the
 * rules: they map combo positions to gas and unit codes, convert thresholds through
 * ConvertGasToUnit, and set or clear bytes of porog_enable and porog_blok_enable. TThresholdsTab
 * keeps two copies of the record. load fills m_filled and m_view alike, stageCell puts user edits
 * into m_view only, and edited compares the two. Fills run under signal blockers and only user
 * signals are connected.
 */
#include "settings/thresholds_tab.h"

#include <cmath>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>

#include "data/codes.h"
#include "data/sensor_catalogue.h"
#include "data/text_format.h"
#include "data/unit_converter.h"
#include "platform/decimal.h"
#include "platform/dialogs.h"
#include "ui/qt_text.h"

namespace {
// Unit codes in the order of ComboBox5's items (% lel, % vol, mg/m3, ppm); unitCodeAt and
// unitPositionOf translate between position and code.
constexpr int C_Unit_Codes[4] = {14, 7, 4, 3};
// Inclusive gas code ranges offered as components: 23 codes for FID cells and 41 for IR cells
// whose gas is in the upper range.
constexpr int C_Fid_First = 129, C_Fid_Last = 151, C_Ir_First = 193, C_Ir_Last = 233;
} // namespace

// channel is 0-based, so cell 0 shows as Канал 1; a physics not listed gets no suffix.
std::string channelEntry(const TTypeDataCell &cell, int channel)
{
    std::string suffix;
    switch (cell.physics) {
    case eCell_EXZ:
    case eCell_EXZ_COH2S:
        suffix = " (ЭХД)";
        break;
    case eCell_TXD:
        suffix = " (ТХД)";
        break;
    case eCell_FID:
        suffix = " (ФИД)";
        break;
    case eCell_ZeduDezuv_UART:
    case eCell_OptoKordal_UART:
        suffix = " (ИКД)";
        break;
    default:
        break;
    }
    return "Канал " + std::to_string(channel + 1) + suffix;
}

// selected is the list entry holding the cell's gas_scrin, or -1. Example: a FID cell with
// gas_scrin 131 lists codes 129 to 151 and selects 2, while gas_scrin 100 selects nothing. Any
// physics not handled yields an empty list.
std::vector<std::string> componentList(const TTypeDataCell &cell, int &selected)
{
    std::vector<std::string> list;
    selected = -1;
    auto range = [&](int first, int last) {
        for (int g = first; g <= last; ++g)
            list.emplace_back(GetNameCell(g));
        const int pos = cell.gas_scrin - first;
        selected = pos >= 0 && pos < static_cast<int>(list.size()) ? pos : -1;
    };
    switch (cell.physics) {
    case eCell_EXZ:
    case eCell_TXD:
    case eCell_EXZ_COH2S:
        list.emplace_back(GetNameCell(cell.gas_scrin));
        selected = 0;
        break;
    case eCell_FID:
        range(C_Fid_First, C_Fid_Last);
        break;
    case eCell_ZeduDezuv_UART:
    case eCell_OptoKordal_UART:
        // An IR cell offers the whole range only when its gas is 192 or above; otherwise it shows
        // its one component.
        if (cell.gas >= 192) {
            range(C_Ir_First, C_Ir_Last);
        } else {
            list.emplace_back(GetNameCell(cell.gas_scrin));
            selected = 0;
        }
        break;
    default:
        break;
    }
    return list;
}

// Position 2 on a FID cell sets gas_scrin 131. On other cells a position sets a code only when the
// cell's gas lies in 193 to 233; otherwise gas_scrin is kept.
void applyComponent(TTypeDataCell &cell, int position)
{
    if (position < 0)
        return;
    if (cell.physics == eCell_FID && position <= C_Fid_Last - C_Fid_First)
        cell.gas_scrin = static_cast<uint8_t>(C_Fid_First + position);
    else if (cell.gas >= C_Ir_First && cell.gas <= C_Ir_Last && position <= C_Ir_Last - C_Ir_First)
        cell.gas_scrin = static_cast<uint8_t>(C_Ir_First + position);
}

int unitCodeAt(int position)
{
    return position >= 0 && position < 4 ? C_Unit_Codes[position] : -1;
}

int unitPositionOf(int code)
{
    for (int i = 0; i < 4; ++i)
        if (C_Unit_Codes[i] == code)
            return i;
    return -1;
}

// field 0 to 2 picks a Porog through C_Threshold_Porog, in the order of the three edits.
std::string thresholdText(const TTypeDataCell &cell, int field)
{
    return ConvertGasToUnit.ConvetrValueToStringCell(cell, cell.Porog[C_Threshold_Porog[field]]);
}

// value stays empty whenever problem is set. Text that does not parse gets the platform's
// conversion message.
TThresholdEntry parseThreshold(const TTypeDataCell &cell, const std::string &text)
{
    TThresholdEntry e;
    const std::optional<float> typed = parseSingleText(text);
    if (!typed) {
        e.problem = platform::conversionErrorText(text);
        return e;
    }
    // A pair the converter cannot take leaves the threshold as it was.
    e.value = ConvertGasToUnit.ConvetrValueCellRev(cell, *typed);
    if (!e.value)
        e.problem = C_Msg_UnitNotAllowed;
    return e;
}

// The converter is asked to convert 0 from the stored unit Unitp to code. When it cannot, or code
// is -1, Unitp_scrin keeps its value.
std::string chooseUnit(TTypeDataCell &cell, int code)
{
    if (code < 0 || !ConvertGasToUnit.ConvetrValue(cell.gas_scrin, cell.Unitp, code, 0))
        return C_Msg_UnitNotAllowed;
    cell.Unitp_scrin = static_cast<uint8_t>(code);
    return {};
}

// A clear low byte means acknowledged, as the fill reads it: ticking turns 0x0101 into 0x0100, and
// unticking sets bit 0.
void setAcknowledge(TTypeDataCell &cell, bool ticked)
{
    cell.porog_blok_enable =
        ticked ? (cell.porog_blok_enable & ~0xFF) : (cell.porog_blok_enable | 1);
}

// One tick drives two flags: byte 1 of porog_enable and byte 2 of porog_blok_enable are cleared
// together, or set to 0x100 and 0x10000.
void setThresholdOn(TTypeDataCell &cell, bool ticked)
{
    if (ticked) {
        cell.porog_enable &= ~0xFF00;
        cell.porog_blok_enable &= ~0xFF0000;
    } else {
        cell.porog_enable |= 0x100;
        cell.porog_blok_enable |= 0x10000;
    }
}

// Byte 1 of porog_blok_enable, which is clear when blocking is ticked.
void setBlocking(TTypeDataCell &cell, bool ticked)
{
    cell.porog_blok_enable =
        ticked ? (cell.porog_blok_enable & ~0xFF00) : (cell.porog_blok_enable | 0x100);
}

// Any non-digit keeps last. "6" gives 6, while "30" or "0" keep last, since only 1 to 24 months
// are accepted.
int periodAfterEdit(const std::string &text, int last)
{
    for (char ch : text)
        if (ch < '0' || ch > '9')
            return last;
    const std::optional<int32_t> v = parseIntegerText(text);
    return v && *v >= 1 && *v <= 24 ? *v : last;
}

// Copies only the fields this tab edits; everything else in to is kept.
void applyThresholdEdits(const TTypeDataCell &edited, TTypeDataCell &to)
{
    to.gas_scrin = edited.gas_scrin;
    to.Unitp_scrin = edited.Unitp_scrin;
    for (int p : C_Threshold_Porog)
        to.Porog[p] = edited.Porog[p];
    to.porog_enable = edited.porog_enable;
    to.porog_blok_enable = edited.porog_blok_enable;
}

// Only threshold fields count: a is laid over a copy of b, so differences elsewhere in the cell
// are ignored. Bitwise comparison also treats 0 and -0 as different.
bool thresholdsDiffer(const TTypeDataCell &a, const TTypeDataCell &b)
{
    TTypeDataCell applied = b;
    applyThresholdEdits(a, applied);
    // Compared bit for bit, so a threshold that is not a number still counts as itself.
    auto same = [](float x, float y) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    for (int p : C_Threshold_Porog)
        if (!same(applied.Porog[p], b.Porog[p]))
            return true;
    return applied.gas_scrin != b.gas_scrin || applied.Unitp_scrin != b.Unitp_scrin ||
           applied.porog_enable != b.porog_enable ||
           applied.porog_blok_enable != b.porog_blok_enable;
}

// An oxygen threshold problem in any listed channel refuses the whole write, before the period is
// stored. Otherwise each listed cell gets its command, with cells 5 commands apart (indexes 0 and
// 2 give Cell_0_do and Cell_0_do + 10), and the system array is written last. With no channels
// listed, only a changed period produces a write.
TSettingsWrite storeThresholds(TTypeDevaseStructure &record, const TListedChannels &channels,
                               int period)
{
    TSettingsWrite w;
    for (int i = 0; i < channels.CountChannal; ++i) {
        if (!OxygenThresholdProblem(record.cell[channels.indexCell[i]]).empty()) {
            w.problem = C_Msg_OxygenThresholds;
            return w;
        }
    }
    const bool periodChanged = period != record.SystemParametr.CorretPeriod;
    if (periodChanged)
        record.SystemParametr.CorretPeriod = period;
    if (channels.CountChannal == 0 && !periodChanged)
        return w;
    for (int i = 0; i < channels.CountChannal; ++i)
        w.commands.push_back(
            static_cast<TTypeCommand>(Write_command_Cell_0_do + 5 * channels.indexCell[i]));
    w.commands.push_back(Write_command_gasAlertSys_array1);
    return w;
}

TThresholdsTab::TThresholdsTab(QWidget *parent) : QWidget(parent)
{
    auto *g = new QGridLayout(this);
    auto label = [&](const char *text, int row, int col) {
        auto *l = new QLabel(q(text), this);
        g->addWidget(l, row, col);
        return l;
    };
    Label4 = label("Канал", 0, 0);
    ComboBox2 = new QComboBox(this);
    g->addWidget(ComboBox2, 0, 1);
    Label3 = label("Компонент", 1, 0);
    ComboBox1 = new QComboBox(this);
    g->addWidget(ComboBox1, 1, 1);
    auto edit = [&](QLineEdit *&e, int row) {
        e = new QLineEdit(this);
        g->addWidget(e, row, 1);
    };
    Label5 = label("ПОРОГ 1", 2, 0);
    edit(Edit_porog_1, 2);
    CheckBox9 = new QCheckBox(QStringLiteral("Квитирование"), this);
    g->addWidget(CheckBox9, 2, 2);
    Label6 = label("ПОРОГ 1-СС", 3, 0);
    edit(Edit_porog_1_cc, 3);
    CheckBox10 = new QCheckBox(QStringLiteral("Включить/выключить"), this);
    g->addWidget(CheckBox10, 3, 2);
    Label7 = label("ПОРОГ 2", 4, 0);
    edit(Edit_porog_2, 4);
    CheckBox11 = new QCheckBox(QStringLiteral("Блокировка"), this);
    g->addWidget(CheckBox11, 4, 2);
    Label8 = label("Единицы физических величин индикации измеренных значений", 5, 0);
    ComboBox5 = new QComboBox(this);
    ComboBox5->addItems({QStringLiteral("% lel"), QStringLiteral("% vol"), QStringLiteral("mg/m3"),
                         QStringLiteral("ppm")});
    g->addWidget(ComboBox5, 5, 1);
    Label21 = label("Период даты очередной корректировки показаний по ПГС, мес.", 6, 0);
    edit(Edit_time_correct, 6);
    Edit_time_correct->setText(QStringLiteral("12"));
    Edit_time_correct->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    g->setRowStretch(7, 1);
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setTextVisible(false);
    ProgressBar2->hide();
    g->addWidget(ProgressBar2, 8, 0, 1, 2);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setText(QStringLiteral("Установить"));
    g->addWidget(SpeedButton2, 8, 2);

    // User edits only: a fill never re-parses a rounded display text.
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int pos) {
        if (stageCell([pos](TTypeDataCell &c) { applyComponent(c, pos); }))
            porog_filing_full();
    });
    // When no channel is shown, stageCell does nothing and the refill clears the unit selection.
    connect(ComboBox5, &QComboBox::activated, this, [this](int pos) {
        std::string problem;
        const bool staged =
            stageCell([&](TTypeDataCell &c) { problem = chooseUnit(c, unitCodeAt(pos)); });
        if (staged && problem.empty()) {
            porog_filing_full();
            return;
        }
        if (!problem.empty())
            platform::showMessage(q(problem));
        porog_filing_full(); // back to the unit in force
    });
    connect(Edit_porog_1, &QLineEdit::textEdited, this,
            [this] { thresholdEdited(0, Edit_porog_1); });
    connect(Edit_porog_1_cc, &QLineEdit::textEdited, this,
            [this] { thresholdEdited(1, Edit_porog_1_cc); });
    connect(Edit_porog_2, &QLineEdit::textEdited, this,
            [this] { thresholdEdited(2, Edit_porog_2); });
    connect(CheckBox9, &QCheckBox::clicked, this,
            [this](bool on) { stageCell([on](TTypeDataCell &c) { setAcknowledge(c, on); }); });
    connect(CheckBox10, &QCheckBox::clicked, this,
            [this](bool on) { stageCell([on](TTypeDataCell &c) { setThresholdOn(c, on); }); });
    connect(CheckBox11, &QCheckBox::clicked, this,
            [this](bool on) { stageCell([on](TTypeDataCell &c) { setBlocking(c, on); }); });
    // The validator already admits only digits; this handler also normalizes, so "007" becomes 7
    // and an out-of-range value reverts to the last accepted period. The text is rewritten under a
    // signal blocker.
    connect(Edit_time_correct, &QLineEdit::textEdited, this, [this](const QString &text) {
        TimeCorrect = periodAfterEdit(text.toStdString(), TimeCorrect);
        if (text != QString::number(TimeCorrect)) {
            const QSignalBlocker block(Edit_time_correct);
            Edit_time_correct->setText(QString::number(TimeCorrect));
        }
    });
}

// Maps the combo position to a cell index through m_channels; -1 when no valid position is
// selected.
int TThresholdsTab::channel() const
{
    const int pos = ComboBox2->currentIndex();
    return pos >= 0 && pos < m_channels.CountChannal ? m_channels.indexCell[pos] : -1;
}

// Edits land in m_view only, while m_filled keeps the loaded record that edited() compares
// against. Returns false when no channel is shown.
bool TThresholdsTab::stageCell(const std::function<void(TTypeDataCell &)> &fn)
{
    const int c = channel();
    if (c < 0)
        return false;
    fn(m_view.cell[c]);
    return true;
}

bool TThresholdsTab::edited() const
{
    if (TimeCorrect != m_filled.SystemParametr.CorretPeriod)
        return true;
    for (int i = 0; i < m_channels.CountChannal; ++i) {
        const int c = m_channels.indexCell[i];
        if (thresholdsDiffer(m_view.cell[c], m_filled.cell[c]))
            return true;
    }
    return false;
}

// Runs on each keystroke. Text that does not parse shows a message and leaves the staged threshold
// unchanged.
void TThresholdsTab::thresholdEdited(int field, QLineEdit *edit)
{
    const int c = channel();
    if (c < 0)
        return;
    const TThresholdEntry e = parseThreshold(m_view.cell[c], edit->text().toStdString());
    if (!e.value) {
        platform::showMessage(q(e.problem));
        return;
    }
    const float v = *e.value;
    stageCell([field, v](TTypeDataCell &cell) { cell.Porog[C_Threshold_Porog[field]] = v; });
}

// The shown cell index is taken before m_channels is replaced, so the same cell stays selected if
// it is still listed; otherwise the first channel is shown.
void TThresholdsTab::load(const TTypeDevaseStructure &record, const TListedChannels &channels)
{
    const int shown = channel();
    m_view = record;
    m_filled = record;
    m_channels = channels;
    TimeCorrect = record.SystemParametr.CorretPeriod;
    {
        const QSignalBlocker b(ComboBox2), t(Edit_time_correct);
        ComboBox2->clear();
        int selected = channels.CountChannal > 0 ? 0 : -1;
        for (int i = 0; i < channels.CountChannal; ++i) {
            ComboBox2->addItem(
                q(channelEntry(record.cell[channels.indexCell[i]], channels.indexCell[i])));
            if (channels.indexCell[i] == shown)
                selected = i;
        }
        ComboBox2->setCurrentIndex(selected);
        Edit_time_correct->setText(QString::number(TimeCorrect));
        // Older firmware has no supplementary block: a period typed there would never be sent.
        Edit_time_correct->setEnabled(record.VersionPO > C_Firmware_Supplementary);
    }
    ComboBox2Change();
}

void TThresholdsTab::ComboBox2Change()
{
    const int c = channel();
    const QSignalBlocker b(ComboBox1);
    ComboBox1->clear();
    if (c >= 0) {
        int selected = -1;
        for (const std::string &name : componentList(m_view.cell[c], selected))
            ComboBox1->addItem(q(name));
        ComboBox1->setCurrentIndex(selected);
    }
    porog_filing_full();
}

// CheckBox10 is outside the enable loop because it is also disabled for an oxygen cell (gas 1),
// where it shows unticked whatever porog_enable holds. With no channel shown, the edits are
// cleared and no unit is selected.
void TThresholdsTab::porog_filing_full()
{
    const int c = channel();
    const QSignalBlocker b1(Edit_porog_1), b2(Edit_porog_1_cc), b3(Edit_porog_2), b4(CheckBox9),
        b5(CheckBox10), b6(CheckBox11), b7(ComboBox5);
    for (QWidget *w :
         {static_cast<QWidget *>(Edit_porog_1), static_cast<QWidget *>(Edit_porog_1_cc),
          static_cast<QWidget *>(Edit_porog_2), static_cast<QWidget *>(CheckBox9),
          static_cast<QWidget *>(CheckBox11), static_cast<QWidget *>(ComboBox5)})
        w->setEnabled(c >= 0);
    if (c < 0) {
        Edit_porog_1->clear();
        Edit_porog_1_cc->clear();
        Edit_porog_2->clear();
        CheckBox10->setEnabled(false);
        ComboBox5->setCurrentIndex(-1);
        return;
    }
    const TTypeDataCell &cell = m_view.cell[c];
    CheckBox9->setChecked((cell.porog_blok_enable & 0xFF) == 0);
    const bool oxygen = cell.gas == 1;
    CheckBox10->setEnabled(!oxygen);
    CheckBox10->setChecked(!oxygen && (cell.porog_enable & 0xFF00) == 0);
    CheckBox11->setChecked((cell.porog_blok_enable & 0xFF00) == 0);
    Edit_porog_1->setText(q(thresholdText(cell, 0)));
    Edit_porog_1_cc->setText(q(thresholdText(cell, 1)));
    Edit_porog_2->setText(q(thresholdText(cell, 2)));
    // A unit outside the list selects nothing rather than showing another channel's unit.
    ComboBox5->setCurrentIndex(unitPositionOf(cell.Unitp_scrin));
}
