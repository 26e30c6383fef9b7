#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/active_detector_chooser.h"
#include "app/firmware_model.h"
#include "app/firmware_window.h"
#include "archive/scanner_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "ui/write_failure.h"

using namespace connection_test;
using C = sim::CommandClass;

namespace {

QByteArray randomBytes(int size, uint32_t seed)
{
    std::mt19937 gen(seed);
    QByteArray out(size, 0);
    for (char &c : out)
        c = char(gen() & 0xFF);
    return out;
}

class Firmware : public LinkFixture
{
protected:
    QTemporaryDir dir;
    sim::SimAdapter *a = nullptr;

    QString imageFile(const QByteArray &bytes, const QString &name = "image.bin")
    {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }

    void connectOne()
    {
        a = &bus->addDetector("A1");
        connectAll();
        a->handler()->clearLog();
    }
    // One case of a table: a bus of its own with one detector, connected.
    void connectAnew()
    {
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        connectOne();
    }
    // What a window on the connected detector is created with.
    ToolWindowContext firstContext()
    {
        ToolWindowContext ctx;
        ctx.pair = pairAt(0);
        ctx.link = &deviceListLink();
        return ctx;
    }

    // Ticks as the window's timer would, the virtual clock moving with the ticks (the loader
    // takes its time to start); stops once the model is idle again.
    int runOut(FirmwareModel &m, int limit = 2000)
    {
        int ticks = 0;
        while (m.busy() && ticks < limit) {
            if (!waitUntil([&] { return deviceListLink().idle(pairAt(0)); }))
                break;
            m.run().tick();
            time->advance(FirmwareModel::C_Timer_Ms);
            ++ticks;
        }
        return ticks;
    }

    std::vector<uint8_t> flash(std::size_t length)
    {
        const std::vector<uint8_t> &f = a->detector().flash();
        return {f.begin(), f.begin() + std::ptrdiff_t(length)};
    }

    static std::vector<uint8_t> bytes(const QByteArray &b) { return {b.begin(), b.end()}; }

    std::vector<std::size_t> writeLengths()
    {
        std::vector<std::size_t> out;
        for (const sim::LogEntry &e : a->handler()->log())
            if (e.cls == C::LoaderWrite)
                out.push_back(e.request.size());
        return out;
    }
};

} // namespace

TEST_F(Firmware, ImagesArePaddedToWordsAndEmptyOrOversizedFilesAreRefused)
{
    struct Case
    {
        int size;
        int image; // 0: refused
    } cases[] = {{1000, 1000}, {1001, 1004}, {1 << 20, 1 << 20}, {0, 0}, {(1 << 20) + 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const FirmwareImage img = readFirmwareImage(imageFile(QByteArray(c.size, '\x11')));
        if (c.image == 0) {
            EXPECT_FALSE(img.error.isEmpty());
            EXPECT_TRUE(img.bytes.empty());
            continue;
        }
        EXPECT_TRUE(img.error.isEmpty()) << img.error.toStdString();
        ASSERT_EQ(img.bytes.size(), std::size_t(c.image));
        for (int i = c.size; i < c.image; ++i)
            EXPECT_EQ(img.bytes[std::size_t(i)], 0xFF);
    }

    // A refused file leaves a loaded image as it was.
    connectOne();
    FirmwareModel m(&deviceListLink(), pairAt(0));
    const QString good = imageFile(QByteArray(1000, '\x22'), "good.bin");
    ASSERT_TRUE(m.loadFile(good));
    EXPECT_EQ(m.status(), C_Prog_Ready);
    for (int size : {0, (1 << 20) + 1}) {
        dialogs->expectMessageContaining(size ? "больше допустимого (1048576 байт)" : "пуст");
        EXPECT_FALSE(m.loadFile(imageFile(QByteArray(size, '\x33'), "bad.bin")));
        EXPECT_EQ(m.fileName(), good);
        EXPECT_EQ(m.imageLength(), 1000u);
        EXPECT_EQ(m.status(), C_Prog_Ready);
    }
}

// The whole path against the simulated loader: status 0, write enable and go-to-programming, the
// countdown, status 1, then 300 000 bytes in batches of 8, 8 and 3 blocks, each read back.
TEST_F(Firmware, AFullRunSwitchesToTheLoaderAndLeavesTheImageInFlash)
{
    connectOne();
    const QByteArray image = randomBytes(300000, 7);
    FirmwareModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.loadFile(imageFile(image)));
    ASSERT_TRUE(m.program());
    EXPECT_EQ(m.status(), C_Prog_Checking);
    EXPECT_FALSE(m.program()); // no second loop under the first
    EXPECT_FALSE(m.loadFile(imageFile(QByteArray(4, 0), "other.bin")));

    // Ticks until the status is asked again: nothing before the countdown has run out.
    int ticks = 0;
    while (m.phase() != FirmwareModel::Phase::QueryAgain && ticks < 100) {
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
        m.run().tick();
        time->advance(FirmwareModel::C_Timer_Ms);
        ++ticks;
        if (m.phase() == FirmwareModel::Phase::WaitLoader) {
            EXPECT_EQ(m.status(), C_Prog_Entering);
        }
    }
    // One tick for the status, one for the switch, nineteen of countdown, then the query.
    EXPECT_EQ(ticks, 21);
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_Done);
    EXPECT_EQ(flash(image.size()), bytes(image));
    EXPECT_EQ(m.progressMaximum(), 38);
    EXPECT_EQ(m.progressValue(), 38);

    std::vector<C> head;
    for (const sim::LogEntry &e : a->handler()->log())
        if (head.size() < 4)
            head.push_back(e.cls);
    EXPECT_EQ(head, (std::vector<C>{C::LoaderStatus, C::WriteKey, C::GotoLoader, C::LoaderStatus}));
    std::vector<std::size_t> expected(18, 16384 + 15);
    expected.push_back(5088 + 15);
    EXPECT_EQ(writeLengths(), expected);
    EXPECT_EQ(a->handler()->count(C::LoaderRead), 19);
}

