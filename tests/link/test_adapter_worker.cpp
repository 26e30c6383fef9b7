#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "link/adapter_worker.h"
#include "link/exchange_log.h"
#include "sim/sim_adapter_bus.h"
#include "tests/link/frame_test_support.h"
#include "tests/link/test_adapter_worker_support.h"

namespace {

using sim::CommandClass;
using sim::Fault;
using sim::FaultKind;

struct WorkerBench : linktest::SimBench
{
    explicit WorkerBench(TCommandDispatch dispatch = realCommandDispatch())
        : worker(std::make_unique<TFtdiTheread>(std::move(dispatch)))
    {
        sim = &bus->addDetector("SIM1");
        adapter->Dev.SerialNumber = "SIM1";
        adapter->ftStatus = FT_dev_connecting;
        worker->SetMessageSink([this](const QString &text) {
            std::lock_guard lock(mutex);
            messages.push_back(text);
        });
        worker->StartTheread(adapter);
    }

    void queue(std::initializer_list<TTypeCommand> commands)
    {
        for (TTypeCommand c : commands)
            ASSERT_TRUE(worker->StartCommand(c)) << int(c);
    }

    // Starts the batch and waits for the worker to finish it; virtual milliseconds it took.
    int64_t run()
    {
        const int64_t t0 = time->nowMs();
        batch = worker->StartCommand_exe();
        EXPECT_NE(batch, 0u);
        EXPECT_TRUE(linktest::waitUntil([&] { return worker->IsIdle(); }));
        return time->nowMs() - t0;
    }

    void fault(FaultKind kind, CommandClass cls, int count = -1, int value = 0)
    {
        Fault f;
        f.kind = kind;
        f.scope.cls = cls;
        f.count = count;
        f.value = value;
        sim->handler()->addFault(f);
    }

    std::shared_ptr<TDeviseParam> adapter = std::make_shared<TDeviseParam>();
    sim::SimAdapter *sim = nullptr;
    std::unique_ptr<TFtdiTheread> worker;
    TBatchId batch = 0; // the last one run() started
    std::mutex mutex;
    std::vector<QString> messages;
};

// One row per fault: what the detector does, and what the batch must come to.
struct FaultCase
{
    const char *name;
    std::function<void(WorkerBench &)> arrange;
    std::vector<TTypeCommand> commands;
    int sent;    // frames the detector received
    int resets;  // port resets by the worker
    int reopens; // reopens after the fifth failure
    int giveUps;
    int dropped; // commands dropped after four rejected replies
    int refused;
    bool failed;    // what the batch's outcome tells the window that started it
    bool accepting; // StatusConnectGA
    TFT_status_connect status;
    bool stopped = false; // the batch's outcome tells it was stopped with commands unsent
};

class WorkerFaults : public testing::TestWithParam<FaultCase>
{
};

TEST_P(WorkerFaults, BatchOutcome)
{
    const FaultCase &c = GetParam();
    WorkerBench b;
    if (c.arrange)
        c.arrange(b);
    for (TTypeCommand cmd : c.commands)
        ASSERT_TRUE(b.worker->StartCommand(cmd));
    b.run();
    const TWorkerCounters n = b.worker->GetCounters();
    EXPECT_EQ(int(b.sim->handler()->log().size()), c.sent);
    EXPECT_EQ(n.resets, c.resets);
    EXPECT_EQ(n.reopens, c.reopens);
    EXPECT_EQ(n.giveUps, c.giveUps);
    EXPECT_EQ(n.dropped, c.dropped);
    EXPECT_EQ(n.refused, c.refused);
    EXPECT_EQ(b.worker->GetStatusConnectGA(), c.accepting);
    EXPECT_EQ(b.worker->GetStatus(), c.status);
    EXPECT_EQ(b.worker->GetCountCommand(), 0);
    const std::optional<TBatchOutcome> outcome = b.worker->TakeBatchOutcome(b.batch);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failed(), c.failed) << outcome->describe();
    EXPECT_EQ(outcome->has(TBatchFault::Stopped), c.stopped) << outcome->describe();
    // Whatever happened, the adapter is closed again and its handle forgotten.
    const sim::AdapterCounters s = b.sim->counters();
    EXPECT_EQ(b.adapter->ftHandle, 0u);
    EXPECT_LE(s.opens - s.closes, 1); // an unplugged port cannot report its close
}

