// The first path from adapter to detector on screen, through the main window: search, connect
// two detectors, let both synchronise, land on their data sheets. Screenshots of the three
// windows go to the build folder (screenshots/).

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/access_passwords.h"
#include "app/device_connect_window.h"
#include "app/firmware_window.h"
#include "app/main_window.h"
#include "app/program_settings.h"
#include "app/usb_search_window.h"
#include "archive/data_sheet_window.h"
#include "data/codes.h"
#include "platform/string_grid.h"
#include "tests/app/test_device_connect_fixture.h"

using namespace connection_test;

namespace {

void screenshot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QWidget *frame = subWindowOf(w) ? static_cast<QWidget *>(subWindowOf(w)) : w;
    frame->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class SearchPath : public LinkFixture
{
protected:
    QTemporaryDir home;

    void SetUp() override
    {
        LinkFixture::SetUp();
        qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override
    {
        LinkFixture::TearDown();
        qunsetenv("SELVOR_HOME");
    }

    // "USB" on the main window, shown at its size: the search window once every adapter's
    // identification has ended and the window has shown it.
    void search(TMainForm &main, QPointer<TfmUSBDev> &window)
    {
        main.resize(1200, 900);
        main.show();
        main.USB1Click();
        window = fmUSBDev;
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
        window->Timer1Timer();
    }
};

} // namespace

TEST_F(SearchPath, TwoDetectorsFromSearchToDataSheet)
{
    sim::DetectorConfig first = firstFamily();
    sim::DetectorConfig second = firstFamily(0x10000003);
    second.serialMake = 124;
    sim::DetectorModel &shown = bus->addDetector("A1", first).detector();
    shown.system().setWord("AKBType", 3);
    // Units the concentration table converts, so that the data sheet's picture shows figures.
    for (int c = 0; c < 5; ++c)
        for (const char *unit : {"Unitp", "Unitp_scrin"})
            shown.channel(c).setWord(unit, c == 1 ? Phis_vol : Phis_ppm);
    // The second detector's clock runs ten minutes behind the PC's.
    bus->addDetector("A2", second, -600).detector().system().setWord("AKBType", 1);

    TMainForm main;
    QPointer<TfmUSBDev> search;
    this->search(main, search);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(search->status_Faind_device, 0);
    search->SpeedButton2Click();
    screenshot(search, QStringLiteral("adapter_search"));
    search->SpeedButton4Click();
    flushDeletes();
    EXPECT_TRUE(search.isNull());

    auto syncs = windowsOf<TfmDeviceConnect>(main);
    ASSERT_EQ(syncs.size(), 2u);
    screenshot(syncs[0], QStringLiteral("synchronisation"));
    // The second stands directly under the first.
    EXPECT_EQ(subWindowOf(syncs[1])->y() - subWindowOf(syncs[0])->y(),
              subWindowOf(syncs[0])->height());
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    for (TfmDeviceConnect *w : syncs) {
        w->Timer1Timer();
        w->Timer1Timer();
    }
    flushDeletes();
    EXPECT_TRUE(windowsOf<TfmDeviceConnect>(main).empty());

    auto sheets = windowsOf<Tfm_ga_Data>(main);
    ASSERT_EQ(sheets.size(), 2u);
    std::sort(sheets.begin(), sheets.end(), [](Tfm_ga_Data *a, Tfm_ga_Data *b) {
        return a->pair().adapter->Dev.SerialNumber < b->pair().adapter->Dev.SerialNumber;
    });
    EXPECT_EQ(sheets[0]->windowTitle(),
              QStringLiteral("Информация о газоанализаторе     СЕЛВОР-17Т5-02 №210123"));
    EXPECT_EQ(sheets[1]->windowTitle(),
              QStringLiteral("Информация о газоанализаторе     СЕЛВОР-17Т5-03-У №210124"));
    EXPECT_EQ(sheets[0]->Label6->text(), QStringLiteral("Зав. № 210123"));
    EXPECT_EQ(sheets[1]->Label6->text(), QStringLiteral("Зав. № 210124"));
    EXPECT_EQ(sheets[0]->Label4->text(), QStringLiteral("СЕЛВОР-17Т5-02"));
    EXPECT_EQ(sheets[0]->SensorData->Cells(1, 1), QStringLiteral("ppm"));
    EXPECT_NE(sheets[0]->SensorData->Cells(1, 3), QStringLiteral("- - -"));
    EXPECT_EQ(subWindowOf(sheets[0])->pos(), QPoint(5, 5));
    EXPECT_EQ(subWindowOf(sheets[1])->pos(), QPoint(30, 30));
    screenshot(sheets[0], QStringLiteral("data_sheet"));

    // Only the detector whose clock was off gets the message, once.
    EXPECT_FALSE(sheets[0]->Timer1->isActive());
    ASSERT_TRUE(sheets[1]->Timer1->isActive());
    dialogs->expectMessageContaining(
        QStringLiteral("СЕЛВОР-17Т5-03-У №210124 рассинхронизированно"));
    sheets[1]->Timer1Timer();
    EXPECT_EQ(main.ActivePair(), ListDevice->GetPair(1));
}

// A detector whose programming was cut short answers only its loader. The search finds it
// beside a detector in its firmware, whose frames are those of any search; connecting both asks
// the programming password and opens the firmware window on the one in its loader (the other
// synchronises); its restart brings it back, and it is identified, synchronised and shown as
// any other.
TEST_F(SearchPath, ADetectorInItsLoaderIsFoundAndBroughtBack)
{
    sim::SimAdapter &cut = bus->addDetector("A1", firstFamily());
    cut.detector().setMode(sim::Mode::Loader);
    sim::DetectorConfig second = firstFamily();
    second.serialMake = 124;
    sim::SimAdapter &normal = bus->addDetector("A2", second);

    TMainForm main;
    QPointer<TfmUSBDev> search;
    this->search(main, search);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(search->status_Faind_device, 0);
    EXPECT_EQ(search->panels[0]->DetectorLabel->text(),
              QStringLiteral(" г/а в режиме программирования (загрузчик)"));
    EXPECT_EQ(search->panels[0]->detectorColour(), QColor(platform::colors::clNavy));
    EXPECT_EQ(search->panels[1]->DetectorLabel->text(),
              QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210124"));
    ASSERT_EQ(normal.handler()->log().size(), 1u) << "no loader query when it identified itself";
    EXPECT_EQ(normal.handler()->log()[0].cls, sim::CommandClass::Identity);
    EXPECT_EQ(cut.handler()->log().back().cls, sim::CommandClass::LoaderStatus);
    screenshot(search, QStringLiteral("adapter_search_loader"));

    // The firmware window stays behind the programming password, as from its button.
    dialogs->expectInput(QString::fromStdString(PasswordProgramm()), C_Prompt_Password);
    search->SpeedButton2Click();
    search->SpeedButton4Click();
    flushDeletes();
    EXPECT_TRUE(search.isNull());
    EXPECT_TRUE(main.programmingGate().unlocked());
    const auto firmware = windowsOf<TfmProg>(main);
    ASSERT_EQ(firmware.size(), 1u);
    EXPECT_EQ(firmware[0]->pair(), ListDevice->GetPair(0));
    auto syncs = windowsOf<TfmDeviceConnect>(main);
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0]->pair(), ListDevice->GetPair(1));

