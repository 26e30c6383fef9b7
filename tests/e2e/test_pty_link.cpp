// The whole link on the real adapter port: a simulated detector on a pseudo-terminal, listed
// through SELVOR_PORTS, found by the adapter scan and driven through the device list.

#include <gtest/gtest.h>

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
            list.ConnectFTDI(p);
            EXPECT_TRUE(linktest::waitUntil([&] { return list.GetFreeTheread(); }));
            return list.GetPair(list.FaindDevConnect(p));
        }
        ADD_FAILURE() << "the terminal was not listed";
        return {};
    }

    void runBatch(const TDevicePair &pair, std::initializer_list<TTypeCommand> commands)
    {
        for (TTypeCommand c : commands)
            EXPECT_TRUE(list.StartCommada_ThereaD(pair, c)) << int(c);
        EXPECT_TRUE(list.StartCommada_ThereaD_exe(pair));
        EXPECT_TRUE(linktest::waitUntil([&] { return list.GetFreeThereadAD(pair); }));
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
    EXPECT_FALSE(b.list.GetErrorThereadCommand(pair));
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
    b.runBatch(pair, {Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
                      Read_command_reg_Channal2, Read_command_reg_Channal3,
                      Read_command_reg_Channal4, Read_command_reg_Channal5, Read_Scan_parametr,
                      Read_command_reg_Cell_0_fo_0, Read_command_reg_Cell_4_fo_3,
                      Write_command_Enable, Write_command_Sys_Time, Write_command_Disable});
    EXPECT_FALSE(b.list.GetErrorThereadCommand(pair));
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
    ASSERT_TRUE(b.list.WithRecord(pair, [&](TTypeDevaseStructure &r) {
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
    EXPECT_EQ(b.detector.handler().log().size(), 13u);
}

TEST(PtyLink, AnAdapterPulledMidBatchIsGivenUp)
{
    PtyBench b;
    ASSERT_TRUE(b.detector.ok());
    const TDevicePair pair = b.connect();
    ASSERT_TRUE(pair);
    b.detector.unplugAfterFrames(2);
    b.runBatch(pair, {Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
                      Read_command_reg_Channal2, Read_command_reg_Channal3});
    EXPECT_TRUE(b.detector.unplugged());
    EXPECT_TRUE(b.list.GetErrorThereadCommand(pair));
    EXPECT_FALSE(b.list.GetStatusConnectGA(pair));
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_errorConnect);
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
    EXPECT_EQ(pair.adapter->ftHandle, 0u);
    EXPECT_EQ(b.detector.handler().log().size(), 3u); // identification and two of the batch
}

TEST(PtyLink, ASilentDetectorIsGivenUpAfterItsRetries)
{
    PtyBench b;
    ASSERT_TRUE(b.detector.ok());
    const TDevicePair pair = b.connect();
    ASSERT_TRUE(pair);
    sim::Fault silence;
    silence.kind = sim::FaultKind::Silence;
    b.detector.handler().addFault(silence);
    // A short time-out keeps the test short; the three reads after the reopen wait 2 s each
    // whatever it is.
    ASSERT_TRUE(b.list.SetSpeedBreakTime(pair, 100));
    b.runBatch(pair, {Read_command_reg_Servese_parametr, Read_command_reg_Channal1});
    EXPECT_TRUE(b.list.GetErrorThereadCommand(pair));
    EXPECT_FALSE(b.list.GetStatusConnectGA(pair));
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_errorConnect);
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
    EXPECT_EQ(pair.adapter->ftHandle, 0u);
    // Eight tries of the first command, through the port reset and the reopen; the second
    // command is never sent.
    EXPECT_EQ(b.detector.handler().count(CommandClass::SystemRead), 8);
    EXPECT_EQ(b.detector.handler().count(CommandClass::ChannelRead), 0);
    // An adapter that gave up refuses further batches, and the window sees that as a failure.
    b.list.ResetetErrorThereadCommand(pair);
    EXPECT_FALSE(b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr));
    EXPECT_TRUE(b.list.GetErrorThereadCommand(pair));
}

} // namespace
