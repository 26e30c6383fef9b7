// The main window with the real windows on simulated detectors: which window makes its detector
// the active one, and how the names and views follow a detector's record when another window
// changed it.

#include <gtest/gtest.h>

#include <mutex>

#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/access_passwords.h"
#include "app/active_detector_chooser.h"
#include "app/device_connect_window.h"
#include "app/firmware_window.h"
#include "app/main_window.h"
#include "app/program_settings.h"
#include "app/settings_backup_window.h"
#include "app/usb_search_window.h"
#include "archive/archive_window.h"
#include "archive/data_sheet_model.h"
#include "archive/data_sheet_window.h"
#include "data/codes.h"
#include "platform/string_grid.h"
#include "settings/device_settings_tab.h"
#include "settings/factory_channel_tab.h"
#include "settings/factory_setup_window.h"
#include "settings/settings_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"

using namespace connection_test;

namespace {

class ViewsFollow : public LinkFixture
{
protected:
    QTemporaryDir home;
    QTemporaryDir m_images;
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
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    }

    // The adapter search has opened its window and every identification of it is over.
    bool searchedOut()
    {
        return waitUntil([&] {
            return main->singleInstance(ToolWindowKind::USBDev) != nullptr &&
                   linktest::allIdle(*ListDevice);
        });
    }

    // The exit, the program kept by the answers the script gives.
    bool exitKept()
    {
        main->close();
        return waitUntil([&] { return !main->waitingToLeave(); }) && ListDevice;
    }
    // The exit, to its end.
    bool exited()
    {
        main->close();
        return waitUntil([] { return !ListDevice; });
    }

    // The exit's question whether to exit all the same, after `said`, answered with `result`.
    static platform::DialogStep exitQuestion(const QString &said, platform::MsgResult result)
    {
        platform::DialogStep ask;
        ask.text = said + QStringLiteral("\n\nВыйти из программы всё равно?");
        ask.textIsPart = said.isEmpty();
        ask.buttons = platform::MsgButtons::YesNo;
        ask.result = result;
        return ask;
    }

    // The way out's question whether to stop a read under way, answered with `result`.
    static platform::DialogStep readQuestion(platform::MsgResult result)
    {
        platform::DialogStep ask;
        ask.text = QStringLiteral("Идёт чтение из газоанализатора");
        ask.textIsPart = true;
        ask.buttons = platform::MsgButtons::YesNo;
        ask.result = result;
        return ask;
    }

    // Two detectors of the first family on adapters "A1" and "A2", told apart by serial and UID.
    std::pair<sim::SimAdapter &, sim::SimAdapter &> twoDetectors()
    {
        sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
        sim::DetectorConfig second = firstFamily();
        second.serialMake = 124;
        second.uid[0] = 0x0012AB35;
        return {a, bus->addDetector("A2", second)};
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
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
        for (const TDevicePair &p : order)
            for (TfmDeviceConnect *w : windowsOf<TfmDeviceConnect>(*main))
                if (w->pair() == p) {
                    w->Timer1Timer();
                    w->Timer1Timer();
                }
        flushDeletes();
    }

    // "ПО", with the programming password it asks.
    void openFirmwareWindow()
    {
        platform::DialogStep step;
        step.kind = platform::DialogKind::Input;
        step.caption = C_Caption_ProgPassword;
        step.masked = true;
        step.value = QString::fromStdString(PasswordProgramm());
        dialogs->expect(step);
        main->ToolButton12->trigger();
    }

    // A 4 KiB firmware image in a folder of the test's own.
    QString imageFile()
    {
        const QString path = m_images.path() + "/image.bin";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5A'));
        return path;
    }

    // The firmware window of the pair, its image loaded, and the detector either programmed
    // with it (verified) or only switched into its loader.
    TfmProg *firmwareWindowOn(const TDevicePair &pair, bool program)
    {
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &deviceListLink();
        main->router().create(ToolWindowKind::Prog, ctx);
        TfmProg *prog = windowOf<TfmProg>(pair);
        if (!prog) {
            ADD_FAILURE() << "no firmware window";
            return nullptr;
        }
        EXPECT_TRUE(prog->model().loadFile(imageFile()));
        if (program) {
            EXPECT_TRUE(prog->model().program());
            EXPECT_TRUE(waitUntil([&] {
                time->advance(100);
                return !prog->model().busy();
            }));
            EXPECT_EQ(prog->Edit2->text(), C_Prog_Done);
        } else {
            EXPECT_TRUE(prog->model().enterLoader());
            EXPECT_TRUE(waitUntil([&] { return !prog->model().busy(); }));
            EXPECT_TRUE(deviceListLink().operation(pair).loader);
        }
        return prog;
    }

    // The first detector listed and synchronised, its data sheet closed so that no poll of it
    // runs for a press to wait for.
    TDevicePair synchronisedWithoutItsSheet()
    {
        start();
        const TDevicePair p = pairAt(0);
        synchronise({p});
        for (Tfm_ga_Data *sheet : windowsOf<Tfm_ga_Data>(*main))
            delete subWindowOf(sheet);
        EXPECT_TRUE(waitUntil([&] { return deviceListLink().idle(p); }));
        return p;
    }

    // One detector listed and synchronised, its firmware window open on it (programmed or only
    // switched into its loader), and from now on its loader answers nothing: neither a restart
    // nor a status query.
    TDevicePair inALoaderThatAnswersNothing(sim::SimAdapter &a, bool programmed)
    {
        start();
        const TDevicePair p = pairAt(0);
        synchronise({p});
        EXPECT_NE(firmwareWindowOn(p, programmed), nullptr);
        if (!programmed)
            time->advance(1000); // the loader has started
        a.handler()->addFault(
            sim::faultOn(sim::CommandClass::LoaderReset, sim::FaultKind::Silence));
        a.handler()->addFault(
            sim::faultOn(sim::CommandClass::LoaderStatus, sim::FaultKind::Silence));
        return p;
    }

