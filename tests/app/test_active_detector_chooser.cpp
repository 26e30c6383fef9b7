/*
 * Tests the active-detector chooser. ChooserModel is run against a fake link whose entries the
 * test edits directly. The TfmActiveDevace window is driven through grid clicks, double clicks,
 * the popup menu and its timer. Rows are one header row plus one row per entry: number, active
 * marker, name and link state. A re-check of the selected row queues an identification read and
 * stays pending (ScanConnect) until a tick refreshes the rows. The last tests put simulated
 * detectors behind simulated adapters, so the re-check goes through the real device list and its
 * worker threads.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>

#include "app/active_detector_chooser.h"
#include "link/exchange_log.h"
#include "platform/string_grid.h"
#include "tests/link/test_adapter_worker_support.h"
#include "tests/support/fake_detector_link.h"
#include "tests/support/grid_mouse.h"

namespace {

using FakeLink = testsupport::FakeDetectorLink;

// Each call makes new objects, so a rebuilt list holds pairs that no earlier row held.
TDevicePair makePair()
{
    return {std::make_shared<TTypeDevaseStructure>(), std::make_shared<TDeviseParam>()};
}

struct ModelFixture
{
    FakeLink link;
    // References into the fake link, so a test can rebuild the list and read the re-check log
    // without going through the model.
    std::vector<FakeLink::Entry> &entries = link.entries;
    std::vector<TDevicePair> &rechecked = link.rechecked;
    // Declared after `link`, so the link exists before the model takes its address.
    ChooserModel model{&link};
    ModelFixture()
    {
        // Per RowsShowTheListAndTheActivePair, the first entry shows a normal link and the second
        // none.
        entries = {{makePair(), QStringLiteral("СЕЛВОР-17Т5 №101"), true},
                   {makePair(), QStringLiteral("СЕЛВОР-17Т5.4 №7"), false}};
    }
};

} // namespace

TEST(ChooserModel, RowsShowTheListAndTheActivePair)
{
    ModelFixture f;
    // The active pair gets the "*" marker in column 1; other rows get a blank.
    f.model.Act_Active(f.entries[1].pair);
    const auto &rows = f.model.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells[0], QStringLiteral("№"));
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("Газоанализатор"));
    EXPECT_EQ(rows[0].cells[3], QStringLiteral("Связь"));
    EXPECT_EQ(rows[1].cells[0], QStringLiteral("1"));
    EXPECT_EQ(rows[1].cells[1], QStringLiteral(" "));
    EXPECT_EQ(rows[1].cells[2], QStringLiteral("СЕЛВОР-17Т5 №101"));
    EXPECT_EQ(rows[1].cells[3], QStringLiteral("Норма"));
    EXPECT_EQ(rows[2].cells[1], QStringLiteral("*"));
    EXPECT_EQ(rows[2].cells[3], QStringLiteral("Нет связи"));
    // Index 0 is the header row, so 0 means no selection.
    EXPECT_EQ(f.model.SelectIndex(), 0);
    EXPECT_FALSE(f.model.chosen()) << "nothing chosen before a selection";
}

TEST(ChooserModel, SelectionRecheckAndRefreshWaitForThatAdapterOnly)
{
    ModelFixture f;
    // An empty pair marks no row as active.
    f.model.Act_Active({});
    EXPECT_FALSE(f.model.popupAttached());
    EXPECT_FALSE(f.model.recheckSelected());
    // Selecting the header fails, yet it is the first selection attempt, which attaches the popup
    // menu.
    EXPECT_FALSE(f.model.selectRow(0)) << "the header row";
    EXPECT_TRUE(f.model.popupAttached()) << "the first selection attaches the menu";
    // Row 3 is past the last row; the failed selection leaves the index at 0.
    EXPECT_FALSE(f.model.selectRow(3));
    EXPECT_EQ(f.model.SelectIndex(), 0);

    ASSERT_TRUE(f.model.selectRow(2));
    ASSERT_TRUE(f.model.recheckSelected());
    // The re-check passes the selected row's pair to the link, once.
    EXPECT_EQ(f.rechecked, std::vector<TDevicePair>{f.entries[1].pair});
    EXPECT_TRUE(f.model.ScanConnect());
    // The identification read is the chooser's own press.
    ASSERT_EQ(f.link.queued.size(), 1u);
    EXPECT_EQ(f.link.queued[0].first, f.entries[1].pair);
    EXPECT_EQ(f.link.queued[0].second, Read_command_reg_VersionDevise);
    // While the first re-check is pending (ScanConnect true), a second is refused.
    EXPECT_FALSE(f.model.recheckSelected()) << "one re-check at a time";

    // Another adapter being busy does not hold the refresh up; the re-check's own end does.
    f.entries[0].idle = false;
    EXPECT_TRUE(f.model.tick());
    EXPECT_FALSE(f.model.ScanConnect());
    EXPECT_EQ(f.model.rows()[2].cells[3], QStringLiteral("Норма"));
    EXPECT_EQ(f.model.SelectIndex(), 0) << "a refresh clears the selection";
}

TEST(ChooserModel, ARebuiltListRefreshesTheRowsAndNoStaleRowIsUsed)
{
    ModelFixture f;
    f.model.Act_Active({});
    ASSERT_TRUE(f.model.selectRow(2));
    const TDevicePair old = f.entries[1].pair;

    // The list is rebuilt with one adapter only.
    f.entries = {{makePair(), QStringLiteral("new"), true}};
    EXPECT_FALSE(f.model.chosen()) << "the selected row's pair is gone";
    EXPECT_FALSE(f.model.recheckSelected());
    EXPECT_TRUE(f.rechecked.empty());
    // The tick sees the rebuilt list and builds one header row plus one row for the new entry.
    EXPECT_TRUE(f.model.tick());
    ASSERT_EQ(f.model.rows().size(), 2u);
    EXPECT_EQ(f.model.rows()[1].cells[2], QStringLiteral("new"));
    EXPECT_FALSE(f.model.rows()[1].pair == old);
}

TEST(ChooserModel, NamesGivenAfterARebuildReachTheOpenChooser)
{
    // The chooser stays open while the adapter search rebuilds the list: the new detectors are
    // listed before their synchronisation names them.
    ModelFixture f;
    f.model.Act_Active({});
    // Entries with empty names stand for adapters found but not yet named by synchronisation.
    f.entries = {{makePair(), QString(), true}, {makePair(), QString(), true}};
    ASSERT_TRUE(f.model.tick());
    EXPECT_EQ(f.model.rows()[1].cells[2], QString());
    ASSERT_TRUE(f.model.selectRow(2));
    // With the list and the names unchanged, a tick reports no refresh.
    EXPECT_FALSE(f.model.tick()) << "nothing changed";

    f.entries[0].name = QStringLiteral("СЕЛВОР-17Т5 №101");
    f.entries[1].name = QStringLiteral("СЕЛВОР-17Т5.4 №7");
    // A name change alone is enough for the tick to refresh.
    EXPECT_TRUE(f.model.tick());
    EXPECT_EQ(f.model.rows()[1].cells[2], QStringLiteral("СЕЛВОР-17Т5 №101"));
    EXPECT_EQ(f.model.rows()[2].cells[2], QStringLiteral("СЕЛВОР-17Т5.4 №7"));
    // The pairs stay the same here, so the selection survives. A re-check's refresh, by contrast,
    // clears it.
    EXPECT_EQ(f.model.SelectIndex(), 2) << "a name coming in keeps the selection";
    EXPECT_EQ(f.model.chosen(), f.entries[1].pair);
}

TEST(ActiveDetectorChooser, DoubleClickChoosesTheSelectedRowAndCloses)
{
    struct Case
    {
        int selectRow; // 0: no selection
        bool chooses;
    };
    // Each case gets its own fixture and window, because a double click closes the window.
    for (const Case c : {Case{0, false}, Case{2, true}}) {
        ModelFixture f;
        QWidget owner;
        // The window deletes itself on closing. A QPointer becomes null then, and the test checks
        // that after flushing deferred deletes.
        QPointer<TfmActiveDevace> chooser = new TfmActiveDevace(&owner, &f.link);
        std::vector<TDevicePair> chosen;
        chooser->procedure_CreateActiveGA = [&](const TDevicePair &p) {
            chosen.push_back(p);
        };
        // The first entry is active, so row 1 carries the marker.
        chooser->Act_Active(f.entries[0].pair);
        chooser->show();
        EXPECT_EQ(chooser->windowTitle(), C_Caption_Chooser);
        EXPECT_EQ(chooser->grid->RowCount(), 3);
        EXPECT_EQ(chooser->grid->Cells(1, 1), QStringLiteral("*"));
        // No context menu before a selection; selecting a row switches the grid to a custom menu.
        EXPECT_EQ(chooser->grid->contextMenuPolicy(), Qt::NoContextMenu);
        if (c.selectRow) {
            ASSERT_TRUE(chooser->grid->selectCell(2, c.selectRow));
            EXPECT_EQ(chooser->grid->contextMenuPolicy(), Qt::CustomContextMenu);
        }
        // With no selection the window closes without calling procedure_CreateActiveGA.
        chooser->gridDblClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(chooser.isNull()) << "closed in any case";
        ASSERT_EQ(chosen.size(), c.chooses ? 1u : 0u);
        if (c.chooses) {
            EXPECT_EQ(chosen[0], f.entries[1].pair);
        }
    }
}

TEST(ActiveDetectorChooser, SelectedRowIsAquaAndEveryOtherRowButtonFace)
{
    ModelFixture f;
    QWidget owner;
    TfmActiveDevace chooser(&owner, &f.link);
    chooser.Act_Active({});
    chooser.show();
    // A pixel near a cell's bottom right corner, where no text reaches.
    auto fill = [&](int col, int row) {
        const QImage img = chooser.grid->viewport()->grab().toImage();
        const QRect r = chooser.grid->CellRect(col, row);
        return img.pixelColor(r.right() - 1, r.bottom() - 1);
    };
    // Before any selection, every row has the button face colour, the header included.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(fill(2, row), platform::colors::clBtnFace()) << "row " << row;

    ASSERT_TRUE(chooser.grid->selectCell(2, 2));
    // All four columns of the selected row are aqua; the other rows keep the button face colour.
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(fill(col, 2), platform::colors::clAqua()) << "column " << col;
        EXPECT_EQ(fill(col, 1), platform::colors::clBtnFace()) << "column " << col;
        EXPECT_EQ(fill(col, 0), platform::colors::clBtnFace()) << "the header row is a plain row";
    }
}

// The menu comes only once a row was selected, and then acts on the row right-clicked.
TEST(ActiveDetectorChooser, RightClickRechecksTheRowUnderThePointer)
{
    struct Case
    {
        int leftClickedRow; // 0: none
        bool menu;
    };
    // Without a left click first, the right click finds no menu and selects nothing. After a left
    // click on row 1, the menu re-checks row 2, the row under the pointer, not row 1.
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.leftClickedRow);
        ModelFixture f;
        QWidget owner;
        TfmActiveDevace chooser(&owner, &f.link);
        chooser.Act_Active({});
        chooser.show();
        if (c.leftClickedRow)
            testsupport::clickCell(chooser.grid, 2, c.leftClickedRow);
        testsupport::clickCell(chooser.grid, 2, 2, Qt::RightButton);
        // True only if the popup showed this item and it was clicked.
        EXPECT_EQ(testsupport::clickPopupItem(C_Chooser_Recheck), c.menu);
        if (c.menu) {
            EXPECT_EQ(f.rechecked, std::vector<TDevicePair>{f.entries[1].pair});
        } else {
            EXPECT_TRUE(f.rechecked.empty());
            EXPECT_EQ(chooser.model().SelectIndex(), 0) << "no menu, no selection";
        }
    }
}

namespace {

// Two simulated detectors behind two adapters, listed by the device list in force.
struct SimListFixture : linktest::SimBench
{
    SimListFixture()
    {
        // The device list and the log are globals the chooser reads; the destructor resets them in
        // the reverse order of creation.
        DLog = std::make_unique<TDebugLog>();
        ListDevice = std::make_unique<TListDevice>();
        ListDevice->SetMessageSink([](const QString &) {});
        bus->addDetector("A1");
        bus->addDetector("B2");
        TFtdiSelect select;
        // The scan finds the two simulated adapters, and each is connected to the device list.
        select.ScanListingDevise();
        for (const TDeviseParam &p : select.Dev)
            ListDevice->ConnectFTDI(p);
        // Setup waits until every adapter's worker is idle, so no test starts during the first
        // exchanges.
        EXPECT_TRUE(linktest::waitUntil([] { return linktest::allIdle(*ListDevice); }));
    }
    ~SimListFixture()
    {
        ListDevice.reset();
        DLog.reset();
    }
    // Makes the worker of adapter `index` give up, as a detector that went silent does.
    void giveUp(int index)
    {
        // After the unplug, the identification read fails. The test waits until the worker is
        // free, then expects the adapter to show no link.
        bus->at(std::size_t(index)).unplug();
        const TDevicePair pair = ListDevice->GetPair(index);
        ListDevice->StartCommada_ThereaD(pair, Read_command_reg_VersionDevise);
        ListDevice->StartCommada_ThereaD_exe(pair);
        EXPECT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
        EXPECT_FALSE(ListDevice->GetStatusConnectIndex(index));
    }
};

// Ticks the chooser's timer until it has refreshed its rows.
bool tickUntilRefreshed(TfmActiveDevace &chooser)
{
    // Each round runs the timer handler once; it stops when the re-check is no longer pending or
    // when waitUntil gives up, and returns which one happened.
    return linktest::waitUntil([&] {
        chooser.Timer1Timer();
        return !chooser.model().ScanConnect();
    });
}

} // namespace

TEST(ActiveDetectorChooser, RecheckAfterAGiveUpAgainstTheSimulatedDetector)
{
    SimListFixture f;
    f.giveUp(0);
    QWidget owner;
    TfmActiveDevace chooser(&owner, &deviceListLink());
    chooser.Act_Active(ListDevice->GetPair(1));
    // Adapter 0 gave up in setup, so row 1 shows no link, while row 2, the active pair, shows a
    // normal link.
    EXPECT_EQ(chooser.grid->Cells(3, 1), C_Link_None);
    EXPECT_EQ(chooser.grid->Cells(3, 2), C_Link_Ok);
    EXPECT_EQ(chooser.grid->Cells(1, 2), QStringLiteral("*"));

    // The detector answers again: the re-check brings the row back.
    f.bus->at(0).replug();
    ASSERT_TRUE(chooser.grid->selectCell(2, 1));
    // The menu's re-check handler, run on the selected row 1.
    chooser.N1Click();
    EXPECT_TRUE(chooser.model().ScanConnect());
    ASSERT_TRUE(tickUntilRefreshed(chooser));
    EXPECT_EQ(chooser.grid->Cells(3, 1), C_Link_Ok);

    // Pulled again, the re-check fails and the row stays without a link.
    f.giveUp(0);
    // Setting the active pair again rebuilds the rows, so row 1 is selected afresh.
    chooser.Act_Active(ListDevice->GetPair(1));
    ASSERT_TRUE(chooser.grid->selectCell(2, 1));
    chooser.N1Click();
    ASSERT_TRUE(tickUntilRefreshed(chooser));
    EXPECT_EQ(chooser.grid->Cells(3, 1), C_Link_None);
    EXPECT_EQ(chooser.grid->Cells(3, 2), C_Link_Ok);
}

TEST(ActiveDetectorChooser, RecheckAfterAFailedOpenSendsOnlyTheIdentification)
{
    SimListFixture f;
    sim::SimAdapter &adapter = f.bus->at(0);
    const TDevicePair pair = ListDevice->GetPair(0);
    // A write batch meets an adapter that cannot be opened.
    adapter.failOpens(-1);
    // Three writes are queued and then sent as one batch while the adapter cannot be opened; the
    // batch outcome records the failed open.
    for (TTypeCommand c : {Write_command_Enable, Write_command_gasAlertSys, Write_command_Disable})
        ListDevice->StartCommada_ThereaD(pair, c);
    const TBatchId writes = ListDevice->StartCommada_ThereaD_exe(pair);
    ASSERT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
    EXPECT_TRUE(ListDevice->TakeBatchOutcome(pair, writes)->has(TBatchFault::OpenFailed));

    // Long after, the adapter opens again and the user re-checks it: the old writes stay unsent.
    adapter.failOpens(0);
    // The log is cleared so the counts below cover only the re-check.
    adapter.handler()->clearLog();
    QWidget owner;
    TfmActiveDevace chooser(&owner, &deviceListLink());
    chooser.Act_Active(pair);
    ASSERT_TRUE(chooser.grid->selectCell(2, 1));
    chooser.N1Click();
    ASSERT_TRUE(tickUntilRefreshed(chooser));
    EXPECT_EQ(chooser.grid->Cells(3, 1), C_Link_Ok);
    // The re-check sends an identification read and none of the write batch's commands, so the
    // failed writes are not sent again.
    EXPECT_GE(adapter.handler()->count(sim::CommandClass::Identity), 1);
    EXPECT_EQ(adapter.handler()->count(sim::CommandClass::WriteKey), 0);
    EXPECT_EQ(adapter.handler()->count(sim::CommandClass::SystemWrite), 0);
}