    // "Перезагрузка": the loader restarts the firmware, which is then identified.
    TfmProg *prog = firmware[0];
    ASSERT_TRUE(prog->SpeedButton4->isEnabled());
    prog->SpeedButton4->click();
    for (int i = 0; i < 100 && prog->model().busy(); ++i) {
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
        prog->Timer1Timer();
        time->advance(FirmwareModel::C_Timer_Ms);
    }
    ASSERT_FALSE(prog->model().busy());
    EXPECT_EQ(prog->model().status(), C_Prog_Restarted);
    EXPECT_EQ(cut.detector().mode(time->nowMs()), sim::Mode::Firmware);
    EXPECT_FALSE(ListDevice->GetOperation(ListDevice->GetPair(0)).loader);
    EXPECT_EQ(ListDevice->GetDevType(0), int32_t(firstFamily().typeDev));

    // Its synchronisation opened, and both end on their data sheets.
    syncs = windowsOf<TfmDeviceConnect>(main);
    ASSERT_EQ(syncs.size(), 2u);
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    for (TfmDeviceConnect *w : syncs) {
        w->Timer1Timer();
        w->Timer1Timer();
    }
    flushDeletes();
    EXPECT_TRUE(windowsOf<TfmDeviceConnect>(main).empty());
    const auto sheets = windowsOf<Tfm_ga_Data>(main);
    ASSERT_EQ(sheets.size(), 2u);
    QStringList titles;
    for (Tfm_ga_Data *sheet : sheets)
        titles << sheet->windowTitle();
    titles.sort();
    EXPECT_EQ(titles, QStringList({QStringLiteral("Информация о газоанализаторе     "
                                                  "СЕЛВОР-17Т5-02 №210123"),
                                   QStringLiteral("Информация о газоанализаторе     "
                                                  "СЕЛВОР-17Т5-02 №210124")}));
    EXPECT_EQ(windowsOf<TfmProg>(main).size(), 1u) << "the firmware window stays open";
}