// Programmed, the detector stays in its loader, which answers no other frame: until the restart
// another window's poll skips instead of giving the adapter up, and a press is refused once the
// loader answered its status query; after the restart both go out again. It is the detector's state
// that keeps them out, not the window's hold: the loader is known to the link from the status query
// or the switch on.
TEST_F(Firmware, TheDetectorLeftInItsLoaderIsTheWindowsUntilItsRestart)
{
    connectOne();
    a->detector().setMode(sim::Mode::Loader);
    BatchRun scanner(&deviceListLink(), 1000), settings(&deviceListLink(), 500);
    scanner.setPair(pairAt(0));
    settings.setPair(pairAt(0));
    std::vector<TBatchOutcome> told;
    settings.onFinished = [&](const TBatchOutcome &o) {
        told.push_back(o);
    };
    const auto finish = [&](BatchRun &run) {
        return waitUntil([&] {
            run.tick();
            return !run.running();
        });
    };
    auto m = std::make_unique<FirmwareModel>(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m->loadFile(imageFile(randomBytes(20000, 3))));
    ASSERT_TRUE(m->program());
    runOut(*m);
    ASSERT_EQ(m->status(), C_Prog_Done);

    a->handler()->clearLog();
    EXPECT_FALSE(scanner.startPoll({BatchCommand::reg(Read_Scan_parametr)}));
    EXPECT_FALSE(scanner.running());
    // The press asks the loader first, which answers: refused in the loader's words.
    EXPECT_TRUE(settings.start({BatchCommand::reg(Read_command_reg_Servese_parametr)}));
    ASSERT_TRUE(finish(settings));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(failedReadLine(told[0], {}), C_Msg_DetectorInLoader);
    EXPECT_EQ(a->handler()->log().size(), 1u);
    EXPECT_EQ(a->handler()->count(C::LoaderStatus), 1);
    EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));

    ASSERT_TRUE(m->restart());
    runOut(*m);
    EXPECT_EQ(m->status(), C_Prog_Restarted);
    time->advance(10000); // the detector's own restart
    EXPECT_TRUE(scanner.startPoll({BatchCommand::reg(Read_Scan_parametr)}));
    ASSERT_TRUE(finish(scanner));

    ASSERT_TRUE(m->program());
    runOut(*m);
    ASSERT_EQ(m->status(), C_Prog_Done);
    EXPECT_TRUE(m->verified());
    EXPECT_FALSE(scanner.startPoll({BatchCommand::reg(Read_Scan_parametr)}));
    EXPECT_EQ(deviceListLink().operation(pairAt(0)).holder, 0u);
    EXPECT_TRUE(deviceListLink().operation(pairAt(0)).loader);
    a->handler()->clearLog();
    EXPECT_TRUE(settings.start({BatchCommand::reg(Read_command_reg_Servese_parametr)}));
    ASSERT_TRUE(finish(settings));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[1].has(TBatchFault::InLoader));
    EXPECT_EQ(a->handler()->log().size(), 1u);
    EXPECT_EQ(a->handler()->count(C::LoaderStatus), 1);
}

TEST_F(Firmware, ALoaderAlreadyRunningIsWrittenAtOnce)
{
    connectOne();
    a->detector().setMode(sim::Mode::Loader);
    const QByteArray image = randomBytes(1000, 3);
    FirmwareModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.loadFile(imageFile(image)));
    ASSERT_TRUE(m.program());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_Done);
    EXPECT_EQ(a->handler()->count(C::WriteKey), 0);
    EXPECT_EQ(a->handler()->count(C::GotoLoader), 0);
    EXPECT_EQ(writeLengths(), std::vector<std::size_t>{1000 + 15});
    EXPECT_EQ(flash(1000), bytes(image));
    EXPECT_EQ(m.progressMaximum(), 2); // a partial block still gives the bar an end
}

// Faults at block 9 (the second batch) of a 300 000-byte image, in the loader.
TEST_F(Firmware, FaultsEndInTheRightMessageAndRewriteOrStop)
{
    const uint32_t block9 = C_Flash_Base + 9 * C_Flash_Block;
    const uint32_t word = block9 + 0x124;
    struct Case
    {
        const char *name;
        sim::Fault fault;
        QString status;
        int writes; // loader write frames, -1: not checked
        bool flashEqual;
    };
    auto fault = [](sim::FaultKind kind, C cls, int count, int skip = 0, uint32_t target = 0,
                    int value = 0) {
        sim::Fault f;
        f.kind = kind;
        f.scope.cls = cls;
        f.count = count;
        f.skip = skip;
        f.target = target;
        f.value = value;
        return f;
    };
    const Case cases[] = {
        {"one flipped read-back byte",
         fault(sim::FaultKind::FlashReadBack, C::LoaderRead, 1, 0, word), C_Prog_Done, 19 + 8,
         true},
        {"a stuck byte", fault(sim::FaultKind::FlashReadBack, C::LoaderRead, -1, 0, word),
         C_Prog_Failed + "08024124", 8 + 5 * 8, false},
        {"silence from block 9", fault(sim::FaultKind::Silence, C::LoaderWrite, -1, 9),
         C_Prog_LinkFailed, -1, false},
        {"bad CRC x4 on a read", fault(sim::FaultKind::BadCrc, C::LoaderRead, 4, 9),
         C_Prog_LinkFailed, 16, false},
        {"short length word", fault(sim::FaultKind::LoaderLength, C::LoaderRead, -1, 9, 0, 100),
         C_Prog_LinkFailed, 16, false},
    };
    const QByteArray image = randomBytes(300000, 11);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connectAnew();
        a->detector().setMode(sim::Mode::Loader);
        a->handler()->addFault(c.fault);
        {
            FirmwareModel m(&deviceListLink(), pairAt(0));
            ASSERT_TRUE(m.loadFile(imageFile(image)));
            ASSERT_TRUE(m.program());
            runOut(m);
            EXPECT_EQ(m.status(), c.status);
            EXPECT_FALSE(m.busy());
            if (c.writes >= 0) {
                EXPECT_EQ(int(writeLengths().size()), c.writes);
            }
            EXPECT_EQ(flash(image.size()) == bytes(image), c.flashEqual);
        }
        flushDeletes();
        DestroyClass();
    }
}

