// The whole link on the real adapter port: a simulated detector on a pseudo-terminal, listed
// through SELVOR_PORTS, found by the adapter scan and driven through the device list.

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "link/device_list.h"
#include "tests/e2e/pty_detector.h"
#include "tests/link/test_adapter_worker_support.h"

namespace {

using sim::CommandClass;

struct PtyBench
{
    PtyBench() : ports(detector.path())
    {
        // The detector is told the write-gate texts this program is configured with.
        detector.handler().withDetector([](sim::DetectorModel &d) {
            d.behaviour().enableText = writeGateTexts().enable;
            d.behaviour().disableText = writeGateTexts().disable;
        });
    }

    TDevicePair connect()
    {
        TFtdiSelect select;
        select.ScanListingDevise();
        for (const TDeviseParam &p : select.Dev) {
            if (p.Dev.SerialNumber != detector.path())
                continue;
            int index = list.ConnectFTDI(p);
            if (index < 0)
                index = list.Count() - 1;
            EXPECT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(list); }));
            return list.GetPair(index);
        }
        ADD_FAILURE() << "the terminal was not listed";
        return {};
    }

    // The batch's outcome once it is over.
    TBatchOutcome runBatch(const TDevicePair &pair, std::initializer_list<TTypeCommand> commands)
    {
        for (TTypeCommand c : commands)
            EXPECT_TRUE(list.StartCommada_ThereaD(pair, c)) << int(c);
        const TBatchId id = list.StartCommada_ThereaD_exe(pair);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(linktest::waitUntil([&] { return list.GetFreeThereadAD(pair); }));
        return list.TakeBatchOutcome(pair, id).value_or(failedOutcome(TBatchFault::Unknown));
    }

    e2e::PtyDetector detector;
    e2e::ScopedPorts ports;
    TListDevice list;
    std::vector<QString> messages;
};

TEST(PtyLink, IdentifiesTheDetectorThroughTheRealPort)
{
    PtyBench b;
    ASSERT_TRUE(b.detector.ok());
    const TDevicePair pair = b.connect();
    ASSERT_TRUE(pair);
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_connect);
    EXPECT_TRUE(b.list.GetStatusConnectIndex(0));
    const sim::DetectorConfig expected;
    EXPECT_EQ(uint32_t(b.list.GetDevType(0)), expected.typeDev);
    EXPECT_EQ(uint32_t(b.list.GetIndexDev(0)), expected.serialMake);
    EXPECT_EQ(uint32_t(b.list.GetIndexDevData(0)), expected.dataMake);
    EXPECT_EQ(uint32_t(pair.dev->VersionPO), expected.versionPO);
    EXPECT_EQ(uint32_t(pair.dev->UID[0]), expected.uid[0]);
    EXPECT_EQ(b.detector.handler().count(CommandClass::Identity), 1);
}

TEST(PtyLink, ReadsAWholeDetectorAndSetsItsClock)
{
    PtyBench b;
    ASSERT_TRUE(b.detector.ok());
    const TDevicePair pair = b.connect();
    ASSERT_TRUE(pair);
    // A reply deadline no busy machine misses: on a clean line nothing is then ever retried.
    ASSERT_TRUE(b.list.SetSpeedBreakTime(pair, 5000));
    b.detector.handler().clearLog();
    const TBatchOutcome outcome =
        b.runBatch(pair, {Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
                          Read_command_reg_Channal2, Read_command_reg_Channal3,
                          Read_command_reg_Channal4, Read_command_reg_Channal5, Read_Scan_parametr,
                          Read_command_reg_Cell_0_fo_0, Read_command_reg_Cell_4_fo_3,
                          Write_command_Enable, Write_command_Sys_Time, Write_command_Disable});
    EXPECT_FALSE(outcome.failed()) << outcome.describe();
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
    ASSERT_TRUE(b.list.ReadRecord(pair, [&](const TTypeDevaseStructure &r) {
        EXPECT_TRUE(r.readState.system);
        EXPECT_TRUE(r.readState.live);
        for (int c = 0; c < 5; ++c) {
            EXPECT_TRUE(r.readState.cell[c]) << c;
            EXPECT_EQ(r.cell[c].gas, b.detector.handler().detector().channel(c).word("gas"));
        }
    }));
    EXPECT_EQ(b.detector.handler().count(CommandClass::ChannelRead), 5);
    EXPECT_EQ(b.detector.handler().count(CommandClass::SlotRead), 2);
    EXPECT_EQ(b.detector.handler().count(CommandClass::TimeWrite), 1);
    EXPECT_EQ(b.detector.handler().count(CommandClass::WriteKey), 2);
    // Every frame went out once: nothing was retried on a clean line.
    EXPECT_EQ(b.detector.handler().log().size(), 12u);
}