// Closed instead, the firmware window of a detector found in its loader restarts it as it
// closes (asked first: no verified image is in its flash); the detector is then identified and
// its synchronisation opens, as after "Перезагрузка".
TEST_F(SearchPath, ClosingTheFirmwareWindowOfAFoundLoaderBringsTheDetectorBack)
{
    sim::SimAdapter &cut = bus->addDetector("A1", firstFamily());
    cut.detector().setMode(sim::Mode::Loader);
    TMainForm main;
    QPointer<TfmUSBDev> search;
    this->search(main, search);
    if (HasFatalFailure())
        return;
    dialogs->expectInput(QString::fromStdString(PasswordProgramm()), C_Prompt_Password);
    search->SpeedButton2Click();
    search->SpeedButton4Click();
    flushDeletes();
    const auto firmware = windowsOf<TfmProg>(main);
    ASSERT_EQ(firmware.size(), 1u);

    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
    subWindowOf(firmware[0])->close();
    flushDeletes();
    EXPECT_TRUE(windowsOf<TfmProg>(main).empty());
    ASSERT_TRUE(waitUntil([&] {
        time->advance(FirmwareModel::C_Timer_Ms);
        return BatchRun::windowlessRunning() == 0;
    }));
    EXPECT_EQ(cut.detector().mode(time->nowMs()), sim::Mode::Firmware);
    EXPECT_FALSE(ListDevice->GetOperation(ListDevice->GetPair(0)).loader);
    EXPECT_EQ(ListDevice->GetDevType(0), int32_t(firstFamily().typeDev)) << "identified";
    const auto syncs = windowsOf<TfmDeviceConnect>(main);
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0]->pair(), ListDevice->GetPair(0));
    dialogs.expectUsedUp();
}

// Without the programming password nothing opens on a detector in its loader.
TEST_F(SearchPath, ADetectorInItsLoaderIsConnectedOnlyWithTheProgrammingPassword)
{
    bus->addDetector("A1", firstFamily()).detector().setMode(sim::Mode::Loader);
    TMainForm main;
    QPointer<TfmUSBDev> search;
    this->search(main, search);
    if (HasFatalFailure())
        return;
    dialogs->expectInput(std::nullopt, C_Prompt_Password);
    search->panels[0]->LabelDblClick();
    flushDeletes();
    EXPECT_TRUE(windowsOf<TfmProg>(main).empty());
    EXPECT_TRUE(windowsOf<TfmDeviceConnect>(main).empty());
    EXPECT_FALSE(main.programmingGate().unlocked());
}