TEST_F(Firmware, LoaderStatusOtherThanReadyIsReported)
{
    struct Case
    {
        const char *name;
        bool neverReady;
        QString message;
    } cases[] = {{"status 2 at the first query", false, C_Prog_ExchangeFault},
                 {"a loader that never gets ready", true, C_Prog_NoLoader}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connectAnew();
        if (c.neverReady) {
            a->detector().behaviour().loaderReadyStatus = 0;
        } else {
            sim::Fault f;
            f.kind = sim::FaultKind::LoaderStatus;
            f.value = 2;
            f.count = 1;
            a->handler()->addFault(f);
        }
        {
            FirmwareModel m(&deviceListLink(), pairAt(0));
            ASSERT_TRUE(m.loadFile(imageFile(QByteArray(64, 1))));
            dialogs->expectMessage(c.message);
            ASSERT_TRUE(m.program());
            runOut(m);
            dialogs.expectUsedUp();
            EXPECT_EQ(m.status(), c.message);
            EXPECT_EQ(a->handler()->count(C::LoaderWrite), 0);
            EXPECT_EQ(a->handler()->count(C::GotoLoader), c.neverReady ? 1 : 0);
        }
        flushDeletes();
        DestroyClass();
    }
}

// A comparison says "the same" only for flash it really read, and reads only a loader: the
// loader's status query goes first.
TEST_F(Firmware, CompareTellsEqualFromDifferentAndNeverPassesAnUnreadFlash)
{
    connectOne();
    a->detector().setMode(sim::Mode::Loader);
    const QByteArray image = randomBytes(40000, 5);
    std::copy(image.begin(), image.end(), a->detector().flash().begin());
    FirmwareModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.loadFile(imageFile(image)));
    const auto sent = [&] {
        std::vector<C> out;
        for (const sim::LogEntry &e : a->handler()->log())
            out.push_back(e.cls);
        return out;
    };
    ASSERT_TRUE(m.compare());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_Same);
    EXPECT_EQ(m.progressMaximum(), 3);
    EXPECT_EQ(m.progressValue(), 3);
    EXPECT_EQ(sent(),
              (std::vector<C>{C::LoaderStatus, C::LoaderRead, C::LoaderRead, C::LoaderRead}));

    a->detector().flash()[39999] ^= 0x80; // only the last byte differs
    ASSERT_TRUE(m.compare());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_Different);
    a->detector().flash()[39999] ^= 0x80;

    // A read dropped after four bad replies ends in the link error although the flash holds the
    // image.
    sim::Fault crc;
    crc.kind = sim::FaultKind::BadCrc;
    crc.scope.cls = C::LoaderRead;
    crc.count = 4;
    a->handler()->addFault(crc);
    ASSERT_TRUE(m.compare());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_LinkFailed);

    // Restarted into its firmware behind the link's back (which knew the loader from the queries
    // above), the detector gets the status query and the identification that tells it is the
    // detector believed there: no loader read, the adapter still accepting, and the window says
    // the comparison needs the loader.
    ASSERT_TRUE(deviceListLink().operation(pairAt(0)).loader);
    a->detector().setMode(sim::Mode::Firmware);
    a->handler()->clearLog();
    ASSERT_TRUE(m.compare());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_CompareNotInLoader);
    EXPECT_EQ(sent(), (std::vector<C>{C::LoaderStatus, C::Identity}));
    EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));
    EXPECT_FALSE(deviceListLink().operation(pairAt(0)).loader);

    // Back in its loader, the detector is compared again.
    a->detector().setMode(sim::Mode::Loader);
    ASSERT_TRUE(m.compare());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_Same);
}

TEST_F(Firmware, RestartReportsItsEndAndTimeOutsFollowTheWindow)
{
    connectOne();
    a->detector().setMode(sim::Mode::Loader);
    {
        FirmwareModel m(&deviceListLink(), pairAt(0));
        ASSERT_TRUE(m.restart());
        EXPECT_EQ(m.status(), C_Prog_Restarting);
        runOut(m);
        EXPECT_EQ(m.status(), C_Prog_Restarted);
        EXPECT_EQ(a->handler()->count(C::LoaderReset), 1);
        EXPECT_EQ(a->readTimeoutMs(), 2000u);
    }
    BatchRun run(&deviceListLink(), 500);
    run.setPair(pairAt(0));
    ASSERT_TRUE(run.start({BatchCommand::reg(Read_command_reg_Servese_parametr)}));
    ASSERT_TRUE(waitUntil([&] {
        run.tick();
        return !run.running();
    }));
    EXPECT_EQ(a->readTimeoutMs(), 500u);
}

// Closed on a detector in its loader, the window is gone before its restart and the status query
// after it are over: the loader's frames keep the window's time-outs until the carried run's last
// batch, and the next batch of any window has the normal ones again.
TEST_F(Firmware, TheCarriedRestartKeepsTheWindowsTimeOutsToItsLastBatch)
{
    connectOne();
    std::vector<BatchRun::CarriedReport> told;
    BatchRun::setCarriedReportSink([&](const BatchRun::CarriedReport &r) { told.push_back(r); });
    {
        QPointer<TfmProg> w = new TfmProg(firstContext());
        ASSERT_TRUE(w->model().loadFile(imageFile(QByteArray(1000, 'x'))));
        ASSERT_TRUE(w->model().enterLoader());
        runOut(w->model());
        ASSERT_TRUE(deviceListLink().operation(pairAt(0)).loader);
        time->advance(1000);
        // Neither the restart nor the status query is answered.
        a->handler()->addFault(sim::faultOn(C::LoaderReset, sim::FaultKind::Silence));
        a->handler()->addFault(sim::faultOn(C::LoaderStatus, sim::FaultKind::Silence));
        dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
        w->close();
        flushDeletes();
        ASSERT_TRUE(w.isNull());
    }
    ASSERT_TRUE(waitUntil([&] {
        time->advance(100);
        return BatchRun::windowlessRunning() == 0;
    }));
    dialogs.expectUsedUp();
    EXPECT_GT(a->handler()->count(C::LoaderStatus), 0);
    EXPECT_EQ(a->readTimeoutMs(), 2000u) << "the status query went out with the window's";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, C_Prog_ClosedNoAnswer);
    EXPECT_TRUE(told[0].leftInLoader);
    EXPECT_TRUE(deviceListLink().operation(pairAt(0)).loader) << "the belief stays";
    BatchRun::setCarriedReportSink({});

    a->handler()->clearFaults();
    deviceListLink().setAccepting(pairAt(0), true); // it gave up
    BatchRun run(&deviceListLink(), 500);
    run.setPair(pairAt(0));
    ASSERT_TRUE(run.start({BatchCommand::reg(Read_command_statusProgramm)}));
    ASSERT_TRUE(waitUntil([&] {
        run.tick();
        return !run.running();
    }));
    EXPECT_EQ(a->readTimeoutMs(), 500u);
}

