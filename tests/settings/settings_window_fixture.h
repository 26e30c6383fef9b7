#pragma once
// The settings window on a simulated detector: the link singletons over the in-process bus, the
// detector's settings read once (as the synchronisation leaves them), and helpers that run a
// window's batch to its end on virtual time.

#include <memory>

#include <QComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "archive/scanner_window.h"
#include "data/codes.h"
#include "settings/settings_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/support/record_setup.h"

namespace settings_test {

using namespace connection_test;

class SettingsFixture : public LinkFixture
{
protected:
    sim::SimAdapter *adapter = nullptr;
    TDevicePair pair;

    // One detector, connected, with the blocks the settings window writes read.
    void connectOne(sim::DetectorConfig config = firstFamily())
    {
        adapter = &bus->addDetector("A1", config);
        connectAll();
        pair = pairAt(0);
        readSettings();
    }

    // A scanner window on the detector, scanning each second; its first poll goes out now. The
    // test gives the ticks: stop its timer after each start.
    std::unique_ptr<TfmScan> scanEachSecond()
    {
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &deviceListLink();
        auto scan = std::make_unique<TfmScan>(ctx);
        scan->SetDataDev(pair);
        scan->ComboBox1->setCurrentIndex(0);
        EXPECT_EQ(scan->Timer1->interval(), 1000);
        scan->SpeedButton1->click();
        return scan;
    }

    // The test gives the ticks: a start sets a window's timer going again, which this stops.
    static void ownTicksOnly(TfmSetting &w, TfmScan &scan)
    {
        w.run.timer()->stop();
        scan.Timer1->stop();
    }

    void readSettings()
    {
        for (TTypeCommand c :
             {Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
              Read_command_reg_Channal2, Read_command_reg_Channal3, Read_command_reg_Channal4,
              Read_command_reg_Channal5, Read_command_gasAlertSys_array1})
            ListDevice->StartCommada_ThereaD(pair, c);
        const TBatchId id = ListDevice->StartCommada_ThereaD_exe(pair);
        ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
        const std::optional<TBatchOutcome> outcome = ListDevice->TakeBatchOutcome(pair, id);
        ASSERT_FALSE(outcome->failed()) << outcome->describe();
        adapter->handler()->clearLog();
    }

    // Changes the record while the worker is idle.
    void edit(const std::function<void(TTypeDevaseStructure &)> &fn)
    {
        ASSERT_TRUE(testsupport::arrangeRecord(*ListDevice, pair, fn));
    }
    TTypeDevaseStructure record() { return *deviceListLink().recordCopy(pair); }

    std::unique_ptr<TfmSetting> open()
    {
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &deviceListLink();
        auto w = std::make_unique<TfmSetting>(ctx);
        w->SetDataDev();
        return w;
    }

    // Ticks the window's timer until its batch has ended.
    static bool finish(TfmSetting &w)
    {
        return waitUntil([&] {
            w.Timer1Timer();
            return !w.run.running();
        });
    }

    std::vector<sim::CommandClass> classes() const
    {
        std::vector<sim::CommandClass> out;
        for (const sim::LogEntry &e : adapter->handler()->log())
            out.push_back(e.cls);
        return out;
    }
    int count(sim::CommandClass c) const { return adapter->handler()->count(c); }
};

// One detector, connected and read, with a battery the sensor installation's model variants
// take; the program's files go to a folder of the test's own.
class InstallableDetectorFixture : public SettingsFixture
{
protected:
    QTemporaryDir home;

    void SetUp() override
    {
        qputenv("SELVOR_HOME", home.path().toUtf8());
        SettingsFixture::SetUp();
        connectOne();
        edit([](TTypeDevaseStructure &r) { r.SystemParametr.AKBType = AKB_saft2600; });
    }
    void TearDown() override
    {
        SettingsFixture::TearDown();
        qunsetenv("SELVOR_HOME");
    }
};

} // namespace settings_test
