/*
 * Tests how an archive read is planned and carried out. The plan functions eventBlocks,
 * measureBlocks, externalReadDepth and externalBlocks split each period's read into blocks with
 * list positions and ring addresses. THistoryModel runs a full read against a simulated detector
 * on the link fixture, with faults injected into chosen command classes. Each model case builds a
 * fresh adapter bus, connects, reads to the end with ticks, checks list sizes, command counts and
 * dialogs, then tears down with flushDeletes and DestroyClass before the next case.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "archive/archive_model.h"
#include "archive/archive_read.h"
#include "tests/app/test_device_connect_fixture.h"

namespace {

using namespace connection_test;

// Keeps block order, so an expected vector states the sequence of ring addresses.
std::vector<uint32_t> addresses(const std::vector<TArchiveBlock> &blocks)
{
    std::vector<uint32_t> out;
    for (const auto &b : blocks)
        out.push_back(b.address);
    return out;
}

// The blocks fill the list positions 0..depth-1 once each, none crosses the ring end, and
// together they cover the `depth` ring records just before the ring position.
void expectCoversRing(const std::vector<TArchiveBlock> &blocks, uint32_t depth, uint32_t head)
{
    std::size_t position = 0;
    for (const auto &b : blocks) {
        EXPECT_EQ(b.command, Read_History_record);
        EXPECT_EQ(b.position, position);
        EXPECT_LE(b.address + b.count, C_External_Ring);
        EXPECT_EQ(b.address,
                  (head + C_External_Ring - depth % C_External_Ring + position) % C_External_Ring);
        position += b.count;
    }
    EXPECT_EQ(position, depth);
}

TEST(ArchiveReadPlan, CountsAndAddressesByPeriod)
{
    struct Case
    {
        // With external memory the measurement plan falls to 10 blocks in every period, and only
        // periods 1 to 4 read the ring, at the depths listed.
        int period;
        bool ext;
        std::size_t events, measures;
        uint32_t depth;
    } cases[] = {
        {0, false, 1, 10, 0},    {1, false, 1, 20, 0},    {2, false, 4, 40, 0},
        {3, false, 8, 40, 0},    {4, false, 8, 40, 0},    {0, true, 1, 10, 0},
        {1, true, 1, 10, 1540},  {2, true, 4, 10, 10380}, {3, true, 8, 10, 45240},
        {4, true, 8, 10, 84649},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(eventBlocks(c.period).size(), c.events) << c.period;
        EXPECT_EQ(measureBlocks(c.period, c.ext).size(), c.measures) << c.period;
        // The last event block ends at the period's event read count.
        EXPECT_EQ(eventBlocks(c.period).back().position + eventBlocks(c.period).back().count,
                  eventReadCount(c.period));
        if (c.ext) {
            EXPECT_EQ(externalReadDepth(c.period), c.depth);
        }
    }
    // 24 hours at ring position 1000: the blocks of the design, the one across the ring end split.
    EXPECT_EQ(addresses(externalBlocks(1, 1000)),
              (std::vector<uint32_t>{84109, 84409, 0, 60, 360, 660, 960}));
    // The last block is 40 records, from 960 up to the head at 1000.
    EXPECT_EQ(externalBlocks(1, 1000).back().count, 40u);
    for (uint32_t head : {0u, 1000u, 84648u})
        for (int period : {1, 2, 3, 4})
            expectCoversRing(externalBlocks(period, head), externalReadDepth(period), head);
    // Two months read the ring once, oldest record (the write position) first.
    EXPECT_EQ(externalBlocks(4, 1000).front().address, 1000u);
    // The last block ends at the write position 1000, so the whole ring is covered exactly once.
    EXPECT_EQ(externalBlocks(4, 1000).back().address + externalBlocks(4, 1000).back().count, 1000u);
}

class ArchiveReadTest : public LinkFixture
{
protected:
    sim::SimAdapter *adapter = nullptr;

    // One detector named A1 with a fixed clock and the given external-flash setting, connected
    // before any model is built.
    void connect(bool externalFlash, uint32_t typeDev = 0x30000019)
    {
        sim::DetectorConfig c;
        c.typeDev = typeDev;
        c.clock = QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30));
        adapter = &bus->addDetector("A1", c);
        adapter->detector().setExternalFlash(externalFlash);
        connectAll();
        // The worker's own failure texts (an adapter that does not open) are not this window's.
        ListDevice->SetMessageSink([this](const QString &) { ++workerTexts; });
    }

    // Counts texts the sink set in connect takes away from the dialogs.
    std::atomic<int> workerTexts{0};

    // Counts the commands of one class that the simulated handler has served.
    int count(sim::CommandClass cls) { return adapter->handler()->count(cls); }

    // Runs the read to its end on the window's run, ticking as the window's timer would.
    void read(THistoryModel &model, BatchRun &run)
    {
        model.SpeedButton1Click();
        // The read must have started here, or the wait below would end at once and test nothing.
        ASSERT_TRUE(model.reading());
        ASSERT_TRUE(waitUntil([&] {
            run.tick();
            return !model.reading();
        }));
    }
};

TEST_F(ArchiveReadTest, EveryPeriodReadsItsRecordsOnce)
{
    struct Case
    {
        bool ext;
        int period;
        std::size_t events, measures, externals;
        // 7 external commands for period 1 matches the seven blocks the plan gives for 24 hours.
        int externalCommands;
    } cases[] = {
        {true, 0, 1000, 3000, 0, 0},
        {true, 1, 1000, 3000, 1540, 7},
        {false, 3, 8000, 12000, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period);
        // A fresh bus per case, so command counts and faults start from nothing.
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        connect(c.ext);
        BatchRun run(&deviceListLink(), 300);
        THistoryModel model(&deviceListLink(), pairAt(0), run);
        model.period = c.period;
        read(model, run);
        // No dialog was expected, so a clean read shows none.
        dialogs.expectUsedUp();
        EXPECT_EQ(model.lists().events.size(), c.events);
        EXPECT_EQ(model.lists().measures.size(), c.measures);
        EXPECT_EQ(model.lists().externals.size(), c.externals);
        EXPECT_EQ(count(sim::CommandClass::ArchiveExternal), c.externalCommands);
        EXPECT_FALSE(model.merged().empty());
        EXPECT_TRUE(model.armed(2) && model.armed(3) && model.armed(5));
        // The external records are the ring records just before the write position, in order.
        if (c.externals) {
            const auto &ext = model.lists().externals;
            for (std::size_t p = 1; p < ext.size(); ++p)
                ASSERT_LT(*recordSeconds(ext[p - 1]), *recordSeconds(ext[p])) << p;
        }
        // Tears down the link and device list, so the next case's connect starts from scratch.
        flushDeletes();
        DestroyClass();
    }
}

// Link failures and short blocks give one message at the end of the read; a lost adapter ends
// the read at the step it failed in.
TEST_F(ArchiveReadTest, FailuresAreReportedOnceAndNeverAsAnEmptyArchive)
{
    struct Case
    {
        const char *what;
        std::function<void(sim::SimAdapter &)> inject;
        // Whether the read reached the measurement step before failing; detail is a fragment the
        // final message must contain.
        bool measuresRead;
        const char *detail;
    } cases[] = {
        {"give-up in step 1",
         [](sim::SimAdapter &a) {
             sim::Fault f;
             f.kind = sim::FaultKind::Silence;
             f.scope.cls = sim::CommandClass::ArchiveEvent;
             a.handler()->addFault(f);
         },
         false, "не отвечает"},
        {"four bad CRCs on a measurement block",
         [](sim::SimAdapter &a) {
             sim::Fault f;
             f.kind = sim::FaultKind::BadCrc;
             f.scope.cls = sim::CommandClass::ArchiveMeasure;
             // The first two measurement answers pass and the next four fail their CRC.
             f.skip = 2;
             f.count = 4;
             a.handler()->addFault(f);
         },
         true, "не принят"},
        {"a short event block",
         [](sim::SimAdapter &a) {
             sim::Fault f;
             f.kind = sim::FaultKind::ArchiveCount;
             f.scope.cls = sim::CommandClass::ArchiveEvent;
             // Only one event answer is affected.
             f.count = 1;
             f.value = -10;
             a.handler()->addFault(f);
         },
         true, "не все данные"},
        {"a failing reopen", [](sim::SimAdapter &a) { a.failOpens(-1, 1); }, false,
         "не открывается"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        connect(false);
        c.inject(*adapter);
        BatchRun run(&deviceListLink(), 300);
        THistoryModel model(&deviceListLink(), pairAt(0), run);
        // Exactly one message carrying the read-failed text is expected; expectUsedUp below checks
        // that it was shown.
        dialogs->expectMessageContaining(C_Msg_History_ReadFailed);
        read(model, run);
        dialogs.expectUsedUp();
        ASSERT_FALSE(dialogs->shown().empty());
        EXPECT_TRUE(dialogs->shown().back().text.contains(QString::fromUtf8(c.detail)))
            << dialogs->shown().back().text.toStdString();
        // Measurement commands go out only when the read got past the events.
        EXPECT_EQ(count(sim::CommandClass::ArchiveMeasure) > 0, c.measuresRead);
        if (c.measuresRead) {
            EXPECT_FALSE(model.lists().measures.empty());
        }
        flushDeletes();
        DestroyClass();
    }
}

// No stale records: a second read that loses a block shows only what it delivered itself.
TEST_F(ArchiveReadTest, ADroppedBlockLeavesNoStaleRecords)
{
    connect(false);
    BatchRun run(&deviceListLink(), 300);
    THistoryModel model(&deviceListLink(), pairAt(0), run);
    read(model, run);
    // 3000 measurements from the clean first read.
    ASSERT_EQ(model.lists().measures.size(), 3000u);
    sim::Fault f;
    f.kind = sim::FaultKind::BadCrc;
    f.scope.cls = sim::CommandClass::ArchiveMeasure;
    // Every retry of that block fails, so the block is lost.
    f.skip = 9; // the last block
    f.count = 4;
    adapter->handler()->addFault(f);
    dialogs->expectMessageContaining(C_Msg_History_ReadFailed);
    read(model, run);
    dialogs.expectUsedUp();
    // 2700 is the 3000 less the dropped block's 300: nothing is kept from the first read.
    EXPECT_EQ(model.lists().measures.size(), 2700u);
}

} // namespace
