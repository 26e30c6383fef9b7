#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/app/test_device_connect_fixture.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"
#include "ui/write_failure.h"

namespace {

using namespace connection_test;

struct Seen
{
    std::vector<TBatchOutcome> outcomes;
    std::vector<std::pair<int, int>> progress;
};

void watch(BatchRun &run, Seen &seen)
{
    run.onFinished = [&seen](const TBatchOutcome &o) {
        seen.outcomes.push_back(o);
    };
    run.onProgress = [&seen](int done, int max) {
        seen.progress.emplace_back(done, max);
    };
}

// Ticks until the run has reported its outcome.
bool finish(BatchRun &run)
{
    return waitUntil([&] {
        run.tick();
        return !run.running();
    });
}

class BatchRunTest : public LinkFixture
{
};

TEST_F(BatchRunTest, ABatchReportsProgressThenItsOwnOutcomeAndStopsItsTimer)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    BatchRun run(&deviceListLink(), 500);
    run.setPair(pairAt(0));
    Seen seen;
    watch(run, seen);
    ASSERT_TRUE(run.start({BatchCommand::reg(Read_command_reg_Servese_parametr),
                           BatchCommand::reg(Read_Scan_parametr)}));
    EXPECT_EQ(run.progressMaximum(), 2);
    EXPECT_TRUE(run.timer()->isActive());
    ASSERT_TRUE(finish(run));
    ASSERT_EQ(seen.outcomes.size(), 1u);
    EXPECT_FALSE(seen.outcomes[0].failed()) << seen.outcomes[0].describe();
    EXPECT_EQ(seen.progress.back(), std::make_pair(2, 2));
    EXPECT_FALSE(run.timer()->isActive());
}

// An adapter that gave up accepts nothing: nothing is queued, and the failure still arrives at a
// tick like any other outcome.
TEST_F(BatchRunTest, ARefusedStartQueuesNothingAndReportsTheFailure)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    deviceListLink().setAccepting(pair, false);
    const int before = a.handler()->count(sim::CommandClass::SystemRead);
    BatchRun run(&deviceListLink(), 500);
    run.setPair(pair);
    Seen seen;
    watch(run, seen);
    EXPECT_FALSE(run.start({BatchCommand::reg(Read_command_reg_Servese_parametr)}));
    EXPECT_TRUE(run.running());
    run.tick();
    ASSERT_EQ(seen.outcomes.size(), 1u);
    EXPECT_TRUE(seen.outcomes[0].has(TBatchFault::NotAccepting));
    EXPECT_EQ(a.handler()->count(sim::CommandClass::SystemRead), before);
}

// Two windows whose starts land in one running batch both learn its outcome; a failure in it is
// not taken away by the window that asked first.
TEST_F(BatchRunTest, WindowsJoiningOneBatchEachGetItsOutcome)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::Exception;
    refusal.value = 2;
    refusal.count = 1;
    refusal.scope.cls = sim::CommandClass::SystemRead;
    a.handler()->addFault(refusal);
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();

    BatchRun settings(&deviceListLink(), 500), scanner(&deviceListLink(), 1000);
    settings.setPair(pair);
    scanner.setPair(pair);
    Seen s1, s2;
    watch(settings, s1);
    watch(scanner, s2);
    ASSERT_TRUE(settings.start({BatchCommand::reg(Read_command_reg_Servese_parametr)}));
    ASSERT_TRUE(scanner.start({BatchCommand::reg(Read_Scan_parametr)}));
    gate.release();
    ASSERT_TRUE(finish(scanner));
    ASSERT_TRUE(finish(settings));
    ASSERT_EQ(s1.outcomes.size(), 1u);
    ASSERT_EQ(s2.outcomes.size(), 1u);
    EXPECT_TRUE(s1.outcomes[0].has(TBatchFault::RefusedByDetector));
    EXPECT_FALSE(s1.outcomes[0].has(TBatchFault::Unknown));
    EXPECT_TRUE(s2.outcomes[0].has(TBatchFault::RefusedByDetector));
}

// The system block read and every channel, as synchronisation leaves a detector.
void readAll(BatchRun &run)
{
    std::vector<TTypeCommand> reads{Read_command_reg_Servese_parametr};
    for (int c = 0; c < 5; ++c)
        reads.push_back(TTypeCommand(Read_command_reg_Channal1 + c));
    std::optional<TBatchOutcome> outcome;
    run.onFinished = [&](const TBatchOutcome &o) {
        outcome = o;
    };
    ASSERT_TRUE(run.start(BatchCommand::regs(reads)));
    ASSERT_TRUE(finish(run));
    ASSERT_TRUE(outcome && !outcome->failed());
    run.onFinished = nullptr;
}

