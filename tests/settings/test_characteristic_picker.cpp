#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "data/codes.h"
#include "platform/string_grid.h"
#include "settings/characteristic_picker_window.h"

namespace {

TFeaturesData feature(const std::string &gas, int kind, const std::string &note)
{
    TFeaturesData f;
    f.mGas = gas;
    f.mtype = uint8_t(kind);
    f.mNote = note;
    f.mRange = "0-500";
    f.mleng = 2;
    f.arrayCount = 2;
    f.data = {{-20, 40}, {1, 1.2f}};
    return f;
}

TFeatureList fiveCO()
{
    return shareFeatures({feature("CO", 1, "a"), feature("CO", 2, "b"), feature("CO", 1, "c"),
                          feature("CO", 2, "d"), feature("CO", 1, "e")});
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A click on a grid row, then a double click on it, as the engineer does.
void doubleClickRow(TfmListFeatures &picker, int row)
{
    platform::TAllStringGrid *grid = picker.listUsbDevise;
    const QPoint at = grid->CellRect(1, row).center();
    sendMouse(grid->viewport(), QEvent::MouseButtonPress, at);
    sendMouse(grid->viewport(), QEvent::MouseButtonRelease, at);
    sendMouse(grid->viewport(), QEvent::MouseButtonDblClick, at);
}

class PickerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (fmListFeatures())
            fmListFeatures()->close();
        flushDeletes();
    }
};

TEST(PickerFilter, KeepsTheSlotsGasAndKindInListOrder)
{
    const TFeatureList list = fiveCO();
    const auto rows = CreateFullListFeatures(list, "CO", 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].index, 1);
    EXPECT_EQ(rows[1].index, 3);
    EXPECT_EQ(rows[1].note, "d");
    EXPECT_TRUE(CreateFullListFeatures(list, "co", 1).empty()); // case counts
    EXPECT_TRUE(CreateFullListFeatures(list, "CO", 4).empty());
    EXPECT_TRUE(CreateFullListFeatures({}, "CO", 1).empty());
}

// An older program stored the sigma of "ΣCH" as "?", the only way Windows-1251 can hold it.
TEST(PickerFilter, GasNamesCompareAsTheFilesStoreThem)
{
    const TFeatureList list =
        shareFeatures({feature("?CH", 1, "old"), feature("ΣCH", 1, "new"), feature("CH", 1, "x")});
    const auto rows = CreateFullListFeatures(list, featureGasName(eCell_sumCH), 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].index, 0);
    EXPECT_EQ(rows[1].index, 1);
    // Codes past the general list take their catalogue name; no read past the list.
    EXPECT_EQ(featureGasName(250), std::string(C_Text_Unknown));
    EXPECT_EQ(featureGasName(eCell_CO), "CO");
}

TEST(PickerLayout, ColumnWidthsFollowTheGridWidth)
{
    struct Case
    {
        int width;
        std::array<int, 5> expected;
    };
    const Case cases[] = {
        {1700, {50, 165, 165, 1315, 0}}, {643, {50, 80, 80, 428, 0}},
        {1650, {50, 160, 160, 1275, 0}}, {1649, {50, 80, 80, 1434, 0}},
        {200, {50, 80, 80, 0, 0}}, // would be negative: clamped
    };
    for (const Case &c : cases)
        EXPECT_EQ(pickerColumnWidths(c.width), c.expected) << c.width;
}

