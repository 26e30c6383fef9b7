// The search-to-data-sheet path on the real adapter port: two simulated detectors on
// pseudo-terminals, listed through SELVOR_PORTS like adapters, found, connected, synchronised
// and shown.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include "app/device_connect_window.h"
#include "app/main_window.h"
#include "app/usb_search_window.h"
#include "archive/data_sheet_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/e2e/pty_detector.h"

using namespace connection_test;

namespace {

// Starts from the first family with only the serial make changed; the clock is set to the PC's
// current time only when clockRight is true.
sim::DetectorConfig detector(uint32_t serial, bool clockRight)
{
    sim::DetectorConfig c = firstFamily();
    c.serialMake = serial;
    if (clockRight)
        c.clock = QDateTime::currentDateTime();
    return c; // otherwise the detector's clock stands at its default, far from the PC's
}

} // namespace

TEST(UsbSearchPty, TwoDetectorsOnTerminalsReachTheirDataSheets)
{
    QTemporaryDir home;
    // SELVOR_HOME points at a temporary folder that is removed when the test ends, so whatever the
    // program keeps there starts empty.
    qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    testsupport::DialogScript dialogs;
    e2e::PtyDetector first(detector(123, true));
    e2e::PtyDetector second(detector(124, false));
    // Both pseudo-terminals must be open before their paths can be handed on as ports.
    ASSERT_TRUE(first.ok() && second.ok());
    // Joined by a comma, the two paths are the adapters the search lists, in this order: panel 0
    // is serial 123 and panel 1 is 124.
    e2e::ScopedPorts ports(first.path() + "," + second.path());
    for (e2e::PtyDetector *d : {&first, &second})
        d->handler().withDetector([](sim::DetectorModel &m) { m.system().setWord("AKBType", 3); });

    TMainForm main;
    main.show();
    main.USB1Click();
    QPointer<TfmUSBDev> search = fmUSBDev;
    ASSERT_TRUE(search);
    ASSERT_EQ(search->panels.size(), 2u);
    // The window reads the workers' results only on its tick, so one tick after every worker is
    // idle ends the search with status 0.
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    search->Timer1Timer();
    ASSERT_EQ(search->status_Faind_device, 0);
    EXPECT_EQ(search->panels[0]->DetectorLabel->text(),
              QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210123"));
    EXPECT_EQ(search->panels[1]->DetectorLabel->text(),
              QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210124"));
    // Selects every panel, then connects the selection; the search window's deletion is deferred,
    // so flushDeletes lets it go before the synchronisation windows are counted.
    search->SpeedButton2Click();
    search->SpeedButton4Click();
    flushDeletes();

    auto syncs = windowsOf<TfmDeviceConnect>(main);
    ASSERT_EQ(syncs.size(), 2u);
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    // Two ticks after the workers are idle take each synchronisation window to its data sheet.
    for (TfmDeviceConnect *w : syncs) {
        w->Timer1Timer();
        w->Timer1Timer();
        EXPECT_FALSE(w->failed());
    }
    flushDeletes();

    auto sheets = windowsOf<Tfm_ga_Data>(main);
    ASSERT_EQ(sheets.size(), 2u);
    QStringList titles, serials;
    for (Tfm_ga_Data *w : sheets) {
        titles << w->windowTitle();
        serials << w->Label6->text();
    }
    titles.sort();
    serials.sort();
    EXPECT_EQ(titles, QStringList({QStringLiteral("Информация о газоанализаторе     "
                                                  "СЕЛВОР-17Т5-02 №210123"),
                                   QStringLiteral("Информация о газоанализаторе     "
                                                  "СЕЛВОР-17Т5-02 №210124")}));
    EXPECT_EQ(serials,
              QStringList({QStringLiteral("Зав. № 210123"), QStringLiteral("Зав. № 210124")}));
    // Each detector gets exactly one time write, whether its clock was right or far off.
    EXPECT_EQ(first.handler().count(sim::CommandClass::TimeWrite), 1);
    EXPECT_EQ(second.handler().count(sim::CommandClass::TimeWrite), 1);

    // The detector whose clock was off is told so; the other is not.
    int messages = 0;
    // Only a sheet whose Timer1 is running has a message to show, so the message is expected
    // before the tick that shows it.
    for (Tfm_ga_Data *w : sheets) {
        if (!w->Timer1->isActive())
            continue;
        ++messages;
        dialogs->expectMessageContaining(QStringLiteral("№210124 рассинхронизированно"));
        w->Timer1Timer();
    }
    EXPECT_EQ(messages, 1);
    main.close();
    qunsetenv("SELVOR_HOME");
}