std::vector<BatchCommand> bracket(std::vector<TTypeCommand> writes)
{
    writes.insert(writes.begin(), Write_command_Enable);
    writes.push_back(Write_command_Disable);
    return BatchCommand::regs(writes);
}

// A write that would send a block, or a field of one, that the detector never gave (or that a
// write without a valid reply made unknown) is refused before anything goes out, naming what to
// read; the direct block carries switches of the system block and is held to it too. A window
// that set a block from scratch says so, and that block may go out.
TEST_F(BatchRunTest, AWriteOfABlockNotHeldAsReadIsRefusedAndNamesIt)
{
    using CC = sim::CommandClass;
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    BatchRun run(&deviceListLink(), 500);
    run.setPair(pairAt(0));
    readAll(run);
    RecordEdit edit(run);
    // The system block and channel 2 written without a valid reply: the detector may hold
    // either value, so the record holds neither as read.
    a.handler()->addFault(sim::faultOn(CC::SystemWrite, sim::FaultKind::BadCrc));
    a.handler()->addFault(sim::faultOn(CC::ChannelWrite, sim::FaultKind::BadCrc));
    for (TTypeCommand lost : {Write_command_gasAlertSys, Write_command_Cell_1_do}) {
        ASSERT_TRUE(edit.reload());
        ASSERT_TRUE(run.startWrite(bracket({lost}), edit.snapshot()));
        ASSERT_TRUE(finish(run));
    }
    a.handler()->clearFaults();
    ASSERT_TRUE(edit.reload());
    ASSERT_FALSE(edit.copy().readState.system);
    ASSERT_FALSE(edit.copy().readState.cell[1]);

    const struct
    {
        const char *name;
        std::vector<TTypeCommand> writes;
        uint32_t defined;
        const char *unread; // the groups named, empty when the batch goes out
    } cases[] = {
        {"sound and vibration switches",
         {Write_command_gasAlertSysNotFlash},
         0,
         "системные параметры"},
        {"the board test's direct block",
         {Write_command_gasAlertSysNotFlash, Write_Correct_TestPSB},
         0,
         "системные параметры"},
        {"the system block", {Write_command_gasAlertSys}, 0, "системные параметры"},
        {"a channel's settings", {Write_command_Cell_0_do, Write_command_Cell_1_do}, 0, "канал 2"},
        {"a characteristic slot", {Write_command_Cell_1_fo_0}, 0, "канал 2"},
        {"both",
         {Write_command_gasAlertSys, Write_command_Cell_1},
         0,
         "системные параметры, канал 2"},
        {"a channel read", {Write_command_Cell_2_do}, 0, ""},
        {"a new variant's system block", {Write_command_gasAlertSys}, RG_System, ""},
    };
    std::optional<TBatchOutcome> outcome;
    run.onFinished = [&](const TBatchOutcome &o) {
        outcome = o;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        a.handler()->clearLog();
        outcome.reset();
        const bool refused = *c.unread != 0;
        EXPECT_EQ(run.startWrite(bracket(c.writes), edit.snapshot(), c.defined), !refused);
        ASSERT_TRUE(finish(run));
        ASSERT_TRUE(outcome);
        if (refused) {
            EXPECT_TRUE(a.handler()->log().empty());
            EXPECT_EQ(failedWriteLine(*outcome),
                      "Не прочитано из газоанализатора: " + std::string(c.unread) +
                          ". Считайте газоанализатор и повторите "
                          "запись.");
        } else {
            EXPECT_FALSE(outcome->failed()) << outcome->describe();
            EXPECT_EQ(a.handler()->count(CC::WriteKey), 2);
        }
    }

    // The window's copy taken before the loss holds the blocks as read; the record decides.
    a.handler()->clearLog();
    ASSERT_TRUE(run.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
    ASSERT_TRUE(finish(run));
    RecordEdit stale(run);
    ASSERT_TRUE(stale.reload());
    a.handler()->addFault(sim::faultOn(CC::SystemWrite, sim::FaultKind::BadCrc));
    ASSERT_TRUE(run.startWrite(bracket({Write_command_gasAlertSys}), stale.snapshot()));
    ASSERT_TRUE(finish(run));
    a.handler()->clearFaults();
    a.handler()->clearLog();
    EXPECT_FALSE(run.startWrite(bracket({Write_command_gasAlertSysNotFlash}), stale.snapshot()));
    ASSERT_TRUE(finish(run));
    EXPECT_TRUE(a.handler()->log().empty());
}

// One write at a time on a detector: a write started while another window's batch runs is
// refused and told to that window alone, and nothing of it goes out; the running batch keeps
// its own outcome. A read still joins the running batch.
TEST_F(BatchRunTest, AWriteWhileAnotherBatchRunsIsRefusedAndTheOtherKeepsItsOutcome)
{
    using CC = sim::CommandClass;
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    BatchRun factory(&deviceListLink(), 500), correction(&deviceListLink(), 500),
        sheet(&deviceListLink(), 500);
    factory.setPair(pair);
    correction.setPair(pair);
    sheet.setPair(pair);
    readAll(factory);
    RecordEdit factoryEdit(factory), correctionEdit(correction);
    ASSERT_TRUE(factoryEdit.reload());
    ASSERT_TRUE(correctionEdit.reload());
    Seen f, c, s;
    watch(factory, f);
    watch(correction, c);
    watch(sheet, s);
    refuseOnce(*a.handler(), CC::ChannelWrite, 1); // the factory's channel 2
    a.handler()->clearLog();
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();

    ASSERT_TRUE(factory.startWrite(bracket({Write_command_Cell_0_do, Write_command_Cell_1_do}),
                                   factoryEdit.snapshot()));
    EXPECT_FALSE(factory.otherBatchRunning());
    EXPECT_TRUE(correction.otherBatchRunning());
    EXPECT_FALSE(
        correction.startWrite(bracket({Write_command_Cell_0_fo_0, Write_command_Cell_0_fo_1}),
                              correctionEdit.snapshot()));
    EXPECT_TRUE(sheet.start(BatchCommand::regs({Read_Scan_parametr})));
    gate.release();
    ASSERT_TRUE(finish(correction));
    ASSERT_TRUE(finish(factory));
    ASSERT_TRUE(finish(sheet));

    ASSERT_EQ(c.outcomes.size(), 1u);
    EXPECT_EQ(failedWriteLine(c.outcomes[0]), C_Msg_DetectorBusy);
    EXPECT_EQ(a.handler()->count(CC::SlotWrite), 0);
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_EQ(failedWriteLine(f.outcomes[0]),
              "Не записано: настройки канала 2 — газоанализатор отказал в команде.");
    EXPECT_FALSE(f.outcomes[0].has(TBatchFault::Busy));
    EXPECT_EQ(a.handler()->count(CC::LiveRead), 1);

    // Once the factory's batch is over, the correction's write goes out and ends well.
    EXPECT_FALSE(correction.otherBatchRunning());
    ASSERT_TRUE(correctionEdit.reload());
    ASSERT_TRUE(
        correction.startWrite(bracket({Write_command_Cell_0_fo_0, Write_command_Cell_0_fo_1}),
                              correctionEdit.snapshot()));
    ASSERT_TRUE(finish(correction));
    ASSERT_EQ(c.outcomes.size(), 2u);
    EXPECT_FALSE(c.outcomes[1].failed()) << c.outcomes[1].describe();
    EXPECT_EQ(a.handler()->count(CC::SlotWrite), 2);
}

// The next step of a flow (started from the run's own outcome) waits while another window's
// batch runs, and then goes out as a batch of its own: a poll of another window never breaks a
// flow in the middle.
TEST_F(BatchRunTest, AFlowsNextWriteWaitsForAnotherWindowsBatch)
{
    using CC = sim::CommandClass;
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    BatchRun loader(&deviceListLink(), 500), scanner(&deviceListLink(), 500);
    loader.setPair(pair);
    scanner.setPair(pair);
    readAll(loader);
    Seen seen;
    watch(loader, seen);
    bool stepStarted = false;
    loader.onFinished = [&](const TBatchOutcome &o) {
        seen.outcomes.push_back(o);
        if (seen.outcomes.size() == 1)
            stepStarted = loader.start(bracket({Write_command_Cell_0_do}));
    };
    ASSERT_TRUE(loader.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
    ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pair); }));
    // The scanner polls between the loader's batch and its outcome.
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    ASSERT_TRUE(scanner.start(BatchCommand::regs({Read_Scan_parametr})));
    a.handler()->clearLog();
    loader.tick();
    EXPECT_TRUE(stepStarted);
    EXPECT_TRUE(loader.running());
    gate.release();
    ASSERT_TRUE(finish(scanner));
    ASSERT_TRUE(finish(loader));
    ASSERT_EQ(seen.outcomes.size(), 2u);
    EXPECT_FALSE(seen.outcomes[1].failed()) << seen.outcomes[1].describe();
    EXPECT_EQ(a.handler()->count(CC::ChannelWrite), 1);
}

