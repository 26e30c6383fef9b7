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

// The pair, read whole by a window of its own that is gone again.
TDevicePair readWhole(const TDevicePair &pair)
{
    BatchRun reader(&deviceListLink(), 500);
    reader.setPair(pair);
    readAll(reader);
    return pair;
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

// One operation per detector, whatever holds it and whatever starts: a poll skips its tick while
// anything else has the detector, a press waits for another window's poll and is refused by
// anything else, a window's own batch takes in what it adds, and a flow keeps every other window
// out between its batches. Nothing of two windows is ever sent interleaved, and each window is
// told only of its own start.
TEST_F(BatchRunTest, OneOperationPerDetector)
{
    using CC = sim::CommandClass;
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = readWhole(pairAt(0));
    SleepGate gate;
    gate.install(time.clock());

    // What has the detector when the window starts.
    enum class Holds
    {
        Nothing,
        OwnBatch,   // the window's own read runs
        OtherPoll,  // another window's poll runs
        OtherWrite, // another window's write batch runs
        OtherFlow,  // another window's flow, between two of its batches
    };
    // What the window starts. A flow's next step: the window's flow holds the detector (its
    // first batch is over) when the other window tries its start, then the step goes out.
    enum class Starts
    {
        Poll,
        ReadPress,
        WritePress,
        FlowStep,
    };
    enum class Gets
    {
        Started,
        Joined, // the window's own running batch took it in
        Waited, // went out after the other window's poll
        Refused,
        Skipped,
    };
    const struct
    {
        Holds holds;
        Starts starts;
        Gets gets;
    } cases[] = {
        {Holds::Nothing, Starts::Poll, Gets::Started},
        {Holds::Nothing, Starts::ReadPress, Gets::Started},
        {Holds::Nothing, Starts::WritePress, Gets::Started},
        {Holds::Nothing, Starts::FlowStep, Gets::Started},
        {Holds::OwnBatch, Starts::Poll, Gets::Skipped},
        {Holds::OwnBatch, Starts::ReadPress, Gets::Joined},
        {Holds::OwnBatch, Starts::WritePress, Gets::Joined},
        {Holds::OwnBatch, Starts::FlowStep, Gets::Joined},
        {Holds::OtherPoll, Starts::Poll, Gets::Skipped},
        {Holds::OtherPoll, Starts::ReadPress, Gets::Waited},
        {Holds::OtherPoll, Starts::WritePress, Gets::Waited},
        {Holds::OtherPoll, Starts::FlowStep, Gets::Started},
        {Holds::OtherWrite, Starts::Poll, Gets::Skipped},
        {Holds::OtherWrite, Starts::ReadPress, Gets::Refused},
        {Holds::OtherWrite, Starts::WritePress, Gets::Refused},
        {Holds::OtherWrite, Starts::FlowStep, Gets::Started},
        {Holds::OtherFlow, Starts::Poll, Gets::Skipped},
        {Holds::OtherFlow, Starts::ReadPress, Gets::Refused},
        {Holds::OtherFlow, Starts::WritePress, Gets::Refused},
        {Holds::OtherFlow, Starts::FlowStep, Gets::Started},
    };
    // Each role's frames are of classes no other role sends (the write keys are anybody's).
    const auto starterClass = [](Starts s) {
        return s == Starts::Poll         ? CC::LiveRead
               : s == Starts::WritePress ? CC::ChannelWrite
                                         : CC::SystemRead;
    };
    const auto holderClass = [](Holds h) {
        return h == Holds::OtherWrite ? CC::SystemWrite : CC::ChannelRead;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "holds " << int(c.holds) << ", starts " << int(c.starts));
        BatchRun window(&deviceListLink(), 500), other(&deviceListLink(), 500);
        window.setPair(pair);
        other.setPair(pair);
        RecordEdit windowEdit(window), otherEdit(other);
        ASSERT_TRUE(windowEdit.reload());
        ASSERT_TRUE(otherEdit.reload());
        Seen w, o;
        watch(window, w);
        watch(other, o);
        const bool flowStep = c.starts == Starts::FlowStep;
        if (flowStep) {
            window.beginFlow();
            ASSERT_TRUE(window.start(BatchCommand::regs({Read_Scan_parametr})));
            ASSERT_TRUE(finish(window));
            w.outcomes.clear();
        }
        if (c.holds == Holds::OtherFlow) {
            other.beginFlow();
            other.start(BatchCommand::regs({Read_command_reg_Channal2}));
            ASSERT_TRUE(finish(other));
        }
        a.handler()->clearLog();
        gate.hold();
        switch (c.holds) {
        case Holds::Nothing:
        case Holds::OtherFlow:
            break;
        case Holds::OwnBatch:
            ASSERT_TRUE(window.start(BatchCommand::regs({Read_command_reg_Channal1})));
            break;
        case Holds::OtherPoll:
            EXPECT_EQ(other.startPoll(BatchCommand::regs({Read_command_reg_Channal5})), !flowStep);
            break;
        case Holds::OtherWrite:
            EXPECT_EQ(other.startWrite(bracket({Write_command_gasAlertSys}), otherEdit.snapshot()),
                      !flowStep);
            break;
        }

        bool accepted = false;
        switch (c.starts) {
        case Starts::Poll:
            accepted = window.startPoll(BatchCommand::regs({Read_Scan_parametr}));
            break;
        case Starts::ReadPress:
        case Starts::FlowStep:
            accepted = window.start(BatchCommand::regs({Read_command_reg_Servese_parametr}));
            break;
        case Starts::WritePress:
            accepted = window.startWrite(bracket({Write_command_Cell_0_do}), windowEdit.snapshot());
            break;
        }
        const bool sent = c.gets != Gets::Refused && c.gets != Gets::Skipped;
        EXPECT_EQ(accepted, sent);
        EXPECT_EQ(window.waiting(), c.gets == Gets::Waited);
        if (c.gets == Gets::Skipped && c.holds != Holds::OwnBatch) {
            EXPECT_FALSE(window.running());
        }
        gate.release();
        ASSERT_TRUE(finish(window));
        ASSERT_TRUE(finish(other));
        other.endFlow();
        window.endFlow();

        // What the window was told: its own start, and nothing of the other's.
        const std::size_t ownBatch = c.holds == Holds::OwnBatch ? 1 : 0;
        if (c.gets == Gets::Skipped) {
            EXPECT_EQ(w.outcomes.size(), ownBatch);
        } else {
            ASSERT_EQ(w.outcomes.size(), 1 + ownBatch - (c.gets == Gets::Joined ? 1 : 0));
            if (c.gets == Gets::Refused)
                EXPECT_EQ(failedWriteLine(w.outcomes.back()), C_Msg_DetectorBusy);
            else
                EXPECT_FALSE(w.outcomes.back().failed()) << w.outcomes.back().describe();
        }
        // What the other window was told: its own batch whole, or, kept out by the window's
        // flow, a refusal (a poll is skipped and told nothing).
        const bool otherStarts = c.holds == Holds::OtherPoll || c.holds == Holds::OtherWrite;
        const bool otherKeptOut = flowStep && (otherStarts || c.holds == Holds::OtherFlow);
        const std::size_t otherTold =
            (c.holds == Holds::OtherFlow ? 1 : 0) +
            (otherStarts && !(otherKeptOut && c.holds == Holds::OtherPoll) ? 1 : 0);
        ASSERT_EQ(o.outcomes.size(), otherTold);
        for (std::size_t i = 0; i < o.outcomes.size(); ++i) {
            if (otherKeptOut && i + 1 == o.outcomes.size())
                EXPECT_EQ(failedWriteLine(o.outcomes[i]), C_Msg_DetectorBusy);
            else
                EXPECT_FALSE(o.outcomes[i].failed()) << o.outcomes[i].describe();
        }

        // Which frames went out, and never one window's between the other's.
        EXPECT_EQ(a.handler()->count(starterClass(c.starts)), sent ? 1 : 0);
        const int holderFrames = c.holds == Holds::OwnBatch     ? 1
                                 : otherStarts && !otherKeptOut ? 1
                                                                : 0;
        if (c.holds != Holds::Nothing && c.holds != Holds::OtherFlow) {
            EXPECT_EQ(a.handler()->count(holderClass(c.holds)), holderFrames);
        }
        std::string order;
        for (const sim::LogEntry &e : a.handler()->log()) {
            const char who = e.cls == starterClass(c.starts)                               ? 'w'
                             : e.cls == holderClass(c.holds) && c.holds != Holds::OwnBatch ? 'o'
                                                                                           : '-';
            if (who != '-' && (order.empty() || order.back() != who))
                order.push_back(who);
        }
        EXPECT_LE(order.size(), 2u) << order;
        if (c.gets == Gets::Waited) {
            EXPECT_EQ(order, "ow");
        }
    }
}