    // How many loader restarts the detector answered.
    static int answeredRestarts(sim::SimAdapter &a)
    {
        int answered = 0;
        for (const sim::LogEntry &e : a.handler()->log())
            answered += e.cls == sim::CommandClass::LoaderReset && !e.reply.empty();
        return answered;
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

// Two detectors, the second read only partly. Its synchronisation window comes to the front to
// show the failure, but only the archive, the data sheet and the settings make their detector
// active: the buttons that open windows on the active detector keep acting on the one whose data
// sheet the user sees, and status panel 2 names no view while another window is in front.
TEST_F(ViewsFollow, OnlyTheThreeViewsMakeTheirDetectorActive)
{
    bus->addDetector("A1", firstFamily()).detector().system().setWord("AKBType", 3);
    sim::SimAdapter &failing = bus->addDetector("B2", firstFamily(0x30000019, 0x02000103));
    start();
    failing.handler()->addFault(channelReadsFromTheThirdOnSilent());
    const TDevicePair healthy = pairAt(0), failed = pairAt(1);
    synchronise({healthy, failed});

    Tfm_ga_Data *sheet = windowOf<Tfm_ga_Data>(healthy);
    ASSERT_NE(sheet, nullptr);
    TfmDeviceConnect *failure = windowOf<TfmDeviceConnect>(failed);
    ASSERT_NE(failure, nullptr);
    ASSERT_TRUE(failure->failed());
    EXPECT_EQ(main->MdiArea->activeSubWindow(), subWindowOf(failure)) << "the failure comes first";
    EXPECT_EQ(main->ActivePair(), healthy);
    EXPECT_EQ(main->statusText(1), QStringLiteral("СЕЛВОР-17Т5-02 №210123"));
    EXPECT_TRUE(main->statusText(2).isEmpty()) << "no view is in front";
    EXPECT_TRUE(main->ToolButton3->isChecked());

    // "ПО" opens on the detector whose data sheet was in front.
    openFirmwareWindow();
    TfmProg *prog = windowOf<TfmProg>(healthy);
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(windowOf<TfmProg>(failed), nullptr);
    EXPECT_EQ(main->MdiArea->activeSubWindow(), subWindowOf(prog));
    EXPECT_TRUE(main->statusText(2).isEmpty());

    // The data sheet in front names its view; the other windows in front name none and leave
    // the active detector and the view button as they are.
    main->MdiArea->setActiveSubWindow(subWindowOf(sheet));
    EXPECT_EQ(main->statusText(2), QStringLiteral("Контекст"));
    for (QWidget *other : {static_cast<QWidget *>(failure), static_cast<QWidget *>(prog)}) {
        main->MdiArea->setActiveSubWindow(subWindowOf(other));
        ASSERT_EQ(main->MdiArea->activeSubWindow(), subWindowOf(other));
        EXPECT_EQ(main->ActivePair(), healthy);
        EXPECT_EQ(main->statusText(1), QStringLiteral("СЕЛВОР-17Т5-02 №210123"));
        EXPECT_TRUE(main->statusText(2).isEmpty());
        EXPECT_TRUE(main->ToolButton3->isChecked());
    }
    dialogs.expectUsedUp();
}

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
    QStringList headers, marks;
    for (int col = 1; col < sheet->SensorData->ColCount(); ++col) {
        headers << sheet->SensorData->Cells(col, 0);
        marks << sheet->SensorData->Cells(col, 1);
    }
    QStringList expectedHeaders, expectedMarks;
    for (int c = 0; c < 2; ++c)
        if (r.cell[c].gas != 0 && r.cell[c].gas != 255) {
            expectedHeaders << QString::fromStdString(
                std::string(GetNameCell(r.cell[c].gas_scrin)));
            expectedMarks << QString::fromStdString(
                std::string(GetUnitCell(r.cell[c].Unitp_scrin)));
        }
    for (int c = 3; c <= 5; ++c) {
        expectedHeaders << QStringLiteral("Канал %1").arg(c);
        expectedMarks << QString::fromUtf8(C_DataSheet_NotRead);
    }
    EXPECT_EQ(headers, expectedHeaders);
    EXPECT_EQ(marks, expectedMarks);
    EXPECT_EQ(sheet->CountChannal, expectedHeaders.size());
}

// A write of a new serial, confirmed by the detector, renames it: the open data sheet, the
// captions that name the detector, the status bar and the chooser all show the new name.
TEST_F(ViewsFollow, ANewSerialRenamesTheDetectorEverywhere)
{
    bus->addDetector("A1", firstFamily()).detector().system().setWord("AKBType", 3);
    start();
    const TDevicePair p = pairAt(0);
    synchronise({p});
    Tfm_ga_Data *sheet = windowOf<Tfm_ga_Data>(p);
    ASSERT_NE(sheet, nullptr);
    const QString oldName = QStringLiteral("СЕЛВОР-17Т5-02 №210123");
    const QString newName = QStringLiteral("СЕЛВОР-17Т5-02 №210456");
    ASSERT_EQ(main->statusText(1), oldName);
    openFirmwareWindow();
    TfmProg *prog = windowOf<TfmProg>(p);
    ASSERT_NE(prog, nullptr);
    ASSERT_EQ(prog->windowTitle(), oldName);
    main->FormMouseDown(Qt::RightButton);
    TfmActiveDevace *chooser = main->fmActiveDevace();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->grid->Cells(2, 1), oldName);
    // A row chosen before the rename stays chosen.
    ASSERT_TRUE(chooser->grid->selectCell(2, 1));