const FaultCase kFaultCases[] = {
    {"answers",
     nullptr,
     {Read_command_reg_VersionDevise},
     1,
     0,
     0,
     0,
     0,
     0,
     false,
     true,
     FT_dev_connect},
    {"silent_detector",
     [](WorkerBench &b) { b.fault(FaultKind::Silence, CommandClass::Identity); },
     {Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr},
     8,
     1,
     1,
     1,
     0,
     0,
     true,
     false,
     FT_dev_errorConnect},
    {"bad_crc_four_times_drops_the_command_and_goes_on",
     [](WorkerBench &b) { b.fault(FaultKind::BadCrc, CommandClass::Identity, 4); },
     {Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr},
     5,
     0,
     0,
     0,
     1,
     0,
     true,
     true,
     FT_dev_connect},
    // No reply since the start passed its checks: the identification fails for good.
    {"crc_in_request_order_is_rejected",
     [](WorkerBench &b) { b.fault(FaultKind::CrcStandardOrder, CommandClass::Identity); },
     {Read_command_reg_VersionDevise},
     4,
     0,
     0,
     0,
     1,
     0,
     true,
     false,
     FT_dev_errorConnect},
    {"eight_byte_reply_counts_as_rejected_and_as_a_failed_read",
     [](WorkerBench &b) { b.fault(FaultKind::Truncate, CommandClass::Identity, -1, 8); },
     {Read_command_reg_VersionDevise},
     4,
     1,
     0,
     0,
     1,
     0,
     true,
     false,
     FT_dev_errorConnect},
    {"unplug_mid_batch",
     [](WorkerBench &b) { b.sim->unplugAfterFrames(1); },
     {Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr, Read_command_reg_Channal1},
     1,
     1,
     1,
     1,
     0,
     0,
     true,
     false,
     FT_dev_errorConnect},
    {"refusal_reply_fails_the_batch_but_lets_it_finish",
     [](WorkerBench &b) { b.fault(FaultKind::Exception, CommandClass::Identity, 1, 2); },
     {Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr},
     2,
     0,
     0,
     0,
     0,
     1,
     true,
     true,
     FT_dev_connect},
    {"failing_reopen_gives_up_at_once",
     [](WorkerBench &b) {
         b.fault(FaultKind::Silence, CommandClass::Identity);
         b.sim->failOpens(-1, 1);
     },
     {Read_command_reg_VersionDevise},
     5,
     1,
     1,
     1,
     0,
     0,
     true,
     false,
     FT_dev_errorConnect},
    {"failed_open_drops_the_batch_unsent",
     [](WorkerBench &b) { b.sim->failOpens(-1); },
     {Write_command_Enable, Write_command_gasAlertSysNotFlash, Write_command_Disable},
     0,
     0,
     0,
     0,
     0,
     0,
     true,
     false,
     FT_dev_errorConnect},
    // Channel 1's first reply comes after its read has timed out: one retry, and the batch ends
    // well. That no reply was taken for another command is shown by
    // ALateReplyIsNeverTakenForTheNextCommand, which compares the values stored.
    {"late_reply_is_purged",
     [](WorkerBench &b) { b.fault(FaultKind::LateReply, CommandClass::ChannelRead, 1, 510); },
     {Read_command_reg_Channal1, Read_command_reg_Channal2},
     3,
     0,
     0,
     0,
     0,
     0,
     false,
     true,
     FT_dev_connect},
    // A stop request 700 ms into a 2 s read: the worker ends after that read's slice, closes
    // the adapter and drops the rest of its queue, with no escalation; the outcome says it was
    // stopped with commands unsent, so no window takes the batch for done.
    {"stop_during_a_long_read",
     [](WorkerBench &b) {
         b.worker->SetSpeedFTDI(2000);
         b.fault(FaultKind::Silence, CommandClass::Identity);
         const int64_t stopAt = b.time->nowMs() + 10 + 50 + 700;
         auto asked = std::make_shared<std::atomic<bool>>(false);
         b.time->setSleepHook([&b, stopAt, asked](int64_t now) {
             if (now >= stopAt && !asked->exchange(true))
                 b.worker->RequestStop();
         });
     },
     {Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr},
     1,
     0,
     0,
     0,
     0,
     0,
     true,
     true,
     FT_dev_connecting,
     true},
};

