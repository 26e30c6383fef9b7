/*
 * Builds the controls of one legend panel inside its owner widget and turns each user action into
 * a TEventAskPanelGroup for the handler given by SetFuncEvent. A toggle's state lives only in its
 * label's text: a leading filled square means on and a hollow one means off, and toggleIsOn reads
 * it back. Toggle clicks, colour choices and Enter in a bound edit all fill the shared EventAsk
 * with cindex, number, mode and a value or colour, then call send, which catches whatever the
 * handler throws. While no handler is set nothing is sent, although a toggle still flips its text.
 */
#include "archive/legend_panel.h"

#include <exception>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "archive/legend_colour_box.h"
#include "data/text_format.h"
#include "platform/colors.h"
#include "platform/dialogs.h"
#include "ui/qt_text.h"

namespace {

const QChar kOn(0x25A0);  // ■
const QChar kOff(0x25A1); // □
const char *const kAxisWords = "отображать ось";
const char *const kGraphWords = "отображать график";
const char *const kNameWords = "наим. комп.";
const char *const kUnitWords = "ед. измерения";

// Every control of the panel shares this 12-point font.
QFont panelFont()
{
    return QFont(QStringLiteral("Times New Roman"), 12);
}

// A new toggle starts in the on state.
ClickableLabel *toggleLabel(QWidget *owner, const char *words, int width)
{
    auto *label = new ClickableLabel(TPanelGpoup::onText(q(words)), owner);
    label->setFont(panelFont());
    // At most the designed width; narrower where the legend's column has less room.
    label->setMaximumWidth(width);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// Starts at "0", without a frame and on a clMenu base, matching the legend's background.
TBoundEdit *boundEdit(QWidget *owner)
{
    auto *edit = new TBoundEdit(QStringLiteral("0"), owner);
    edit->setFont(panelFont());
    edit->setFrame(false);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, platform::colors::clMenu);
    edit->setPalette(pal);
    return edit;
}

// The long double is narrowed to double for formatFixed; this text is what GetMax and GetMin later
// parse back.
QString boundText(long double value)
{
    return QString::fromStdString(formatFixed(static_cast<double>(value), 4, 2));
}

} // namespace

// Any mouse button counts, and clicked follows the base handling.
void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

// The check is per character, so a text such as "1-2" or "EE" can still be typed; it is rejected
// only at conversion, in boundEntered.
bool TBoundEdit::acceptsCharacter(QChar c)
{
    return (c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-' || c == '+' || c == 'E' ||
           c == 'e';
}

void TBoundEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter is consumed here, so QLineEdit's own Enter handling never runs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        return;
    }
    // Only printable characters are filtered: editing and moving keys keep working.
    const QString text = event->text();
    // Keys with no text or with longer text, such as arrows and Backspace, and non-printable
    // characters all reach the base class.
    if (text.size() == 1 && text[0].isPrint() && !acceptsCharacter(text[0]))
        return;
    QLineEdit::keyPressEvent(event);
}

QString TPanelGpoup::onText(const QString &words)
{
    return QString(kOn) + ' ' + words;
}

QString TPanelGpoup::offText(const QString &words)
{
    return QString(kOff) + ' ' + words;
}

// A text that starts with neither mark, such as the blank text that toggle writes for a moment,
// reads as off.
bool toggleIsOn(const QLabel *label)
{
    return label->text().startsWith(kOn);
}