    const std::optional<TBatchOutcome> outcome =
        writeElsewhere(deviceListLink(), p, Write_command_gasAlertSys,
                       [](TTypeDevaseStructure &r) { r.SerialMake = 456; });
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->failed()) << outcome->describe();
    ASSERT_EQ(deviceListLink().name(p), newName);

    // The views hear of it on the user-interface thread.
    ASSERT_TRUE(waitUntil([&] { return main->statusText(1) == newName; }));
    EXPECT_EQ(sheet->Label6->text(), QStringLiteral("Зав. № 210456"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Информация о газоанализаторе     ") + newName);
    EXPECT_EQ(subWindowOf(sheet)->windowTitle(), sheet->windowTitle());
    EXPECT_EQ(prog->windowTitle(), newName);
    EXPECT_EQ(chooser->grid->Cells(2, 1), newName);
    EXPECT_EQ(chooser->model().SelectIndex(), 1);

    // Reopened, the data sheet says the same.
    main->ToolButton3->trigger();
    flushDeletes();
    sheet = windowOf<Tfm_ga_Data>(p);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Информация о газоанализаторе     ") + newName);
    EXPECT_EQ(sheet->Label6->text(), QStringLiteral("Зав. № 210456"));
    dialogs.expectUsedUp();
}

// A detector switched into its loader and not yet programmed: the program's exit and a new
// adapter search close the firmware window first, and so ask what it asks; "no" keeps the window,
// the program and the list as they are, with nothing sent. "Yes" restarts the detector, and the
// program ends only once the restart has been answered.
TEST_F(ViewsFollow, ExitAndSearchAskFirstAndWaitForTheLoadersRestart)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    start();
    const TDevicePair p = pairAt(0);
    synchronise({p});
    openFirmwareWindow();
    TfmProg *prog = windowOf<TfmProg>(p);
    ASSERT_NE(prog, nullptr);
    const QString image = imageFile();
    dialogs->expectOpenFile(image);
    prog->SpeedButton1->click();
    prog->SpeedButton5->click();
    ASSERT_TRUE(waitUntil([&] { return !prog->model().busy(); }));
    ASSERT_TRUE(deviceListLink().operation(p).loader);
    time->advance(1000); // the loader has started
    a.handler()->clearLog();

    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::No);
    main->close();
    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::No);
    main->USB1Click();
    dialogs.expectUsedUp();
    flushDeletes();
    EXPECT_EQ(windowOf<TfmProg>(p), prog);
    EXPECT_NE(windowOf<Tfm_ga_Data>(p), nullptr) << "asked before any other window closed";
    EXPECT_EQ(prog->Edit2->text(), C_Prog_InLoader);
    ASSERT_TRUE(ListDevice);
    EXPECT_TRUE(deviceListLink().listed(p));
    EXPECT_EQ(main->singleInstance(ToolWindowKind::USBDev), nullptr);
    EXPECT_TRUE(a.handler()->log().empty());

    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
    main->close();
    flushDeletes();
    EXPECT_EQ(windowOf<TfmProg>(p), nullptr);
    ASSERT_TRUE(waitUntil([] { return !ListDevice; })) << "the program ends after the restart";
    EXPECT_EQ(answeredRestarts(a), 1);
}

namespace {

// Where a write batch under way stands when the program is asked to end or to search again.
struct WayOutCase
{
    const char *name;
    TMainForm::WayOut request;
    // Opens the window on the pair and presses its write; the worker is held, so the batch has
    // started and nothing of it has gone out yet.
    void (*press)(TMainForm &main, const TDevicePair &pair, testsupport::DialogScript &dialogs,
                  testsupport::VirtualTime &time, SleepGate &gate);
};

void settingsWrite(TMainForm &main, const TDevicePair &pair, testsupport::DialogScript &,
                   testsupport::VirtualTime &, SleepGate &gate)
{
    main.CreateForm_setting(pair);
    TfmSetting *w = windowsOf<TfmSetting>(main).front();
    ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pair) && !w->run.running(); }));
    QSlider *contrast = w->TabSheet1->TrackBar2;
    contrast->setValue(contrast->value() == 55 ? 45 : 55);
    gate.hold();
    w->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(w->run.running());
    ASSERT_FALSE(w->run.waiting());
}

void factoryWrite(TMainForm &main, const TDevicePair &pair, testsupport::DialogScript &dialogs,
                  testsupport::VirtualTime &time, SleepGate &gate)
{
    ToolWindowContext ctx;
    ctx.pair = pair;
    ctx.link = &deviceListLink();
    ASSERT_NE(main.router().create(ToolWindowKind::SettingDevice, ctx), nullptr);
    TfmSettingDevice *w = windowsOf<TfmSettingDevice>(main).front();
    w->Timer1->stop();
    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    ASSERT_TRUE(waitUntil([&] {
        w->Timer1Timer();
        time->advance(200);
        return !w->Scan_GA() && !w->run().running();
    }));
    w->tab(0)->Edit_Porog[2]->setText(QStringLiteral("7"));
    gate.hold();
    w->SpeedButton1->click();
    ASSERT_TRUE(w->run().running());
    ASSERT_FALSE(w->run().waiting());
}

const WayOutCase C_WayOutCases[] = {
    {"settings, exit", TMainForm::WayOut::Exit, settingsWrite},
    {"settings, search", TMainForm::WayOut::Search, settingsWrite},
    {"factory setup, exit", TMainForm::WayOut::Exit, factoryWrite},
    {"factory setup, search", TMainForm::WayOut::Search, factoryWrite},
};

} // namespace