INSTANTIATE_TEST_SUITE_P(Sim, WorkerFaults, testing::ValuesIn(kFaultCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An exclusive adapter with nothing behind it that answers: reads bring nothing, writes go out
// until `okWrites` have been written (-1: always), and one line setting may be refused. As with
// the vendor's library, the claim on the adapter is released only by an explicit close.
class FakeBus final : public platform::AdapterBus
{
public:
    enum Step
    {
        None,
        Baud,
        Timeouts,
        Characteristics
    };
    explicit FakeBus(Step refused, int okWrites = -1) : m_refused(refused), m_okWrites(okWrites) {}

    std::vector<platform::AdapterInfo> list() override { return {}; }
    std::unique_ptr<platform::AdapterPort> open(const std::string &serial) override
    {
        if (serial != "F1" || m_claimed)
            return nullptr;
        m_claimed = true;
        ++m_opens;
        return std::make_unique<Port>(*this);
    }
    bool claimed() const { return m_claimed; }
    int opens() const { return m_opens; }
    int resets() const { return m_resets; }

private:
    class Port final : public platform::AdapterPort
    {
    public:
        explicit Port(FakeBus &bus) : m_bus(bus) {}
        bool setBaudRate(uint32_t baud) override
        {
            return baud == C_Ftdi_BaudRate && m_bus.m_refused != Baud;
        }
        bool setDataCharacteristics(uint8_t bits, uint8_t stop, uint8_t parity) override
        {
            return bits == 8 && stop == 0 && parity == 0 && m_bus.m_refused != Characteristics;
        }
        bool setTimeouts(uint32_t, uint32_t) override { return m_bus.m_refused != Timeouts; }
        bool purge() override { return true; }
        bool resetPort() override
        {
            ++m_bus.m_resets;
            return true;
        }
        bool write(std::span<const uint8_t> bytes, std::size_t &written) override
        {
            const bool ok = m_bus.m_okWrites < 0 || m_bus.m_written < m_bus.m_okWrites;
            written = ok ? bytes.size() : 0;
            if (ok)
                ++m_bus.m_written;
            return ok;
        }
        bool read(std::span<uint8_t>, std::size_t &got, uint32_t) override
        {
            got = 0;
            return true;
        }
        bool close() override
        {
            m_bus.m_claimed = false;
            return true;
        }

    private:
        FakeBus &m_bus;
    };

    const Step m_refused;
    const int m_okWrites;
    std::atomic<bool> m_claimed{false};
    std::atomic<int> m_opens{0};
    std::atomic<int> m_resets{0};
    std::atomic<int> m_written{0};
};

// An adapter whose detector answers every memory read (any address) with the bytes i * 3, the
// reply arriving in pieces of `piece` bytes per read call, as a real adapter hands them over.
class PieceBus final : public platform::AdapterBus
{
public:
    explicit PieceBus(std::size_t piece) : m_piece(piece) {}

    std::vector<platform::AdapterInfo> list() override { return {}; }
    std::unique_ptr<platform::AdapterPort> open(const std::string &serial) override
    {
        return serial == "P1" ? std::make_unique<Port>(*this) : nullptr;
    }
    int writes() const { return m_writes; }

private:
    class Port final : public platform::AdapterPort
    {
    public:
        explicit Port(PieceBus &bus) : m_bus(bus) {}
        bool setBaudRate(uint32_t) override { return true; }
        bool setDataCharacteristics(uint8_t, uint8_t, uint8_t) override { return true; }
        bool setTimeouts(uint32_t, uint32_t) override { return true; }
        bool purge() override
        {
            m_pending.clear();
            return true;
        }
        bool resetPort() override { return true; }
        bool write(std::span<const uint8_t> bytes, std::size_t &written) override
        {
            ++m_bus.m_writes;
            written = bytes.size();
            if (bytes.size() < 11 || bytes[1] != 0x84)
                return true;
            // The reply repeats the nine header bytes of the request, then the bytes asked for.
            frametest::Bytes r(bytes.begin(), bytes.begin() + 9);
            const std::size_t n = std::size_t(bytes[7] << 8 | bytes[8]);
            for (std::size_t i = 0; i < n; ++i)
                r.push_back(uint8_t(i * 3));
            m_pending = frametest::reply(r);
            return true;
        }
        bool read(std::span<uint8_t> into, std::size_t &got, uint32_t) override
        {
            got = std::min({into.size(), m_bus.m_piece, m_pending.size()});
            std::copy_n(m_pending.begin(), got, into.begin());
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(got));
            return true;
        }
        bool close() override { return true; }

    private:
        PieceBus &m_bus;
        frametest::Bytes m_pending;
    };

    const std::size_t m_piece;
    std::atomic<int> m_writes{0};
};

// 01 84 06 closes with the CRC 02 C3, so a memory read from 0x02C3xxxx begins with what looks
// like a refusal. Whatever pieces its reply arrives in, it is read whole and accepted.
TEST(Worker, AMemoryReplyThatBeginsLikeARefusalIsReadWhole)
{
    for (std::size_t piece : {std::size_t(5), std::size_t(7), std::size_t(64)}) {
        SCOPED_TRACE(piece);
        testsupport::VirtualTime time;
        auto bus = std::make_shared<PieceBus>(piece);
        linktest::ScopedBus scope(bus);
        auto adapter = std::make_shared<TDeviseParam>();
        adapter->Dev.SerialNumber = "P1";
        TFtdiTheread worker;
        worker.StartTheread(adapter);
        auto buffer = std::make_shared<std::vector<uint8_t>>(32);
        ASSERT_TRUE(worker.StartCommandflash(flash_commanda_read_data, BulkAddress(0x02C30000),
                                             BulkCount(32),
                                             std::make_shared<TByteBulkTarget>(buffer)));
        const TBatchId id = worker.StartCommand_exe();
        ASSERT_TRUE(linktest::waitUntil([&] { return worker.IsIdle(); }));
        const std::optional<TBatchOutcome> outcome = worker.TakeBatchOutcome(id);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->failed()) << outcome->describe();
        EXPECT_EQ(bus->writes(), 1);
        EXPECT_EQ(worker.GetCounters().resets, 0);
        EXPECT_EQ(worker.GetCounters().refused, 0);
        EXPECT_EQ((*buffer)[31], uint8_t(31 * 3));
        EXPECT_EQ(adapter->ftStatus, FT_dev_connect);
    }
}

TEST(Worker, ARefusedLineSettingClosesThePortAgain)
{
    for (FakeBus::Step step : {FakeBus::Baud, FakeBus::Timeouts, FakeBus::Characteristics}) {
        auto bus = std::make_shared<FakeBus>(step);
        linktest::ScopedBus scope(bus);
        EXPECT_EQ(OpenAndSetupAdapter("F1", C_Ftdi_DefaultTimeoutMs), nullptr) << step;
        // Left claimed, every later open of the adapter would be refused until restart.
        EXPECT_FALSE(bus->claimed()) << step;
    }
    auto bus = std::make_shared<FakeBus>(FakeBus::None);
    linktest::ScopedBus scope(bus);
    EXPECT_NE(OpenAndSetupAdapter("F1", C_Ftdi_DefaultTimeoutMs), nullptr);
}

// Reads fail from the first attempt, writes from the third, so the read counter is at 5 when the
// write counter is at 3: the port reset must not run twice, and the reopen must not be skipped.
TEST(Worker, EachEscalationStepRunsOnceWhenTheCountersDiverge)
{
    testsupport::VirtualTime time;
    auto bus = std::make_shared<FakeBus>(FakeBus::None, 2);
    linktest::ScopedBus scope(bus);
    auto adapter = std::make_shared<TDeviseParam>();
    adapter->Dev.SerialNumber = "F1";
    TFtdiTheread worker;
    worker.StartTheread(adapter);
    ASSERT_TRUE(worker.StartCommand(Read_command_reg_VersionDevise));
    const TBatchId id = worker.StartCommand_exe();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(linktest::waitUntil([&] { return worker.IsIdle(); }));
    const TWorkerCounters n = worker.GetCounters();
    EXPECT_EQ(n.resets, 1);
    EXPECT_EQ(bus->resets(), 1);
    EXPECT_EQ(n.reopens, 1);
    EXPECT_EQ(bus->opens(), 2); // the batch's open and the reopen
    EXPECT_EQ(n.giveUps, 1);
    EXPECT_TRUE(worker.TakeBatchOutcome(id)->has(TBatchFault::GaveUp));
    EXPECT_FALSE(bus->claimed());
}

