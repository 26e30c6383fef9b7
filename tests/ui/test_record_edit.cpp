// The rule every writing window follows: edits in the window's copy, frames built from a snapshot
// of it, the record taking over only what the detector confirmed, a write batch stopping at its
// first failed write, and views hearing what changed.
#include <gtest/gtest.h>

#include "data/characteristic_file.h"
#include "tests/app/test_device_connect_fixture.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"

namespace {

using namespace connection_test;

// What the windows bound to a detector heard; the connection ends with the helper's context.
struct Heard
{
    std::vector<std::pair<TDevicePair, uint32_t>> changes;
    QObject context;
    explicit Heard(RecordEvents &events)
    {
        QObject::connect(&events, &RecordEvents::changed, &context,
                         [this](const TDevicePair &pair, uint32_t groups) {
                             changes.emplace_back(pair, groups);
                         });
    }
    // The groups told of, all changes together.
    uint32_t groups() const
    {
        uint32_t all = 0;
        for (const auto &c : changes)
            all |= c.second;
        return all;
    }
};
using CC = sim::CommandClass;
// A table value standing for "what the record held before".
constexpr uint32_t kOld = 0xFFFFFFFFu;

class RecordEditTest : public LinkFixture
{
protected:
    sim::SimAdapter *a = nullptr;
    std::unique_ptr<BatchRun> run;
    std::optional<TBatchOutcome> outcome;

    void SetUp() override
    {
        LinkFixture::SetUp();
        a = &bus->addDetector("A1", firstFamily(0x30000119));
        connectAll();
        run = std::make_unique<BatchRun>(&deviceListLink(), 500);
        run->setPair(pairAt(0));
        run->onFinished = [this](const TBatchOutcome &o) {
            outcome = o;
        };
        ASSERT_TRUE(run->start({BatchCommand::reg(Read_command_reg_Servese_parametr),
                                BatchCommand::reg(Read_command_reg_Channal1),
                                BatchCommand::reg(Read_command_reg_Channal2),
                                BatchCommand::reg(Read_command_reg_Channal3)}));
        ASSERT_TRUE(finish());
        ASSERT_FALSE(outcome->failed()) << outcome->describe();
        a->handler()->clearLog();
    }

    bool finish()
    {
        outcome.reset();
        return waitUntil([&] {
            run->tick();
            return !run->running();
        });
    }

    TTypeDevaseStructure record() { return *deviceListLink().recordCopy(pairAt(0)); }