// The exit or a new search asked for while a write batch runs: its window closes, the batch goes
// on to the end of its bracket, and only then does the link stop or the search's identification
// go out; the detector is left locked.
TEST_F(ViewsFollow, TheExitAndASearchCarryAWriteUnderWayToTheEndOfItsBracket)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    a.detector().behaviour().strictBracket = true;
    SleepGate gate;
    gate.install(time.clock());
    for (const WayOutCase &c : C_WayOutCases) {
        SCOPED_TRACE(c.name);
        const TDevicePair p = synchronisedWithoutItsSheet();
        a.handler()->clearLog();
        c.press(*main, p, dialogs, time, gate);
        if (HasFatalFailure())
            return;
        // Nothing has gone out yet when the request comes: the old program cut the batch here.
        ASSERT_TRUE(waitUntil([&] { return !deviceListLink().idle(p); }));
        if (c.request == TMainForm::WayOut::Exit)
            main->close();
        else
            main->USB1Click();
        flushDeletes();
        EXPECT_TRUE(main->waitingToLeave());
        EXPECT_EQ(main->statusText(0), C_Status_WaitingForExchange);
        const QLabel *panel = main->StatusPanel[0];
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(C_Status_WaitingForExchange),
                  panel->contentsRect().width())
            << "the wait reads whole";
        EXPECT_TRUE(windowsOf<TfmSetting>(*main).empty());
        EXPECT_TRUE(windowsOf<TfmSettingDevice>(*main).empty());
        gate.release();
        if (c.request == TMainForm::WayOut::Exit) {
            ASSERT_TRUE(waitUntil([] { return !ListDevice; })) << "the program ends after it";
        } else {
            ASSERT_TRUE(searchedOut());
        }
        const std::vector<sim::LogEntry> log = a.handler()->log();
        int opened = -1, lastWrite = -1, firstIdentity = -1;
        for (int i = 0; i < int(log.size()); ++i) {
            const bool key = log[i].cls == sim::CommandClass::WriteKey;
            if (key && opened < 0)
                opened = i;
            if (key || log[i].cls == sim::CommandClass::Restart)
                lastWrite = i;
            if (log[i].cls == sim::CommandClass::Identity && firstIdentity < 0 && opened >= 0)
                firstIdentity = i;
        }
        ASSERT_GE(opened, 0) << "the bracket was opened";
        ASSERT_GT(lastWrite, opened) << "and closed";
        EXPECT_FALSE(log[std::size_t(lastWrite)].reply.empty()) << "its closing was answered";
        EXPECT_FALSE(a.detector().writeEnabled());
        if (c.request == TMainForm::WayOut::Search) {
            EXPECT_GT(firstIdentity, lastWrite) << "the search identifies after the bracket";
        }
        main.reset();
        dialogs.expectUsedUp();
    }
}

// The wait of the way out ends while another window's message is open (a window opened
// meanwhile tells, from its own timer, that its read could not start): nothing is closed or freed
// under that message, and the link does not end, until its event loop has returned; then the way
// out goes on and the window closes.
TEST_F(ViewsFollow, TheWayOutGoesOnOnlyOnceAWindowsMessageOpenAtTheEndOfItsWaitHasReturned)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    a.detector().behaviour().strictBracket = true;
    SleepGate gate;
    gate.install(time.clock());
    for (const TMainForm::WayOut request : {TMainForm::WayOut::Exit, TMainForm::WayOut::Search}) {
        const bool exit = request == TMainForm::WayOut::Exit;
        SCOPED_TRACE(exit ? "exit" : "search");
        const TDevicePair p = synchronisedWithoutItsSheet();
        settingsWrite(*main, p, dialogs, time, gate);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return !deviceListLink().idle(p); }));
        if (exit)
            main->close();
        else
            main->USB1Click();
        flushDeletes();
        ASSERT_TRUE(main->waitingToLeave());

        // Opened during the wait on a detector the list no longer holds: its read is refused,
        // and its timer says so.
        ToolWindowContext ctx;
        ctx.pair = {std::make_shared<TTypeDevaseStructure>(), std::make_shared<TDeviseParam>()};
        ctx.link = &deviceListLink();
        ASSERT_NE(main->router().create(ToolWindowKind::SettingDevice, ctx), nullptr);
        QPointer<TfmSettingDevice> w = windowsOf<TfmSettingDevice>(*main).front();
        w->Timer1->stop();
        bool shownAlive = false, linkAlive = false, searchOpened = true;
        platform::DialogStep refused;
        refused.onShow = [&](const platform::DialogRecord &) {
            gate.release();
            // The message box's own event loop, in which the wait's timer ticks too; it returns
            // a few of the wait's ticks after the carried write has ended.
            QEventLoop loop;
            QTimer ticks;
            ticks.setInterval(C_LeaveWait_Ms);
            int after = 0;
            QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
                if (BatchRun::windowlessRunning() == 0 && ++after > 5)
                    loop.quit();
            });
            ticks.start();
            loop.exec();
            shownAlive = !w.isNull();
            linkAlive = ListDevice != nullptr;
            searchOpened = main->singleInstance(ToolWindowKind::USBDev) != nullptr;
        };
        dialogs->expect(refused);
        w->Timer1Timer();
        EXPECT_TRUE(shownAlive) << "the window is not freed under its own message";
        EXPECT_TRUE(linkAlive) << "nor the link ended";
        EXPECT_FALSE(searchOpened) << "nor the list rebuilt";
        if (exit) {
            ASSERT_TRUE(waitUntil([] { return !ListDevice; })) << "then the exit goes on";
        } else {
            ASSERT_TRUE(searchedOut()) << "then the search goes on";
        }
        flushDeletes();
        EXPECT_TRUE(w.isNull()) << "and the window closed";
        EXPECT_FALSE(a.detector().writeEnabled());
        main.reset();
        dialogs.expectUsedUp();
    }
}

// A read under way (an archive read) is stopped only when the user agrees: "Нет" keeps the
// program, the window and the read; "Да" closes the window and the program ends once the batch
// in flight is over.
TEST_F(ViewsFollow, TheExitAsksBeforeItStopsARead)
{
    bus->addDetector("A1", firstFamily());
    start();
    const TDevicePair p = pairAt(0);
    synchronise({p});
    main->CreateForm_Note_To_history(p);
    TfmHistory *history = windowsOf<TfmHistory>(*main).front();
    history->ComboBox1->setCurrentIndex(4);
    history->ComboBox1Change();
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    history->SpeedButton[0]->click();
    ASSERT_TRUE(history->model().reading());

    platform::DialogStep ask = readQuestion(platform::MsgResult::No);
    dialogs->expect(ask);
    EXPECT_FALSE(main->close());
    flushDeletes();
    EXPECT_EQ(windowsOf<TfmHistory>(*main).size(), 1u) << "nothing closed";
    EXPECT_TRUE(history->model().reading());
    EXPECT_FALSE(main->waitingToLeave());

    ask.result = platform::MsgResult::Yes;
    dialogs->expect(ask);
    main->close();
    flushDeletes();
    EXPECT_TRUE(windowsOf<TfmHistory>(*main).empty());
    EXPECT_TRUE(ListDevice) << "the batch in flight ends first";
    gate.release();
    ASSERT_TRUE(waitUntil([] { return !ListDevice; }));
    dialogs.expectUsedUp();
}