// The real window: every button but the running loop's own stays off while it runs; closing it
// in the middle of a read leaves the batch running on buffers it still shares.
TEST_F(Firmware, WindowLocksItsButtonsDuringALoopAndClosesSafelyMidRead)
{
    connectOne();
    a->detector().setMode(sim::Mode::Loader);
    const ToolWindowContext ctx = firstContext();
    QPointer<TfmProg> w = new TfmProg(ctx);
    w->model().run().timer()->stop(); // the test gives the ticks
    EXPECT_EQ(w->Edit2->text(), C_Prog_ChooseFile);
    EXPECT_EQ(w->Edit1->text(), C_Prog_NoFile);
    EXPECT_FALSE(w->SpeedButton2->isEnabled());
    EXPECT_FALSE(w->SpeedButton3->isEnabled());
    const QString path = imageFile(randomBytes(200000, 9));
    dialogs->expectOpenFile(path);
    w->SpeedButton1->click();
    EXPECT_EQ(w->Edit1->text(), path);
    EXPECT_EQ(w->Edit2->text(), C_Prog_Ready);

    SleepGate gate;
    gate.install(time.clock());
    w->SpeedButton3->click();
    // The loader answers the status query; the first read batch is held in flight.
    ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
    gate.hold();
    w->Timer1Timer();
    ASSERT_EQ(w->model().phase(), FirmwareModel::Phase::Comparing);
    for (QToolButton *b :
         {w->SpeedButton1, w->SpeedButton2, w->SpeedButton3, w->SpeedButton4, w->SpeedButton5})
        EXPECT_FALSE(b->isEnabled());
    // The status query told the link of the loader, and no verified image is in the flash.
    dialogs->expectMessage(C_Prog_AskRestart, platform::MsgResult::Yes);
    w->close();
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
    EXPECT_GE(a->handler()->count(C::LoaderRead), 1);
    // The restart said yes to follows the read batch, carried on for the closed window.
    ASSERT_TRUE(waitUntil([] { return BatchRun::windowlessRunning() == 0; }));
    flushDeletes();
    EXPECT_EQ(a->handler()->count(C::LoaderReset), 1);
    EXPECT_FALSE(deviceListLink().operation(pairAt(0)).loader);
}

// "Загрузчик" sends the write enable and the switch into the loader, and nothing after them:
// no status query, no write, whatever the timer does next. Without an image it does nothing.
TEST_F(Firmware, TheLoaderButtonSendsEnableAndSwitchOnly)
{
    connectOne();
    const ToolWindowContext ctx = firstContext();
    QPointer<TfmProg> w = new TfmProg(ctx);
    w->model().run().timer()->stop(); // the test gives the ticks
    EXPECT_FALSE(w->SpeedButton5->isEnabled());
    w->SpeedButton5->click();
    EXPECT_FALSE(w->model().enterLoader()) << "no image chosen";
    dialogs->expectOpenFile(imageFile(randomBytes(1000, 5)));
    w->SpeedButton1->click();
    ASSERT_TRUE(w->SpeedButton5->isEnabled());
    w->SpeedButton5->click();
    for (int tick = 0; tick < 100; ++tick) {
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
        w->Timer1Timer();
        time->advance(FirmwareModel::C_Timer_Ms);
    }
    EXPECT_FALSE(w->model().busy());
    std::vector<C> sent;
    for (const sim::LogEntry &e : a->handler()->log())
        sent.push_back(e.cls);
    EXPECT_EQ(sent, (std::vector<C>{C::WriteKey, C::GotoLoader}));
    EXPECT_TRUE(w->SpeedButton2->isEnabled()) << "programming may follow by hand";
    delete w.data();
}

// A switch into the loader whose reply is lost, spoilt or cut, from either button: the loader's
// status query after it finds the loader running, so the switch is not sent again, and the
// window goes on as after an answered switch (programming to its end, or the loader state).
TEST_F(Firmware, ASwitchWithoutAValidReplyIsSettledByTheStatusQueryFromEitherButton)
{
    const struct
    {
        const char *name;
        sim::FaultKind fault;
        int value;
    } faults[] = {{"reply lost", sim::FaultKind::Silence, 0},
                  {"reply spoilt", sim::FaultKind::BadCrc, 0},
                  {"reply cut", sim::FaultKind::Truncate, 5}};
    const struct
    {
        const char *name;
        QToolButton *TfmProg::*button;
        std::vector<C> head; // the frames sent first, in order
        QString status;
    } buttons[] = {
        {"Программировать",
         &TfmProg::SpeedButton2,
         {C::LoaderStatus, C::WriteKey, C::GotoLoader, C::LoaderStatus, C::LoaderStatus,
          C::LoaderWrite, C::LoaderRead},
         C_Prog_Done},
        {"Включить режим программирования",
         &TfmProg::SpeedButton5,
         {C::WriteKey, C::GotoLoader, C::LoaderStatus},
         C_Prog_InLoader},
    };
    for (const auto &f : faults)
        for (const auto &press : buttons) {
            SCOPED_TRACE(std::string(f.name) + ", " + press.name);
            connectAnew();
            a->handler()->addFault(sim::faultOn(C::GotoLoader, f.fault, 1, f.value));
            const ToolWindowContext ctx = firstContext();
            auto w = std::make_unique<TfmProg>(ctx);
            w->model().run().timer()->stop(); // the test gives the ticks
            const QByteArray image = randomBytes(1000, 41);
            dialogs->expectOpenFile(imageFile(image));
            w->SpeedButton1->click();
            (w.get()->*press.button)->click();
            runOut(w->model());
            EXPECT_EQ(w->Edit2->text(), press.status);
            std::vector<C> sent;
            for (const sim::LogEntry &e : a->handler()->log())
                sent.push_back(e.cls);
            ASSERT_GE(sent.size(), press.head.size());
            EXPECT_EQ(std::vector<C>(sent.begin(), sent.begin() + long(press.head.size())),
                      press.head);
            EXPECT_EQ(a->handler()->count(C::GotoLoader), 1) << "no second switch into a loader";
            EXPECT_EQ(a->handler()->count(C::WriteKey), 1);
            EXPECT_TRUE(deviceListLink().operation(pairAt(0)).loader);
            EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));
            if (press.status == C_Prog_Done) {
                EXPECT_EQ(flash(image.size()), bytes(image));
            }
            w.reset();
            DestroyClass();
        }
}

