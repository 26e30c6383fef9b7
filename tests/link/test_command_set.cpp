// Register frames and the reply dispatcher: golden request frames, gates, the channel-5 address,
// reply checks and refusals.

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>
#include <QTime>

#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/sensor_catalogue.h"
#include "link/adapter_worker.h"
#include "link/command_set.h"
#include "link/exchange_log.h"
#include "platform/ini_file.h"
#include "platform/virtual_clock.h"
#include "sim/sim_adapter_bus.h"
#include "tests/link/frame_test_support.h"
#include "tests/link/test_adapter_worker_support.h"

namespace {

using namespace frametest;

// Builds a read reply: address 1, the function code, a byte count, then dataBytes copies of fill.
// reply() adds the two trailing check bytes that the cases below strip or flip.
Bytes readReply(uint8_t function, std::size_t dataBytes, uint8_t fill = 0)
{
    Bytes b{1, function, uint8_t(dataBytes)};
    b.insert(b.end(), dataBytes, fill);
    return reply(b);
}

// Reads a big-endian 16-bit word starting at byte at. For example, bytes 0x33 0x00 give 0x3300.
// The bytes are not bounds-checked, so at + 1 must lie inside the frame.
uint16_t be16(const Bytes &b, std::size_t at)
{
    return uint16_t(b[at] << 8 | b[at + 1]);
}

// The record stands for an identified detector. The model family makes channel 5 exist, and the
// firmware version is the lowest one at which the supplementary block is built; 0x02000102 is
// refused.
TTypeDevaseStructure identified()
{
    TTypeDevaseStructure r;
    r.TypeDev = makeTypeDev(C_Model_Devace_SELVOR, 0, 25); // a model family: channel 5 exists
    r.VersionPO = 0x02000103;
    return r;
}

// Each command type goes through CreateDataFromDevice with only TypeCommand set, and the list is
// then drained. A command that builds nothing adds no entry, so the size of the result counts what
// was queued.
std::vector<TListInterfaseCommand> queueAll(const std::vector<uint8_t> &commands,
                                            const TTypeDevaseStructure &record)
{
    TIntermediateList list;
    for (uint8_t c : commands) {
        TListInterfaseCommand cmd;
        cmd.TypeCommand = c;
        CreateDataFromDevice(cmd, list, record);
    }
    std::vector<TListInterfaseCommand> out;
    while (!list.empty()) {
        out.push_back(list.GetFirstElement());
        list.DeleteFirstElement();
    }
    return out;
}

// Returns nullopt when the command builds no frame for this record.
std::optional<TListInterfaseCommand> build(uint8_t command, const TTypeDevaseStructure &record)
{
    auto all = queueAll({command}, record);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

class CommandSetTest : public ::testing::Test
{
protected:
    // A virtual clock is installed globally, so a frame built from the time carries fixed values.
    void SetUp() override
    {
        clock = std::make_shared<platform::VirtualClock>(
            0, QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
        platform::setClock(clock);
    }
    // The global clock is cleared so that later tests do not see this one.
    void TearDown() override { platform::setClock(nullptr); }
    std::shared_ptr<platform::VirtualClock> clock;
};

// The golden table and queueAll use raw command numbers, so the enumeration values must stay
// fixed.
TEST(CommandEnumeration, ValuesFollowTheTable)
{
    EXPECT_EQ(Read_command_reg_Cell_2_fo_2, 19);
    EXPECT_EQ(Read_command_reg_Cell_4_fo_3, 28);
    EXPECT_EQ(Write_command_Cell_1_do, 36);
    EXPECT_EQ(Write_command_Cell_2_fo_2, 44);
    EXPECT_EQ(Write_command_Cell_4_fo_3, 55);
    EXPECT_EQ(Write_command_Cell_4, 60);
    EXPECT_EQ(Write_command_gasAlertData, 61);
    EXPECT_EQ(Read_History_record, 72);
    EXPECT_EQ(Write_Correct_PGS3, 76);
    EXPECT_EQ(Read_command_gasAlertSys_array1, 84);
}

struct GoldenRow
{
    uint8_t command;
    // The prefix is given as hex text and compared with the first bytes of the built frame.
    const char *prefix; // the frame up to the data (or whole, without CRC)
    std::size_t length;
    uint32_t replyLength;
    // An empty string leaves the CRC to be checked only by requestCrcOk.
    const char *crc; // expected CRC bytes where computed independently, else ""
};

// One row per command class: start, count word, byte 6, length, expected reply, CRC.
const GoldenRow kGolden[] = {
    {2, "01 03 00 E0 00 10", 8, 37, "45 F0"},
    {3, "01 03 B0 00 00 42", 8, 137, ""},
    {5, "01 03 20 00 00 3C", 8, 125, ""},
    {8, "01 03 50 00 00 3C", 8, 125, "54 DB"},
    {19, "01 03 33 00 00 50", 8, 165, "4A B2"},
    {66, "01 03 A0 00 00 38", 8, 117, "66 18"},
    {84, "01 03 B4 00 00 14", 8, 45, "62 35"},
    {29, "01 16 FF 00 00 0A 00", 29, 5, ""},
    {30, "01 16 FF 00 00 0A 00", 29, 5, ""},
    {31, "01 16 10 00 00 3A 00", 129, 8, ""},
    {44, "01 16 33 00 00 02 00 00 00 00 00", 13, 8, ""},
    {56, "01 16 10 00 04 00 FF", 1288, 8, ""},
    {62, "01 16 B0 00 00 42 00", 141, 8, ""},
    {63, "01 16 B5 00 00 06 00", 29, 8, ""},
    {70, "01 16 CD 00 00 00 00 01", 10, 8, "27 DB"},
    {71, "01 16 CC 00 00 02 00 00 0E 05 09 07 E8 03 07", 17, 8, "D4 88"},
    {75, "01 16 C0 00 00 02 00", 17, 8, ""},
    {76, "01 16 C0 10 00 02 00", 17, 8, ""},
    {77, "01 16 CE 00 00 00 00 01", 10, 8, "27 E8"},
    {78, "01 16 B0 18 00 04 00", 17, 8, ""},
    {79, "01 16 C1 00 00 00 00 55", 10, 8, "26 E8"},
    {80, "01 16 C1 00 00 00 00 AA", 10, 8, "66 A8"},
    {82, "01 16 C0 20 00 00 00 00 00 00 00 00 00 00 01", 17, 8, ""},
    {83, "01 16 B4 00 00 20 00", 49, 8, ""},
};

// Each row is checked for frame length, prefix, expected reply length and a valid CRC, and against
// fixed CRC bytes where the row gives them.
TEST_F(CommandSetTest, GoldenFrames)
{
    const TTypeDevaseStructure record = identified();
    for (const GoldenRow &row : kGolden) {
        SCOPED_TRACE("command " + std::to_string(row.command));
        auto cmd = build(row.command, record);
        ASSERT_TRUE(cmd.has_value());
        const Bytes prefix = hex(row.prefix);
        ASSERT_EQ(cmd->buff.size(), row.length);
        EXPECT_EQ(Bytes(cmd->buff.begin(), cmd->buff.begin() + std::ptrdiff_t(prefix.size())),
                  prefix);
        EXPECT_EQ(cmd->AnswLength, row.replyLength);
        EXPECT_TRUE(requestCrcOk(cmd->buff));
        if (*row.crc) {
            EXPECT_EQ(Bytes(cmd->buff.end() - 2, cmd->buff.end()), hex(row.crc));
        }
        // Function 3 frames are reads. The reply length is 2 × register count + 5: address,
        // function, byte count, data and two CRC bytes. For example, command 2 reads 0x10
        // registers and expects 37 bytes.
        if (cmd->buff[1] == 3) {
            EXPECT_EQ(cmd->AnswLength, 2u * be16(cmd->buff, 4) + 5);
        }
    }
}

TEST_F(CommandSetTest, LiveValuesReadStoresItsLength)
{
    auto cmd = build(Read_Scan_parametr, identified());
    ASSERT_TRUE(cmd);
    // A Leng of 56 is half the 112 data bytes that this read's reply carries in the tests below.
    EXPECT_EQ(cmd->Leng, 56);
}

TEST_F(CommandSetTest, TimeIsTakenWhenQueued)
{
    TIntermediateList list;
    TListInterfaseCommand cmd;
    cmd.TypeCommand = Write_command_Sys_Time;
    CreateDataFromDevice(cmd, list, identified());
    // The clock moves three hours after the frame is queued. The frame must keep the time from
    // when it was built, not from when it is taken.
    clock->advance(3 * 3600 * 1000);
    const Bytes frame = list.GetFirstElement().buff;
    // Bytes 7 to 14 hold the clock's fields in this order: hour, minute, second, year as two
    // bytes, month, day.
    EXPECT_EQ(Bytes(frame.begin() + 7, frame.begin() + 15), hex("00 0E 05 09 07 E8 03 07"));
}

// The gate text fills bytes 7 to 25, which is 19 characters, and a zero byte follows.
TEST_F(CommandSetTest, WriteGateTextsAreSentAndMaskedInLogs)
{
    const TWriteGateTexts texts = writeGateTexts();
    ASSERT_TRUE(writeGateTextValid(texts.enable));
    ASSERT_TRUE(writeGateTextValid(texts.disable));
    auto cmd = build(Write_command_Enable, identified());
    ASSERT_TRUE(cmd);
    EXPECT_EQ(std::string(cmd->buff.begin() + 7, cmd->buff.begin() + 26), texts.enable);
    EXPECT_EQ(cmd->buff[26], 0);

    // FrameForLog returns a copy of the same length with the text replaced by asterisks.
    const Bytes logged = FrameForLog(*cmd);
    ASSERT_EQ(logged.size(), cmd->buff.size());
    EXPECT_EQ(std::string(logged.begin() + 7, logged.begin() + 26), std::string(19, '*'));
    // substr(13) is the six-character code at the end of the text, which must not appear anywhere
    // in the logged copy.
    EXPECT_EQ(std::string(logged.begin() + 7, logged.end()).find(texts.enable.substr(13)),
              std::string::npos);
}

// Through the worker, with command lines and byte dumps switched on: the detector gets the texts,
// the exchange log shows the frames with the texts masked.
TEST(WriteGateTexts, NeverReachTheExchangeLogInClear)
{
    linktest::SimBench bench;
    sim::SimAdapter &detector = bench.bus->addDetector("SIM1");
    auto adapter = std::make_shared<TDeviseParam>();
    adapter->Dev.SerialNumber = "SIM1";
    adapter->ftStatus = FT_dev_connecting;
    // DLog is global, so it is created here with every log category on and reset once its lines
    // have been taken.
    DLog = std::make_unique<TDebugLog>();
    DLog->EnableGlobal(true);
    DLog->EnableCommand(true);
    DLog->EnableCommandData(true);
    {
        // The worker is scoped so that it has stopped before the lines are read.
        TFtdiTheread worker(realCommandDispatch());
        worker.StartTheread(adapter);
        for (TTypeCommand c : {Write_command_Enable, Write_command_Disable}) {
            ASSERT_TRUE(worker.StartCommand(c));
            const TBatchId id = worker.StartCommand_exe();
            ASSERT_NE(id, 0u);
            // The detector's gate state is checked only once the worker is idle, after the batch
            // has finished.
            ASSERT_TRUE(linktest::waitUntil([&] { return worker.IsIdle(); }));
            EXPECT_EQ(detector.detector().writeEnabled(), c == Write_command_Enable);
            EXPECT_FALSE(worker.TakeBatchOutcome(id)->failed()) << int(c);
        }
    }
    const std::deque<TmessageToLog> lines = DLog->TakeLines();
    DLog.reset();

    // Renders text as "%02X " per byte. The first 17 characters of six bytes are exactly their
    // dump without the trailing space, so a match does not need anything to follow the code.
    auto asDump = [](const std::string &text) {
        std::string dump;
        for (unsigned char c : text) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", c);
            dump += hex;
        }
        return dump;
    };
    const TWriteGateTexts texts = writeGateTexts();
    int dumps = 0;
    for (const TmessageToLog &line : lines) {
        if (line.mess == mess_array_byte)
            ++dumps;
        for (const std::string &text : {texts.enable, texts.disable}) {
            const std::string code = text.substr(13);
            EXPECT_EQ(line.name.find(code), std::string::npos) << line.name;
            EXPECT_EQ(line.name.find(asDump(code).substr(0, 17)), std::string::npos) << line.name;
        }
    }
    // At least two byte dumps must exist, so the checks above could not pass simply because
    // nothing was logged.
    EXPECT_GE(dumps, 2) << "the request frames were dumped";
}

TEST_F(CommandSetTest, WriteGateTextsComeFromSettings)
{
    const TWriteGateTexts defaults = defaultWriteGateTexts();
    // A valid text is a 12-character phrase, one space and six digits. Any other length, separator
    // or non-digit is refused.
    for (const char *bad :
         {"", "SHORT 123456", "SERVICE MODE 12345X", "SERVICE MODE-123456", "SERVICE MODE 1234567"})
        EXPECT_FALSE(writeGateTextValid(bad)) << bad;
    // The whole pair is refused when either text is bad, and the enable text stays at its default.
    EXPECT_FALSE(setWriteGateTexts({"bad", defaults.disable}));
    EXPECT_EQ(writeGateTexts().enable, defaults.enable);

    QTemporaryDir dir;
    const std::string path = dir.filePath("selvor.ini").toStdString();
    {
        platform::IniFile ini(path);
        ini.writeString("Protocol", "WriteEnable", "OTHER PHRASE 654321");
        // An invalid entry falls back to its default, while the valid one is loaded.
        ini.writeString("Protocol", "WriteDisable", "garbage");
        ASSERT_TRUE(ini.save());
    }
    const TWriteGateTexts loaded = loadWriteGateTexts(platform::IniFile(path));
    EXPECT_EQ(loaded.enable, "OTHER PHRASE 654321");
    EXPECT_EQ(loaded.disable, defaults.disable);
    // Loading also makes the texts active, because the next frame built carries the loaded enable
    // text.
    auto cmd = build(Write_command_Enable, identified());
    ASSERT_TRUE(cmd);
    EXPECT_EQ(std::string(cmd->buff.begin() + 7, cmd->buff.begin() + 26), "OTHER PHRASE 654321");
    // The defaults are put back because the texts are global and later tests expect them.
    ASSERT_TRUE(setWriteGateTexts(defaults));
}

TEST_F(CommandSetTest, NothingIsBuiltForTheDeadCommands)
{
    EXPECT_TRUE(
        queueAll({none_command, end_command, Write_command_gasAlertData}, identified()).empty());
}

TEST_F(CommandSetTest, ChannelFiveExistsOnlyWithAModelFamily)
{
    TTypeDevaseStructure record = identified();
    record.TypeDev = 0;
    // Without a model family, one of channels 1 to 5 (command 8) is not built, and neither is any
    // command in the list below.
    EXPECT_EQ(queueAll({4, 5, 6, 7, 8}, record).size(), 4u);
    EXPECT_TRUE(queueAll({8, 25, 26, 27, 28, 51, 52, 53, 54, 55, 60}, record).empty());
    // Any model family brings channel 5 back, not only the one in identified().
    record.TypeDev = makeTypeDev(C_Model_Devace_TLM, 0, 3);
    EXPECT_EQ(queueAll({4, 5, 6, 7, 8}, record).size(), 5u);
}

TEST_F(CommandSetTest, SupplementaryBlockNeedsLaterFirmware)
{
    TTypeDevaseStructure record = identified();
    record.VersionPO = 0x02000102;
    EXPECT_TRUE(queueAll({83, 84}, record).empty());
    record.VersionPO = 0x02000103;
    EXPECT_EQ(queueAll({83, 84}, record).size(), 2u);
}

TEST_F(CommandSetTest, ChannelFiveAddress)
{
    struct Case
    {
        int doubleSensorChannel; // 0: none
        uint16_t base;
    };
    // With no double sensor, channel 5 starts at 0x5000. A double sensor in channel n moves it to
    // n × 0x1000 + 0x800: channel 2 gives 0x2800, channel 1 gives 0x1800, and channel 5 itself
    // gives 0x5800.
    for (const Case c : {Case{0, 0x5000}, Case{2, 0x2800}, Case{1, 0x1800}, Case{5, 0x5800}}) {
        SCOPED_TRACE(c.doubleSensorChannel);
        TTypeDevaseStructure record = identified();
        // Cell indices are zero-based, so channel n is cell[n - 1]. Physics 4 marks the double
        // sensor.
        if (c.doubleSensorChannel)
            record.cell[c.doubleSensorChannel - 1].physics = 4;
        EXPECT_EQ(GetAddrAddChannal(5, record), c.base);
        auto frames = queueAll({Read_command_reg_Channal5, Read_command_reg_Cell_4_fo_0,
                                Read_command_reg_Cell_4_fo_3, Write_command_Cell_4_fo_1},
                               record);
        ASSERT_EQ(frames.size(), 4u);
        // The sub-block commands add fixed offsets to the base: fo_0 adds 0x100, fo_3 adds 0x400
        // and fo_1 adds 0x200. With base 0x2800, for example, fo_3 goes to 0x2C00.
        EXPECT_EQ(be16(frames[0].buff, 2), c.base);
        EXPECT_EQ(be16(frames[1].buff, 2), c.base + 0x100);
        EXPECT_EQ(be16(frames[2].buff, 2), c.base + 0x400);
        EXPECT_EQ(be16(frames[3].buff, 2), c.base + 0x200);
    }
    // A plain channel 3 sits at 0x3000 and is not affected by channel 5's rule.
    EXPECT_EQ(GetAddrAddChannal(3, identified()), 0x3000);
}

// A first synchronisation queues every channel read on a record whose channels are not known
// yet; channel 5 must still be read behind the double sensor found in channel 2.
TEST_F(CommandSetTest, ChannelFiveIsBoundWhenSent)
{
    TTypeDevaseStructure record = identified();
    auto frames = queueAll({4, 5, 6, 7, 8}, record);
    ASSERT_EQ(frames.size(), 5u);
    // No double sensor is known yet when the frames are queued, so channel 5 is first built at
    // 0x5000.
    EXPECT_EQ(be16(frames[4].buff, 2), 0x5000);

    for (int k = 0; k < 4; ++k) {
        Bytes data(120, 0);
        if (k == 1)
            data[95] = 4; // sensor word at block offset 92: double electrochemical
        Bytes r{1, 3, 120};
        r.insert(r.end(), data.begin(), data.end());
        // Each frame is bound right before its reply is handled, as the worker does before it
        // sends.
        BindCommandBeforeSend(frames[std::size_t(k)], record);
        ASSERT_EQ(GetDataFromDevice(frames[std::size_t(k)], reply(r), record),
                  ReplyResult::Accepted);
    }
    ASSERT_EQ(record.cell[1].physics, 4);
    // Channel 2's reply has now set physics 4, so binding moves channel 5 to 0x2800 and recomputes
    // the CRC of the whole frame.
    BindCommandBeforeSend(frames[4], record);
    EXPECT_EQ(frames[4].buff, hex("01 03 28 00 00 3C 4C 7B"));

    // Binding again changes nothing; fixed-address commands are never touched.
    BindCommandBeforeSend(frames[4], record);
    EXPECT_EQ(frames[4].buff, hex("01 03 28 00 00 3C 4C 7B"));
    auto version = build(Read_command_reg_VersionDevise, record);
    const Bytes before = version->buff;
    BindCommandBeforeSend(*version, record);
    EXPECT_EQ(version->buff, before);
}

// The same through a real worker and a simulated detector: identification first, then the
// synchronisation batch on a record whose channels are still empty. The registers at 0x5000 hold
// other data, so a read from there would show.
TEST(ChannelFiveSynchronisation, ReadsBehindADoubleSensorFoundInTheSameBatch)
{
    // The simulated detector has a double sensor in channel 2 and gas 99 in channel 5's real
    // block. The decoy at 0x5000 holds gas 7, so a read from the wrong address would show up in
    // cell[4].gas.
    linktest::SimBench bench;
    sim::SimAdapter &detector = bench.bus->addDetector("SIM1");
    detector.detector().channel(1).set("sensor_type", 4);
    detector.detector().channel(4).set("gas", 99);
    detector.detector().channel5Decoy().set("gas", 7);

    auto adapter = std::make_shared<TDeviseParam>();
    adapter->Dev.SerialNumber = "SIM1";
    adapter->ftStatus = FT_dev_connecting;
    TFtdiTheread worker(realCommandDispatch());
    worker.StartTheread(adapter);
    auto runBatch = [&](std::initializer_list<TTypeCommand> commands) {
        for (TTypeCommand c : commands)
            ASSERT_TRUE(worker.StartCommand(c)) << int(c);
        ASSERT_TRUE(worker.StartCommand_exe());
        ASSERT_TRUE(linktest::waitUntil([&] { return worker.IsIdle(); }));
    };
    // Identification runs as its own batch first, so that the record has the model family and
    // version that the synchronisation batch needs.
    runBatch({Read_command_reg_VersionDevise});
    runBatch({Read_command_reg_Servese_parametr, Read_command_reg_Channal1,
              Read_command_reg_Channal2, Read_command_reg_Channal3, Read_command_reg_Channal4,
              Read_command_reg_Channal5, Read_Scan_parametr});

    worker.ReadRecord([](const TTypeDevaseStructure &record) {
        EXPECT_EQ(record.cell[1].physics, 4);
        EXPECT_EQ(record.cell[4].gas, 99);
        EXPECT_TRUE(record.readState.cell[4]);
    });
    std::vector<uint32_t> channelReads;
    // The channel reads are picked out of the simulator's log: 8-byte function-3 requests for 60
    // registers. The order of their addresses shows where channel 5 was read.
    for (const sim::LogEntry &e : detector.handler()->log())
        if (e.request.size() == 8 && e.request[1] == 3 && be16(e.request, 4) == 60)
            channelReads.push_back(e.address);
    EXPECT_EQ(channelReads, (std::vector<uint32_t>{0x1000, 0x2000, 0x3000, 0x4000, 0x2800}));
}

// The write is built while channel 5 is still at 0x5000, and then channel 3 gets a double sensor.
TEST_F(CommandSetTest, ChannelFiveWriteIsRebasedWithItsData)
{
    TTypeDevaseStructure record = identified();
    record.cell[4].gas = 7;
    auto cmd = build(Write_command_Cell_4_do, record);
    ASSERT_TRUE(cmd);
    record.cell[2].physics = 4;
    BindCommandBeforeSend(*cmd, record);
    // Binding moves the frame to 0x3800, which is 3 × 0x1000 + 0x800. The data built earlier,
    // including gas 7 at data byte 11, stays in place, the length stays 129, and the CRC is valid
    // again.
    EXPECT_EQ(be16(cmd->buff, 2), 0x3800);
    EXPECT_EQ(cmd->buff[7 + 11], 7);
    EXPECT_EQ(cmd->buff.size(), 129u);
    EXPECT_TRUE(requestCrcOk(cmd->buff));
}

// Only length and CRC decide the result. A rejected reply leaves the command type and the record
// as they were, while an accepted one turns the command into end_command.
TEST_F(CommandSetTest, ReplyIsJudgedOnLengthAndCrcOnly)
{
    const TTypeDevaseStructure fresh = identified();
    struct Case
    {
        const char *name;
        Bytes bytes;
        ReplyResult expected;
    };
    Bytes good = readReply(3, 120, 0x11);
    Bytes odd = good;
    odd[1] = 0x44; // function byte and byte count are not examined
    odd[2] = 0;
    // After the function byte and byte count are changed, the check bytes are recomputed, so only
    // those two unchecked fields differ from the good reply.
    odd = reply(Bytes(odd.begin(), odd.end() - 2));
    // Dropping one byte gives 124 bytes against the expected 125, which is 120 data bytes plus 5,
    // and the CRC no longer matches either.
    Bytes shortReply(good.begin(), good.end() - 1);
    Bytes badCrc = good;
    badCrc.back() ^= 1;
    Bytes swapped = good;
    std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
    const Case cases[] = {
        {"good", good, ReplyResult::Accepted},
        {"other function byte", odd, ReplyResult::Accepted},
        {"124 bytes", reply(Bytes(good.begin(), good.end() - 3)), ReplyResult::Rejected},
        {"cut short", shortReply, ReplyResult::Rejected},
        {"bad CRC", badCrc, ReplyResult::Rejected},
        {"CRC low byte first", swapped, ReplyResult::Rejected},
        {"empty", Bytes{}, ReplyResult::Rejected},
    };
    // Each case starts from a fresh copy of the record, so a rejection can be seen to leave the
    // cell untouched.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTypeDevaseStructure record = fresh;
        auto cmd = build(Read_command_reg_Channal3, record);
        ASSERT_TRUE(cmd);
        EXPECT_EQ(GetDataFromDevice(*cmd, c.bytes, record), c.expected);
        if (c.expected == ReplyResult::Accepted) {
            EXPECT_EQ(cmd->TypeCommand, end_command);
            EXPECT_TRUE(record.readState.cell[2]);
            EXPECT_EQ(record.cell[2].Unitp, 0x11);
        } else {
            EXPECT_EQ(cmd->TypeCommand, Read_command_reg_Channal3);
            EXPECT_FALSE(record.readState.cell[2]);
            EXPECT_EQ(record.cell[2].Unitp, 0);
        }
    }
}

TEST_F(CommandSetTest, EveryReadIsAcceptedOnlyWithItsCrc)
{
    struct Case
    {
        uint8_t command;
        std::size_t dataBytes;
    };
    for (const Case c :
         {Case{Read_command_reg_Cell_2_fo_2, 160}, Case{Read_Scan_parametr, 112},
          Case{Read_command_reg_Servese_parametr, 132}, Case{Read_command_reg_VersionDevise, 32},
          Case{Read_command_gasAlertSys_array1, 40}}) {
        SCOPED_TRACE(int(c.command));
        TTypeDevaseStructure record = identified();
        auto cmd = build(c.command, record);
        ASSERT_TRUE(cmd);
        Bytes good = readReply(3, c.dataBytes, 0x01);
        Bytes bad = good;
        // Flipping one bit in the middle spoils only the CRC. After the rejection the same command
        // must still accept the good reply.
        bad[good.size() / 2] ^= 0x10;
        EXPECT_EQ(GetDataFromDevice(*cmd, bad, record), ReplyResult::Rejected);
        EXPECT_EQ(GetDataFromDevice(*cmd, good, record), ReplyResult::Accepted);
        EXPECT_EQ(cmd->TypeCommand, end_command);
    }
}

// A 160-byte slot read has a 4-byte header. The remaining 156 bytes hold at most 19 points of two
// 4-byte columns (152 bytes), so 25 announced points are cut to 19.
TEST_F(CommandSetTest, SlotReplyWithAnOverlongHeaderIsClamped)
{
    TTypeDevaseStructure record = identified();
    record.cell[2].FeatyreVect[2] = std::make_shared<TFeaturesData>();
    auto cmd = build(Read_command_reg_Cell_2_fo_2, record);
    ASSERT_TRUE(cmd);
    Bytes r{1, 3, 160, 4, 0, 25, 0}; // kind 4, 25 points announced
    r.resize(3 + 160, 0x3F);
    linktest::ScopedLog log;
    ASSERT_EQ(GetDataFromDevice(*cmd, reply(r), record), ReplyResult::Accepted);
    const std::vector<TmessageToLog> lines = log.take();
    ASSERT_EQ(lines.size(), 2u);
    // The warning numbers the slot and the channel from 1, so index 2 of cell[2] is shown as "Slot
    // 3 of channel 3".
    EXPECT_EQ(lines[1].text(), "      Slot 3 of channel 3: 25 points announced, 19 decoded");
    EXPECT_EQ(lines[1].color, clRed);
    const TFeaturesData &read = record.cell[2].FeatureRead[2];
    EXPECT_EQ(read.mleng, 19);
    EXPECT_EQ(read.rows(), 19);
    EXPECT_NE(record.cell[2].FeatyreVect[2], nullptr);

    // A kind-3 reply is not cut short. The slot is dropped instead: the chosen slot is cleared,
    // mleng becomes 0, and nothing is logged.
    Bytes kind3{1, 3, 160, 3, 0, 5, 0};
    kind3.resize(3 + 160, 0);
    auto again = build(Read_command_reg_Cell_2_fo_2, record);
    ASSERT_EQ(GetDataFromDevice(*again, reply(kind3), record), ReplyResult::Accepted);
    EXPECT_EQ(record.cell[2].FeatyreVect[2], nullptr);
    EXPECT_EQ(record.cell[2].FeatureRead[2].mleng, 0);
    EXPECT_TRUE(log.take().empty()) << "a kind a slot cannot hold is dropped, not cut short";
}

TEST_F(CommandSetTest, ExceptionReplyIsARefusal)
{
    TTypeDevaseStructure record = identified();
    auto enable = build(Write_command_Enable, record);
    ASSERT_TRUE(enable);
    // A function byte with its high bit set (0x96 for 0x16) plus an exception code is a refusal.
    // The command is not ended, so a later normal reply is still accepted.
    EXPECT_EQ(GetDataFromDevice(*enable, reply({1, 0x96, 0x01}), record), ReplyResult::Refused);
    EXPECT_NE(enable->TypeCommand, end_command);
    EXPECT_EQ(GetDataFromDevice(*enable, reply({1, 0x16, 0x00}), record), ReplyResult::Accepted);

    auto channel = build(Write_command_Cell_0_do, record);
    EXPECT_EQ(GetDataFromDevice(*channel, reply({1, 0x96, 0x02}), record), ReplyResult::Refused);
    auto pgs = build(Write_Correct_PGS1, record);
    // On a correction command, a refusal overwrites the result code with 255.
    record.CorrectParametr.resultError = 0;
    EXPECT_EQ(GetDataFromDevice(*pgs, reply({1, 0x96, 0x02}), record), ReplyResult::Refused);
    EXPECT_EQ(record.CorrectParametr.resultError, 255);
}

// A detector that refuses the unlock code answers with the 5-byte exception form, exactly the
// length of the write-enable reply: the refusal ends the command at once and fails the batch.
TEST(WriteGateTexts, RefusedUnlockIsNeverTakenForAcceptance)
{
    linktest::SimBench bench;
    sim::SimAdapter &detector = bench.bus->addDetector("SIM1");
    // Every WriteKey command gets an exception reply with code 1, so the write-enable frame is
    // refused.
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::Exception;
    refusal.scope.cls = sim::CommandClass::WriteKey;
    refusal.value = 1;
    detector.handler()->addFault(refusal);
    auto adapter = std::make_shared<TDeviseParam>();
    adapter->Dev.SerialNumber = "SIM1";
    adapter->ftStatus = FT_dev_connecting;
    TFtdiTheread worker(realCommandDispatch());
    worker.StartTheread(adapter);
    for (TTypeCommand c : {Write_command_Enable, Write_command_gasAlertSysNotFlash})
        ASSERT_TRUE(worker.StartCommand(c));
    const TBatchId id = worker.StartCommand_exe();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(linktest::waitUntil([&] { return worker.IsIdle(); }));
    // The refused enable is sent once and not retried. The write after it is never sent, because
    // the refusal fails the batch.
    EXPECT_EQ(detector.handler()->count(sim::CommandClass::WriteKey), 1) << "no retry";
    EXPECT_EQ(detector.handler()->count(sim::CommandClass::DirectWrite), 0);
    EXPECT_EQ(worker.GetCounters().refused, 1);
    EXPECT_TRUE(worker.TakeBatchOutcome(id)->has(TBatchFault::RefusedByDetector));
}

TEST_F(CommandSetTest, CorrectionResultComesFromReplyByteTwo)
{
    for (uint8_t command : {uint8_t(Write_Correct_PGS1), uint8_t(Write_Correct_PGS2),
                            uint8_t(Write_Correct_TestPSB)}) {
        SCOPED_TRACE(int(command));
        TTypeDevaseStructure record = identified();
        auto cmd = build(command, record);
        ASSERT_TRUE(cmd);
        // The third reply byte is the result code, here 3. The reply is 8 bytes with its check
        // bytes.
        EXPECT_EQ(GetDataFromDevice(*cmd, reply({1, 0x16, 3, 0, 0, 0}), record),
                  ReplyResult::Accepted);
        EXPECT_EQ(record.CorrectParametr.resultError, 3);
        auto again = build(command, record);
        // An 8-byte reply without valid check bytes is rejected, and the result code becomes 255.
        EXPECT_EQ(GetDataFromDevice(*again, Bytes{1, 0x16, 0, 0, 0, 0, 0, 0}, record),
                  ReplyResult::Rejected);
        EXPECT_EQ(record.CorrectParametr.resultError, 255);
    }
    TTypeDevaseStructure record = identified();
    auto supplementary = build(Write_command_gasAlertSys_array1, record);
    ASSERT_TRUE(supplementary);
    // A rejected supplementary write also leaves the result code at 255.
    EXPECT_EQ(GetDataFromDevice(*supplementary, Bytes(8, 0), record), ReplyResult::Rejected);
    EXPECT_EQ(record.CorrectParametr.resultError, 255);
}

TEST_F(CommandSetTest, CorrectionFrameCarriesChannelAndConcentration)
{
    TTypeDevaseStructure record = identified();
    record.CorrectParametr.ch = 2;
    record.CorrectParametr.SetDataPgs = 12.34f;
    auto cmd = build(Write_Correct_PGS2, record);
    ASSERT_TRUE(cmd);
    // The test pins bytes 7 to 14 for channel 2 and a concentration of 12.34; the channel number
    // sits in byte 10.
    EXPECT_EQ(Bytes(cmd->buff.begin() + 7, cmd->buff.begin() + 15), hex("00 00 00 02 04 12 34 00"));
}

TEST_F(CommandSetTest, VersionAndSupplementaryReads)
{
    TTypeDevaseStructure record = identified();
    Bytes v{1, 3, 32};
    // Each word is sent big-endian. The eight words hold, in order, the version, the type,
    // DataMake, the serial number and four UIDs.
    for (uint32_t word : {0x02000103u, 0x10000019u, 0x07031807u, 0x1234u, 0xAu, 0xBu, 0xCu, 0u})
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(uint8_t(word >> s));
    auto cmd = build(Read_command_reg_VersionDevise, record);
    ASSERT_EQ(GetDataFromDevice(*cmd, reply(v), record), ReplyResult::Accepted);
    EXPECT_EQ(record.VersionPO, 0x02000103);
    EXPECT_EQ(record.TypeDev, 0x10000019);
    EXPECT_EQ(record.DataMake, 0x07031807);
    EXPECT_EQ(record.SerialMake, 0x1234);
    EXPECT_EQ(record.UID[0], 0xA);
    EXPECT_EQ(record.UID[2], 0xC);
    EXPECT_EQ(record.UID[3], 0);
    EXPECT_TRUE(record.readState.identity);

    // Data bytes 0 to 3 give 90 and bytes 4 to 7 give 300, since 0x01 × 256 + 0x2C = 300. The rest
    // of the 40 bytes are filler.
    Bytes s{1, 3, 40, 0, 0, 0, 90, 0, 0, 1, 44};
    s.resize(3 + 40, 0xEE);
    auto sup = build(Read_command_gasAlertSys_array1, record);
    ASSERT_EQ(GetDataFromDevice(*sup, reply(s), record), ReplyResult::Accepted);
    EXPECT_EQ(record.SystemParametr.TimeStepStop, 90);
    EXPECT_EQ(record.SystemParametr.CorretPeriod, 300);
}

TEST_F(CommandSetTest, NoneCommandIsAcceptedAsIs)
{
    TTypeDevaseStructure record = identified();
    TListInterfaseCommand none;
    // A default command of type 0 needs no reply and is accepted with an empty one.
    EXPECT_EQ(GetDataFromDevice(none, {}, record), ReplyResult::Accepted);
    TListInterfaseCommand dead;
    dead.TypeCommand = Write_command_gasAlertData;
    // A command that is never built is rejected even when its reply looks well formed.
    EXPECT_EQ(GetDataFromDevice(dead, reply({1, 0x16, 0, 0, 0, 0}), record), ReplyResult::Rejected);
}

// Builds a slot of the given kind with columns × points values, all 1.5. mleng equals the number
// of points held.
std::shared_ptr<const TFeaturesData> feature(int points, int columns, uint8_t kind = 4)
{
    auto f = std::make_shared<TFeaturesData>();
    f->mtype = kind;
    f->mNote = "test";
    f->mleng = points;
    f->arrayCount = columns;
    f->data.assign(std::size_t(columns), std::vector<float>(std::size_t(points), 1.5f));
    return f;
}

TEST_F(CommandSetTest, SlotWritesAreHeldToWhatFitsTheSlot)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<const TFeaturesData> chosen;
        bool queued;
        std::size_t length;
        uint16_t count;
    };
    // The copy claims 9 points but holds 5, so the write must be refused.
    auto announcedMore = std::make_shared<TFeaturesData>(*feature(5, 2));
    announcedMore->mleng = 9;
    // The frame length is 9 + 2 × word count, and the data is a 4-byte header plus 8 bytes per
    // point for two columns. For 19 points that is 4 + 152 = 156 bytes, which is 78 words and a
    // 165-byte frame. An empty slot sends only the header: 2 words, 13 bytes.
    const Case cases[] = {
        {"empty slot", nullptr, true, 13, 2},
        {"one point", feature(1, 2), true, 21, 6},
        {"19 points", feature(19, 2), true, 165, 78},
        {"three columns send two", feature(7, 3), true, 69, 30},
        {"20 points", feature(20, 2), false, 0, 0},
        {"one column", feature(3, 1, 3), false, 0, 0},
        {"announces more than it holds", announcedMore, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTypeDevaseStructure record = identified();
        record.cell[2].FeatyreVect[2] = c.chosen;
        TListInterfaseCommand probe;
        probe.TypeCommand = Write_command_Cell_2_fo_2;
        // The refusal check must agree with building: an empty reason means the frame is queued.
        EXPECT_EQ(CommandRefusalReason(probe, record).empty(), c.queued);
        auto cmd = build(Write_command_Cell_2_fo_2, record);
        ASSERT_EQ(cmd.has_value(), c.queued);
        if (!c.queued)
            continue;
        // Slot 3 of channel 3 is written at the channel base 0x3000 plus 0x300.
        EXPECT_EQ(be16(cmd->buff, 2), 0x3300);
        EXPECT_EQ(cmd->buff.size(), c.length);
        EXPECT_EQ(be16(cmd->buff, 4), c.count);
        EXPECT_EQ(cmd->AnswLength, 8u);
        EXPECT_TRUE(requestCrcOk(cmd->buff));
    }
}