// Two firmware windows on detectors in their loaders: the exit asks both before either closes.
// "Да" to the first and "Нет" to the second leaves both windows and both detectors as they were,
// nothing sent; "Да" to both restarts both and ends the program.
TEST_F(ViewsFollow, EveryWindowIsAskedBeforeAnyCloses)
{
    auto [a, b] = twoDetectors();
    start();
    const std::vector<TDevicePair> pairs{pairAt(0), pairAt(1)};
    synchronise(pairs);
    for (const TDevicePair &p : pairs)
        ASSERT_NE(firmwareWindowOn(p, false), nullptr);
    time->advance(1000);
    a.handler()->clearLog();
    b.handler()->clearLog();

    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::No);
    EXPECT_FALSE(main->close());
    flushDeletes();
    dialogs.expectUsedUp();
    for (const TDevicePair &p : pairs) {
        EXPECT_NE(windowOf<TfmProg>(p), nullptr) << "no window closed";
        EXPECT_TRUE(deviceListLink().operation(p).loader);
    }
    EXPECT_FALSE(main->waitingToLeave());
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    EXPECT_TRUE(a.handler()->log().empty()) << "nothing restarted";
    EXPECT_TRUE(b.handler()->log().empty());

    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
    main->close();
    ASSERT_TRUE(waitUntil([] { return !ListDevice; }));
    dialogs.expectUsedUp();
    EXPECT_EQ(answeredRestarts(a), 1);
    EXPECT_EQ(answeredRestarts(b), 1);
}

// The exit's question names what reads by what it does and its detector, also where the window's
// caption is the detector's name alone (the backup).
TEST_F(ViewsFollow, TheReadQuestionNamesWhatReads)
{
    bus->addDetector("A1", firstFamily());
    const TDevicePair p = synchronisedWithoutItsSheet();
    ToolWindowContext ctx;
    ctx.pair = p;
    ctx.link = &deviceListLink();
    ASSERT_NE(main->router().create(ToolWindowKind::Programm, ctx), nullptr);
    TfmProgramm *backup = windowsOf<TfmProgramm>(*main).front();
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    ASSERT_TRUE(backup->model().startBackup());

    dialogs->expectMessage(QStringLiteral("Идёт чтение из газоанализатора: «Резервирование %1».\n"
                                          "Прервать чтение?")
                               .arg(deviceListLink().name(p)),
                           platform::MsgResult::No);
    EXPECT_FALSE(main->close());
    dialogs.expectUsedUp();
    gate.release();
    dialogs->expectMessage(C_Backup_Done);
    ASSERT_TRUE(waitUntil([&] {
        backup->model().run().tick();
        return !backup->model().busy();
    }));
    dialogs.expectUsedUp();
}

// While the firmware window's question is open, another window closes itself: the exit closes
// the rest once and touches nothing that is gone. A cancelled exit leaves the chooser open, and a
// search asked for while the exit waits does not take its place.
TEST_F(ViewsFollow, TheWayOutSurvivesWindowsThatGoMeanwhileAndKeepsAnExitAskedFor)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    start();
    const TDevicePair p = pairAt(0);
    synchronise({p});
    main->CreateForm_setting(p);
    openFirmwareWindow();
    TfmProg *prog = windowOf<TfmProg>(p);
    ASSERT_NE(prog, nullptr);
    const QString image = imageFile();
    ASSERT_TRUE(prog->model().loadFile(image));
    ASSERT_TRUE(prog->model().enterLoader());
    ASSERT_TRUE(waitUntil([&] { return !prog->model().busy(); }));
    ASSERT_TRUE(deviceListLink().operation(p).loader);
    time->advance(1000);

    // "Нет": everything stays, the chooser included.
    main->FormMouseDown(Qt::RightButton);
    ASSERT_NE(main->fmActiveDevace(), nullptr);
    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::No);
    EXPECT_FALSE(main->close());
    flushDeletes();
    EXPECT_NE(main->fmActiveDevace(), nullptr) << "a cancelled exit closes no chooser";
    EXPECT_EQ(windowOf<TfmProg>(p), prog);
    EXPECT_EQ(windowsOf<TfmSetting>(*main).size(), 1u);

    // "Да", with the settings window gone while the question is open.
    platform::DialogStep yes;
    yes.text = C_Prog_AskRestart;
    yes.result = platform::MsgResult::Yes;
    yes.onShow = [&](const platform::DialogRecord &) {
        for (TfmSetting *w : windowsOf<TfmSetting>(*main))
            delete subWindowOf(w);
    };
    dialogs->expect(yes);
    a.handler()->clearLog();
    main->close();
    flushDeletes();
    EXPECT_TRUE(main->waitingToLeave()) << "the restart is awaited";
    main->USB1Click();
    EXPECT_EQ(main->singleInstance(ToolWindowKind::USBDev), nullptr);
    ASSERT_TRUE(waitUntil([] { return !ListDevice; })) << "the exit went on after the restart";
    EXPECT_EQ(main->singleInstance(ToolWindowKind::USBDev), nullptr) << "no search after it";
    EXPECT_EQ(answeredRestarts(a), 1);
    dialogs.expectUsedUp();
}