TEST_F(PickerTest, GridShowsTheRowsWithTheirHiddenIndexesAndFollowsResizes)
{
    QObject caller;
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(&caller, fiveCO(), "CO", 2, 1, 3,
                                                                  [](const TPickedFeature &) {});
    ASSERT_EQ(picker, fmListFeatures());
    platform::TAllStringGrid *grid = picker->listUsbDevise;
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral(" №"));
    EXPECT_EQ(grid->Cells(3, 0), QStringLiteral("Описание"));
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("2"));
    EXPECT_EQ(grid->Cells(3, 2), QStringLiteral("d"));
    EXPECT_EQ(grid->Cells(4, 1), QStringLiteral("1"));
    EXPECT_EQ(grid->Cells(4, 2), QStringLiteral("3"));
    EXPECT_EQ(grid->ColWidths(4), 0);
    picker->resize(1700, 306);
    EXPECT_EQ(grid->ColWidths(1), 165);
    EXPECT_EQ(grid->ColWidths(3), 1315);

    picker->CreateFullListFeatures(fiveCO(), "NO2", 1, 0, 0);
    EXPECT_EQ(grid->RowCount(), 1); // the header alone
}

TEST_F(PickerTest, ADoubleClickAnswersOnceThenThePickerIsGone)
{
    QObject caller;
    std::vector<TPickedFeature> answers;
    const TFeatureList list = fiveCO();
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(
        &caller, list, "CO", 2, 1, 3, [&](const TPickedFeature &p) { answers.push_back(p); });
    QPointer<TfmListFeatures> first = picker;
    doubleClickRow(*picker, 2);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].index, 3);
    EXPECT_EQ(answers[0].channel, 1);
    EXPECT_EQ(answers[0].slot, 3);
    EXPECT_EQ(answers[0].feature, list[3]);
    EXPECT_EQ(fmListFeatures(), nullptr);
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    TfmListFeatures *again = TfmListFeatures::SelectListFeatures(
        &caller, list, "CO", 1, 0, 0, [&](const TPickedFeature &p) { answers.push_back(p); });
    EXPECT_EQ(fmListFeatures(), again);
    EXPECT_EQ(again->listUsbDevise->RowCount(), 4);
}

// Before any row is chosen, on the header, or after a refill that dropped the chosen row, a
// double click answers nothing and the picker stays open.
TEST_F(PickerTest, NoAnswerWithoutAChosenEntryRow)
{
    QObject caller;
    int calls = 0;
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(
        &caller, fiveCO(), "CO", 1, 0, 0, [&](const TPickedFeature &) { ++calls; });
    picker->listUsbDeviseDblClick();
    doubleClickRow(*picker, 0);
    EXPECT_EQ(calls, 0);
    picker->listUsbDevise->selectCell(1, 3);
    EXPECT_EQ(picker->model().selectedRow(), 3);
    picker->CreateFullListFeatures(fiveCO(), "CO", 2, 0, 0); // two rows now
    EXPECT_EQ(picker->model().selectedRow(), -1);
    picker->listUsbDeviseDblClick();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fmListFeatures(), picker);
}

TEST_F(PickerTest, ASecondCallerTakesOverTheOpenPicker)
{
    QObject first, second;
    int firstCalls = 0, secondCalls = 0;
    TfmListFeatures *a = TfmListFeatures::SelectListFeatures(
        &first, fiveCO(), "CO", 1, 0, 0, [&](const TPickedFeature &) { ++firstCalls; });
    TfmListFeatures *b = TfmListFeatures::SelectListFeatures(
        &second, fiveCO(), "CO", 2, 4, 1, [&](const TPickedFeature &) { ++secondCalls; });
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->listUsbDevise->RowCount(), 3);
    doubleClickRow(*b, 1);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(PickerTest, ACallerClosedFirstIsNeverCalled)
{
    int calls = 0;
    auto caller = std::make_unique<QObject>();
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(
        caller.get(), fiveCO(), "CO", 1, 0, 0, [&](const TPickedFeature &) { ++calls; });
    QPointer<TfmListFeatures> watch = picker;
    picker->listUsbDevise->selectCell(1, 1);
    caller.reset();
    // The picker showed that caller's list: it closes with it.
    EXPECT_EQ(fmListFeatures(), nullptr);
    if (watch)
        watch->listUsbDeviseDblClick();
    flushDeletes();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(calls, 0);
}

} // namespace
