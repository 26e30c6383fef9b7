// The scanner against the simulated detector with scripted live values: the period, polls
// skipped while the worker is busy, each parameter's scaling on the table and the chart, a link
// loss and its recovery without made-up samples, the saved chart files, and the scanner opened
// without a detector.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "archive/legend_panel_group.h"
#include "archive/scanner_window.h"
#include "platform/string_grid.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/archive/button_ways.h"
#include "tests/archive/chart_picture_checks.h"
#include "tests/support/grid_mouse.h"
#include "tests/support/record_setup.h"

using namespace connection_test;
using buttontest::accessibleToggle;
using buttontest::spaceKey;

namespace {

class ScannerTest : public LinkFixture
{
protected:
    sim::SimAdapter *adapter = nullptr;
    TDevicePair pair;
    std::unique_ptr<TfmScan> w;

    void open()
    {
        adapter = &bus->addDetector("A1", firstFamily());
        connectAll();
        pair = pairAt(0);
        ASSERT_TRUE(testsupport::arrangeRecord(*ListDevice, pair, [](TTypeDevaseStructure &r) {
            r.nameGA = "СЕЛВОР-17Т5-02 №210123";
        }));
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &deviceListLink();
        w = std::make_unique<TfmScan>(ctx);
        w->SetDataDev(pair);
        w->resize(900, 640);
    }
    void TearDown() override
    {
        w.reset();
        LinkFixture::TearDown();
    }
    // Values change while the worker is idle, so the poll already answered still holds the old
    // ones: a new value shows two periods later.
    void setLive(const char *field, double value)
    {
        EXPECT_TRUE(waitUntil([&] { return workerIdle(); }));
        adapter->detector().live().set(field, value);
    }
    void addFault(const sim::Fault &fault)
    {
        EXPECT_TRUE(waitUntil([&] { return workerIdle(); }));
        adapter->handler()->addFault(fault);
    }
    bool workerIdle() { return deviceListLink().idle(pair); }
    // One period: the worker answers the poll in flight, then the timer ticks.
    void period()
    {
        ASSERT_TRUE(waitUntil([&] { return workerIdle(); }));
        w->Timer1Timer();
    }
    QString shown(int row) const { return w->listData->Cells(2, row + 1); }
    void addParameter(int row)
    {
        ASSERT_TRUE(w->listData->selectCell(1, row + 1));
        w->N1->trigger();
    }
    const TgraphParam &chart() const { return w->diagram()->data(); }
    long double sample(int channel, int i) const
    {
        return chart().Data[std::size_t(channel)].Value[std::size_t(i)];
    }
};

} // namespace

TEST_F(ScannerTest, TableShowsScaledValuesOnePeriodLate)
{
    open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("СЕЛВОР-17Т5-02 №210123"));
    EXPECT_EQ(w->listData->Cells(0, 0), QStringLiteral(" $A000"));
    EXPECT_EQ(w->listData->Cells(0, 1), QStringLiteral("     +00"));
    EXPECT_EQ(w->listData->Cells(0, 24), QStringLiteral("     +46"));
    EXPECT_EQ(w->listData->FormatStringCell, 36u);
    setLive("v17", 1000);
    setLive("v18", 2.5);
    setLive("v0", 412);

    w->SpeedButton1->click();
    EXPECT_TRUE(w->SpeedButton1->isChecked());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_TRUE(shown(17).isEmpty()); // the first poll is on its way
    period();
    EXPECT_EQ(shown(17).trimmed(), QStringLiteral("750"));
    EXPECT_EQ(shown(18).trimmed(), QStringLiteral("0.00250"));
    EXPECT_EQ(shown(0).trimmed(), QStringLiteral("412"));
    EXPECT_EQ(w->StatusPanel0->text(), QStringLiteral("Связь: ОК"));

    // A value set now reaches the table with the poll after the one already answered.
    setLive("v17", 1200);
    period();
    EXPECT_EQ(shown(17).trimmed(), QStringLiteral("750"));
    period();
    EXPECT_EQ(shown(17).trimmed(), QStringLiteral("900"));
    EXPECT_EQ(w->poller().counters().shown, 3);

    // Released: one last poll, then the timer stops.
    w->SpeedButton1->click();
    EXPECT_FALSE(w->poller().scanning());
    period();
    EXPECT_FALSE(w->Timer1->isActive());
}

