// The main window with the real windows on simulated detectors: what a view shows of a detector
// that was read only in part.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>

#include "app/device_connect_window.h"
#include "app/main_window.h"
#include "archive/data_sheet_window.h"
#include "data/codes.h"
#include "platform/string_grid.h"
#include "tests/app/test_device_connect_fixture.h"

using namespace connection_test;

namespace {

class ViewsFollow : public LinkFixture
{
protected:
    QTemporaryDir home;
    std::unique_ptr<TMainForm> main;

    void SetUp() override
    {
        LinkFixture::SetUp();
        qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override
    {
        main.reset();
        LinkFixture::TearDown();
        qunsetenv("SELVOR_HOME");
    }

    // The main window with every simulated adapter listed and its detector identified, as the
    // adapter search leaves them.
    void start()
    {
        main = std::make_unique<TMainForm>();
        main->resize(1200, 900);
        main->show();
        Ftdi->ScanListingDevise();
        for (uint32_t i = 0; i < Ftdi->FT_Dev_Count(); ++i)
            ListDevice->ConnectFTDI(*Ftdi->GetDevPointer(i));
        ASSERT_TRUE(waitUntil([] { return ListDevice->GetFreeTheread(); }));
    }

    // Synchronises the pairs as "Подключить" does, then hands them over in the order given.
    void synchronise(const std::vector<TDevicePair> &order)
    {
        for (int i = 0; i < ListDevice->Count(); ++i) {
            pairAt(i).adapter->posIndex = i;
            main->CreateFormGasAlert(pairAt(i));
        }
        // The test gives the windows their ticks, in the order it wants.
        for (TfmDeviceConnect *w : windowsOf<TfmDeviceConnect>(*main))
            w->run.timer()->stop();
        ASSERT_TRUE(waitUntil([] { return ListDevice->GetFreeTheread(); }));
        for (const TDevicePair &p : order)
            for (TfmDeviceConnect *w : windowsOf<TfmDeviceConnect>(*main))
                if (w->pair() == p) {
                    w->Timer1Timer();
                    w->Timer1Timer();
                }
        flushDeletes();
    }

    template <class W> W *windowOf(const TDevicePair &pair)
    {
        for (W *w : windowsOf<W>(*main))
            if (w->pair() == pair)
                return w;
        return nullptr;
    }
};

sim::Fault channelReadsFromTheThirdOnSilent()
{
    sim::Fault f;
    f.kind = sim::FaultKind::Silence;
    f.scope.cls = sim::CommandClass::ChannelRead;
    f.skip = 2;
    return f;
}

} // namespace

// The partly read detector's data sheet shows every channel of its model, those never read as
// marked columns, instead of looking like a one-channel detector.
TEST_F(ViewsFollow, APartlyReadDetectorShowsItsUnreadChannels)
{
    bus->addDetector("A1", firstFamily()).detector().system().setWord("AKBType", 3);
    sim::SimAdapter &failing = bus->addDetector("B2", firstFamily(0x30000019, 0x02000103));
    start();
    failing.handler()->addFault(channelReadsFromTheThirdOnSilent());
    const TDevicePair failed = pairAt(1);
    synchronise({pairAt(0), failed});

    main->SelectActiveGA(failed);
    main->ToolButton3->trigger();
    Tfm_ga_Data *sheet = windowOf<Tfm_ga_Data>(failed);
    ASSERT_NE(sheet, nullptr);
    const TTypeDevaseStructure r = *deviceListLink().recordCopy(failed);
    ASSERT_TRUE(r.readState.cell[0] && r.readState.cell[1]);
    ASSERT_FALSE(r.readState.cell[2] || r.readState.cell[3] || r.readState.cell[4]);
    QStringList headers;
    for (int col = 1; col < sheet->SensorData->ColCount(); ++col)
        headers << sheet->SensorData->Cells(col, 0);
    QStringList expected;
    for (int c = 0; c < 2; ++c)
        if (r.cell[c].gas != 0 && r.cell[c].gas != 255)
            expected << QString::fromStdString(std::string(GetNameCell(r.cell[c].gas_scrin)));
    for (int c = 3; c <= 5; ++c)
        expected << QStringLiteral("Канал %1 (не прочитано)").arg(c);
    EXPECT_EQ(headers, expected);
    EXPECT_EQ(sheet->CountChannal, expected.size());
}