// After a verified programming the exit restarts the detector. A detector that answers nothing
// (its adapter pulled, say) gets one restart and one status query, and is said with the question
// whether to exit all the same: "Нет" keeps the program, with the detector still believed in its
// loader; the next exit asks its loader again and asks the question again, and "Да" ends it.
TEST_F(ViewsFollow, TheExitOverADetectorLeftInItsLoaderAsksEveryTime)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    const TDevicePair p = inALoaderThatAnswersNothing(a, true);
    a.handler()->clearLog();

    platform::DialogStep stay;
    stay.text = C_Prog_ClosedNoAnswer + QStringLiteral("\n\nВыйти из программы всё равно?");
    stay.buttons = platform::MsgButtons::YesNo;
    stay.result = platform::MsgResult::No;
    dialogs->expect(stay);
    main->close();
    ASSERT_TRUE(waitUntil([&] { return !main->waitingToLeave(); }));
    dialogs.expectUsedUp();
    ASSERT_TRUE(ListDevice) << "the program stays";
    EXPECT_TRUE(deviceListLink().operation(p).loader);
    EXPECT_EQ(windowOf<TfmProg>(p), nullptr);
    EXPECT_GT(a.handler()->count(sim::CommandClass::LoaderStatus), 0) << "its loader was asked";
    const int restarts = a.handler()->count(sim::CommandClass::LoaderReset);
    EXPECT_GT(restarts, 0);

    // Asked again: the loader's status query once more, no restart, and the question again.
    a.handler()->clearLog();
    stay.text = C_Exit_NoAnswerInLoader.arg(deviceListLink().name(p)) +
                QStringLiteral("\n\nВыйти из программы всё равно?");
    dialogs->expect(stay);
    main->close();
    ASSERT_TRUE(waitUntil([&] { return !main->waitingToLeave(); }));
    dialogs.expectUsedUp();
    ASSERT_TRUE(ListDevice);
    EXPECT_EQ(a.handler()->count(sim::CommandClass::LoaderReset), 0);
    EXPECT_GT(a.handler()->count(sim::CommandClass::LoaderStatus), 0);

    stay.result = platform::MsgResult::Yes;
    dialogs->expect(stay);
    main->close();
    ASSERT_TRUE(waitUntil([] { return !ListDevice; }));
    dialogs.expectUsedUp();
}

// A detector found in its loader has told no name: the exit that cannot reach its loader names
// it by its adapter.
TEST_F(ViewsFollow, ADetectorKnownOnlyByItsLoaderIsNamedByItsAdapterAtTheExit)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    a.detector().setMode(sim::Mode::Loader);
    start();
    const TDevicePair p = pairAt(0);
    ASSERT_TRUE(deviceListLink().operation(p).loader);
    ASSERT_TRUE(deviceListLink().name(p).isEmpty());
    a.handler()->addFault(sim::faultOn(sim::CommandClass::LoaderStatus, sim::FaultKind::Silence));

    platform::DialogStep leave;
    leave.text = QStringLiteral("Газоанализатор на адаптере №A1 не отвечает: последним он был в "
                                "режиме программирования.\n\nВыйти из программы всё равно?");
    leave.buttons = platform::MsgButtons::YesNo;
    leave.result = platform::MsgResult::Yes;
    dialogs->expect(leave);
    main->close();
    ASSERT_TRUE(waitUntil([] { return !ListDevice; }));
    dialogs.expectUsedUp();
}

// A search waiting for a carried restart is replaced by the exit; the exit is then cancelled
// ("Нет" to exiting over a detector left in its loader): the search that was asked for is said
// not to have run, rather than gone without a word.
TEST_F(ViewsFollow, ASearchReplacedByACancelledExitIsSaid)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    inALoaderThatAnswersNothing(a, false);
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();

    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
    main->USB1Click();
    ASSERT_TRUE(main->waitingToLeave());
    main->close();
    platform::DialogStep stay;
    stay.text = QStringLiteral("Выйти из программы всё равно?");
    stay.textIsPart = true;
    stay.result = platform::MsgResult::No;
    dialogs->expect(stay);
    dialogs->expectMessage(C_Search_NotRun);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !main->waitingToLeave(); }));
    dialogs.expectUsedUp();
    EXPECT_TRUE(ListDevice) << "the program stays";
    EXPECT_EQ(main->singleInstance(ToolWindowKind::USBDev), nullptr) << "and searches nothing";
}

// A restart that started the firmware but got no answer: the loader's status query after it
// tells, so nothing says the detector stayed in its loader. The window's own "Перезагрузка" says
// the restart went through, and "USB" then restarts nothing more and finds the detector; closed
// with its restart unanswered, the window says nothing either.
TEST_F(ViewsFollow, ARestartLeftUnansweredIsAskedBeforeTheDetectorIsSaidInItsLoader)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "Перезагрузка, then USB" : "closed, then the exit");
        a.handler()->clearFaults();
        start();
        const TDevicePair p = pairAt(0);
        synchronise({p});
        TfmProg *prog = firmwareWindowOn(p, true);
        ASSERT_NE(prog, nullptr);
        a.handler()->addFault(
            sim::faultOn(sim::CommandClass::LoaderReset, sim::FaultKind::Silence));
        a.handler()->clearLog();
        if (byButton) {
            prog->SpeedButton4->click();
            ASSERT_TRUE(waitUntil([&] {
                time->advance(100);
                return !prog->model().busy();
            }));
            EXPECT_EQ(prog->Edit2->text(), C_Prog_RestartNoAnswerDone);
            EXPECT_FALSE(deviceListLink().operation(p).loader);
            const int restarts = a.handler()->count(sim::CommandClass::LoaderReset);
            main->USB1Click();
            ASSERT_TRUE(searchedOut());
            EXPECT_EQ(a.handler()->count(sim::CommandClass::LoaderReset), restarts)
                << "no restart more";
            auto *search =
                qobject_cast<TfmUSBDev *>(main->singleInstance(ToolWindowKind::USBDev)->widget());
            ASSERT_NE(search, nullptr);
            search->Timer1Timer();
            search->Timer1Timer();
            EXPECT_EQ(search->panels.at(0)->DetectorLabel->text(),
                      QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210123"));
            main.reset();
        } else {
            main->close();
            ASSERT_TRUE(waitUntil([] { return !ListDevice; })) << "no question: it restarted";
            EXPECT_GT(a.handler()->count(sim::CommandClass::LoaderStatus), 0);
        }
        dialogs.expectUsedUp();
    }
}

