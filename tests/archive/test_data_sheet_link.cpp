// The data sheet on a detector the link holds: the record is read, and isp and the clock flag
// written, only while the adapter's worker is idle.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include "archive/data_sheet_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/support/record_setup.h"

using namespace connection_test;

TEST_F(LinkFixture, DataSheetWaitsForABusyWorker)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair p = pairAt(0);
    ASSERT_TRUE(testsupport::arrangeRecord(*ListDevice, p, [](TTypeDevaseStructure &r) {
        r.nameGA = "СЕЛВОР-17Т5-02 №210123";
        r.SystemParametr.AKBType = 3;
        r.SystemParametr.TimeOnOff = 0;
        r.isp = 0;
    }));

    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    ListDevice->StartCommada_ThereaD(p, Read_command_reg_VersionDevise);
    ListDevice->StartCommada_ThereaD_exe(p);

    ToolWindowContext ctx;
    ctx.pair = p;
    ctx.link = &deviceListLink();
    Tfm_ga_Data w(ctx);
    w.SetDataDev(p);
    EXPECT_TRUE(w.fillPending());
    EXPECT_TRUE(w.FillTimer->isActive());
    EXPECT_TRUE(w.Label4->text().isEmpty());
    EXPECT_FALSE(w.tryFill());

    gate.release();
    // The window's own retry timer fills it once the worker is idle; waiting on the outcome
    // rather than calling the retry by hand leaves no race with that timer.
    ASSERT_TRUE(waitUntil([&] { return !w.fillPending(); }));
    time->setSleepHook(nullptr);
    EXPECT_TRUE(ListDevice->GetFreeThereadAD(p));
    EXPECT_FALSE(w.FillTimer->isActive());
    EXPECT_EQ(w.Label4->text(), QStringLiteral("СЕЛВОР-17Т5-02"));
    EXPECT_EQ(p.dev->isp, 2);
    EXPECT_EQ(p.dev->SystemParametr.TimeOnOff, 1);
}

// The first data sheet of an adapter is cascaded by the adapter's place in the connect order and
// takes the place, so the next window of that adapter is placed by the work area.
TEST_F(LinkFixture, DataSheetCascadesByConnectOrder)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair p = pairAt(0);
    deviceListLink().setPlaceInConnectOrder(p, 2);
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    ToolWindowContext ctx;
    ctx.pair = p;
    ctx.link = &deviceListLink();
    auto *w = new Tfm_ga_Data(ctx);
    w->SetDataDev(p);
    QMdiSubWindow *sub = area.addSubWindow(w);
    sub->show();
    EXPECT_EQ(sub->pos(), QPoint(55, 55));
    EXPECT_EQ(deviceListLink().placeInConnectOrder(p), -1);
}