// A scanner polling the same detector every second while the window programs it: its ticks are
// skipped from the first loader frame to the last (the loader answers no live read), the run ends
// well, and the scanner polls again once it is over. The programming press finds the scanner's
// poll in flight and waits for it, showing its loop as begun.
TEST_F(Firmware, AScannerOnTheDetectorSendsNothingWhileItIsProgrammed)
{
    connectOne();
    const ToolWindowContext ctx = firstContext();
    auto w = std::make_unique<TfmProg>(ctx);
    auto scan = std::make_unique<TfmScan>(ctx);
    scan->SetDataDev(pairAt(0));
    // The test gives the ticks; a start sets a window's timer going again.
    const auto ownTicksOnly = [&] {
        w->model().run().timer()->stop();
        scan->Timer1->stop();
    };
    ownTicksOnly();
    scan->ComboBox1->setCurrentIndex(0);
    ASSERT_EQ(scan->ComboBox1->currentText(), QStringLiteral("1 c"));
    const QByteArray image = randomBytes(300000, 13);
    dialogs->expectOpenFile(imageFile(image));
    w->SpeedButton1->click();
    ASSERT_EQ(w->Edit2->text(), C_Prog_Ready);

    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    scan->SpeedButton1->click(); // the first poll goes out at once and is held in flight
    ASSERT_TRUE(scan->poller().run().running());
    w->SpeedButton2->click();
    ownTicksOnly();
    EXPECT_TRUE(w->model().run().waiting());
    EXPECT_EQ(w->Edit2->text(), C_Prog_Checking);
    for (QToolButton *b :
         {w->SpeedButton1, w->SpeedButton2, w->SpeedButton3, w->SpeedButton4, w->SpeedButton5})
        EXPECT_FALSE(b->isEnabled());
    gate.release();
    time->setSleepHook(nullptr);

    // The program's event loop on virtual time: the window's 100 ms timer and the scanner's 1 s
    // one, each tick taken once the worker has answered what the last one started (its frames
    // take their time too).
    const int skippedBefore = scan->poller().counters().skipped;
    int64_t nextScan = time->nowMs();
    std::set<FirmwareModel::Phase> tickedIn; // where the loop stood at each of the scanner's ticks
    int step = 0;
    for (; w->model().busy() && step < 2000; ++step) {
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
        if (time->nowMs() >= nextScan) {
            tickedIn.insert(w->model().phase());
            scan->Timer1Timer();
            nextScan = time->nowMs() + 1000;
        }
        w->Timer1Timer();
        ownTicksOnly();
        time->advance(FirmwareModel::C_Timer_Ms);
    }
    EXPECT_EQ(w->Edit2->text(), C_Prog_Done);
    EXPECT_EQ(flash(image.size()), bytes(image));
    EXPECT_GE(scan->poller().counters().skipped - skippedBefore, 3);
    EXPECT_TRUE(tickedIn.count(FirmwareModel::Phase::WaitLoader));
    EXPECT_TRUE(tickedIn.count(FirmwareModel::Phase::Writing) ||
                tickedIn.count(FirmwareModel::Phase::Verifying));

    const auto isLoaderFrame = [](C c) {
        return c == C::GotoLoader || c == C::LoaderWrite || c == C::LoaderRead ||
               c == C::LoaderReset;
    };
    const std::vector<sim::LogEntry> log = a->handler()->log();
    std::size_t first = log.size(), last = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (isLoaderFrame(log[i].cls)) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, log.size());
    EXPECT_EQ(log[first].cls, C::GotoLoader);
    EXPECT_EQ(log[last].cls, C::LoaderRead);
    int liveBefore = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].cls != C::LiveRead)
            continue;
        EXPECT_FALSE(i > first && i < last) << "a live read at frame " << i;
        liveBefore += i < first;
    }
    EXPECT_EQ(liveBefore, 1) << "the poll the press waited for";

    // Programmed, the detector stays in its loader: the scanner skips on until the restart,
    // then polls again.
    ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
    const int started = scan->poller().counters().started;
    scan->Timer1Timer();
    EXPECT_EQ(scan->poller().counters().started, started);
    w->SpeedButton4->click();
    for (int ticks = 0; w->model().busy() && ticks < 100; ++ticks) {
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
        w->Timer1Timer();
        ownTicksOnly();
        time->advance(FirmwareModel::C_Timer_Ms);
    }
    ASSERT_EQ(w->Edit2->text(), C_Prog_Restarted);
    time->advance(10000); // the detector's own restart
    scan->Timer1Timer();
    EXPECT_EQ(scan->poller().counters().started, started + 1);
    scan->SpeedButton1->click();
    ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
}

// Every press begins with an empty bar, not the full one the last run left: a press that waits
// for another window's poll shows it until it starts.
TEST_F(Firmware, EveryPressBeginsWithAnEmptyBar)
{
    connectOne();
    a->detector().setMode(sim::Mode::Loader);
    const QByteArray image = randomBytes(40000, 17);
    std::copy(image.begin(), image.end(), a->detector().flash().begin());
    const ToolWindowContext ctx = firstContext();
    auto w = std::make_unique<TfmProg>(ctx);
    w->model().run().timer()->stop(); // the test gives the ticks
    dialogs->expectOpenFile(imageFile(image));
    w->SpeedButton1->click();
    const struct
    {
        const char *name;
        std::function<void(TfmProg &)> press;
    } presses[] = {
        // The comparison found the loader running, so the window keeps its loader button off;
        // the model's press is what the button would do.
        {"loader",
         [](TfmProg &w) {
             EXPECT_FALSE(w.SpeedButton5->isEnabled());
             EXPECT_TRUE(w.model().enterLoader());
         }},
        {"program",
         [](TfmProg &w) {
             w.SpeedButton2->click();
         }},
        {"restart", [](TfmProg &w) {
             w.SpeedButton4->click();
         }}};
    for (const auto &press : presses) {
        SCOPED_TRACE(press.name);
        // A comparison of the flash with the image fills the bar.
        w->SpeedButton3->click();
        runOut(w->model());
        ASSERT_EQ(w->Edit2->text(), C_Prog_Same);
        ASSERT_GT(w->ProgressBar1->value(), 0);
        ASSERT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum());
        press.press(*w);
        EXPECT_TRUE(w->model().busy());
        EXPECT_EQ(w->ProgressBar1->value(), 0);
        runOut(w->model());
    }
}