// A write carried on for a closed factory setup window, the exit, and the window opened again
// while the exit waits: its read goes out after the carried batch and is what the exit asks
// about. Whether that read ends while the question is open or is still going when it is answered,
// "Да" is the answer to it: the exit goes on without asking about it again.
TEST_F(ViewsFollow, AReadTheExitAskedAboutIsNotAskedAboutAgain)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    a.detector().behaviour().strictBracket = true;
    SleepGate gate;
    gate.install(time.clock());
    for (const bool endsUnderTheQuestion : {true, false}) {
        SCOPED_TRACE(endsUnderTheQuestion ? "the read ends while the question is open"
                                          : "the read goes on past the answer");
        const TDevicePair p = synchronisedWithoutItsSheet();
        factoryWrite(*main, p, dialogs, time, gate);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return !deviceListLink().idle(p); }));
        main->close();
        flushDeletes();
        ASSERT_TRUE(main->waitingToLeave());
        ASSERT_TRUE(windowsOf<TfmSettingDevice>(*main).empty());

        ToolWindowContext ctx;
        ctx.pair = p;
        ctx.link = &deviceListLink();
        ASSERT_NE(main->router().create(ToolWindowKind::SettingDevice, ctx), nullptr);
        QPointer<TfmSettingDevice> again = windowsOf<TfmSettingDevice>(*main).front();
        // Its read goes on at the test's ticks alone.
        again->Timer1->stop();
        again->run().timer()->stop();
        ASSERT_TRUE(again->run().running());

        platform::DialogStep ask = readQuestion(platform::MsgResult::Yes);
        bool endedUnderTheQuestion = false;
        if (endsUnderTheQuestion)
            ask.onShow = [&](const platform::DialogRecord &) {
                // The question's own event loop, in which the window's timer goes on.
                endedUnderTheQuestion = waitUntil([&] {
                                            if (!again)
                                                return true;
                                            again->Timer1Timer();
                                            time->advance(200);
                                            return !again->run().running();
                                        }) &&
                                        again;
            };
        dialogs->expect(ask);
        if (endsUnderTheQuestion)
            dialogs->expectMessage(QString::fromUtf8(C_Msg_ReadDone.data(), C_Msg_ReadDone.size()));
        // The carried write ends; the window's read goes out after it, and the way out, waiting,
        // finds it under way.
        gate.release();
        bool sent = false;
        ASSERT_TRUE(waitUntil([&] {
            if (again && !sent) {
                again->Timer1Timer();
                // A start sets the run's timer going again.
                again->run().timer()->stop();
                sent = again->run().committed();
            }
            return !ListDevice;
        })) << "the exit goes on";
        EXPECT_EQ(endedUnderTheQuestion, endsUnderTheQuestion);
        dialogs.expectUsedUp();
        main.reset();
    }
}

namespace {

// How the adapter of a detector left in its loader goes, as seen from the exit.
struct AdapterGone
{
    const char *what;
    int msBeforeTheExit; // pulled this long before the exit, or -1: at a frame of the exit's own
    int framesFirst;     // with -1: frames the exit still sends before the adapter goes
    bool restartSilent;  // the loader leaves its restart unanswered
};

const AdapterGone C_AdapterGone[] = {
    {"pulled as the exit is pressed", 0, 0, false},
    {"pulled 1 s before", 1000, 0, false},
    {"pulled 3.3 s before", 3300, 0, false},
    {"pulled 5 s before", 5000, 0, false},
    {"pulled as the restart goes out", -1, 0, false},
    {"pulled after an unanswered restart", -1, 1, true},
};

} // namespace

// A detector programmed and left in its loader with its firmware window open; its adapter is
// pulled at one moment or another about the exit. Every exit says it and asks whether to exit
// all the same: "Нет" keeps the program with the detector still believed in its loader, and the
// next exit asks again.
TEST_F(ViewsFollow, EveryExitAsksWheneverTheAdapterOfADetectorInItsLoaderWent)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    platform::DialogStep stay;
    stay.text = QStringLiteral("\n\nВыйти из программы всё равно?");
    stay.textIsPart = true;
    stay.buttons = platform::MsgButtons::YesNo;
    for (const AdapterGone &c : C_AdapterGone) {
        SCOPED_TRACE(c.what);
        a.replug();
        a.detector().setMode(sim::Mode::Firmware);
        a.handler()->clearFaults();
        start();
        const TDevicePair p = pairAt(0);
        synchronise({p});
        ASSERT_NE(firmwareWindowOn(p, true), nullptr);
        std::mutex mutex;
        QStringList said;
        ListDevice->SetMessageSink([&](const QString &text) {
            std::lock_guard lock(mutex);
            said << text;
        });
        if (c.restartSilent)
            a.handler()->addFault(
                sim::faultOn(sim::CommandClass::LoaderReset, sim::FaultKind::Silence));
        if (c.msBeforeTheExit >= 0) {
            a.unplug();
            time->advance(c.msBeforeTheExit);
        } else {
            a.unplugAfterFrames(c.framesFirst);
        }

        stay.result = platform::MsgResult::No;
        dialogs->expect(stay);
        main->close();
        ASSERT_TRUE(waitUntil([&] { return !main->waitingToLeave(); }));
        dialogs.expectUsedUp();
        ASSERT_TRUE(ListDevice) << "the program stays";
        EXPECT_TRUE(deviceListLink().operation(p).loader);
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(said.contains(QStringLiteral("Connect00000000 adapter A1")))
                << "the exit tried the adapter";
        }

        stay.result = platform::MsgResult::Yes;
        dialogs->expect(stay);
        main->close();
        ASSERT_TRUE(waitUntil([] { return !ListDevice; }));
        dialogs.expectUsedUp();
        main.reset();
    }
}

