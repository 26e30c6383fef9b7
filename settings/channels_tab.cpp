/*
 * Shows and writes two per-channel settings of a detector record: automatic correction and the
 * blocking of fault signalling. loadChannelFlags turns the record into TChannelFlags. load places
 * one check box per listed channel in each group and remembers what it filled. storeChannelFlags
 * compares the boxes with the record, updates the record, and returns the write commands for what
 * changed. Unlisted channels are hidden and never written.
 */
#include "settings/channels_tab.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/codes.h"
#include "ui/qt_text.h"

TChannelFlags loadChannelFlags(const TTypeDevaseStructure &record)
{
    TChannelFlags f;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        // A ticked correction box means autoCalibrovka is zero; a ticked fault box means bit c is
        // clear. Example: SignalErorGA = 0b00101 over five channels ticks channels 1, 3 and 4, and
        // leaves 0 and 2 unticked.
        f.autoCorrection[c] = record.cell[c].autoCalibrovka == 0;
        f.faultBlocked[c] = (record.SystemParametr.SignalErorGA & (1 << c)) == 0;
    }
    return f;
}

TSettingsWrite storeChannelFlags(const TChannelFlags &flags, const TListedChannels &channels,
                                 TTypeDevaseStructure &record)
{
    TSettingsWrite w;
    // The bits are changed in a copy and stored only if one differs, so a single system block is
    // queued however many channels change.
    int32_t word = record.SystemParametr.SignalErorGA;
    bool bitsChanged = false;
    for (int i = 0; i < channels.CountChannal; ++i) {
        const int c = channels.indexCell[i];
        TTypeDataCell &cell = record.cell[c];
        // Only a channel whose box differs queues its cell command, whose code is
        // Write_command_Cell_0_do plus five per channel; channel 2, for example, gives
        // Write_command_Cell_0_do + 10. The toggle turns 0 into 1 and any non-zero value into 0.
        if (flags.autoCorrection[c] != (cell.autoCalibrovka == 0)) {
            cell.autoCalibrovka = cell.autoCalibrovka == 0 ? 1 : 0;
            w.commands.push_back(static_cast<TTypeCommand>(Write_command_Cell_0_do + 5 * c));
        }
        const bool clear = (word & (1 << c)) == 0;
        if (flags.faultBlocked[c] != clear) {
            // Blocking clears the channel's bit and unblocking sets it.
            word = flags.faultBlocked[c] ? (word & ~(1 << c)) : (word | (1 << c));
            bitsChanged = true;
        }
    }
    if (bitsChanged) {
        record.SystemParametr.SignalErorGA = word;
        w.commands.push_back(Write_command_gasAlertSys);
    }
    // With nothing queued, the write is refused with C_Msg_NoChanges as its problem.
    if (w.commands.empty())
        w.problem = C_Msg_NoChanges;
    return w;
}

TChannelsTab::TChannelsTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *groups = new QHBoxLayout;
    // The boxes keep their places (left 20, top 40 + 30 per listed channel before them).
    GroupBox1 = new QGroupBox(QStringLiteral("Автокорректировка (Вкл/Выкл)"), this);
    GroupBox2 = new QGroupBox(QStringLiteral("Блокировать неисправность канала (Вкл/Выкл)"), this);
    GroupBox1->setMinimumHeight(210);
    GroupBox2->setMinimumHeight(210);
    groups->addWidget(GroupBox1);
    groups->addWidget(GroupBox2);
    layout->addLayout(groups);
    layout->addStretch();
    // The boxes are created once and hidden, indexed by channel number; load only moves, captions,
    // ticks and shows them.
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        ChannelBoxes b;
        b.Auto_calibr = new QCheckBox(GroupBox1);
        b.Error_channal = new QCheckBox(GroupBox2);
        b.Auto_calibr->setObjectName(QStringLiteral("Auto_calibr_%1").arg(c + 1));
        b.Error_channal->setObjectName(QStringLiteral("Error_channal%1").arg(c + 1));
        b.Auto_calibr->hide();
        b.Error_channal->hide();
        boxes.push_back(b);
    }
    auto *bottom = new QHBoxLayout;
    ProgressBar3 = new QProgressBar(this);
    ProgressBar3->setTextVisible(false);
    ProgressBar3->hide();
    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setText(QStringLiteral("Установить"));
    bottom->addWidget(ProgressBar3, 1);
    bottom->addWidget(SpeedButton3);
    layout->addLayout(bottom);
}

void TChannelsTab::load(const TTypeDevaseStructure &record, const TListedChannels &channels)
{
    const TChannelFlags f = loadChannelFlags(record);
    int placed = 0;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        ChannelBoxes &b = boxes[c];
        const bool listed = channels.listed(static_cast<int>(c));
        const std::string_view name = GetNameCell(record.cell[c].gas_scrin);
        const QString caption = q(name);
        // Signals stay blocked while a box is shown, placed and ticked, so filling the tab does
        // not reach anything connected to the boxes as if the user had clicked.
        for (QCheckBox *box : {b.Auto_calibr, b.Error_channal}) {
            const QSignalBlocker block(box);
            box->setVisible(listed);
            if (!listed)
                continue;
            // Listed channels stack without gaps: the third listed channel sits at top 40 + 30 * 2
            // = 100 in both groups, whatever its channel number.
            box->setGeometry(20, 40 + 30 * placed, 260, 24);
            box->setText(caption);
        }
        if (!listed)
            continue;
        ++placed;
        const QSignalBlocker b1(b.Auto_calibr), b2(b.Error_channal);
        b.Auto_calibr->setChecked(f.autoCorrection[c]);
        b.Error_channal->setChecked(f.faultBlocked[c]);
    }
    // This snapshot, taken after filling, is what edited() compares the boxes against.
    m_filled = flags();
}

TChannelFlags TChannelsTab::flags() const
{
    TChannelFlags f;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        f.autoCorrection[c] = boxes[c].Auto_calibr->isChecked();
        f.faultBlocked[c] = boxes[c].Error_channal->isChecked();
    }
    return f;
}