// The panel itself only holds state and handlers; every visible control is a child of owner and is
// placed by the column below.
TPanelGpoup::TPanelGpoup(QWidget *owner) : QLabel(owner)
{
    setObjectName(QStringLiteral("PRZ"));
    hide();

    V_axis = toggleLabel(owner, kAxisWords, 200);
    V_axis->setObjectName(QStringLiteral("axis"));
    V_Graf = toggleLabel(owner, kGraphWords, 200);
    G_Color = new TColorBox(owner);
    G_Color->setFont(panelFont());
    G_Color->setFrame(false);
    // As wide as the legend's column, not as its longest colour name: wider, its arrow was cut.
    G_Color->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Six characters plus the icon is the minimum, so the column's width, not the longest name,
    // sizes the box.
    G_Color->setMinimumContentsLength(6);
    Lebel_max = new QLabel(QStringLiteral("Мах:"), owner);
    Lebel_Min = new QLabel(QStringLiteral("М") + QStringLiteral("in:"), owner);
    for (QLabel *l : {Lebel_max, Lebel_Min}) {
        l->setFont(panelFont());
        l->setMaximumWidth(100);
    }
    ValueMaxEdit = boundEdit(owner);
    ValueMinEdit = boundEdit(owner);
    V_name = toggleLabel(owner, kNameWords, 100);
    V_unit = toggleLabel(owner, kUnitWords, 100);
    // The name and unit toggles stay hidden, yet Set_V_Name and Set_V_Unit still keep their texts
    // current.
    V_name->hide();
    V_unit->hide();

    // Top to bottom as the panel was designed: the toggles, the colour, the two bounds beside
    // their captions, then the hidden toggles.
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(1);
    column->addWidget(V_axis);
    column->addWidget(V_Graf);
    column->addSpacing(4);
    column->addWidget(G_Color);
    for (auto [label, edit] :
         {std::pair{Lebel_max, ValueMaxEdit}, std::pair{Lebel_Min, ValueMinEdit}}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(label);
        // Stretch factor 1 gives the edit whatever width its caption leaves in the row.
        row->addWidget(edit, 1);
        column->addLayout(row);
    }
    column->addSpacing(4);
    column->addWidget(V_name);
    column->addWidget(V_unit);
    column->addStretch(1);

    connect(V_axis, &ClickableLabel::clicked, this, &TPanelGpoup::V_axisClick);
    connect(V_Graf, &ClickableLabel::clicked, this, &TPanelGpoup::V_GrafClick);
    connect(V_name, &ClickableLabel::clicked, this, &TPanelGpoup::V_nameClick);
    connect(V_unit, &ClickableLabel::clicked, this, &TPanelGpoup::V_unitClick);
    connect(G_Color, &TColorBox::colourChosen, this, &TPanelGpoup::V_ColorClick);
    connect(ValueMaxEdit, &TBoundEdit::enterPressed, this, &TPanelGpoup::MaxEditEnter);
    connect(ValueMinEdit, &TBoundEdit::enterPressed, this, &TPanelGpoup::MinEditEnter);
}

TPanelGpoup::~TPanelGpoup() = default;

uint32_t TPanelGpoup::GetColor() const
{
    return G_Color->Selected();
}

void TPanelGpoup::SetColor(uint32_t tcolor)
{
    G_Color->setSelected(tcolor);
}

std::optional<long double> TPanelGpoup::GetMax() const
{
    // An empty result from the conversion becomes nullopt; otherwise the number is widened to long
    // double.
    const auto v = Convert_StringToNumberFloat(ValueMaxEdit->text().toStdString());
    return v ? std::optional<long double>(*v) : std::nullopt;
}

std::optional<long double> TPanelGpoup::GetMin() const
{
    const auto v = Convert_StringToNumberFloat(ValueMinEdit->text().toStdString());
    return v ? std::optional<long double>(*v) : std::nullopt;
}

void TPanelGpoup::SetMax(long double value)
{
    ValueMaxEdit->setText(boundText(value));
}

void TPanelGpoup::SetMin(long double value)
{
    ValueMinEdit->setText(boundText(value));
}

void TPanelGpoup::Set_V_Name(bool on)
{
    const QString words = q(kNameWords);
    V_name->setText(on ? onText(words) : offText(words));
    // The value is written into the shared EventAsk, but no event is sent.
    EventAsk.value = on ? 1 : 0;
}

void TPanelGpoup::Set_V_Unit(bool on)
{
    const QString words = q(kUnitWords);
    V_unit->setText(on ? onText(words) : offText(words));
    EventAsk.value = on ? 1 : 0;
}