TEST(PtyLink, AnAdapterPulledMidBatchIsGivenUp)
{
    PtyBench b;
    ASSERT_TRUE(b.detector.ok());
    const TDevicePair pair = b.connect();
    ASSERT_TRUE(pair);
    b.detector.unplugAfterFrames(2);
    const TBatchOutcome outcome =
        b.runBatch(pair, {Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
                          Read_command_reg_Channal2, Read_command_reg_Channal3});
    EXPECT_TRUE(b.detector.unplugged());
    EXPECT_TRUE(outcome.has(TBatchFault::GaveUp)) << outcome.describe();
    EXPECT_FALSE(b.list.GetStatusConnectGA(pair));
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_errorConnect);
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
    EXPECT_EQ(pair.adapter->ftHandle, 0u);
    EXPECT_EQ(b.detector.handler().log().size(), 3u); // identification and two of the batch
}

// The simulator as a program of its own, as a service engineer runs it: the detector answers the
// identification and a whole synchronisation read, then goes silent and is given up.
TEST(PtyLinkSelvorSim, IdentifiesSynchronisesAndGivesUpWhenTheSimulatorGoesSilent)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../sim/selvor-sim";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    constexpr int kAnswered = 10; // the identification and the nine reads below
    QProcess simulator;
    simulator.start(program,
                    {"--serial", "4321", "--fault", QString("silence:skip=%1").arg(kAnswered)});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const std::string path = QString::fromUtf8(simulator.readLine()).trimmed().toStdString();
    ASSERT_FALSE(path.empty());
    e2e::ScopedPorts ports(path);
    {
        TListDevice list;
        TFtdiSelect select;
        select.ScanListingDevise();
        const auto it =
            std::find_if(select.Dev.begin(), select.Dev.end(),
                         [&](const TDeviseParam &p) { return p.Dev.SerialNumber == path; });
        ASSERT_NE(it, select.Dev.end()) << "the simulator's terminal was not listed";
        EXPECT_EQ(list.ConnectFTDI(*it), -1);
        ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(list); }));
        const TDevicePair pair = list.GetPair(0);
        ASSERT_TRUE(pair);
        EXPECT_EQ(list.GetDevStatus(0), FT_dev_connect);
        EXPECT_EQ(list.GetIndexDev(0), 4321);

        // The batch's outcome once it is over.
        const auto run = [&](std::initializer_list<TTypeCommand> commands) {
            for (TTypeCommand c : commands)
                EXPECT_TRUE(list.StartCommada_ThereaD(pair, c)) << int(c);
            const TBatchId id = list.StartCommada_ThereaD_exe(pair);
            EXPECT_NE(id, 0u);
            EXPECT_TRUE(linktest::waitUntil([&] { return list.GetFreeThereadAD(pair); }));
            return list.TakeBatchOutcome(pair, id).value_or(failedOutcome(TBatchFault::Unknown));
        };
        const TBatchOutcome read =
            run({Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
                 Read_command_reg_Channal2, Read_command_reg_Channal3, Read_command_reg_Channal4,
                 Read_command_reg_Channal5, Read_Scan_parametr, Read_command_reg_Cell_0_fo_0,
                 Read_command_reg_Cell_4_fo_3});
        EXPECT_FALSE(read.failed()) << read.describe();
        ASSERT_TRUE(list.ReadRecord(pair, [](const TTypeDevaseStructure &r) {
            EXPECT_TRUE(r.readState.system);
            EXPECT_TRUE(r.readState.live);
            for (int c = 0; c < 5; ++c)
                EXPECT_TRUE(r.readState.cell[c]) << c;
        }));

        // Silent from now on. A short time-out keeps the test short; the three reads after the
        // reopen wait 2 s each whatever it is.
        ASSERT_TRUE(list.SetSpeedBreakTime(pair, 100));
        const TBatchOutcome silent =
            run({Read_command_reg_Servese_parametr, Read_command_reg_Channal1});
        EXPECT_TRUE(silent.has(TBatchFault::GaveUp)) << silent.describe();
        EXPECT_FALSE(list.GetStatusConnectGA(pair));
        EXPECT_EQ(list.GetDevStatus(0), FT_dev_errorConnect);
        EXPECT_EQ(list.GetFreeThereadProgress(pair), 0);
        EXPECT_EQ(pair.adapter->ftHandle, 0u);
        // An adapter that gave up refuses further batches, and the window sees a failure.
        EXPECT_FALSE(list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr));
        EXPECT_EQ(list.StartCommada_ThereaD_exe(pair), 0u);
        EXPECT_TRUE(list.TakeBatchOutcome(pair, 0)->failed());
    }
    simulator.kill();
    simulator.waitForFinished(5000);
}

} // namespace
