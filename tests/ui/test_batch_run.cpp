#include <QTimer>
#include <gtest/gtest.h>

#include "tests/app/test_device_connect_fixture.h"
#include "ui/batch_run.h"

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

} // namespace