TEST(Worker, SilentDetectorFollowsTheRetryScheduleInTime)
{
    WorkerBench b;
    b.fault(FaultKind::Silence, CommandClass::Identity);
    b.queue({Read_command_reg_VersionDevise});
    const int64_t took = b.run();
    // 10 ms after the open, the 50 ms pause, five reads at 500 ms, three at 2000 ms after the
    // reopen.
    EXPECT_EQ(took, 10 + 50 + 5 * 500 + 3 * 2000);
    EXPECT_EQ(b.sim->readTimeoutMs(), 2000u);
    EXPECT_TRUE(b.worker->TakeBatchOutcome(b.batch)->has(TBatchFault::GaveUp));
    // Later queueing through the gate is refused, and the window is told why.
    const TQueueResult queued = b.worker->StartCommand(Read_command_reg_VersionDevise, true);
    EXPECT_EQ(queued.kind, TQueueResult::Refused);
    EXPECT_EQ(queued.reason, batchFaultText(TBatchFault::NotAccepting));
    EXPECT_EQ(b.worker->StartCommand_exe(true), 0u);
    EXPECT_EQ(b.worker->GetCountCommand(), 0);
    EXPECT_TRUE(b.worker->IsIdle());
}

TEST(Worker, FailedOpenDropsTheBatchAndReportsTheAdapter)
{
    WorkerBench b;
    b.sim->failOpens(-1);
    b.queue({Write_command_Enable, Write_command_gasAlertSysNotFlash, Write_command_Disable});
    b.run();
    EXPECT_EQ(b.sim->counters().failedOpens, 100);
    EXPECT_TRUE(b.sim->handler()->log().empty());
    // Nothing is kept to be sent later from stale record values.
    EXPECT_EQ(b.worker->GetCountCommand(), 0);
    EXPECT_TRUE(b.worker->TakeBatchOutcome(b.batch)->has(TBatchFault::OpenFailed));
    EXPECT_FALSE(b.worker->GetStatusConnectGA());
    EXPECT_EQ(b.worker->GetStatus(), FT_dev_errorConnect);
    std::lock_guard lock(b.mutex);
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], "Connect00000000 adapter SIM1");
}

TEST(Worker, ALateReplyIsNeverTakenForTheNextCommand)
{
    WorkerBench b;
    // Channel 1's first reply comes 510 ms late: after its read has timed out and the retry has
    // been answered, but before channel 2 is asked. Both replies are 125 bytes long.
    b.fault(FaultKind::LateReply, CommandClass::ChannelRead, 1, 510);
    b.queue({Read_command_reg_Channal1, Read_command_reg_Channal2});
    b.run();
    EXPECT_FALSE(b.worker->TakeBatchOutcome(b.batch)->failed());
    const auto record = b.worker->GetGasAlertData();
    const uint32_t gas1 = b.sim->detector().channel(0).word("gas");
    const uint32_t gas2 = b.sim->detector().channel(1).word("gas");
    ASSERT_NE(gas1, gas2);
    EXPECT_EQ(record->cell[0].gas, gas1);
    EXPECT_EQ(record->cell[1].gas, gas2);
    EXPECT_EQ(b.sim->handler()->log().size(), 3u);
}