    void addFault(sim::FaultKind kind, CC cls, int count)
    {
        a->handler()->addFault(sim::faultOn(cls, kind, count));
    }
};

// Two channel blocks in one bracket, with the first one's write answered in each way a detector
// or a cable can answer it.
TEST_F(RecordEditTest, TheRecordTakesOverOnlyWhatTheDetectorConfirmed)
{
    struct Case
    {
        const char *name;
        std::optional<sim::FaultKind> fault;
        bool firstTaken;   // the record holds channel 1's new threshold
        bool firstRead;    // channel 1 still counts as read
        int channelWrites; // channel blocks the detector saw
        bool secondTaken;
    } cases[] = {
        {"confirmed", std::nullopt, true, true, 2, true},
        {"refused", sim::FaultKind::Exception, false, true, 1, false},
        {"no valid reply", sim::FaultKind::BadCrc, false, false, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        a->handler()->clearFaults();
        a->handler()->clearLog();
        if (c.fault)
            addFault(*c.fault, CC::ChannelWrite, c.fault == sim::FaultKind::BadCrc ? -1 : 1);
        const TTypeDevaseStructure before = record();
        RecordEdit edit(*run);
        ASSERT_TRUE(edit.reload());
        edit.copy().cell[0].Porog[2] = before.cell[0].Porog[2] + 1;
        edit.copy().cell[2].Porog[2] = before.cell[2].Porog[2] + 1;
        Heard changed(deviceListLink().recordEvents());
        // The worker waits at its first pause, so the batch is seen running.
        SleepGate gate;
        gate.install(time.clock());
        gate.hold();
        ASSERT_TRUE(run->startWrite(
            {BatchCommand::reg(Write_command_Enable), BatchCommand::reg(Write_command_Cell_0_do),
             BatchCommand::reg(Write_command_Cell_2_do), BatchCommand::reg(Write_command_Disable)},
            edit.snapshot()));
        // Nothing is staged in the record while the batch runs.
        EXPECT_EQ(record().cell[0].Porog[2], before.cell[0].Porog[2]);
        gate.release();
        time->setSleepHook(nullptr);
        ASSERT_TRUE(finish());
        EXPECT_EQ(outcome->failed(), c.fault.has_value()) << outcome->describe();
        const TTypeDevaseStructure after = record();
        EXPECT_EQ(after.cell[0].Porog[2] != before.cell[0].Porog[2], c.firstTaken);
        EXPECT_EQ(after.readState.cell[0], c.firstRead);
        EXPECT_EQ(after.cell[2].Porog[2] != before.cell[2].Porog[2], c.secondTaken);
        EXPECT_TRUE(after.readState.cell[2]);
        EXPECT_EQ(a->handler()->count(CC::ChannelWrite), c.channelWrites);
        // The bracket is closed whatever happened inside it.
        EXPECT_EQ(a->handler()->count(CC::WriteKey), 2);
        // The run delivers the batch's news before it reports the outcome: whatever changed is
        // told by now, and a record left as it was is told nothing.
        const bool changedFirst = c.firstTaken || !c.firstRead;
        EXPECT_EQ((changed.groups() & recordGroupOfCell(0)) != 0, changedFirst);
        EXPECT_EQ((changed.groups() & recordGroupOfCell(2)) != 0, c.secondTaken);
    }
}

// Command 63 sets the detector's outputs at once: the record takes over the switches the
// detector keeps (sound, vibration, the charge settings), never the test outputs nor the board
// check's test charge mode, which were that batch's alone.
TEST_F(RecordEditTest, ADirectBlockLeavesTheSwitchesItSetAndNoneOfItsTests)
{
    struct Case
    {
        const char *name;
        uint32_t charge, sound, vibro;
        int32_t soundTest, vibroTest;
        uint32_t chargeKept; // what the record holds after; kOld: what it held before
    } cases[] = {
        {"sound and vibration off, tests on", kOld, 1, 1, 1, 1, kOld},
        {"charging blocked", 3, 0, 0, 0, 0, 3},
        {"board test", C_Charge_BoardTest, 1, 0, 1, 0, kOld},
        {"charging off", 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TTypeDevaseStructure before = record();
        RecordEdit edit(*run);
        ASSERT_TRUE(edit.reload());
        TTypeSystemParametr &s = edit.copy().SystemParametr;
        s.ChargeOnOff = c.charge == kOld ? before.SystemParametr.ChargeOnOff : c.charge;
        s.SoundOnOff = c.sound;
        s.VibroOnOff = c.vibro;
        s.SountTest = c.soundTest;
        s.VibroTest = c.vibroTest;
        Heard changed(deviceListLink().recordEvents());
        ASSERT_TRUE(run->startWrite({BatchCommand::reg(Write_command_Enable),
                                     BatchCommand::reg(Write_command_gasAlertSysNotFlash),
                                     BatchCommand::reg(Write_command_Disable)},
                                    edit.snapshot()));
        ASSERT_TRUE(finish());
        ASSERT_FALSE(outcome->failed()) << outcome->describe();
        EXPECT_EQ(a->detector().direct().word("SountTest"), uint32_t(c.soundTest));
        const TTypeSystemParametr after = record().SystemParametr;
        EXPECT_EQ(after.SoundOnOff, c.sound);
        EXPECT_EQ(after.VibroOnOff, c.vibro);
        EXPECT_EQ(after.ChargeOnOff,
                  c.chargeKept == kOld ? before.SystemParametr.ChargeOnOff : c.chargeKept);
        EXPECT_EQ(after.SountTest, 0);
        EXPECT_EQ(after.VibroTest, 0);
        EXPECT_TRUE(record().readState.system);
        ASSERT_TRUE(waitUntil([&] { return !changed.changes.empty(); }));
        EXPECT_TRUE(changed.changes.back().second & RG_System);
    }
}

// A full write that loses a channel neither writes the channels after it nor restarts the
// detector on a half-written setup; the bracket is closed with the write disable instead.
TEST_F(RecordEditTest, AWriteBatchStopsAtItsFirstRefusedWrite)
{
    addFault(sim::FaultKind::Exception, CC::WholeChannelWrite, 1);
    RecordEdit edit(*run);
    ASSERT_TRUE(edit.reload());
    ASSERT_TRUE(run->startWrite(
        {BatchCommand::reg(Write_command_Enable), BatchCommand::reg(Write_command_gasAlertSys),
         BatchCommand::reg(Write_command_Cell_0), BatchCommand::reg(Write_command_Cell_1),
         BatchCommand::reg(Write_command_Cell_2), BatchCommand::reg(Write_command_Restart)},
        edit.snapshot()));
    ASSERT_TRUE(finish());
    ASSERT_TRUE(outcome->failed());
    EXPECT_TRUE(outcome->has(TBatchFault::RefusedByDetector));
    EXPECT_EQ(outcome->problems.front().command, Write_command_Cell_0);
    EXPECT_EQ(a->handler()->count(CC::SystemWrite), 1);
    EXPECT_EQ(a->handler()->count(CC::WholeChannelWrite), 1);
    EXPECT_EQ(a->handler()->count(CC::Restart), 0);
    EXPECT_EQ(a->handler()->count(CC::WriteKey), 2);
}

// The check that guards an oxygen channel belongs to its block: whichever batch carries the block,
// nothing of the batch goes out.
TEST_F(RecordEditTest, AnOxygenBlockWithThresholdsOutOfOrderStopsTheWholeBatch)
{
    RecordEdit edit(*run);
    ASSERT_TRUE(edit.reload());
    TTypeDataCell &o2 = edit.copy().cell[1];
    o2.gas = o2.gas_scrin = 1;
    o2.Porog[0] = 19;
    o2.Porog[1] = 23;
    EXPECT_FALSE(run->startWrite(
        {BatchCommand::reg(Write_command_Enable), BatchCommand::reg(Write_command_Cell_0_do),
         BatchCommand::reg(Write_command_Cell_1_do), BatchCommand::reg(Write_command_Disable)},
        edit.snapshot()));
    ASSERT_TRUE(finish());
    ASSERT_TRUE(outcome->has(TBatchFault::RefusedByBuilder));
    EXPECT_NE(outcome->describe().find("пороги"), std::string::npos) << outcome->describe();
    EXPECT_TRUE(a->handler()->log().empty());

    o2.Porog[0] = 23;
    o2.Porog[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(run->startWrite({BatchCommand::reg(Write_command_Cell_1)}, edit.snapshot()));
    ASSERT_TRUE(finish());
    EXPECT_TRUE(outcome->has(TBatchFault::RefusedByBuilder));
    EXPECT_TRUE(a->handler()->log().empty());
}

// A confirmed system block renames the detector; a confirmed slot write leaves the record
// referring to the characteristic now in the detector, with what a read back would give.
TEST_F(RecordEditTest, NamesAndCharacteristicReferencesFollowConfirmedWrites)
{
    RecordEdit edit(*run);
    ASSERT_TRUE(edit.reload());
    const std::string oldName = record().nameGA;
    const uint64_t revision = deviceListLink().recordRevision(pairAt(0));
    edit.copy().SerialMake = 456;
    auto feature = std::make_shared<TFeaturesData>();
    feature->mtype = 1;
    feature->mleng = 3;
    feature->arrayCount = 2;
    feature->mNote = "проба";
    feature->data = {{-20, 20, 50}, {1.5f, 1.0f, 0.75f}};
    edit.copy().cell[1].FeatyreVect[0] = feature;
    edit.copy().cell[1].Feature[0] = 1;
    edit.copy().cell[1].FeatureIndex[0] = 7;
    Heard changed(deviceListLink().recordEvents());
    ASSERT_TRUE(run->startWrite(
        {BatchCommand::reg(Write_command_Enable), BatchCommand::reg(Write_command_gasAlertSys),
         BatchCommand::reg(Write_command_Cell_1_fo_0), BatchCommand::reg(Write_command_Disable)},
        edit.snapshot()));
    ASSERT_TRUE(finish());
    ASSERT_FALSE(outcome->failed()) << outcome->describe();
    const TTypeDevaseStructure after = record();
    EXPECT_EQ(after.SerialMake, 456);
    EXPECT_NE(after.nameGA, oldName);
    EXPECT_NE(after.nameGA.find("№210456"), std::string::npos) << after.nameGA;
    EXPECT_EQ(deviceListLink().name(pairAt(0)).toStdString(), after.nameGA);
    EXPECT_NE(deviceListLink().recordRevision(pairAt(0)), revision);
    EXPECT_EQ(after.cell[1].FeatyreVect[0], feature);
    EXPECT_EQ(after.cell[1].FeatureIndex[0], 7);
    EXPECT_EQ(after.cell[1].FeatureRead[0].mleng, 3);
    EXPECT_EQ(after.cell[1].FeatureRead[0].value(1, 2), 0.75f);
    ASSERT_TRUE(waitUntil([&] { return !changed.changes.empty(); }));
    const uint32_t groups = changed.changes.back().second;
    EXPECT_TRUE(groups & RG_Name);
    EXPECT_TRUE(groups & recordGroupOfCell(1));
    EXPECT_EQ(changed.changes.back().first, pairAt(0));

    // A reload of one group keeps the copy's edits of the others.
    edit.copy().cell[3].Porog[0] = 99;
    edit.copy().cell[1].Porog[0] = 98;
    ASSERT_TRUE(edit.reload(recordGroupOfCell(1)));
    EXPECT_EQ(edit.copy().cell[3].Porog[0], 99);
    EXPECT_EQ(edit.copy().cell[1].Porog[0], after.cell[1].Porog[0]);
}

} // namespace

namespace {

// After a restore of the settings kept inside the detector, confirmed or not, the record no
// longer knows what the detector holds.
TEST_F(RecordEditTest, ARestoreLeavesTheSettingsNotRead)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "confirmed" : "no valid reply");
        a->handler()->clearFaults();
        if (!answered) {
            // The copy goes through; the restore after it gets no valid reply.
            a->handler()->addFault(
                sim::faultOn(CC::SettingsCopy, sim::FaultKind::BadCrc, -1, 4, 1));
        }
        ASSERT_TRUE(run->start({BatchCommand::reg(Read_command_reg_Servese_parametr),
                                BatchCommand::reg(Read_command_reg_Channal1)}));
        ASSERT_TRUE(finish());
        ASSERT_TRUE(record().readState.system);
        RecordEdit edit(*run);
        ASSERT_TRUE(edit.reload());
        ASSERT_TRUE(run->startWrite({BatchCommand::reg(Write_command_Enable),
                                     BatchCommand::reg(WriteComand_CtreateCopy_SystemGA),
                                     BatchCommand::reg(WriteComand_CtreateRestore_SystemGA)},
                                    edit.snapshot()));
        ASSERT_TRUE(finish());
        EXPECT_EQ(outcome->failed(), !answered) << outcome->describe();
        EXPECT_FALSE(record().readState.system);
        EXPECT_FALSE(record().readState.cell[0]);
    }
}

} // namespace