// Another window's read of the live values: the table shows what the record holds then, with
// no poll of the scanner's own.
TEST_F(ScannerTest, TheTableFollowsAnotherWindowsReadOfTheLiveValues)
{
    open();
    setLive("v17", 1000);
    BatchRun other(&deviceListLink(), 500);
    other.setPair(pair);
    std::optional<TBatchOutcome> outcome;
    other.onFinished = [&](const TBatchOutcome &o) {
        outcome = o;
    };
    ASSERT_TRUE(other.start({BatchCommand::reg(Read_Scan_parametr)}));
    ASSERT_TRUE(waitUntil([&] {
        other.tick();
        return outcome.has_value();
    }));
    ASSERT_FALSE(outcome->failed()) << outcome->describe();
    EXPECT_EQ(shown(17).trimmed(), QStringLiteral("750"));
    EXPECT_EQ(w->poller().counters().started, 0);
}

TEST_F(ScannerTest, PeriodFollowsTheBox)
{
    open();
    EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("2 c"));
    EXPECT_EQ(w->ComboBox1->count(), 10);
    EXPECT_EQ(w->Timer1->interval(), 2000);
    for (int i : {9, 0, 4}) {
        w->ComboBox1->setCurrentIndex(i);
        EXPECT_EQ(w->Timer1->interval(), (i + 1) * 1000);
    }
    EXPECT_EQ(w->ComboBox1->itemText(9), QStringLiteral("10 c"));
}

TEST_F(ScannerTest, PollIsSkippedWhileTheWorkerIsBusy)
{
    open();
    setLive("v13", 3.7);
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    w->SpeedButton1->click();
    ASSERT_TRUE(waitUntil([&] { return !workerIdle(); }));
    for (int i = 0; i < 3; ++i)
        w->Timer1Timer();
    EXPECT_EQ(w->poller().counters().skipped, 3);
    EXPECT_EQ(w->poller().counters().started, 1); // nothing more queued
    EXPECT_TRUE(shown(13).isEmpty());             // nothing shown

    gate.release();
    period();
    time->setSleepHook(nullptr);
    EXPECT_EQ(shown(13).trimmed(), QStringLiteral("3.700"));
    EXPECT_EQ(w->poller().counters().started, 2);
    // A sleep that took the gate's hook before it was removed may still run it: the gate, a
    // local, must outlive it.
    ASSERT_TRUE(waitUntil([&] { return workerIdle(); }));
}