// A detector left in its loader with its firmware window open, and its adapter pulled, or still
// listed but no longer opening. The exit, and a search, each tell the engineer of the adapter
// once, however many of their batches find it so (the window's restart carried on, the status
// query after it, the search's identification), and the exit after them tells it once more.
TEST_F(ViewsFollow, AnAdapterThatCannotBeOpenedIsToldOncePerExitAndPerSearch)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    const QString box = QStringLiteral("Connect00000000 adapter A1");
    const struct
    {
        const char *what;
        bool listed; // the search still lists the adapter
        bool search; // "USB" first, else the exit
    } cases[] = {
        {"pulled, the exit", false, false},
        {"pulled, a search", false, true},
        {"not opening, the exit", true, false},
        {"not opening, a search", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        a.replug();
        a.failOpens(0);
        a.detector().setMode(sim::Mode::Firmware);
        start();
        const TDevicePair p = pairAt(0);
        synchronise({p});
        ASSERT_NE(firmwareWindowOn(p, true), nullptr);
        if (c.listed)
            a.failOpens(-1);
        else
            a.unplug();

        dialogs->expectMessage(box);
        if (c.search) {
            dialogs->expectMessage(C_Prog_ClosedNoAnswer);
            main->USB1Click();
            ASSERT_TRUE(searchedOut());
            ASSERT_EQ(ListDevice->Count(), c.listed ? 1 : 0);
        } else {
            dialogs->expect(exitQuestion({}, platform::MsgResult::No));
            ASSERT_TRUE(exitKept());
        }
        flushDeletes();
        dialogs.expectUsedUp();
        ASSERT_TRUE(ListDevice) << "the program stays";

        // The exit after it tries a listed adapter once more, and tells it once; one the search
        // did not list it does not try.
        if (c.listed || !c.search)
            dialogs->expectMessage(box);
        dialogs->expect(exitQuestion({}, platform::MsgResult::Yes));
        ASSERT_TRUE(exited());
        dialogs.expectUsedUp();
        main.reset();
    }
}

// A detector left in its loader, and then another detector behind its adapter (the cable moved to
// the next one): whether a search found the other one or the exit's own status query is answered
// by it, its identification tells it apart, and the exit still names the first detector as the
// synchronisation named it. The first detector itself answering in its firmware (restarted
// meanwhile) lets the exit go without a word.
TEST_F(ViewsFollow, TheExitNamesADetectorLeftInItsLoaderWhateverAnswersBehindItsAdapter)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    const struct
    {
        const char *what;
        bool another; // another detector answers, else the first one in its firmware
        bool search;  // "USB" before the exit
    } cases[] = {
        {"another detector, found by a search", true, true},
        {"another detector, answering the exit", true, false},
        {"the detector itself, found by a search", false, true},
        {"the detector itself, answering the exit", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        a.handler()->withDetector([](sim::DetectorModel &d) {
            d.version().setWord("SerialMake", 123);
            d.version().setWord("UID0", 0x0012AB34);
            d.setMode(sim::Mode::Firmware);
        });
        start();
        const TDevicePair p = pairAt(0);
        synchronise({p});
        const QString name = deviceListLink().name(p);
        ASSERT_FALSE(name.isEmpty());
        switchIntoLoader(p);
        ASSERT_TRUE(deviceListLink().operation(p).loader);
        time->advance(1000); // the loader has started
        a.handler()->withDetector([&](sim::DetectorModel &d) {
            if (c.another) {
                d.version().setWord("SerialMake", 125);
                d.version().setWord("UID0", 0x0012AB36);
            }
            d.setMode(sim::Mode::Firmware);
        });
        if (c.search) {
            main->USB1Click();
            ASSERT_TRUE(searchedOut());
            ASSERT_EQ(ListDevice->Count(), 1);
            EXPECT_FALSE(deviceListLink().operation(pairAt(0)).loader);
        }
        if (c.another) {
            const QString said = C_Exit_NoAnswerInLoader.arg(name);
            dialogs->expect(exitQuestion(said, platform::MsgResult::No));
            ASSERT_TRUE(exitKept()) << "the program stays";
            dialogs.expectUsedUp();
            dialogs->expect(exitQuestion(said, platform::MsgResult::Yes));
        }
        ASSERT_TRUE(exited());
        dialogs.expectUsedUp();
        main.reset();
    }
}

// A search that does not find the adapter of a detector left in its loader: the exit still says
// it, named as the synchronisation named it, and asks whether to exit all the same.
TEST_F(ViewsFollow, TheExitAsksAboutADetectorInItsLoaderWhoseAdapterTheSearchDidNotFind)
{
    sim::SimAdapter &a = twoDetectors().first;
    start();
    const TDevicePair p = pairAt(0);
    synchronise({p, pairAt(1)});
    ListDevice->SetMessageSink([](const QString &) {});
    const QString name = deviceListLink().name(p);
    ASSERT_FALSE(name.isEmpty());
    ASSERT_NE(firmwareWindowOn(p, true), nullptr);
    a.unplug();

    // The search restarts it in vain and says so; it then lists the other adapter alone.
    dialogs->expectMessage(C_Prog_ClosedNoAnswer);
    main->USB1Click();
    ASSERT_TRUE(searchedOut());
    dialogs.expectUsedUp();
    ASSERT_EQ(ListDevice->Count(), 1);

    platform::DialogStep leave;
    leave.text =
        C_Exit_NoAnswerInLoader.arg(name) + QStringLiteral("\n\nВыйти из программы всё равно?");
    leave.buttons = platform::MsgButtons::YesNo;
    leave.result = platform::MsgResult::No;
    dialogs->expect(leave);
    main->close();
    ASSERT_TRUE(waitUntil([&] { return !main->waitingToLeave(); }));
    dialogs.expectUsedUp();
    ASSERT_TRUE(ListDevice);

    leave.result = platform::MsgResult::Yes;
    dialogs->expect(leave);
    main->close();
    ASSERT_TRUE(waitUntil([] { return !ListDevice; }));
    dialogs.expectUsedUp();
}