// The main window opens the window through the registry, by kind, and finds it again by pair.
TEST_F(Firmware, RegistersItsKindFromItsOwnFile)
{
    bus->addDetector("A1");
    connectAll();
    const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::Prog);
    ASSERT_NE(type, nullptr);
    const ToolWindowContext ctx = firstContext();
    std::unique_ptr<QWidget> w(type->create(ctx));
    ASSERT_NE(qobject_cast<TfmProg *>(w.get()), nullptr);
    EXPECT_EQ(type->pairOf(w.get()), std::optional<TDevicePair>(pairAt(0)));
    EXPECT_EQ(w->windowTitle(), deviceListLink().name(pairAt(0)));
}

namespace {

bool isLoaderClass(C c)
{
    return c == C::LoaderStatus || c == C::LoaderWrite || c == C::LoaderRead || c == C::LoaderReset;
}

// The firmware window and a scanner polling the same detector every second, both ticked by the
// test on virtual time.
struct ProgBeside
{
    std::unique_ptr<TfmScan> scan;
    QPointer<TfmProg> w;
    int64_t nextScan = 0;
};

} // namespace

// Closed at each moment the detector may be in its loader, the window never leaves it there:
// after a verified programming the restart goes out as it closes; before (switched only, in the
// middle of writing) it asks first, and "no" keeps it open with nothing sent. Meanwhile no
// register frame of the scanner reaches the loader, and the scanner's polls are answered again
// once the detector runs its firmware.
TEST_F(Firmware, ClosingTheWindowOnTheLoaderNeverLeavesTheDetectorThere)
{
    enum class Moment
    {
        AfterTheSwitch,
        MidWriting,
        WaitingForTheLoader,
        AfterVerifiedProgramming
    };
    const struct
    {
        const char *name;
        Moment moment;
        std::optional<platform::MsgResult> asked; // none: no question
    } cases[] = {
        {"after the switch, stay open", Moment::AfterTheSwitch, platform::MsgResult::No},
        {"after the switch, restart", Moment::AfterTheSwitch, platform::MsgResult::Yes},
        {"waiting for the loader, restart", Moment::WaitingForTheLoader, platform::MsgResult::Yes},
        {"mid-writing, restart", Moment::MidWriting, platform::MsgResult::Yes},
        {"after a verified programming", Moment::AfterVerifiedProgramming, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAnew();
        const ToolWindowContext ctx = firstContext();
        ProgBeside p;
        p.w = new TfmProg(ctx);
        p.scan = std::make_unique<TfmScan>(ctx);
        p.scan->SetDataDev(pairAt(0));
        const auto ownTicksOnly = [&] {
            if (p.w)
                p.w->model().run().timer()->stop();
            p.scan->Timer1->stop();
        };
        p.scan->ComboBox1->setCurrentIndex(0);
        p.scan->SpeedButton1->click();
        ownTicksOnly();
        const QByteArray image = randomBytes(200000, 23);
        dialogs->expectOpenFile(imageFile(image));
        p.w->SpeedButton1->click();
        // One step of the program's loop: the worker's answer, the scanner's 1 s tick when due,
        // the window's 100 ms tick.
        const auto step = [&] {
            ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
            if (time->nowMs() >= p.nextScan) {
                p.scan->Timer1Timer();
                p.nextScan = time->nowMs() + 1000;
            }
            if (p.w)
                p.w->Timer1Timer();
            ownTicksOnly();
            time->advance(FirmwareModel::C_Timer_Ms);
        };
        SleepGate gate;
        switch (c.moment) {
        case Moment::AfterTheSwitch:
            p.w->SpeedButton5->click();
            for (int i = 0; i < 100 && p.w->model().busy(); ++i)
                step();
            ASSERT_FALSE(p.w->model().busy());
            break;
        case Moment::WaitingForTheLoader:
            // The switch is answered; the loader has not answered yet.
            p.w->SpeedButton2->click();
            for (int i = 0; i < 100 && p.w->model().phase() != FirmwareModel::Phase::WaitLoader;
                 ++i)
                step();
            ASSERT_EQ(p.w->model().phase(), FirmwareModel::Phase::WaitLoader);
            break;
        case Moment::MidWriting:
            p.w->SpeedButton2->click();
            for (int i = 0; i < 200 && p.w->model().phase() != FirmwareModel::Phase::Verifying; ++i)
                step();
            ASSERT_EQ(p.w->model().phase(), FirmwareModel::Phase::Verifying);
            // The read-back of the first batch stays in flight while the window closes.
            gate.install(time.clock());
            gate.hold();
            p.w->SpeedButton4->click(); // refused: never behind a write
            break;
        case Moment::AfterVerifiedProgramming:
            p.w->SpeedButton2->click();
            for (int i = 0; i < 2000 && p.w->model().busy(); ++i)
                step();
            ASSERT_EQ(p.w->Edit2->text(), C_Prog_Done);
            break;
        }
        ASSERT_TRUE(deviceListLink().operation(pairAt(0)).loader);
        EXPECT_EQ(c.asked.has_value(), !p.w->model().verified());
        if (c.asked)
            dialogs->expectMessage(c.moment == Moment::MidWriting ? C_Prog_AskRestartWriting
                                   : c.moment == Moment::WaitingForTheLoader
                                       ? C_Prog_AskRestartEntering
                                       : C_Prog_AskRestart,
                                   *c.asked);
        const std::size_t framesBefore = a->handler()->log().size();
        p.w->close();
        flushDeletes();
        gate.release();
        time->setSleepHook(nullptr);
        dialogs.expectUsedUp();
        if (c.asked == platform::MsgResult::No) {
            ASSERT_FALSE(p.w.isNull()) << "the window stays open to program again";
            EXPECT_EQ(p.w->Edit2->text(), p.w->model().status());
            step();
            EXPECT_EQ(a->handler()->log().size(), framesBefore) << "nothing sent";
            EXPECT_TRUE(deviceListLink().operation(pairAt(0)).loader);
            delete p.w.data();
            p.scan.reset();
            DestroyClass();
            continue;
        }
        EXPECT_TRUE(p.w.isNull());
        // The restart is the closed window's last batch; the scanner keeps skipping meanwhile.
        ASSERT_TRUE(waitUntil([&] {
            step();
            return BatchRun::windowlessRunning() == 0;
        }));
        EXPECT_FALSE(deviceListLink().operation(pairAt(0)).loader);
        EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));

        // From the switch on to the restart, only loader frames went out.
        const std::vector<sim::LogEntry> log = a->handler()->log();
        std::size_t from = log.size(), to = 0;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].cls == C::GotoLoader && from == log.size())
                from = i;
            if (log[i].cls == C::LoaderReset)
                to = i;
        }
        ASSERT_LT(from, to);
        int resetsAnswered = 0;
        for (std::size_t i = from + 1; i <= to; ++i) {
            EXPECT_TRUE(isLoaderClass(log[i].cls))
                << "frame " << i << " " << sim::className(log[i].cls);
            // A restart sent while the loader was still starting got no answer: only that one
            // is sent again.
            resetsAnswered += log[i].cls == C::LoaderReset && !log[i].reply.empty();
        }
        EXPECT_EQ(resetsAnswered, 1);

        // The detector runs its firmware again: the scanner's polls are answered.
        time->advance(10000);
        const int accepted = p.scan->poller().counters().accepted;
        for (int i = 0; i < 30 && p.scan->poller().counters().accepted == accepted; ++i)
            step();
        EXPECT_GT(p.scan->poller().counters().accepted, accepted);
        p.scan.reset();
        DestroyClass();
    }
}