// A window hears its own batch's news while the batch still counts as running, and can tell it
// from another window's: the news carries the batch that made it.
TEST_F(BatchRunTest, RecordNewsArrivesBeforeTheBatchEndsAndNamesItsBatch)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    BatchRun own(&deviceListLink(), 500), other(&deviceListLink(), 500);
    own.setPair(pair);
    other.setPair(pair);
    struct News
    {
        bool ownRunning;
        bool ownsIt;
        bool otherOwnsIt;
    };
    std::vector<News> heard;
    QObject context;
    QObject::connect(&deviceListLink().recordEvents(), &RecordEvents::changed, &context,
                     [&](const TDevicePair &, uint32_t, TBatchId batch) {
                         heard.push_back({own.running(), own.owns(batch), other.owns(batch)});
                     });
    deviceListLink().deliverRecordEvents(); // the connection's own news
    heard.clear();
    ASSERT_TRUE(own.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
    // Over at the worker, its news not yet taken by anyone.
    for (int polls = 0; polls < 10000 && !deviceListLink().idle(pair); ++polls)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(deviceListLink().idle(pair));
    ASSERT_TRUE(heard.empty());
    own.tick();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].ownRunning);
    EXPECT_TRUE(heard[0].ownsIt);
    EXPECT_FALSE(heard[0].otherOwnsIt);
    EXPECT_FALSE(own.running());

    ASSERT_TRUE(other.start(BatchCommand::regs({Read_command_reg_Channal1})));
    ASSERT_TRUE(finish(other));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1].ownsIt);
    EXPECT_TRUE(heard[1].otherOwnsIt);
}

