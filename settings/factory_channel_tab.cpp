/*
 * Builds the factory-settings tab for one channel: sensor type, gas, offset with its unit,
 * measurement and display ranges, four thresholds, and four characteristic slots, each with a kind
 * and a read-only description. load fills every control from a TTypeDataCell while the combo boxes
 * are blocked. For each line edit it records the text actually shown, and texts() and offsetText()
 * return that text paired with what the edit holds now. Combo box changes and clicks on a
 * description go to the on... callbacks, when they are set, together with the channel number the
 * tab was built with.
 */
#include "settings/factory_channel_tab.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "data/codes.h"
#include "data/text_format.h"
#include "ui/qt_text.h"

TFactoryChannelTab::TFactoryChannelTab(int channel, QWidget *parent)
    : QWidget(parent), m_channel(channel)
{
    auto *grid = new QGridLayout(this);
    auto edit = [this] {
        return new QLineEdit(this);
    };
    auto label = [this](const char *text) {
        return new QLabel(q(text), this);
    };

    Box_CT = new QComboBox(this);
    // Each tab gets its own copy of the type list. The gas box stays empty until rebuildGasList
    // fills it for a type.
    for (std::string_view name : listTypeCell)
        Box_CT->addItem(q(name));
    Box_CG = new QComboBox(this);
    Edit_s = edit();
    Box_Cel_unit = new QComboBox(this);
    for (std::string_view name : listUnitCellv)
        Box_Cel_unit->addItem(q(name));
    grid->addWidget(label("Тип датчика"), 0, 0);
    grid->addWidget(Box_CT, 0, 1, 1, 3);
    grid->addWidget(label("Газ"), 1, 0);
    grid->addWidget(Box_CG, 1, 1, 1, 3);
    grid->addWidget(label("Смещение,В"), 2, 0);
    grid->addWidget(Edit_s, 2, 1);
    grid->addWidget(Box_Cel_unit, 2, 2);

    for (int i = 0; i < 2; ++i) {
        Edit_Di[std::size_t(i)] = edit();
        Edit_Dp[std::size_t(i)] = edit();
    }
    grid->addWidget(label("Диапазон измерений"), 3, 0);
    grid->addWidget(label("от"), 3, 1);
    grid->addWidget(Edit_Di[0], 3, 2);
    grid->addWidget(label("до"), 3, 3);
    grid->addWidget(Edit_Di[1], 3, 4);
    grid->addWidget(label("Диапазон показаний"), 4, 0);
    grid->addWidget(label("от"), 4, 1);
    grid->addWidget(Edit_Dp[0], 4, 2);
    grid->addWidget(label("до"), 4, 3);
    grid->addWidget(Edit_Dp[1], 4, 4);

    auto *thresholds = new QGroupBox(QStringLiteral("Пороги"), this);
    auto *tg = new QGridLayout(thresholds);
    for (int t = 0; t < 4; ++t) {
        Edit_Porog[std::size_t(t)] = new QLineEdit(thresholds);
        tg->addWidget(new QLabel(QStringLiteral("ПОРОГ%1").arg(t + 1), thresholds), 0, t);
        tg->addWidget(Edit_Porog[std::size_t(t)], 1, t);
    }
    grid->addWidget(thresholds, 5, 0, 1, 5);

    for (int s = 0; s < 4; ++s) {
        auto *box = new QGroupBox(QStringLiteral("Характеристика №%1").arg(s + 1), this);
        auto *bg = new QGridLayout(box);
        QComboBox *kind = new QComboBox(box);
        for (std::size_t k = 0; k < 5; ++k)
            kind->addItem(q(listFeatures[k].name));
        QLineEdit *note = new QLineEdit(box);
        note->setReadOnly(true);
        // A read-only line edit has no click signal, so the tab watches mouse releases on it in
        // eventFilter instead.
        note->installEventFilter(this);
        bg->addWidget(new QLabel(QStringLiteral("Вид"), box), 0, 0);
        bg->addWidget(kind, 0, 1);
        bg->addWidget(new QLabel(QStringLiteral("Описание"), box), 1, 0);
        bg->addWidget(note, 1, 1);
        Box_f[std::size_t(s)] = kind;
        Edit_fo[std::size_t(s)] = note;
        grid->addWidget(box, 6 + s, 0, 1, 5);
        // The slot index is captured by value, so each slot's box reports its own slot.
        connect(kind, &QComboBox::currentIndexChanged, this, [this, s](int pos) {
            if (onSlotKindChanged)
                onSlotKindChanged(m_channel, s, pos);
        });
    }
    // Rows 6 to 9 hold the slots, and the stretch below them keeps the controls packed at the top.
    grid->setRowStretch(10, 1);

    connect(Box_CT, &QComboBox::currentIndexChanged, this, [this](int pos) {
        if (onKindChanged)
            onKindChanged(m_channel, pos);
    });
    connect(Box_CG, &QComboBox::currentIndexChanged, this, [this](int pos) {
        if (onGasChanged)
            onGasChanged(m_channel, pos);
    });
    connect(Box_Cel_unit, &QComboBox::currentIndexChanged, this, [this](int pos) {
        if (onUnitChanged)
            onUnitChanged(m_channel, pos);
    });
}