// A write enable that fails: the writes of its bracket are not sent, whether the bracket closes
// (write disable) or not (the board test, the switch to the loader, the temperature
// characteristic write); reads among them and commands after the bracket still go.
TEST(Worker, AFailedWriteEnableSkipsOnlyTheWritesOfItsBracket)
{
    struct Case
    {
        const char *name;
        std::vector<TTypeCommand> commands;
        std::vector<std::pair<CommandClass, int>> sent;
        int skipped;
    };
    const Case cases[] = {
        {"closed_by_the_write_disable",
         {Write_command_Enable, Write_command_gasAlertSysNotFlash, Write_command_Disable,
          Read_command_reg_VersionDevise},
         {{CommandClass::WriteKey, 4}, {CommandClass::DirectWrite, 0}, {CommandClass::Identity, 1}},
         2},
        {"board_test_with_no_closing_command",
         {Write_command_Enable, Write_command_gasAlertSysNotFlash, Write_Correct_TestPSB,
          Read_command_reg_Servese_parametr, Read_Scan_parametr},
         {{CommandClass::WriteKey, 4},
          {CommandClass::DirectWrite, 0},
          {CommandClass::BoardTest, 0},
          {CommandClass::SystemRead, 1},
          {CommandClass::LiveRead, 1}},
         2},
        {"a_read_inside_and_a_second_bracket_after",
         {Write_command_Enable, Write_command_gasAlertSysNotFlash,
          Read_command_reg_Servese_parametr, Write_command_Disable, Write_command_Enable,
          Write_command_gasAlertSysNotFlash, Write_command_Disable},
         {{CommandClass::WriteKey, 4 + 2},
          {CommandClass::DirectWrite, 1},
          {CommandClass::SystemRead, 1}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerBench b;
        b.fault(FaultKind::BadCrc, CommandClass::WriteKey, 4); // the first enable, four times
        for (TTypeCommand cmd : c.commands)
            ASSERT_TRUE(b.worker->StartCommand(cmd));
        const TBatchId id = b.worker->StartCommand_exe();
        ASSERT_TRUE(linktest::waitUntil([&] { return b.worker->IsIdle(); }));
        for (const auto &[cls, n] : c.sent)
            EXPECT_EQ(b.sim->handler()->count(cls), n) << sim::className(cls);
        EXPECT_EQ(b.worker->GetCounters().skipped, c.skipped);
        const std::optional<TBatchOutcome> outcome = b.worker->TakeBatchOutcome(id);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->has(TBatchFault::Dropped));
        EXPECT_TRUE(outcome->has(TBatchFault::Skipped));
        EXPECT_TRUE(b.worker->GetStatusConnectGA());
        EXPECT_EQ(b.worker->GetCountCommand(), 0);
    }
}

// A closing command that failed has not closed the bracket: a refused or spoilt restore from the
// detector's own copy, or restart, is followed by the write disable, and the detector is locked
// again; a bracket whose closing command was confirmed gets nothing more. A spoilt reply came from
// a detector that had the frame: the command is never sent again, and its fate reads as unknown
// (the disable after a restart waits for the detector to start again, within the usual tries).
TEST(Worker, AFailedClosingCommandIsFollowedByTheWriteDisable)
{
    const struct
    {
        const char *name;
        TTypeCommand closing;
        CommandClass cls;
        std::optional<FaultKind> fault; // none: the detector confirms it
        int value;                      // the fault's value (the length of a cut reply)
        int closingFrames;
        bool disableFollows;
        std::optional<TBatchFault> told; // the first problem of the batch
    } cases[] = {
        {"restore_refused", WriteComand_CtreateRestore_SystemGA, CommandClass::SettingsCopy,
         FaultKind::Exception, 2, 1, true, TBatchFault::RefusedByDetector},
        {"restore_spoilt", WriteComand_CtreateRestore_SystemGA, CommandClass::SettingsCopy,
         FaultKind::BadCrc, 2, 1, true, TBatchFault::Unconfirmed},
        {"restore_cut_to_6", WriteComand_CtreateRestore_SystemGA, CommandClass::SettingsCopy,
         FaultKind::Truncate, 6, 1, true, TBatchFault::Unconfirmed},
        {"restart_refused", Write_command_Restart, CommandClass::Restart, FaultKind::Exception, 2,
         1, true, TBatchFault::RefusedByDetector},
        {"restart_spoilt", Write_command_Restart, CommandClass::Restart, FaultKind::BadCrc, 2, 1,
         true, TBatchFault::Unconfirmed},
        {"restart_crc_swapped", Write_command_Restart, CommandClass::Restart,
         FaultKind::CrcStandardOrder, 2, 1, true, TBatchFault::Unconfirmed},
        {"restart_cut_to_3", Write_command_Restart, CommandClass::Restart, FaultKind::Truncate, 3,
         1, true, TBatchFault::Unconfirmed},
        {"restore_confirmed", WriteComand_CtreateRestore_SystemGA, CommandClass::SettingsCopy,
         std::nullopt, 0, 1, false, std::nullopt},
        {"restart_confirmed", Write_command_Restart, CommandClass::Restart, std::nullopt, 0, 1,
         false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerBench b;
        // The detector's own copy, for its restore.
        b.queue({Write_command_Enable, WriteComand_CtreateCopy_SystemGA, Write_command_Disable});
        b.run();
        b.sim->handler()->clearLog();
        if (c.fault)
            b.fault(*c.fault, c.cls, -1, c.value);
        b.queue({Write_command_Enable, c.closing});
        b.run();
        const std::vector<sim::LogEntry> log = b.sim->handler()->log();
        EXPECT_EQ(b.sim->handler()->count(c.cls), c.closingFrames);
        ASSERT_FALSE(log.empty());
        if (c.disableFollows) {
            // The simulated detector acts on a restart it refuses: the disable may need to be
            // sent again until it is back.
            EXPECT_GE(b.sim->handler()->count(CommandClass::WriteKey), 2);
            EXPECT_EQ(log.back().cls, CommandClass::WriteKey);
            EXPECT_FALSE(b.sim->handler()->detector().writeEnabled());
        } else {
            EXPECT_EQ(b.sim->handler()->count(CommandClass::WriteKey), 1);
        }
        const std::optional<TBatchOutcome> outcome = b.worker->TakeBatchOutcome(b.batch);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failed(), c.fault.has_value()) << outcome->describe();
        if (c.told) {
            ASSERT_FALSE(outcome->problems.empty());
            EXPECT_EQ(outcome->problems.front().fault, *c.told) << outcome->describe();
            EXPECT_EQ(outcome->problems.front().command, uint8_t(c.closing));
            // Never "does not answer", and the disable after it was answered.
            EXPECT_FALSE(outcome->has(TBatchFault::GaveUp)) << outcome->describe();
            EXPECT_FALSE(outcome->has(TBatchFault::Dropped)) << outcome->describe();
        }
    }
}

// The switch into the loader is never sent again blind: when its reply is lost, spoilt or cut,
// the loader's status query decides. The loader answers: the switch did its work and the batch
// ends well. The firmware answers (the frame never reached it): the switch goes again, at most
// twice, after which the bracket is closed. No answer: the detector stays counted as in its
// loader. Whatever happens, the link's belief is what the detector does, and only loader frames
// follow a switch that may have reached it.
TEST(Worker, ASwitchWithoutAValidReplyIsSettledByTheLoadersStatus)
{
    using C = CommandClass;
    const struct
    {
        const char *name;
        std::vector<Fault> faults;
        std::vector<C> sent;
        bool loader;                     // the detector runs its loader after the batch
        std::optional<TBatchFault> told; // the first problem of the batch
        bool accepting;
    } cases[] = {
        {"answered", {}, {C::WriteKey, C::GotoLoader}, true, std::nullopt, true},
        {"reply lost",
         {sim::faultOn(C::GotoLoader, FaultKind::Silence, 1)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus},
         true,
         std::nullopt,
         true},
        {"reply spoilt",
         {sim::faultOn(C::GotoLoader, FaultKind::BadCrc, 1)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus},
         true,
         std::nullopt,
         true},
        {"reply with its CRC swapped",
         {sim::faultOn(C::GotoLoader, FaultKind::CrcStandardOrder, 1)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus},
         true,
         std::nullopt,
         true},
        {"reply cut to 6 bytes",
         {sim::faultOn(C::GotoLoader, FaultKind::Truncate, 1, 6)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus},
         true,
         std::nullopt,
         true},
        {"switch lost on its way once",
         {sim::faultOn(C::GotoLoader, FaultKind::LostRequest, 1)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus, C::GotoLoader},
         true,
         std::nullopt,
         true},
        {"switch lost on its way every time",
         {sim::faultOn(C::GotoLoader, FaultKind::LostRequest)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus, C::GotoLoader, C::LoaderStatus,
          C::GotoLoader, C::LoaderStatus, C::WriteKey},
         false,
         TBatchFault::Dropped,
         true},
        {"the status query unanswered",
         {sim::faultOn(C::GotoLoader, FaultKind::Silence, 1),
          sim::faultOn(C::LoaderStatus, FaultKind::Silence)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus, C::LoaderStatus, C::LoaderStatus,
          C::LoaderStatus, C::LoaderStatus, C::LoaderStatus, C::LoaderStatus, C::LoaderStatus},
         true,
         TBatchFault::GaveUp,
         false},
        {"the status query spoilt four times",
         {sim::faultOn(C::GotoLoader, FaultKind::BadCrc, 1),
          sim::faultOn(C::LoaderStatus, FaultKind::BadCrc, 4)},
         {C::WriteKey, C::GotoLoader, C::LoaderStatus, C::LoaderStatus, C::LoaderStatus,
          C::LoaderStatus},
         true,
         TBatchFault::Dropped,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerBench b;
        for (const Fault &f : c.faults)
            b.sim->handler()->addFault(f);
        b.queue({Write_command_Enable, Write_command_Goto_programming});
        b.run();
        std::vector<C> sent;
        for (const sim::LogEntry &e : b.sim->handler()->log())
            sent.push_back(e.cls);
        EXPECT_EQ(sent, c.sent);
        // Once the loader had the time to start, the link's belief is the detector's mode.
        b.time->advance(b.sim->detector().behaviour().loaderEnterMs);
        const bool inLoader = b.sim->detector().mode(b.time->nowMs()) == sim::Mode::Loader;
        EXPECT_EQ(inLoader, c.loader);
        EXPECT_EQ(b.worker->GetOperation().loader, c.loader);
        EXPECT_FALSE(b.sim->detector().writeEnabled() && !inLoader) << "left write-enabled";
        EXPECT_EQ(b.worker->GetStatusConnectGA(), c.accepting);
        const std::optional<TBatchOutcome> outcome = b.worker->TakeBatchOutcome(b.batch);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failed(), c.told.has_value()) << outcome->describe();
        if (c.told) {
            ASSERT_FALSE(outcome->problems.empty());
            EXPECT_EQ(outcome->problems.front().fault, *c.told) << outcome->describe();
        }
        if (inLoader) {
            // Believed in its loader, the detector gets no register frame.
            EXPECT_FALSE(b.worker->StartCommand(Read_command_reg_Servese_parametr));
        }
    }
}

// One owner's command never joins another owner's batch: while one runs, or while an owner holds
// the detector between its batches, another's commands and starts are refused, and neither its
// frames nor its refusal reach the running batch. The device list's own identification (owner 0)
// is no window's: it joins whatever batch runs, but never cuts into a window's hold.
TEST(Worker, AnotherOwnersCommandsAreKeptOutOfABatchAndAHold)
{
    WorkerBench b;
    const TOperationOwner first = NewOperationOwner(), second = NewOperationOwner();
    std::atomic<bool> tried{false};
    TQueueResult secondQueued = TQueueResult::queued();
    TBatchId secondStart = 1;
    TOperationState during;
    b.time->setSleepHook([&](int64_t) {
        if (tried.exchange(true))
            return;
        during = b.worker->GetOperation();
        secondQueued = b.worker->StartCommand(Read_command_reg_Channal1, false, nullptr, second);
        secondStart = b.worker->StartCommand_exe(false, second);
    });
    ASSERT_TRUE(b.worker->StartCommand(Read_command_reg_Servese_parametr, false, nullptr, first));
    const TBatchId id = b.worker->StartCommand_exe(false, first, TBatchKind::Poll);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(linktest::waitUntil([&] { return b.worker->IsIdle(); }));
    b.time->setSleepHook(nullptr);
    EXPECT_TRUE(during.running);
    EXPECT_EQ(during.runner, first);
    EXPECT_TRUE(during.poll);
    EXPECT_EQ(secondQueued.kind, TQueueResult::Refused);
    EXPECT_EQ(secondStart, 0u);
    EXPECT_EQ(b.sim->handler()->count(CommandClass::ChannelRead), 0);
    std::optional<TBatchOutcome> outcome = b.worker->TakeBatchOutcome(id);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failed()) << outcome->describe();

    // A hold keeps the other owner out while nothing runs, and only its holder lets go of it.
    ASSERT_TRUE(b.worker->HoldOperation(first));
    EXPECT_FALSE(b.worker->HoldOperation(second));
    EXPECT_EQ(b.worker->GetOperation().holder, first);
    EXPECT_FALSE(b.worker->StartCommand(Read_command_reg_Channal1, false, nullptr, second));
    EXPECT_EQ(b.worker->StartCommand_exe(false, second), 0u);
    b.worker->ReleaseOperation(second);
    EXPECT_EQ(b.worker->GetOperation().holder, first);
    EXPECT_TRUE(b.worker->StartCommand(Read_command_reg_Channal2, false, nullptr, first));
    EXPECT_FALSE(b.worker->StartCommand(Read_command_reg_VersionDevise));
    ASSERT_TRUE(b.worker->StartCommand(Read_command_reg_VersionDevise, false, nullptr, first));
    const TBatchId held = b.worker->StartCommand_exe(false, first);
    ASSERT_NE(held, 0u);
    ASSERT_TRUE(linktest::waitUntil([&] { return b.worker->IsIdle(); }));
    outcome = b.worker->TakeBatchOutcome(held);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failed()) << outcome->describe();
    EXPECT_EQ(b.sim->handler()->count(CommandClass::ChannelRead), 1);
    EXPECT_EQ(b.sim->handler()->count(CommandClass::Identity), 1);
    b.worker->ReleaseOperation(first);
    EXPECT_EQ(b.worker->GetOperation().holder, 0u);
    EXPECT_TRUE(b.worker->HoldOperation(second));
}