TEST_F(CommandSetTest, WholeChannelWriteRefusesAnOversizedSlot)
{
    TTypeDevaseStructure record = identified();
    // A 19-point slot fits, so the whole-channel write is built. One 31-point slot is enough to
    // refuse it.
    record.cell[0].FeatyreVect[3] = feature(19, 2);
    EXPECT_TRUE(build(Write_command_Cell_0, record).has_value());
    record.cell[0].FeatyreVect[1] = feature(31, 2);
    EXPECT_FALSE(build(Write_command_Cell_0, record).has_value());
    TListInterfaseCommand probe;
    probe.TypeCommand = Write_command_Cell_0;
    // The reason names the oversized slot by its 1-based number, so index 1 is slot 2.
    EXPECT_NE(CommandRefusalReason(probe, record).find("слот 2"), std::string::npos);
}

TEST_F(CommandSetTest, ReadStateFollowsAcceptedReads)
{
    TTypeDevaseStructure record = identified();
    auto system = build(Read_command_reg_Servese_parametr, record);
    // 131 data bytes are one short of the 132 that the system block needs, so the reply is
    // rejected and the read state stays unset.
    EXPECT_EQ(GetDataFromDevice(*system, readReply(3, 131), record), ReplyResult::Rejected);
    EXPECT_FALSE(record.readState.system);
    EXPECT_EQ(GetDataFromDevice(*system, readReply(3, 132), record), ReplyResult::Accepted);
    EXPECT_TRUE(record.readState.system);
    auto live = build(Read_Scan_parametr, record);
    EXPECT_EQ(GetDataFromDevice(*live, readReply(3, 112), record), ReplyResult::Accepted);
    EXPECT_TRUE(record.readState.live);
    // Identity stays false because no version reply has been accepted, even though VersionPO is
    // set.
    EXPECT_FALSE(record.readState.identity);
    record.VersionPO = 0x02000103;
    auto supplementary = build(Read_command_gasAlertSys_array1, record);
    ASSERT_TRUE(supplementary.has_value());
    // The supplementary block needs 40 data bytes, so 39 is rejected.
    EXPECT_EQ(GetDataFromDevice(*supplementary, readReply(3, 39), record), ReplyResult::Rejected);
    EXPECT_FALSE(record.readState.supplementary);
    EXPECT_EQ(GetDataFromDevice(*supplementary, readReply(3, 40), record), ReplyResult::Accepted);
    EXPECT_TRUE(record.readState.supplementary);
}