// A window that closes mid-batch hands the batch over: the new run reports that batch's outcome
// and news as its own, the old one reports nothing more, and the new run ends with its parent.
// A start refused up front is handed over the same way, with its failure.
TEST_F(BatchRunTest, AHandedOverBatchReportsToTheNewRunAlone)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused up front" : "queued");
        deviceListLink().setAccepting(pair, !refused);
        deviceListLink().deliverRecordEvents(); // the connection's own news, before the batch's
        auto parent = std::make_unique<QObject>();
        BatchRun run(&deviceListLink(), 500);
        run.setPair(pair);
        EXPECT_EQ(run.handOver(parent.get()), nullptr) << "nothing to hand over yet";
        Seen left;
        watch(run, left);
        EXPECT_EQ(run.start(BatchCommand::regs({Read_command_reg_Servese_parametr})), !refused);

        QPointer<BatchRun> carried = run.handOver(parent.get());
        ASSERT_TRUE(carried);
        EXPECT_EQ(carried->parent(), parent.get());
        EXPECT_FALSE(run.running());
        EXPECT_FALSE(run.timer()->isActive());
        EXPECT_TRUE(carried->running());
        EXPECT_TRUE(carried->timer()->isActive());
        EXPECT_EQ(carried->pair().dev, pair.dev);
        EXPECT_EQ(carried->progressMaximum(), refused ? 0 : 1);
        Seen taken;
        watch(*carried, taken);
        std::vector<std::pair<bool, bool>> owners; // (old run, new run) per piece of news
        QObject context;
        QObject::connect(&deviceListLink().recordEvents(), &RecordEvents::changed, &context,
                         [&](const TDevicePair &, uint32_t, TBatchId batch) {
                             owners.emplace_back(run.owns(batch), carried->owns(batch));
                         });

        ASSERT_TRUE(finish(*carried));
        run.tick();
        EXPECT_TRUE(left.outcomes.empty());
        ASSERT_EQ(taken.outcomes.size(), 1u);
        EXPECT_EQ(taken.outcomes[0].failed(), refused) << taken.outcomes[0].describe();
        EXPECT_EQ(taken.outcomes[0].has(TBatchFault::NotAccepting), refused);
        if (refused)
            EXPECT_TRUE(owners.empty());
        else
            EXPECT_EQ(owners, (std::vector<std::pair<bool, bool>>{{false, true}}));
        parent.reset();
        EXPECT_TRUE(carried.isNull());
    }
}

} // namespace