TEST(Worker, AReplyTooLongForTheReceiveBufferIsDroppedUnsent)
{
    TCommandDispatch d = realCommandDispatch();
    d.build = [](TListInterfaseCommand c, TIntermediateList &list, const TTypeDevaseStructure &r) {
        TIntermediateList one;
        const TQueueResult result = CreateDataFromDevice(c, one, r);
        TListInterfaseCommand built = one.GetFirstElement();
        if (built.TypeCommand == Read_command_reg_Servese_parametr)
            built.AnswLength = C_Size_BufferRead + 1;
        list.addCommanda(built);
        return result;
    };
    WorkerBench b(d);
    b.queue({Read_command_reg_Servese_parametr, Read_command_reg_VersionDevise});
    b.run();
    EXPECT_EQ(b.sim->handler()->count(CommandClass::SystemRead), 0);
    EXPECT_EQ(b.sim->handler()->count(CommandClass::Identity), 1);
    EXPECT_EQ(b.worker->GetCounters().dropped, 1);
    EXPECT_TRUE(b.worker->TakeBatchOutcome(b.batch)->has(TBatchFault::Dropped));
}

TEST(Worker, CommandsQueuedDuringABatchRunInIt)
{
    WorkerBench b;
    b.queue({Read_command_reg_VersionDevise});
    std::atomic<bool> added{false};
    // At the pause before the first command, a window queues another and starts again.
    b.time->setSleepHook([&](int64_t) {
        if (!added.exchange(true)) {
            b.worker->StartCommand(Read_command_reg_Servese_parametr);
            b.worker->StartCommand_exe();
        }
    });
    b.run();
    b.time->setSleepHook(nullptr);
    EXPECT_EQ(b.sim->handler()->log().size(), 2u);
    EXPECT_EQ(b.worker->GetCounters().batches, 1);
    EXPECT_FALSE(b.worker->TakeBatchOutcome(b.batch)->failed());

    // A start after the worker found its queue empty runs a batch of its own, which opens and
    // closes the adapter and sends nothing.
    b.run();
    EXPECT_EQ(b.worker->GetCounters().batches, 2);
    EXPECT_EQ(b.sim->counters().opens, 2);
    EXPECT_EQ(b.sim->counters().closes, 2);
    EXPECT_EQ(b.sim->handler()->log().size(), 2u);
    EXPECT_FALSE(b.worker->TakeBatchOutcome(b.batch)->failed());
}