// The cable out in the middle of writing: "Ошибка связи.", and the detector is still known to be
// in its loader, so no other window's frame goes there. Back in, the same window's programming
// and restart reach the loader again.
TEST_F(Firmware, AfterALinkFailureInTheLoaderTheSameWindowReachesItAgain)
{
    connectOne();
    const QByteArray image = randomBytes(300000, 29);
    FirmwareModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.loadFile(imageFile(image)));
    // Out after the status, the switch, the status again and three blocks written.
    a->unplugAfterFrames(7);
    ASSERT_TRUE(m.program());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_LinkFailed);
    EXPECT_FALSE(deviceListLink().accepting(pairAt(0)));
    EXPECT_TRUE(deviceListLink().operation(pairAt(0)).loader);

    a->replug();
    BatchRun other(&deviceListLink(), 500);
    other.setPair(pairAt(0));
    deviceListLink().setAccepting(pairAt(0), true);
    EXPECT_FALSE(other.startPoll({BatchCommand::reg(Read_Scan_parametr)}));
    deviceListLink().setAccepting(pairAt(0), false);

    a->handler()->clearLog();
    ASSERT_TRUE(m.program());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_Done);
    EXPECT_EQ(flash(image.size()), bytes(image));
    EXPECT_EQ(a->handler()->count(C::GotoLoader), 0) << "the loader answered its status at once";
    ASSERT_TRUE(m.restart());
    runOut(m);
    EXPECT_EQ(m.status(), C_Prog_Restarted);
    EXPECT_FALSE(deviceListLink().operation(pairAt(0)).loader);
}

// A loader restart whose reply is spoilt is not sent again: the status query after it tells
// whether the loader still runs, and the window says the reply was spoilt.
TEST_F(Firmware, ASpoiltRestartReplyIsNotSentAgain)
{
    const struct
    {
        const char *name;
        sim::FaultKind fault;
        int value;
        QString status;
    } cases[] = {
        {"bad CRC", sim::FaultKind::BadCrc, 0, C_Prog_RestartSpoiltDone},
        {"cut short", sim::FaultKind::Truncate, 8, C_Prog_RestartSpoiltDone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAnew();
        a->detector().setMode(sim::Mode::Loader);
        {
            FirmwareModel m(&deviceListLink(), pairAt(0));
            ASSERT_TRUE(m.loadFile(imageFile(randomBytes(1000, 31))));
            ASSERT_TRUE(m.program());
            runOut(m);
            ASSERT_EQ(m.status(), C_Prog_Done);
            a->handler()->clearLog();
            a->handler()->addFault(sim::faultOn(C::LoaderReset, c.fault, 1, c.value));
            ASSERT_TRUE(m.restart());
            runOut(m);
            EXPECT_EQ(m.status(), c.status);
            EXPECT_EQ(a->handler()->count(C::LoaderReset), 1);
            EXPECT_GE(a->handler()->count(C::LoaderStatus), 1);
            EXPECT_FALSE(deviceListLink().operation(pairAt(0)).loader);
            EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));
        }
        DestroyClass();
    }
}