// Goes through V_axisClick so that the owner receives the same event a click sends; nothing
// happens when the axis is already on. The three methods below follow the same pattern.
void TPanelGpoup::ShowAxis()
{
    if (!toggleIsOn(V_axis))
        V_axisClick();
}

void TPanelGpoup::ShowGraph()
{
    if (!toggleIsOn(V_Graf))
        V_GrafClick();
}

void TPanelGpoup::ClearAxis()
{
    if (toggleIsOn(V_axis))
        V_axisClick();
}

void TPanelGpoup::ClearGraph()
{
    if (toggleIsOn(V_Graf))
        V_GrafClick();
}

// Forces an immediate repaint of the axis toggle without changing its state.
void TPanelGpoup::ShowAxisUpdate()
{
    V_axis->repaint();
}

// Clicking an axis toggle that shows on sets the hollow mark, sends mode Event_Graph_Axis_visible
// with value 0, and repaints so that the new mark shows even while the handler is still redrawing.
void TPanelGpoup::toggle(ClickableLabel *label, const QString &words, TEventAskType mode)
{
    const bool wasOn = toggleIsOn(label);
    // The old mark is erased at once, before the owner's handler redraws the chart.
    label->setText(QString(22, ' '));
    // repaint draws at once, not at the next pass of the event loop, so the blank label is visible
    // before the handler runs.
    label->repaint();
    label->setText(wasOn ? offText(words) : onText(words));
    // The value is updated even without a handler, so the hidden toggles' setters and the clicks
    // share one record.
    EventAsk.value = wasOn ? 0 : 1;
    if (EventAskPanelGroup) {
        EventAsk.index = cindex;
        EventAsk.numb = number;
        EventAsk.mode = mode;
        send();
    }
    label->repaint();
}

void TPanelGpoup::V_axisClick()
{
    toggle(V_axis, q(kAxisWords), Event_Graph_Axis_visible);
}

void TPanelGpoup::V_GrafClick()
{
    toggle(V_Graf, q(kGraphWords), Event_Graph_visible);
}

void TPanelGpoup::V_nameClick()
{
    toggle(V_name, q(kNameWords), Event_Graph_V_name_visible);
}

void TPanelGpoup::V_unitClick()
{
    toggle(V_unit, q(kUnitWords), Event_Graph_V_unit_visible);
}

// The colour comes from the box as it now stands, already masked to 0x00BBGGRR.
void TPanelGpoup::V_ColorClick()
{
    if (!EventAskPanelGroup)
        return;
    EventAsk.index = cindex;
    EventAsk.numb = number;
    EventAsk.vColor = GetColor();
    EventAsk.mode = Event_Graph_Color;
    send();
}

// With no handler set the text is not even converted. The edit keeps the text as typed; it is not
// reformatted to the SetMax form.
void TPanelGpoup::boundEntered(TBoundEdit *edit, TEventAskType mode)
{
    if (!EventAskPanelGroup)
        return;
    // A text that is not a number shows the conversion error and raises nothing.
    const auto value = Convert_StringToNumberFloat(edit->text().toStdString());
    if (!value)
        return;
    EventAsk.index = cindex;
    EventAsk.numb = number;
    EventAsk.value = *value;
    EventAsk.mode = mode;
    send();
}

void TPanelGpoup::MaxEditEnter()
{
    boundEntered(ValueMaxEdit, Event_Graph_Max);
}

void TPanelGpoup::MinEditEnter()
{
    boundEntered(ValueMinEdit, Event_Graph_Min);
}

// A std::exception's message is shown as local 8-bit text; anything else gets a fixed message, and
// the slot then returns normally.
void TPanelGpoup::send()
{
    // Called from the controls' signals: nothing the owner's handler throws may leave the slot.
    try {
        EventAskPanelGroup(EventAsk);
    } catch (const std::exception &e) {
        platform::showMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        platform::showMessage(QStringLiteral("Внутренняя ошибка при обработке события легенды"));
    }
}
