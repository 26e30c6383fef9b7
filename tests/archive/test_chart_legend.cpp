/*
 * Drives the chart legend widgets with synthetic mouse and key events and records what they raise.
 * A TAllPanelListGroup holds one TPanelGpoup per channel. Each panel reports toggles, bound edits
 * and colour choices to the handler given by SetFuncEvent, as a TEventAskPanelGroup carrying mode,
 * value, place and owner number. The tests check numbering and which actions raise events while
 * setters stay silent. They also cover the number filter and parsing in the bound editors, the
 * colour dialog, and a throwing handler that ends in a message.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include "archive/legend_colour_box.h"
#include "archive/legend_panel.h"
#include "archive/legend_panel_group.h"
#include "data/scan_tables.h"
#include "tests/support/dialog_script.h"

namespace {

// Sends a left press and then a release at (2,2) straight to the widget, so buttons and headers
// register a click without a shown window.
void click(QWidget *w)
{
    const QPointF p(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void key(QWidget *w, int code, const QString &text = QString())
{
    QKeyEvent e(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &e);
}

// Lowercase letters get their Qt key codes. Any other character goes as key code 0 with its text,
// so digits, separators and 'E' are judged by their text alone.
void type(QWidget *w, const QString &text)
{
    for (QChar c : text)
        key(w, c.unicode() >= 'a' && c.unicode() <= 'z' ? Qt::Key_A + (c.unicode() - 'a') : 0,
            QString(c));
}

struct Legend
{
    // The handler is set before the panels are added, so any event raised while filling would be
    // recorded.
    Legend()
    {
        group.SetFuncEvent([this](const TEventAskPanelGroup &e) { events.push_back(e); });
        // Numbers as the scanner gives them: the parameter's row, not the place.
        group.AddBasePanel(17, "Давл.", 1000, 0, chartChannelColour(0), false, false);
        group.AddBasePanel(0, "CH4", 100, 0, chartChannelColour(1), false, false);
        group.AddBasePanel(5, "CO", 50, 0, chartChannelColour(2), true, false);
    }
    TPanelGpoup &panel(int place) { return *group.PanelGroupList[static_cast<std::size_t>(place)]; }

    TAllPanelListGroup group{nullptr};
    std::vector<TEventAskPanelGroup> events;
};

} // namespace

TEST(ChartLegend, PlacesAndOwnersNumbers)
{
    Legend l;
    ASSERT_EQ(l.group.countGroup, 3);
    EXPECT_EQ(l.panel(2).cindex, 2);
    // GetNumber maps a place back to the number given to AddBasePanel, and places outside 0..2
    // give -1.
    EXPECT_EQ(l.group.GetNumber(2), 5);
    EXPECT_EQ(l.group.GetNumber(0), 17);
    EXPECT_EQ(l.group.GetNumber(3), -1);
    EXPECT_EQ(l.group.GetNumber(-1), -1);
    EXPECT_EQ(l.group.panel(1)->header()->text(), "CH4");
    EXPECT_EQ(l.panel(0).GetColor(), chartChannelColour(0));
    EXPECT_EQ(l.panel(0).objectName(), "PRZ");
    EXPECT_FALSE(l.panel(0).isVisible());
    EXPECT_EQ(l.panel(0).Lebel_max->text(), QString::fromUtf8("\u041C\u0430\u0445:"));
    EXPECT_EQ(l.panel(0).Lebel_Min->text(), QString::fromUtf8("\u041Cin:"));
    EXPECT_EQ(l.panel(2).V_name->text(), "■ наим. комп.");
    EXPECT_EQ(l.panel(2).V_unit->text(), "□ ед. измерения");
    EXPECT_TRUE(l.events.empty()); // filling raises nothing

    // collapseAll closes every panel. Clicking headers afterwards opens each one without closing
    // the other.
    l.group.collapseAll();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(l.group.panel(i)->isCollapsed());
    click(l.group.panel(1)->header()); // any number may be open at once
    click(l.group.panel(2)->header());
    EXPECT_FALSE(l.group.panel(1)->isCollapsed());
    EXPECT_FALSE(l.group.panel(2)->isCollapsed());
}

TEST(ChartLegend, TogglesRaiseTheirEvents)
{
    Legend l;
    TPanelGpoup &p = l.panel(1);
    // V_Graf starts on, so the first click turns it off (value 0) and the second turns it back on
    // (value 1). Events carry place 1 in index and owner number 0 in numb.
    click(p.V_Graf);
    click(p.V_Graf);
    ASSERT_EQ(l.events.size(), 2u);
    EXPECT_EQ(l.events[0].mode, Event_Graph_visible);
    EXPECT_EQ(l.events[0].value, 0);
    EXPECT_EQ(l.events[1].value, 1);
    EXPECT_EQ(l.events[1].index, 1);
    EXPECT_EQ(l.events[1].numb, 0);
    EXPECT_EQ(p.V_Graf->text(), "■ отображать график");

    l.events.clear();
    p.ShowAxis(); // already on: nothing
    EXPECT_TRUE(l.events.empty());
    // ClearAxis raises only on a real change, so the second call on an axis already off adds
    // nothing.
    p.ClearAxis();
    ASSERT_EQ(l.events.size(), 1u);
    EXPECT_EQ(l.events[0].mode, Event_Graph_Axis_visible);
    EXPECT_EQ(l.events[0].value, 0);
    EXPECT_EQ(p.V_axis->text(), "□ отображать ось");
    p.ClearAxis();
    EXPECT_EQ(l.events.size(), 1u);
    p.ShowAxis();
    EXPECT_EQ(l.events.back().value, 1);

    l.events.clear();
    // The click handlers raise events, while the Set_ setters change state silently.
    p.V_nameClick();
    p.V_unitClick();
    ASSERT_EQ(l.events.size(), 2u);
    EXPECT_EQ(l.events[0].mode, Event_Graph_V_name_visible);
    EXPECT_EQ(l.events[1].mode, Event_Graph_V_unit_visible);
    p.Set_V_Name(false); // no event
    EXPECT_EQ(l.events.size(), 2u);

    // A panel without a handler changes its texts and raises nothing.
    QWidget owner;
    TPanelGpoup bare(&owner);
    click(bare.V_Graf);
    EXPECT_EQ(bare.V_Graf->text(), "□ отображать график");
}

TEST(ChartLegend, BoundsShowFourDigitsAndParseEitherSeparator)
{
    Legend l;
    TPanelGpoup &p = l.panel(0);
    // Bounds show two decimals, and a value such as 25000 switches to exponent form.
    EXPECT_EQ(p.ValueMaxEdit->text(), "1000.00");
    p.SetMax(2.5L);
    EXPECT_EQ(p.ValueMaxEdit->text(), "2.50");
    p.SetMax(25000);
    EXPECT_TRUE(p.ValueMaxEdit->text().contains('E')) << p.ValueMaxEdit->text().toStdString();

    struct Row
    {
        const char *typed;
        const char *shown; // what the filter let through
        long double value;
    };
    // The filter refuses 'x', so "2.5x4" becomes "2.54", while comma, minus and 'E' pass. Return
    // then parses either separator and raises Event_Graph_Max with the value.
    const Row rows[] = {
        {"2.5", "2.5", 2.5L},     {"2,5", "2,5", 2.5L},      {"-0.0001", "-0.0001", -0.0001L},
        {"2.5x4", "2.54", 2.54L}, {"1.5E4", "1.5E4", 15000},
    };
    for (const Row &r : rows) {
        l.events.clear();
        p.ValueMaxEdit->clear();
        type(p.ValueMaxEdit, QString::fromUtf8(r.typed));
        EXPECT_EQ(p.ValueMaxEdit->text(), r.shown);
        key(p.ValueMaxEdit, Qt::Key_Return);
        ASSERT_EQ(l.events.size(), 1u) << r.typed;
        EXPECT_EQ(l.events[0].mode, Event_Graph_Max);
        EXPECT_NEAR(double(l.events[0].value), double(r.value), 1e-12) << r.typed;
    }
    // Editing keys pass the filter.
    key(p.ValueMaxEdit, Qt::Key_Backspace);
    // Backspace removed the last character of the previous row's "1.5E4".
    EXPECT_EQ(p.ValueMaxEdit->text(), "1.5E");

    // Enter on text that is not a number: the conversion error, and no event.
    testsupport::DialogScript dialogs;
    // Empty text fails conversion, and the script answers the message box that reports it.
    dialogs->expectMessageContaining("is not a valid floating point value");
    l.events.clear();
    p.ValueMinEdit->clear();
    key(p.ValueMinEdit, Qt::Key_Enter);
    EXPECT_TRUE(l.events.empty());
    p.ValueMinEdit->setText("-5");
    key(p.ValueMinEdit, Qt::Key_Enter);
    ASSERT_EQ(l.events.size(), 1u);
    EXPECT_EQ(l.events[0].mode, Event_Graph_Min);
    EXPECT_EQ(l.events[0].value, -5);
}

TEST(ChartLegend, ColourChoices)
{
    Legend l;
    TPanelGpoup &p = l.panel(0);
    TColorBox *box = p.G_Color;
    const int red = box->findText("Red");
    ASSERT_GE(red, 0);
    // Picking a named entry raises at once, with 0x0000FF stored for Red, so red sits in the low
    // byte.
    emit box->activated(red);
    ASSERT_EQ(l.events.size(), 1u);
    EXPECT_EQ(l.events[0].mode, Event_Graph_Color);
    EXPECT_EQ(l.events[0].vColor, 0x0000FFu);
    EXPECT_EQ(p.GetColor(), 0x0000FFu);

    // "Custom..." asks through the colour dialog, starting from the colour shown; a cancelled
    // choice keeps the colour and raises nothing.
    testsupport::DialogScript dialogs;
    dialogs->expectColor(std::nullopt);
    l.events.clear();
    emit box->activated(TColorBox::customIndex());
    EXPECT_TRUE(l.events.empty());
    ASSERT_EQ(dialogs->shown().size(), 1u);
    // The dialog opened on the stored 0x0000FF, shown as QColor(255, 0, 0).
    EXPECT_EQ(dialogs->shown()[0].color, QColor(255, 0, 0));
    EXPECT_EQ(p.GetColor(), 0x0000FFu);
    dialogs->expectColor(QColor(0x12, 0x34, 0x56));
    emit box->activated(TColorBox::customIndex());
    ASSERT_EQ(l.events.size(), 1u);
    // The chosen components 0x12, 0x34, 0x56 are stored with red in the low byte as 0x563412.
    EXPECT_EQ(l.events[0].vColor, 0x563412u);
    EXPECT_EQ(p.GetColor(), 0x563412u);
}

TEST(ChartLegend, AHandlerThatThrowsBecomesAMessage)
{
    QWidget owner;
    TPanelGpoup p(&owner);
    // The handler throws on every event it gets.
    p.SetFuncEvent([](const TEventAskPanelGroup &) { throw std::runtime_error("chart failed"); });
    testsupport::DialogScript dialogs;
    dialogs->expectMessage("chart failed");
    EXPECT_NO_THROW(click(p.V_axis));
    // The toggle still takes effect: the axis text reads off although the handler failed.
    EXPECT_EQ(p.V_axis->text(), "□ отображать ось");
}