// A detector the link believes in its loader, with no window working on it, is asked before a
// press is refused: another window's press and the chooser's check send the loader's status query
// first, as part of the same press. Restarted into its firmware behind the link's back, the
// detector answers 0, its identification tells it is the detector believed there, and the press
// goes on with its own frames; really in its loader, the press is refused in the loader's words,
// only the status query sent. Meanwhile the scanner's line names the loader in place of
// "Связь: ОК".
TEST_F(Firmware, ADetectorBelievedInItsLoaderIsAskedBeforeAPressIsRefused)
{
    enum class Press
    {
        Read,
        Check,
        ClosedWhileAsking // the window of the read closes while the loader is asked
    };
    const struct
    {
        const char *name;
        Press press;
        bool inLoader;
        std::vector<C> sent;
    } cases[] = {
        {"a read, the firmware runs",
         Press::Read,
         false,
         {C::LoaderStatus, C::Identity, C::SystemRead}},
        {"a read, the loader runs", Press::Read, true, {C::LoaderStatus}},
        {"the check, the firmware runs",
         Press::Check,
         false,
         {C::LoaderStatus, C::Identity, C::Identity}},
        {"the check, the loader runs", Press::Check, true, {C::LoaderStatus}},
        {"a read closed while asking, the firmware runs",
         Press::ClosedWhileAsking,
         false,
         {C::LoaderStatus, C::Identity}},
    };
    const QString loaderLine = QString::fromUtf8(C_Scan_LinkLoader);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAnew();
        const ToolWindowContext ctx = firstContext();
        auto scan = std::make_unique<TfmScan>(ctx);
        scan->SetDataDev(pairAt(0));
        {
            FirmwareModel m(&deviceListLink(), pairAt(0));
            ASSERT_TRUE(m.loadFile(imageFile(randomBytes(1000, 43))));
            ASSERT_TRUE(m.enterLoader());
            runOut(m);
            ASSERT_EQ(m.status(), C_Prog_InLoader);
        }
        ASSERT_TRUE(deviceListLink().operation(pairAt(0)).loader);
        EXPECT_EQ(scan->poller().statusText(), loaderLine);
        EXPECT_LE(scan->StatusPanel0->fontMetrics().horizontalAdvance(loaderLine),
                  scan->StatusPanel0->width());
        time->advance(1000); // the loader has started
        if (!c.inLoader)
            a->detector().setMode(sim::Mode::Firmware);
        a->handler()->clearLog();
        switch (c.press) {
        case Press::Read: {
            BatchRun run(&deviceListLink(), 500);
            run.setPair(pairAt(0));
            std::vector<TBatchOutcome> told;
            run.onFinished = [&](const TBatchOutcome &o) {
                told.push_back(o);
            };
            EXPECT_TRUE(run.start({BatchCommand::reg(Read_command_reg_Servese_parametr)}));
            ASSERT_TRUE(waitUntil([&] {
                run.tick();
                return !run.running();
            }));
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].failed(), c.inLoader) << told[0].describe();
            EXPECT_EQ(failedReadLine(told[0], "связь"),
                      c.inLoader ? C_Msg_DetectorInLoader : "связь");
            break;
        }
        case Press::ClosedWhileAsking: {
            // Nothing of a closed window's press goes out after the question it asked first.
            auto run = std::make_unique<BatchRun>(&deviceListLink(), 500);
            run->setPair(pairAt(0));
            EXPECT_TRUE(run->start({BatchCommand::reg(Read_command_reg_Servese_parametr)}));
            run.reset();
            ASSERT_TRUE(waitUntil([&] {
                time->advance(100);
                return BatchRun::windowlessRunning() == 0 && deviceListLink().idle(pairAt(0));
            }));
            break;
        }
        case Press::Check: {
            ChooserModel chooser(&deviceListLink());
            chooser.Act_Active(pairAt(0));
            ASSERT_TRUE(chooser.selectRow(1));
            if (c.inLoader)
                dialogs->expectMessage(QString::fromUtf8(C_Msg_DetectorInLoader));
            ASSERT_TRUE(chooser.recheckSelected());
            ASSERT_TRUE(waitUntil([&] {
                chooser.tick();
                return !chooser.ScanConnect();
            }));
            dialogs.expectUsedUp();
            if (!c.inLoader) {
                EXPECT_EQ(chooser.rows()[1].cells[3], C_Link_Ok);
            }
            break;
        }
        }
        std::vector<C> sent;
        for (const sim::LogEntry &e : a->handler()->log())
            sent.push_back(e.cls);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(deviceListLink().operation(pairAt(0)).loader, c.inLoader);
        EXPECT_EQ(deviceListLink().operation(pairAt(0)).holder, 0u) << "the press let go";
        EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));
        EXPECT_EQ(scan->poller().statusText(),
                  c.inLoader ? loaderLine : QString::fromUtf8(C_Scan_LinkOk));
        scan.reset();
        DestroyClass();
    }
}

// "Проверить соединение" is a press like any window's: while programming holds the detector, in
// a batch or between two of them (the wait for the loader), it is refused with the busy message
// and sends nothing; the programming goes on to its end.
TEST_F(Firmware, TheChoosersCheckNeverCutsIntoProgramming)
{
    connectOne();
    FirmwareModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.loadFile(imageFile(randomBytes(100000, 37))));
    ChooserModel chooser(&deviceListLink());
    chooser.Act_Active(pairAt(0));
    ASSERT_TRUE(chooser.selectRow(1));
    // "Проверить соединение", ticked by the chooser's timer until it ended.
    const auto check = [&] {
        return chooser.recheckSelected() && waitUntil([&] {
                   chooser.tick();
                   return !chooser.ScanConnect();
               });
    };
    std::set<FirmwareModel::Phase> refusedIn;
    ASSERT_TRUE(m.program());
    for (int i = 0; i < 2000 && m.busy(); ++i) {
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
        const FirmwareModel::Phase phase = m.phase();
        if ((phase == FirmwareModel::Phase::WaitLoader || phase == FirmwareModel::Phase::Writing) &&
            !refusedIn.count(phase)) {
            const int identities = a->handler()->count(C::Identity);
            dialogs->expectMessage(QString::fromUtf8(C_Msg_DetectorBusy));
            ASSERT_TRUE(check());
            dialogs.expectUsedUp();
            EXPECT_EQ(a->handler()->count(C::Identity), identities) << "nothing sent";
            refusedIn.insert(phase);
        }
        m.run().tick();
        time->advance(FirmwareModel::C_Timer_Ms);
    }
    EXPECT_EQ(m.status(), C_Prog_Done);
    EXPECT_EQ(refusedIn.size(), 2u);

    // In the loader with nothing held, the check asks the loader first and is refused in its
    // words: the loader would not answer the identification.
    dialogs->expectMessage(QString::fromUtf8(C_Msg_DetectorInLoader));
    const int identities = a->handler()->count(C::Identity);
    ASSERT_TRUE(check());
    dialogs.expectUsedUp();
    EXPECT_EQ(a->handler()->count(C::Identity), identities);
    EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));

    // Restarted, the detector answers the check.
    ASSERT_TRUE(m.restart());
    runOut(m);
    time->advance(10000);
    ASSERT_TRUE(check());
    EXPECT_EQ(chooser.rows()[1].cells[3], C_Link_Ok);
    EXPECT_EQ(deviceListLink().adapterState(pairAt(0)).ftStatus, FT_dev_connect);
}