// What is remembered is the edit's own text after setText, not the string passed in, so a later
// comparison is against exactly what the user saw.
void TFactoryChannelTab::show(QLineEdit *edit, const std::string &text, std::string &shown)
{
    edit->setText(QString::fromStdString(text));
    shown = edit->text().toStdString();
}

void TFactoryChannelTab::rebuildGasList(int physics)
{
    // The gas list is rebuilt silently and reset to the first entry, so onGasChanged does not
    // fire. A caller that needs the gas reported has to do so itself.
    const QSignalBlocker block(Box_CG);
    Box_CG->clear();
    for (const std::string &name : gasNames(physics))
        Box_CG->addItem(QString::fromStdString(name));
    Box_CG->setCurrentIndex(0);
}

void TFactoryChannelTab::load(const TTypeDataCell &cell)
{
    const QSignalBlocker b1(Box_CT), b2(Box_CG), b3(Box_Cel_unit);
    // A type code outside the list leaves the type box showing no entry, and texts() then reports
    // -1.
    Box_CT->setCurrentIndex(cell.physics < C_Count_TTypeCell ? cell.physics : -1);
    rebuildGasList(cell.physics);
    Box_CG->setCurrentIndex(getIndexFromCellName(cell.physics, cell.gas));
    // The unit box follows the record's device unit; a code outside the four keeps the box.
    if (const int u = unitPosition(cell.Unitp); u >= 0)
        Box_Cel_unit->setCurrentIndex(u);
    show(Edit_Di[0], ConvertRangeSingleToString(cell.startRange), m_shownDi[0]);
    show(Edit_Di[1], ConvertRangeSingleToString(cell.EndRange), m_shownDi[1]);
    show(Edit_Dp[0], ConvertRangeSingleToString(cell.startMeasure), m_shownDp[0]);
    show(Edit_Dp[1], ConvertRangeSingleToString(cell.EndMeasure), m_shownDp[1]);
    for (std::size_t t = 0; t < 4; ++t)
        show(Edit_Porog[t], ConvertRangeSingleToString(cell.Porog[t]), m_shownPorog[t]);
    for (int s = 0; s < 4; ++s) {
        // The slot boxes are not covered by the blockers above, so each is blocked here while its
        // kind is set. Otherwise onSlotKindChanged would fire during filling.
        const QSignalBlocker b(Box_f[std::size_t(s)]);
        const int kind = cell.Feature[s];
        Box_f[std::size_t(s)]->setCurrentIndex(kind <= 4 ? kind : 0);
        showDescription(s, cell);
    }
    // The offset is filled last and through its own method, so it can be refreshed without
    // reloading the rest of the channel.
    loadOffset(cell);
}

void TFactoryChannelTab::loadOffset(const TTypeDataCell &cell)
{
    show(Edit_s, ConvertRangeSingleToString(cell.U_offset), m_shownOffset);
}

void TFactoryChannelTab::showDescription(int slot, const TTypeDataCell &cell)
{
    const auto &chosen = cell.FeatyreVect[slot];
    // A slot with no characteristic chosen shows an empty description.
    Edit_fo[std::size_t(slot)]->setText(chosen ? QString::fromStdString(chosen->mNote) : QString());
}

TChannelTexts TFactoryChannelTab::texts() const
{
    auto typed = [](const QLineEdit *e, const std::string &shown) {
        return TTypedText{e->text().toStdString(), shown};
    };
    TChannelTexts t;
    t.startRange = typed(Edit_Di[0], m_shownDi[0]);
    t.EndRange = typed(Edit_Di[1], m_shownDi[1]);
    t.startMeasure = typed(Edit_Dp[0], m_shownDp[0]);
    t.EndMeasure = typed(Edit_Dp[1], m_shownDp[1]);
    for (std::size_t p = 0; p < 4; ++p)
        t.Porog[p] = typed(Edit_Porog[p], m_shownPorog[p]);
    // This is the type box's current position, which may differ from the loaded physics if the
    // user changed it.
    t.physicsPosition = Box_CT->currentIndex();
    return t;
}

TTypedText TFactoryChannelTab::offsetText() const
{
    return {Edit_s->text().toStdString(), m_shownOffset};
}

void TFactoryChannelTab::clickDescription(int slot)
{
    // Out-of-range slots, disabled descriptions and a missing callback are all ignored silently.
    if (slot >= 0 && slot < 4 && Edit_fo[std::size_t(slot)]->isEnabled() && onDescriptionClicked)
        onDescriptionClicked(m_channel, slot);
}

bool TFactoryChannelTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only the release is acted on, so a press followed by a release reports one click per slot.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int s = 0; s < 4; ++s)
            if (watched == Edit_fo[std::size_t(s)])
                clickDescription(s);
    }
    // The event is always passed on to the base filter, so the line edit still handles the click
    // as usual.
    return QWidget::eventFilter(watched, event);
}