// A flow ends with its window: closed in the middle of one, it lets the other windows in.
TEST_F(BatchRunTest, AFlowEndsWhenItsWindowCloses)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    BatchRun other(&deviceListLink(), 500);
    other.setPair(pair);
    Seen seen;
    watch(other, seen);
    {
        BatchRun loader(&deviceListLink(), 500);
        loader.setPair(pair);
        loader.beginFlow();
        ASSERT_TRUE(loader.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
        ASSERT_TRUE(finish(loader));
        EXPECT_FALSE(other.start(BatchCommand::regs({Read_command_reg_Channal1})));
        ASSERT_TRUE(finish(other));
        ASSERT_EQ(seen.outcomes.size(), 1u);
        EXPECT_TRUE(seen.outcomes[0].has(TBatchFault::Busy));
        EXPECT_FALSE(other.startPoll(BatchCommand::regs({Read_Scan_parametr})));
    }
    ASSERT_TRUE(other.start(BatchCommand::regs({Read_command_reg_Channal1})));
    ASSERT_TRUE(finish(other));
    ASSERT_EQ(seen.outcomes.size(), 2u);
    EXPECT_FALSE(seen.outcomes[1].failed()) << seen.outcomes[1].describe();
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

        // The detector stays held for the batch carried on, and is free once it is over.
        if (!refused) {
            EXPECT_NE(deviceListLink().operation(pair).holder, 0u);
        }
        ASSERT_TRUE(finish(*carried));
        EXPECT_EQ(deviceListLink().operation(pair).holder, 0u);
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

// A press lets go of its detector before its window shows how it ended: while that message is
// open another window's poll goes out and is answered. A window that starts its next batch from
// the outcome keeps the detector through it, with no poll in between.
TEST_F(BatchRunTest, APressLetsGoBeforeItsEndMessageIsShown)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = pairAt(0);
    BatchRun press(&deviceListLink(), 500), poll(&deviceListLink(), 1000);
    press.setPair(pair);
    poll.setPair(pair);
    Seen polled;
    watch(poll, polled);
    bool pollStarted = false;
    dialogs->expect([&] {
        platform::DialogStep s;
        s.text = QStringLiteral("Чтение г/а закончено");
        s.onShow = [&](const platform::DialogRecord &) {
            pollStarted = poll.startPoll(BatchCommand::regs({Read_Scan_parametr}));
            if (pollStarted)
                finish(poll);
        };
        return s;
    }());
    press.onFinished = [](const TBatchOutcome &) {
        platform::showMessage(QStringLiteral("Чтение г/а закончено"));
    };
    ASSERT_TRUE(press.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
    ASSERT_TRUE(finish(press));
    dialogs.expectUsedUp();
    EXPECT_TRUE(pollStarted);
    ASSERT_EQ(polled.outcomes.size(), 1u);
    EXPECT_FALSE(polled.outcomes[0].failed()) << polled.outcomes[0].describe();

    // The next batch started from the outcome: no poll gets in between the two.
    bool pollBetween = true;
    int ends = 0;
    press.onFinished = [&](const TBatchOutcome &) {
        if (++ends == 1) {
            press.start(BatchCommand::regs({Read_command_reg_Channal1}));
            pollBetween = poll.startPoll(BatchCommand::regs({Read_Scan_parametr}));
        }
    };
    ASSERT_TRUE(press.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
    ASSERT_TRUE(finish(press));
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(pollBetween);
}

// A window closed while its write waits for another window's poll, or while the loader's status
// query of a detector believed in its loader goes first: the write never goes out, and that is
// told as a carried failure is, never dropped without a word.
TEST_F(BatchRunTest, AClosedWindowsWriteThatNeverWentOutIsTold)
{
    using CC = sim::CommandClass;
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    const TDevicePair pair = readWhole(pairAt(0));
    std::vector<BatchRun::CarriedReport> told;
    BatchRun::setCarriedReportSink([&](const BatchRun::CarriedReport &r) { told.push_back(r); });
    SleepGate gate;
    gate.install(time.clock());
    for (const bool behindLoader : {false, true}) {
        SCOPED_TRACE(behindLoader ? "behind the loader's status query" : "waiting for a poll");
        told.clear();
        BatchRun other(&deviceListLink(), 500);
        other.setPair(pair);
        if (behindLoader) {
            ASSERT_TRUE(other.start(
                BatchCommand::regs({Write_command_Enable, Write_command_Goto_programming})));
            ASSERT_TRUE(finish(other));
            ASSERT_TRUE(deviceListLink().operation(pair).loader);
        }
        a.handler()->clearLog();
        {
            BatchRun window(&deviceListLink(), 500);
            window.setPair(pair);
            RecordEdit edit(window);
            ASSERT_TRUE(edit.reload());
            gate.hold();
            if (!behindLoader) {
                ASSERT_TRUE(other.startPoll(BatchCommand::regs({Read_Scan_parametr})));
                ASSERT_TRUE(waitUntil([&] { return !deviceListLink().idle(pair); }));
            }
            window.startWrite(BatchCommand::regs({Write_command_Enable, Write_command_gasAlertSys,
                                                  Write_command_Disable}),
                              edit.snapshot());
            ASSERT_TRUE(window.running());
            ASSERT_EQ(window.waiting(), !behindLoader);
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].text.contains(QStringLiteral("запись не отправлена")))
            << told[0].text.toStdString();
        EXPECT_EQ(told[0].pair, pair);
        gate.release();
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pair); }));
        if (!behindLoader) {
            ASSERT_TRUE(finish(other));
        }
        EXPECT_EQ(a.handler()->count(CC::WriteKey), 0) << "nothing of the write went out";
        EXPECT_EQ(a.handler()->count(CC::SystemWrite), 0);
    }
    BatchRun::setCarriedReportSink({});
}

// Between two batches a flow is still under way: a read one may be stopped, a writing one (a
// board setup) is a write, which the way out lets end.
TEST_F(BatchRunTest, AWritingFlowBetweenItsBatchesIsAWrite)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    for (const bool writes : {false, true}) {
        BatchRun run(&deviceListLink(), 500);
        run.setPair(pairAt(0));
        run.beginFlow(writes);
        ASSERT_TRUE(run.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
        ASSERT_TRUE(finish(run));
        EXPECT_EQ(run.underWay(), writes ? BatchRun::UnderWay::Write : BatchRun::UnderWay::Read);
        EXPECT_EQ(run.writeFlowUnderWay(), writes);
        run.endFlow();
        EXPECT_EQ(run.underWay(), BatchRun::UnderWay::Nothing);
        EXPECT_FALSE(run.writeFlowUnderWay());
    }
}