TEST_F(ScannerTest, ChartsScaledPressureThenAConcentration)
{
    open();
    // The chart view snaps back while nothing was added.
    w->RadioChart->click();
    EXPECT_EQ(w->viewIndex(), 0);
    EXPECT_TRUE(w->listData->isVisibleTo(w.get()));
    EXPECT_EQ(w->diagram(), nullptr);
    // The header row cannot be selected, so "Добавить" always names a parameter.
    EXPECT_FALSE(w->listData->selectCell(1, 0));
    EXPECT_EQ(w->SelectChannal, 0);

    addParameter(17);
    addParameter(0);
    ASSERT_NE(w->diagram(), nullptr);
    ASSERT_EQ(chart().CountRecordChannal, 2);
    EXPECT_EQ(chart().Data[0].name, QStringLiteral("P"));
    EXPECT_EQ(chart().Data[0].Max, 1200);
    EXPECT_EQ(chart().Data[1].name, QStringLiteral("C№1"));
    EXPECT_EQ(chart().Data[1].units, QStringLiteral(" "));
    EXPECT_EQ(chart().Data[1].Color, Const_Color_G[1]);
    EXPECT_EQ(w->PanelList->GetNumber(0), 17);
    EXPECT_EQ(w->PanelList->GetNumber(1), 0);

    // Samples are collected only in the chart view.
    setLive("v17", 1000);
    setLive("v0", 35);
    w->SpeedButton1->click();
    period();
    EXPECT_EQ(chart().CountRecordUse, 0);
    EXPECT_EQ(shown(17).trimmed(), QStringLiteral("750"));

    w->RadioChart->click();
    EXPECT_EQ(w->viewIndex(), 1);
    EXPECT_FALSE(w->listData->isVisibleTo(w.get()));
    time->advance(2000);
    period();
    ASSERT_EQ(chart().CountRecordUse, 1);
    EXPECT_EQ(sample(0, 0), 750);
    EXPECT_EQ(sample(1, 0), 35);
    EXPECT_EQ(chart().Time[0], (TDatagraphTime{2024, 5, 5, 12, 0, 32}));

    // Legend events reach the chart.
    TEventAskPanelGroup colour;
    colour.index = 1;
    colour.mode = Event_Graph_Color;
    colour.vColor = 0x00123456;
    w->PanelList->SendMessageFromPanelGroup(colour);
    EXPECT_EQ(chart().Data[1].Color, 0x00123456u);
    TEventAskPanelGroup max;
    max.index = 0;
    max.mode = Event_Graph_Max;
    max.value = 900;
    w->PanelList->SendMessageFromPanelGroup(max);
    EXPECT_EQ(chart().Data[0].Max, 900);

    setLive("v17", 800);
    time->advance(2000);
    period();
    time->advance(2000);
    period();
    ASSERT_EQ(chart().CountRecordUse, 3);
    EXPECT_EQ(sample(0, 1), 750);
    EXPECT_EQ(sample(0, 2), 600);
}

// "Добавить" adds the row the pop-up was opened on, not the row clicked before it; a right click
// on the header opens the menu for the row still selected.
TEST_F(ScannerTest, PopUpAddsTheRowRightClicked)
{
    open();
    w->show();
    using testsupport::clickCell;
    clickCell(w->listData, 1, 1); // "+00"
    ASSERT_EQ(w->listData->Cells(0, 14).trimmed(), QStringLiteral("+26"));
    clickCell(w->listData, 1, 14, Qt::RightButton);
    ASSERT_TRUE(testsupport::clickPopupItem(QStringLiteral("Добавить")));
    ASSERT_NE(w->diagram(), nullptr);
    ASSERT_EQ(chart().CountRecordChannal, 1);
    EXPECT_EQ(chart().Data[0].name, QStringLiteral("Uakb"));
    EXPECT_EQ(w->PanelList->GetNumber(0), 13);

    clickCell(w->listData, 1, 0, Qt::RightButton);
    ASSERT_TRUE(testsupport::clickPopupItem(QStringLiteral("Добавить")));
    ASSERT_EQ(chart().CountRecordChannal, 2);
    EXPECT_EQ(chart().Data[1].name, QStringLiteral("Uakb"));
}

// Scanning follows the toggle's state whichever way it changed: the mouse, the keyboard, the
// button's own toggle, or an assistive tool's toggle action (which changes it without a click).
TEST_F(ScannerTest, EveryWayOfTogglingStartsAndStopsPolling)
{
    open();
    struct Way
    {
        const char *name;
        std::function<void(QAbstractButton *)> toggle;
    };
    const Way ways[] = {
        {"click",
         [](QAbstractButton *b) {
             b->click();
         }},
        {"toggle()",
         [](QAbstractButton *b) {
             b->toggle();
         }},
        {"setChecked",
         [](QAbstractButton *b) {
             b->setChecked(!b->isChecked());
         }},
        {"space key", spaceKey},
        {"accessible toggle", accessibleToggle},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const int started = w->poller().counters().started;
        way.toggle(w->SpeedButton1);
        EXPECT_TRUE(w->SpeedButton1->isChecked());
        EXPECT_TRUE(w->poller().scanning());
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_GT(w->poller().counters().started, started);
        period();
        way.toggle(w->SpeedButton1);
        EXPECT_FALSE(w->SpeedButton1->isChecked());
        EXPECT_FALSE(w->poller().scanning());
        period(); // the last poll, then the timer stops
        EXPECT_FALSE(w->Timer1->isActive());
    }
}

