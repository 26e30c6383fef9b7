/*
 * Moves the radio-module settings between a detector record and the tab. loadRadio turns the
 * record's fields into TRadioValues with zero-based combo positions; load shows them with signals
 * blocked and keeps the shown values; values reads the controls back; storeRadio writes them into
 * the record and asks for one write command only when something differs. The EPID is hexadecimal
 * text of up to 16 digits, checked by ConvertEPID both while typing and on store.
 */
#include "settings/radio_tab.h"

#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>

#include "ui/qt_text.h"

// Accepts up to 16 hex digits of either case, so the result always fits 64 bits without overflow;
// "1a" gives 0x1A = 26. Any other character refuses the whole text.
std::optional<uint64_t> ConvertEPID(const std::string &text)
{
    if (text.size() > 16)
        return std::nullopt;
    uint64_t v = 0;
    for (char ch : text) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else
            return std::nullopt;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    // The value with every bit set is refused as an EPID.
    if (v == ~uint64_t(0))
        return std::nullopt;
    return v;
}

std::string epidText(uint64_t value)
{
    char text[24];
    // Zero-padded to 16 uppercase digits: 26 becomes "000000000000001A"; the buffer holds those 16
    // and the terminator.
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

TRadioValues loadRadio(const TTypeDevaseStructure &record)
{
    const TTypeSystemParametr &s = record.SystemParametr;
    TRadioValues v;
    v.radioOn = s.Radio_onOf != 0;
    v.manualEpid = s.Radio_OnEpid != 0;
    // The read-only field shows what the detector holds rather than a built-in constant that a
    // write of the power alone would store.
    if (v.manualEpid || s.Radio_Epid != 0)
        v.epid = epidText(static_cast<uint64_t>(s.Radio_Epid));
    // Stored 1..8 become positions 0..7, type 1..2 become 0..1; anything else gives −1, leaving
    // the combo with no selection.
    v.powerPosition = s.Radio_power >= 1 && s.Radio_power <= 8 ? s.Radio_power - 1 : -1;
    v.typePosition = s.RadioType >= 1 && s.RadioType <= 2 ? s.RadioType - 1 : -1;
    return v;
}

TSettingsWrite storeRadio(const TRadioValues &v, TTypeDevaseStructure &record)
{
    TTypeSystemParametr &s = record.SystemParametr;
    TSettingsWrite w;
    const std::optional<uint64_t> epid = ConvertEPID(v.epid);
    // Text that does not parse keeps the EPID the record already holds.
    const int64_t epidValue = epid ? static_cast<int64_t>(*epid) : s.Radio_Epid;
    // A position of −1 compares as 0, so a record that held 0 and was shown unselected counts as
    // unchanged.
    const bool changed = v.radioOn != (s.Radio_onOf != 0) ||
                         v.manualEpid != (s.Radio_OnEpid != 0) ||
                         v.powerPosition + 1 != s.Radio_power ||
                         v.typePosition + 1 != s.RadioType || epidValue != s.Radio_Epid;
    if (!changed)
        return w;
    s.Radio_onOf = v.radioOn ? 1 : 0;
    s.Radio_OnEpid = v.manualEpid ? 1 : 0;
    s.Radio_power = v.powerPosition + 1;
    s.RadioType = v.typePosition + 1;
    s.Radio_Epid = epidValue;
    w.commands.push_back(Write_command_gasAlertSys);
    return w;
}

TRadioTab::TRadioTab(QWidget *parent) : QWidget(parent)
{
    auto *g = new QGridLayout(this);
    CheckBox7 = new QCheckBox(QStringLiteral("Вкл./Выкл. радиомодуль"), this);
    CheckBox8 = new QCheckBox(QStringLiteral("Вкл./Выкл. ручную установку EPID"), this);
    Edit7 = new QLineEdit(q(C_Epid_Default), this);
    Edit7->setAlignment(Qt::AlignCenter);
    // Matches the 16-digit limit of ConvertEPID.
    Edit7->setMaxLength(16);
    Label18 = new QLabel(QStringLiteral("Мощность радиопередатчика"), this);
    ComboBox3 = new QComboBox(this);
    for (int i = 1; i <= 8; ++i)
        ComboBox3->addItem(QString::number(i));
    Label19 = new QLabel(QStringLiteral(" Тип радиоустройства"), this);
    ComboBox4 = new QComboBox(this);
    ComboBox4->addItems({QStringLiteral("ZED"), QStringLiteral("SED")});
    g->addWidget(CheckBox7, 0, 0, 1, 2);
    g->addWidget(CheckBox8, 1, 0, 1, 2);
    g->addWidget(Edit7, 2, 0, 1, 2);
    g->addWidget(Label18, 3, 0);
    g->addWidget(ComboBox3, 3, 1);
    g->addWidget(Label19, 4, 0);
    g->addWidget(ComboBox4, 4, 1);
    g->setRowStretch(5, 1);
    ProgressBar5 = new QProgressBar(this);
    ProgressBar5->setTextVisible(false);
    ProgressBar5->hide();
    SpeedButton10 = new QToolButton(this);
    SpeedButton10->setText(QStringLiteral("Установить"));
    g->addWidget(ProgressBar5, 6, 0);
    g->addWidget(SpeedButton10, 6, 1);
    // The last accepted EPID text, restored when an edit does not parse.
    PREditText = C_Epid_Default;

    connect(CheckBox8, &QCheckBox::toggled, this, [this](bool on) { Edit7->setReadOnly(!on); });
    connect(Edit7, &QLineEdit::textEdited, this, [this] { Edit7Change(); });
}

void TRadioTab::Edit7Change()
{
    // textEdited fires only on user edits: valid text is kept uppercase, invalid text reverts to
    // PREditText; the blocker keeps these rewrites from emitting signals.
    const QString upper = Edit7->text().toUpper();
    const std::string text = upper.toStdString();
    const QSignalBlocker block(Edit7);
    if (ConvertEPID(text)) {
        PREditText = text;
        if (upper != Edit7->text())
            Edit7->setText(upper);
    } else {
        Edit7->setText(QString::fromStdString(PREditText));
    }
}

void TRadioTab::load(const TTypeDevaseStructure &record)
{
    const TRadioValues v = loadRadio(record);
    // Blocking CheckBox8 suppresses its toggled handler, so the read-only state is set by hand
    // below.
    const QSignalBlocker b1(CheckBox7), b2(CheckBox8), b3(Edit7), b4(ComboBox3), b5(ComboBox4);
    CheckBox7->setChecked(v.radioOn);
    CheckBox8->setChecked(v.manualEpid);
    Edit7->setText(QString::fromStdString(v.epid));
    Edit7->setReadOnly(!v.manualEpid);
    PREditText = v.epid;
    ComboBox3->setCurrentIndex(v.powerPosition);
    ComboBox4->setCurrentIndex(v.typePosition);
    // A snapshot of the values exactly as shown after loading.
    m_filled = values();
}

TRadioValues TRadioTab::values() const
{
    TRadioValues v;
    v.radioOn = CheckBox7->isChecked();
    v.manualEpid = CheckBox8->isChecked();
    v.epid = Edit7->text().toStdString();
    v.powerPosition = ComboBox3->currentIndex();
    v.typePosition = ComboBox4->currentIndex();
    return v;
}