TEST(Worker, StopDuringALongReadEndsWithinOneSlice)
{
    WorkerBench b;
    b.worker->SetSpeedFTDI(2000);
    b.fault(FaultKind::Silence, CommandClass::Identity);
    b.queue({Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr});
    const int64_t stopAt = b.time->nowMs() + 10 + 50 + 700; // inside the first 2 s read
    std::atomic<int64_t> stoppedAt{-1};
    b.time->setSleepHook([&](int64_t now) {
        if (now >= stopAt && stoppedAt < 0) {
            stoppedAt = now;
            b.worker->RequestStop();
        }
    });
    b.worker->StartCommand_exe();
    b.worker->Join();
    b.time->setSleepHook(nullptr);
    ASSERT_GE(stoppedAt, 0);
    EXPECT_LE(b.time->nowMs() - stoppedAt, int64_t(C_Read_SliceMs));
    EXPECT_EQ(b.sim->handler()->log().size(), 1u);
    EXPECT_EQ(b.sim->counters().closes, b.sim->counters().opens);
    EXPECT_EQ(b.worker->GetCountCommand(), 0);
    EXPECT_TRUE(b.worker->IsIdle());
}

TEST(Worker, ReopenAfterFailuresUsesTheLongTimeoutOnlyForThatBatch)
{
    WorkerBench b;
    b.fault(FaultKind::Silence, CommandClass::Identity, 5);
    b.queue({Read_command_reg_VersionDevise});
    b.run();
    EXPECT_EQ(b.worker->GetCounters().reopens, 1);
    EXPECT_EQ(b.sim->readTimeoutMs(), 2000u);
    EXPECT_FALSE(b.worker->TakeBatchOutcome(b.batch)->failed());
    EXPECT_EQ(b.worker->GetStatus(), FT_dev_connect);
    b.queue({Read_command_reg_VersionDevise});
    b.run();
    EXPECT_EQ(b.sim->readTimeoutMs(), 500u);
}

// Windows start batches at any moment, also while the worker is deciding to go idle: every
// start must have its commands sent, and the worker must end idle with nothing queued.
TEST(Worker, NoStartIsLostBetweenBatchAndIdle)
{
    WorkerBench b;
    constexpr int kRounds = 400;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(b.worker->StartCommand(Read_command_reg_VersionDevise));
        const TBatchId id = b.worker->StartCommand_exe();
        ASSERT_NE(id, 0u);
        if (i % 3 == 0) {
            // A window that waited for its batch takes its outcome: nothing failed in it.
            ASSERT_TRUE(linktest::waitUntil([&] { return b.worker->IsIdle(); }));
            const std::optional<TBatchOutcome> outcome = b.worker->TakeBatchOutcome(id);
            ASSERT_TRUE(outcome.has_value());
            EXPECT_FALSE(outcome->failed()) << i << ": " << outcome->describe();
        } else if (i % 3 == 1) {
            std::this_thread::yield();
        }
    }
    ASSERT_TRUE(linktest::waitUntil([&] { return b.worker->IsIdle(); }));
    EXPECT_EQ(int(b.sim->handler()->log().size()), kRounds);
    EXPECT_EQ(b.worker->GetCountCommand(), 0);
}