// While scanning, "График" switches the view however it is chosen, and the chart, made while the
// table covered it, is drawn at its own size with the samples of the polls.
TEST_F(ScannerTest, TheViewSwitchesWhileScanningAndTheChartIsDrawnAtItsSize)
{
    open();
    w->show();
    addParameter(0);
    setLive("v0", 35);
    w->SpeedButton1->click();
    period();
    QCoreApplication::processEvents();
    accessibleToggle(w->RadioChart);
    EXPECT_EQ(w->viewIndex(), 1);
    EXPECT_FALSE(w->listData->isVisible());
    for (int i = 0; i < 3; ++i) {
        time->advance(2000);
        period();
    }
    ASSERT_EQ(chart().CountRecordUse, 3);
    const TAllDiagram *view = w->diagram()->control();
    EXPECT_EQ(view->size(), w->Panel2->size());
    EXPECT_EQ(view->picture().size(), view->size());
    EXPECT_GT(charttest::curvePixels(view->picture(), view->geometryNow()), 50);

    for (const auto &[item, index] : {std::pair{w->RadioTable, 0}, std::pair{w->RadioChart, 1}}) {
        spaceKey(item);
        EXPECT_EQ(w->viewIndex(), index);
        EXPECT_EQ(w->listData->isVisible(), index == 0);
    }
}

TEST_F(ScannerTest, SixteenthChannelTakesTheFirstColourAgain)
{
    open();
    for (int i = 0; i < 17; ++i)
        addParameter(i % 24);
    ASSERT_EQ(chart().CountRecordChannal, 17);
    EXPECT_EQ(chart().Data[14].Color, Const_Color_G[14]);
    EXPECT_EQ(chart().Data[15].Color, Const_Color_G[0]);
    EXPECT_EQ(chart().Data[16].Color, Const_Color_G[1]);
}

// A lost link makes no samples: neither a detector that falls silent (the adapter gives up and
// then refuses commands) nor replies dropped after rejected checks, while the link still
// accepts, repeat the old values as new. Re-enabling the adapter brings the samples back.
TEST_F(ScannerTest, LinkLossAndRecoveryMakeNoStaleSamples)
{
    open();
    addParameter(13);
    w->RadioChart->click();
    setLive("v13", 3.5);
    w->SpeedButton1->click();
    time->advance(1000);
    period();
    ASSERT_EQ(chart().CountRecordUse, 1);

    // Four rejected replies: the poll's command is dropped, the adapter still accepts. The poll
    // in flight was answered before, so it is charted at the next period; the one after fails.
    addFault({sim::FaultKind::BadCrc, {sim::CommandClass::LiveRead, std::nullopt}, 0, 4});
    time->advance(1000);
    period();
    ASSERT_EQ(chart().CountRecordUse, 2);
    time->advance(1000);
    period();
    EXPECT_EQ(chart().CountRecordUse, 2);
    EXPECT_EQ(w->poller().counters().failed, 1);
    EXPECT_EQ(w->StatusPanel0->text(), QStringLiteral("Связь: ОК"));
    EXPECT_FALSE(w->StatusPanel1->text().isEmpty());

    // The detector falls silent: the adapter gives up and refuses the polls after it.
    addFault({sim::FaultKind::Silence, {sim::CommandClass::LiveRead, std::nullopt}});
    time->advance(1000);
    period(); // the poll answered before the silence
    ASSERT_EQ(chart().CountRecordUse, 3);
    for (int i = 0; i < 4; ++i) {
        time->advance(1000);
        period();
    }
    EXPECT_FALSE(deviceListLink().accepting(pair));
    EXPECT_EQ(w->StatusPanel0->text(), QStringLiteral("Связь: ошибка"));
    EXPECT_EQ(chart().CountRecordUse, 3);
    const int32_t duringLoss = chart().CountRecordUse;

    adapter->handler()->clearFaults();
    setLive("v13", 4.2);
    ASSERT_TRUE(deviceListLink().setAccepting(pair, true));
    for (int i = 0; i < 3; ++i) {
        time->advance(1000);
        period();
    }
    EXPECT_EQ(w->StatusPanel0->text(), QStringLiteral("Связь: ОК"));
    ASSERT_GT(chart().CountRecordUse, duringLoss);
    EXPECT_NEAR(double(sample(0, chart().CountRecordUse - 1)), 4.2, 1e-5);
}

