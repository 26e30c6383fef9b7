#pragma once
// One legend panel (TPanelGpoup): the controls of one chart channel - toggles for its value axis
// and its curve, its colour, the upper and lower bound of its axis, and the hidden name and unit
// toggles the archive table uses. Every user action becomes one legend event for the window that
// owns the legend; the panel never touches the chart itself.

#include <cstdint>
#include <functional>

#include <QLabel>
#include <QLineEdit>

class TColorBox;

enum TEventAskType : uint8_t
{
    Event_Graph_visible = 0,
    Event_Graph_Axis_visible = 1,
    Event_Graph_Color = 2,
    Event_Graph_Max = 3,
    Event_Graph_Min = 4,
    Event_Graph_V_name_visible = 5,
    Event_Graph_V_unit_visible = 6,
};

struct TEventAskPanelGroup
{
    int32_t index = 0; // place of the panel in the legend, from 0: the chart channel number
    int32_t numb = 0;  // the number the owner gave the panel
    TEventAskType mode = Event_Graph_visible;
    long double value = 0; // toggles: 1 on, 0 off; bounds: the new bound
    uint32_t vColor = 0;   // colour events: 0x00BBGGRR
};

using TFuncOfNumberEvent = std::function<void(const TEventAskPanelGroup &)>;

// A label that reports clicks.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// A bound's edit: only digits, the two decimal separators, "-", "E" and "+" (so that the exponent
// form the panel shows can be typed back) reach it as typed characters; editing keys (Backspace,
// Delete, arrows) pass. Enter reports `enterPressed`.
class TBoundEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
    static bool acceptsCharacter(QChar c);

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TPanelGpoup : public QLabel
{
    Q_OBJECT

public:
    // The toggles' texts, with their marks.
    static QString onText(const QString &words);
    static QString offText(const QString &words);

    // Creates the controls inside `owner` (the body of a legend panel); hidden itself, "PRZ".
    explicit TPanelGpoup(QWidget *owner);
    ~TPanelGpoup() override;

    void SetFuncEvent(TFuncOfNumberEvent handler) { EventAskPanelGroup = std::move(handler); }

    uint32_t GetColor() const;
    void SetColor(uint32_t tcolor);
    // The bound typed in the edit ("." or "," as separator); nullopt with the conversion error
    // shown when it is not a number.
    std::optional<long double> GetMax() const;
    std::optional<long double> GetMin() const;
    void SetMax(long double value); // 2 decimals at 4 significant digits
    void SetMin(long double value);
    // Set the hidden toggles without an event.
    void Set_V_Name(bool on);
    void Set_V_Unit(bool on);
    // Act as a click when the toggle's state differs.
    void ShowAxis();
    void ShowGraph();
    void ClearAxis();
    void ClearGraph();
    void ShowAxisUpdate();

    // Handlers (the controls' signals call them).
    void V_axisClick();
    void V_GrafClick();
    void V_nameClick();
    void V_unitClick();
    void V_ColorClick();
    void MaxEditEnter();
    void MinEditEnter();

    ClickableLabel *V_axis = nullptr;
    ClickableLabel *V_Graf = nullptr;
    TColorBox *G_Color = nullptr;
    QLabel *Lebel_max = nullptr;
    QLabel *Lebel_Min = nullptr;
    TBoundEdit *ValueMaxEdit = nullptr;
    TBoundEdit *ValueMinEdit = nullptr;
    ClickableLabel *V_name = nullptr;
    ClickableLabel *V_unit = nullptr;
    int32_t cindex = 0;
    int32_t number = 0;
    TEventAskPanelGroup EventAsk;
    TFuncOfNumberEvent EventAskPanelGroup;

private:
    void toggle(ClickableLabel *label, const QString &words, TEventAskType mode);
    void boundEntered(TBoundEdit *edit, TEventAskType mode);
    void send();
};

// Whether a toggle's text shows it on.
bool toggleIsOn(const QLabel *label);