TEST(Worker, TheExchangeLogGetsEachCommandAndItsOutcome)
{
    WorkerBench b;
    linktest::ScopedLog log(true);
    b.fault(FaultKind::BadCrc, CommandClass::SystemRead, 1);
    b.queue({Write_command_Enable, Read_command_reg_Servese_parametr});
    b.run();
    std::vector<std::string> texts;
    for (const auto &l : log.take())
        texts.push_back(l.name);
    auto has = [&](const std::string &part) {
        return std::count_if(texts.begin(), texts.end(), [&](const std::string &t) {
            return t.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(has("Command \xB9"
                  "29 leng -29byte"),
              1);
    EXPECT_EQ(has("Command \xB9"
                  "3 leng -8byte"),
              1);
    EXPECT_EQ(has("Commanda complite. Data read 5byte"), 1);
    EXPECT_EQ(has("Commanda complite. Data read 137byte"), 2); // the rejected and the accepted
    EXPECT_EQ(has("Commanda eror:crc:1 er:0 ew:0"), 1);
    // The write-enable text never reaches the log, not even in the frame dump.
    const std::string text = writeGateTexts().enable;
    std::string hex;
    for (char ch : text.substr(0, 4)) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", uint8_t(ch));
        hex += two;
    }
    EXPECT_EQ(has(hex), 0) << hex;
    EXPECT_GT(has("2A 2A 2A 2A "), 0);
}

// A command the worker could not build is named in the log with the reason the window gets;
// one that was built adds no such line.
TEST(Worker, TheExchangeLogNamesACommandThatWasNotQueued)
{
    WorkerBench b;
    b.queue({Read_command_reg_VersionDevise});
    b.run();
    linktest::ScopedLog log;
    // A window's copy with a characteristic chosen for slot 1 that the slot cannot hold.
    auto staged = std::make_shared<TTypeDevaseStructure>();
    b.worker->ReadRecord([&](const TTypeDevaseStructure &r) { *staged = r; });
    auto overlong = std::make_shared<TFeaturesData>();
    overlong->mtype = 1;
    overlong->mleng = 25; // more points than a slot holds
    overlong->arrayCount = 2;
    staged->cell[0].FeatyreVect[0] = overlong;
    const TQueueResult slot = b.worker->StartCommand(Write_command_Cell_0_fo_0, false, staged);
    const TQueueResult bulk = b.worker->StartCommandflash(
        flash_commanda_read_data, BulkAddress(0), BulkCount(131072),
        std::make_shared<TByteBulkTarget>(std::make_shared<std::vector<uint8_t>>(131072)));
    ASSERT_EQ(slot.kind, TQueueResult::Refused);
    ASSERT_EQ(bulk.kind, TQueueResult::Refused);
    ASSERT_TRUE(b.worker->StartCommand(Read_command_reg_Servese_parametr));

    const std::vector<TmessageToLog> lines = log.take();
    ASSERT_EQ(lines.size(), 4u);
    const std::pair<uint8_t, std::string> refused[] = {{Write_command_Cell_0_fo_0, slot.reason},
                                                       {flash_commanda_read_data, bulk.reason}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto &[command, reason] = refused[i];
        const QString expected = QString::fromStdString(
            "      Command \u2116" + std::to_string(command) + " not queued: " + reason);
        EXPECT_EQ(lines[2 * i + 1].text(), expected.left(int(C_Log_LineLength)));
        EXPECT_EQ(lines[2 * i].color, clRed);
        EXPECT_EQ(lines[2 * i + 1].color, clRed);
    }
}

} // namespace

// An identification left unanswered is followed by the loader's status query, and until that
// query is answered or given up the adapter is still being searched: never failed, never
// refusing commands, whatever moment a search window looks. The query then settles it: a loader
// is listed as such, a firmware that answers only the query fails as a silent adapter does.
TEST(Worker, AnUnansweredIdentificationSearchesOnUntilItsLoaderQueryIsSettled)
{
    const struct
    {
        const char *name;
        bool loader;      // the detector runs its loader
        bool querySilent; // nothing answers the loader's status query either
        TFT_status_connect status;
        bool accepting;
    } cases[] = {
        {"in its loader", true, false, FT_dev_connect, false},
        {"a firmware silent to the identification", false, false, FT_dev_errorConnect, false},
        {"nothing answers", false, true, FT_dev_errorConnect, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerBench b;
        if (c.loader)
            b.sim->detector().setMode(sim::Mode::Loader);
        else
            b.fault(FaultKind::Silence, CommandClass::Identity);
        if (c.querySilent)
            b.fault(FaultKind::Silence, CommandClass::LoaderStatus);
        // Every pause of the worker between the identification's give-up and the query's reply.
        std::atomic<int> looked = 0;
        std::atomic<int> failedMeanwhile = 0;
        b.time.clock().setSleepHook([&](int64_t) {
            const std::vector<sim::LogEntry> log = b.sim->handler()->log();
            const bool identityGivenUp = b.worker->GetCounters().giveUps > 0;
            const bool queryAnswered =
                std::any_of(log.begin(), log.end(), [](const sim::LogEntry &e) {
                    return e.cls == CommandClass::LoaderStatus && !e.reply.empty();
                });
            if (!identityGivenUp || queryAnswered || b.worker->GetCounters().giveUps > 1)
                return;
            ++looked;
            if (b.worker->GetStatus() != FT_dev_connecting || !b.worker->GetStatusConnectGA())
                ++failedMeanwhile;
        });
        ASSERT_TRUE(b.worker->StartConnectCommand());
        b.run();
        b.time.clock().setSleepHook(nullptr);
        EXPECT_GT(looked, 0);
        EXPECT_EQ(failedMeanwhile, 0);
        // A silent query gets two tries, not the eight of other commands.
        EXPECT_EQ(b.sim->handler()->count(CommandClass::LoaderStatus), c.querySilent ? 2 : 1);
        EXPECT_EQ(b.worker->GetStatus(), c.status);
        EXPECT_EQ(b.worker->GetStatusConnectGA(), c.accepting);
        EXPECT_EQ(b.worker->GetOperation().loader, c.loader);
    }
}