// The counters move only with a reply the dispatcher accepted, so a window can tell a fresh
// answer from an old value; a refused or spoiled correction leaves the not-answered code.
TEST_F(CommandSetTest, ReplyCountersCountOnlyAcceptedReplies)
{
    TTypeDevaseStructure record = identified();
    auto live = build(Read_Scan_parametr, record);
    auto pgs = build(Write_Correct_PGS1, record);
    auto board = build(Write_Correct_TestPSB, record);
    ASSERT_TRUE(live && pgs && board);
    // Flipping the last check byte spoils the reply, so the live counter must not move.
    Bytes spoiled = readReply(3, 112);
    spoiled.back() ^= 1;
    EXPECT_EQ(GetDataFromDevice(*live, spoiled, record), ReplyResult::Rejected);
    EXPECT_EQ(record.readState.liveReplies, 0u);
    for (int i = 0; i < 2; ++i) {
        // A copy is made on each pass, because an accepted reply ends the command it handles.
        auto again = *live;
        EXPECT_EQ(GetDataFromDevice(again, readReply(3, 112), record), ReplyResult::Accepted);
    }
    EXPECT_EQ(record.readState.liveReplies, 2u);

    // The refusal leaves the code at C_Result_NotAnswered and does not count as a reply.
    EXPECT_EQ(GetDataFromDevice(*pgs, reply({1, 0x96, 0x02}), record), ReplyResult::Refused);
    EXPECT_EQ(record.CorrectParametr.resultError, C_Result_NotAnswered);
    EXPECT_EQ(GetDataFromDevice(*pgs, reply({1, 0x16, 0, 0xC0, 0, 2}), record),
              ReplyResult::Accepted);
    EXPECT_EQ(record.CorrectParametr.resultError, 0);
    EXPECT_EQ(record.readState.correctionReplies, 1u);
    EXPECT_EQ(record.readState.boardTestReplies, 0u);

    // The board test reads its result the same way but counts in its own counter, leaving the
    // correction and live counters as they were.
    EXPECT_EQ(GetDataFromDevice(*board, reply({1, 0x16, 3, 0xC0, 0x20, 2}), record),
              ReplyResult::Accepted);
    EXPECT_EQ(record.CorrectParametr.resultError, 3);
    EXPECT_EQ(record.readState.boardTestReplies, 1u);
    EXPECT_EQ(record.readState.correctionReplies, 1u);
    EXPECT_EQ(record.readState.liveReplies, 2u);
    // RepliesWithResult tells correction-type commands from writes such as the time, whose reply
    // carries no result code.
    EXPECT_TRUE(RepliesWithResult(Write_Correct_PGS2));
    EXPECT_FALSE(RepliesWithResult(Write_command_Sys_Time));
}