TEST_F(ScannerTest, SavesTheChartAsTextAndPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("SELVOR_HOME", dir.path().toUtf8());
    open();
    // Nothing on the chart yet: nothing to save, and no dialog asks for a name.
    dialogs->expectMessage(QString::fromUtf8(C_Scan_NothingToSave));
    w->SpeedButton2->click();
    dialogs.expectUsedUp();

    addParameter(17);
    w->RadioChart->click();
    setLive("v17", 1000);
    w->SpeedButton1->click();
    time->advance(1000);
    period();
    ASSERT_EQ(chart().CountRecordUse, 1);

    const QString text = dir.filePath("scan.arch");
    const QString picture = dir.filePath("scan.jpg");
    dialogs->expectSaveFile(std::nullopt); // cancelled: nothing written
    dialogs->expectSaveFile(text);
    dialogs->expectSaveFile(picture);
    w->SpeedButton2->click();
    w->SpeedButton2->click();
    w->SpeedButton3->click();
    dialogs.expectUsedUp();
    const auto &shownDialogs = dialogs->shown();
    ASSERT_EQ(shownDialogs.size(), 4u);
    const QString name = deviceListLink().name(pair);
    const QString uid = QString::fromStdString(makeUidString(*pair.dev));
    EXPECT_EQ(shownDialogs[1].fileName, name + "_" + uid + "_20240505120031.arch");
    EXPECT_EQ(shownDialogs[1].filter, QStringLiteral("*.arch"));
    EXPECT_EQ(QDir(shownDialogs[1].folder).dirName(), QStringLiteral("archives"));
    EXPECT_EQ(shownDialogs[3].fileName, name + "__20240505120031.jpg");

    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("P| |1.20000E+0003|0.00000E+0000|"));
    EXPECT_EQ(lines[1].trimmed(),
              QByteArray("12     0     31     5     5     2024     7.50000E+0002"));
    QFile jpg(picture);
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(jpg.read(2) == QByteArray("\xFF\xD8", 2));
    qunsetenv("SELVOR_HOME");
}

// Opened without a detector: the caption says what it is, and the toggle and both saves say
// that no detector is chosen; nothing is polled.
TEST_F(ScannerTest, UnboundScannerPollsAndSavesNothing)
{
    connectAll();
    ToolWindowContext ctx;
    ctx.link = &deviceListLink();
    w = std::make_unique<TfmScan>(ctx);
    w->SetDataDev({});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Сканер"));
    const QString none = QStringLiteral("Не выбран газоанализатор.");
    dialogs->expectMessage(none).expectMessage(none).expectMessage(none);
    w->SpeedButton1->click();
    EXPECT_FALSE(w->SpeedButton1->isChecked());
    EXPECT_FALSE(w->Timer1->isActive());
    w->SpeedButton2->click();
    w->SpeedButton3->click();
    w->Timer1Timer();
    EXPECT_EQ(w->poller().counters().started, 0);
    // The registry finds an unbound scanner again for the empty pair.
    const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::Scaner);
    ASSERT_NE(type, nullptr);
    const auto found = type->pairOf(w.get());
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(bool(*found));
}