// One rule for an oxygen channel's thresholds, whichever of its two gas codes says oxygen: the
// settings tab asks it, and every channel block write is held to it.
TEST(OxygenThresholds, OneRuleForTheTabAndTheBlock)
{
    // The upper limit of the range comes from DecriptionCell[1]. Gas code 1 is oxygen in these
    // rows, and a channel is held to the rule when either gas or gas_scrin is 1.
    const float end = DecriptionCell[1].EndRange;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char *what;
        uint8_t gas, gasShown;
        float p1, p2;
        bool refused;
    } rows[] = {
        {"in order", 1, 1, 20, 19, false},
        {"equal", 1, 1, 19, 19, false},
        {"upper at the range's end", 1, 1, end, 0, false},
        {"reversed", 1, 1, 19, 20, true},
        {"reversed, shown as another gas", 1, 2, 19, 20, true},
        {"reversed, measured as another gas", 2, 1, 19, 20, true},
        {"above the range", 1, 1, end + 1, 19, true},
        {"lower below zero", 1, 1, 19, -1, true},
        {"not a number", 1, 1, nan, 19, true},
        {"reversed on another gas", 2, 2, 19, 20, false},
    };
    // Porog[0] is the upper threshold and Porog[1] the lower one. They are refused when reversed,
    // when the upper is above the range's end, when the lower is below zero, or when either is not
    // a number.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TTypeDataCell cell;
        cell.gas = row.gas;
        cell.gas_scrin = row.gasShown;
        cell.Porog[0] = row.p1;
        cell.Porog[1] = row.p2;
        // An accepted channel yields an empty problem text, while a refused one yields
        // C_Msg_ThresholdsNotAllowed from both checks.
        const std::string expected = row.refused ? C_Msg_ThresholdsNotAllowed : "";
        EXPECT_EQ(OxygenThresholdProblem(cell), expected);
        if (std::isfinite(row.p1)) {
            EXPECT_EQ(ChannelBlockProblem(cell), expected);
        }
    }
}

} // namespace
