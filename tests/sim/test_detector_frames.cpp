// The simulated detector answers the protocol's frames: lengths, CRC high byte first, the
// register map, the write bracket, the loader and the archive ring.

#include <gtest/gtest.h>

#include "link/frame_codec.h"
#include "sim/frame_handler.h"
#include "sim_test_frames.h"

using namespace simtest;
using sim::FrameHandler;

namespace {

// Runs one frame through the handler at simulated time ms and returns only the reply bytes, so an
// empty vector means the handler stayed silent and callers test silence with empty().
std::vector<uint8_t> answer(FrameHandler &h, const std::vector<uint8_t> &frame, int64_t ms = 0)
{
    const std::optional<sim::Delivery> d = h.handle(frame, ms);
    return d ? d->bytes : std::vector<uint8_t>{};
}

// Drops the first from bytes (by default address, function and byte count) and the two CRC bytes
// at the end, so a 37-byte identification reply gives its 32 data bytes; the reply must hold at
// least from + 2 bytes.
std::vector<uint8_t> payload(const std::vector<uint8_t> &reply, std::size_t from = 3)
{
    return std::vector<uint8_t>(reply.begin() + static_cast<long>(from), reply.end() - 2);
}

// One row per request kind: the request as sent, the total reply length it must produce, and for
// writes the exact reply.
struct Golden
{
    const char *what;
    const char *request; // with its CRC as computed independently
    // Total bytes of the reply, header and CRC included.
    std::size_t replyLength;
    // The whole reply where its content is fixed, CRC (high byte first) computed independently.
    const char *reply = nullptr;
};

// Read lengths are 3 header bytes, two bytes per register and 2 CRC bytes: 0x10 registers give 3 +
// 32 + 2 = 37, 0x3C give 125, 0x50 give 165. The 4806 of the event read is 300 records of 16 bytes
// plus 6, and the settings backup is 0x4000 bytes plus 11. Writes answer with an 8-byte echo.
const Golden kGolden[] = {
    {"identification", "01 03 00 E0 00 10 45 F0", 37},
    {"channel 5 at 0x5000", "01 03 50 00 00 3C 54 DB", 125},
    {"slot 2 of channel 3", "01 03 33 00 00 50 4A B2", 165},
    {"live values", "01 03 A0 00 00 38 66 18", 117},
    {"supplementary block", "01 03 B4 00 00 14 62 35", 45},
    {"make the settings copy", "01 16 C1 00 00 00 00 55 26 E8", 8, "01 16 C1 00 00 00 F5 75"},
    {"time 14:05:09 2024-03-07", "01 16 CC 00 00 02 00 00 0E 05 09 07 E8 03 07 D4 88", 8,
     "01 16 CC 00 00 02 98 F6"},
    {"300 events from 1000", "01 67 03 E8 01 2C 00 00 00 00 00 00 00 00 00 44 53", 4806},
    {"loader status from the firmware", "D0 0D 00 00 00 00 00 00 00 00 00 00 00 D1 A9", 8,
     "D0 00 00 00 00 00 8B 13"},
    {"settings backup block 0", "01 84 06 08 10 00 00 40 00 99 B8", 16395},
    {"go to the loader", "01 16 CD 00 00 00 00 01 27 DB", 8, "01 16 CD 00 00 00 A5 76"},
    {"restart", "01 16 CE 00 00 00 00 01 27 E8", 8, "01 16 CE 00 00 00 E1 76"},
};

} // namespace

TEST(SimDetectorFrames, GoldenRequestsGetRepliesOfTheirLengthWithTheCrcHighByteFirst)
{
    for (const Golden &g : kGolden) {
        SCOPED_TRACE(g.what);
        // A fresh handler per row, so no copy, restart or loader state from one row reaches the
        // next.
        FrameHandler h;
        const std::vector<uint8_t> reply = answer(h, hex(g.request));
        // ASSERT here also guards the swap below, which indexes the last two bytes; a failure ends
        // the whole test, not just this row.
        ASSERT_EQ(reply.size(), g.replyLength);
        EXPECT_TRUE(modbus::replyCrcOk(reply));
        if (g.reply) {
            EXPECT_EQ(reply, hex(g.reply));
        }
        // The same bytes closed low byte first, as requests are, must not pass.
        std::vector<uint8_t> swapped = reply;
        std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
        // When both CRC bytes are equal the swap changes nothing and the frame must still pass, so
        // the negative check is skipped.
        if (swapped != reply) {
            EXPECT_FALSE(modbus::replyCrcOk(swapped));
        }
    }
}

TEST(SimDetectorFrames, RestoreAfterCopyAndTheGoldenRestoreFrame)
{
    FrameHandler h;
    // The 0xAA form of the 0xC1 write is the restore; with no copy taken yet it gets the 5-byte
    // exception reply.
    EXPECT_EQ(answer(h, hex("01 16 C1 00 00 00 00 AA 66 A8")).size(), 5u) << "no copy yet";
    // Payload offset 104 of the 132-byte system block (66 registers) holds DataCopy, zero before
    // any copy.
    EXPECT_EQ(modbus::getBe32(answer(h, read3(0xB000, 66)), 3 + 104), 0u);
    ASSERT_EQ(answer(h, hex("01 16 C1 00 00 00 00 55 26 E8")).size(), 8u);
    // DataCopy tells the date of the copy, by the detector's clock.
    EXPECT_EQ(modbus::getBe32(answer(h, read3(0xB000, 66)), 3 + 104), 0x07E80307u);
    // Changed after the copy, so the restore below must bring back the value at copy time, the
    // default 3.
    h.detector().channel(0).set("gas", 77);
    const std::vector<uint8_t> reply = answer(h, hex("01 16 C1 00 00 00 00 AA 66 A8"));
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(h.detector().channel(0).word("gas"), 3u) << "restored from the copy";
}

TEST(SimDetectorFrames, IdentificationCarriesTheIdentityWordsBigEndian)
{
    sim::DetectorConfig c;
    c.versionPO = 0x02000103;
    c.typeDev = 0x30000019;
    c.serialMake = 0x0457;
    // Three identity words; the middle one is not checked below.
    c.uid = {0x0012AB34, 1, 0xFFFFFFFF};
    FrameHandler h(c);
    // Payload offsets: version at 0, type at 4, serial at 12, uid[0] at 16 and uid[2] at 24, each
    // shifted by the 3 header bytes in the getBe32 calls below.
    const std::vector<uint8_t> r = answer(h, hex("01 03 00 E0 00 10 45 F0"));
    ASSERT_EQ(r.size(), 37u);
    EXPECT_EQ(r[2], 32);
    EXPECT_EQ(modbus::getBe32(r, 3), 0x02000103u);
    EXPECT_EQ(modbus::getBe32(r, 7), 0x30000019u);
    EXPECT_EQ(modbus::getBe32(r, 15), 0x0457u);
    EXPECT_EQ(modbus::getBe32(r, 19), 0x0012AB34u);
    EXPECT_EQ(modbus::getBe32(r, 27), 0xFFFFFFFFu);
}

TEST(SimDetectorFrames, RequestWithBadCrcGetsNoReplyButIsLogged)
{
    FrameHandler h;
    // Requests are closed low CRC byte first, so this high-first ordering fails the check.
    EXPECT_FALSE(h.handle(hex("01 03 00 E0 00 10 F0 45"), 0)); // CRC high byte first
    EXPECT_FALSE(h.handle(hex("01 03 00 E0 00 10 45 F1"), 0));
    // Both rejected frames are still logged, each with crcOk false and an empty reply.
    ASSERT_EQ(h.log().size(), 2u);
    EXPECT_FALSE(h.log()[0].crcOk);
    EXPECT_TRUE(h.log()[0].reply.empty());
}

TEST(SimDetectorFrames, FramesForOtherAddressesGetNoReplyAndAMalformedArchiveReadIsRefused)
{
    FrameHandler h;
    // req appends the CRC, so these frames are valid and are dropped only for their address.
    EXPECT_FALSE(h.handle(req("02 03 00 E0 00 10"), 0)) << "another detector's address";
    EXPECT_FALSE(h.handle(req("00 03 00 E0 00 10"), 0)) << "broadcast";
    // 0x67 without its nine zero bytes: no record count to go by.
    const std::vector<uint8_t> r = answer(h, req("01 67 00 00 00 03"));
    ASSERT_EQ(r.size(), 5u);
    // Exception replies carry the function code with its top bit set: 0x67 | 0x80 = 0xE7.
    EXPECT_EQ(r[1], 0xE7);
    EXPECT_TRUE(modbus::replyCrcOk(r));
}

TEST(SimDetectorFrames, ALimitedLogKeepsTheLatestFrames)
{
    FrameHandler h;
    h.setLogLimit(10);
    // Ninety-five frames stamped 0 to 94 ms, far past the limit of 10.
    for (int i = 0; i < 95; ++i)
        h.handle(hex("01 03 00 E0 00 10 45 F0"), i);
    const std::vector<sim::LogEntry> log = h.log();
    // The bounds allow between 10 and 19 entries, so the log may be trimmed in batches rather than
    // one by one.
    ASSERT_GE(log.size(), 10u);
    EXPECT_LT(log.size(), 20u);
    EXPECT_EQ(log.back().timeMs, 94);
    // The kept entries are the newest and contiguous: with 15 kept, the oldest is stamped 80.
    EXPECT_EQ(log.front().timeMs, 95 - static_cast<int64_t>(log.size()));
}

TEST(SimDetectorFrames, TimeWriteSetsTheDetectorClockAndLiveValuesCarryIt)
{
    FrameHandler h;
    // Sets the clock to 14:05:09 on 2024-03-07 at simulated 1000 ms.
    answer(h, hex("01 16 CC 00 00 02 00 00 0E 05 09 07 E8 03 07 D4 88"), 1000);
    EXPECT_EQ(h.detector().clockAt(1000), QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    // Read 61 s later, so the clock has moved to 14:06:10.
    const std::vector<uint8_t> live = answer(h, hex("01 03 A0 00 00 38 66 18"), 62000);
    ASSERT_EQ(live.size(), 117u);
    // Payload offset 92 packs hour, minute and second as bytes: 0x0E = 14, 0x06, 0x0A = 10; offset
    // 96 holds the date word.
    EXPECT_EQ(modbus::getBe32(live, 3 + 92), 0x000E060Au); // 14:06:10
    EXPECT_EQ(modbus::getBe32(live, 3 + 96), 0x07E80307u);
}

TEST(SimDetectorFrames, ChannelFiveMovesBehindADoubleElectrochemicalSensor)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // Channel index 4 is channel 5; its gas word sits at byte 8 of the 120-byte block.
    d.channel(4).set("gas", 99);
    // No double sensor: 0x2800 is no block, channel 5 sits at 0x5000.
    EXPECT_EQ(answer(h, hex("01 03 28 00 00 3C 4C 7B")).size(), 5u);
    std::vector<uint8_t> at5000 = answer(h, hex("01 03 50 00 00 3C 54 DB"));
    ASSERT_EQ(at5000.size(), 125u);
    EXPECT_EQ(modbus::getBe32(at5000, 3 + 8), 99u);

    // A sensor type of 4 on channel index 1 moves channel index 4's base from 0x5000 to 0x2800.
    d.channel(1).set("sensor_type", 4);
    EXPECT_EQ(d.channelBase(4), 0x2800);
    const std::vector<uint8_t> moved = answer(h, hex("01 03 28 00 00 3C 4C 7B"));
    ASSERT_EQ(moved.size(), 125u);
    EXPECT_EQ(payload(moved),
              std::vector<uint8_t>(d.channel(4).bytes().begin(), d.channel(4).bytes().end()));
    at5000 = answer(h, hex("01 03 50 00 00 3C 54 DB"));
    ASSERT_EQ(at5000.size(), 125u);
    EXPECT_NE(payload(at5000), payload(moved)) << "0x5000 must not look like channel 5 now";

    // Its slots follow the base, and a write lands there.
    d.slot(4, 1).kind = 2;
    d.slot(4, 1).points = {{1, 2}, {3, 4}};
    // Slots follow the base in steps of 0x100: slot index 1 at 0x2800 + 0x200.
    const std::vector<uint8_t> slot = answer(h, read3(0x2A00, 80));
    ASSERT_EQ(slot.size(), 165u);
    // The slot header is little-endian with the point count in the high half and the kind in the
    // low half: 2 points, kind 2.
    EXPECT_EQ(modbus::getLe32(slot, 3), 0x00020002u);
    std::vector<uint8_t> block(d.channel(4).bytes().begin(), d.channel(4).bytes().end());
    // Only gas changes, at byte 8, so an 8-byte echo and a stored 42 show the write reached the
    // moved channel.
    modbus::setBe32(block, 8, 42);
    ASSERT_EQ(answer(h, write16(0x2800, 58, block)).size(), 8u);
    EXPECT_EQ(d.channel(4).word("gas"), 42u);
}

TEST(SimDetectorFrames, SystemBlockWriteLeavesDetectorOwnedWordsAndSharesTheIdentity)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // Values the block write below must not overwrite.
    d.system().set("NumberPSB", 25);
    d.system().set("FaindRadio", 1);
    d.system().set("FaindPress", 1);
    d.system().set("FaindAxis", 1);
    d.system().set("DataCopy", 0x07E80307);
    const std::vector<uint8_t> before = payload(answer(h, read3(0xB000, 66)));

    // Every byte 0x11, so any byte the detector accepts reads back as 0x11.
    std::vector<uint8_t> block(132, 0x11);
    for (int owned : {64, 68, 72, 76, 80, 104})
        modbus::setBe32(block, static_cast<std::size_t>(owned), 0); // as the program sends them
    ASSERT_EQ(answer(h, write16(0xB000, 66, block)).size(), 8u);

    const std::vector<uint8_t> after = payload(answer(h, read3(0xB000, 66)));
    ASSERT_EQ(after.size(), 132u);
    for (std::size_t i = 0; i < 132; ++i) {
        // Owned bytes are the five words at 64 to 83 and DataCopy at 104 to 107; they keep what
        // the detector had before the write.
        const bool owned = (i >= 64 && i < 84) || (i >= 104 && i < 108);
        if (owned)
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        else
            EXPECT_EQ(after[i], 0x11) << "byte " << i;
    }
    // TypeDev, DataMake and SerialMake are stored once: the identification shows them.
    const std::vector<uint8_t> id = answer(h, hex("01 03 00 E0 00 10 45 F0"));
    // Identification offsets 7 and 15 are TypeDev and SerialMake; seeing 0x11111111 there proves
    // the system block and identification share one store.
    EXPECT_EQ(modbus::getBe32(id, 7), 0x11111111u);
    EXPECT_EQ(modbus::getBe32(id, 15), 0x11111111u);

    // The temperature calibration write reaches offsets 48 and 52 of the block.
    std::vector<uint8_t> cal;
    modbus::putBcd(cal, 23.5);
    modbus::putBcd(cal, 0.98);
    // Register 0xB018 is 0x18 registers into the block, byte 48; 4 registers carry the two 4-byte
    // BCD values.
    ASSERT_EQ(answer(h, write16(0xB018, 4, cal)).size(), 8u);
    EXPECT_DOUBLE_EQ(d.system().value("Calibr_temp_value"), 23.5);
    EXPECT_NEAR(d.system().value("Calibr_temp_coff"), 0.98, 1e-6);
}

TEST(SimDetectorFrames, ArchiveVectorReportsTheExternalFlagAndTheRingPosition)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // With a 1000 ms period the ring position grows by one per whole second.
    d.behaviour().externalPeriodMs = 1000;
    auto vector = [&](int64_t ms) {
        // Archive vector at system payload offset 64.
        return modbus::getBe32(answer(h, read3(0xB000, 66), ms), 3 + 64);
    };
    // Top bit marks external flash; the low part is the ring position, 1000 at time 0.
    EXPECT_EQ(vector(0), 0x80000000u | 1000u);
    // 3500 ms is three whole periods, so 1000 + 3 = 1003.
    EXPECT_EQ(vector(3500), 0x80000000u | 1003u);
    d.setExternalFlash(false);
    EXPECT_EQ(vector(3500), 1003u);
    // A set archiveVector overrides the computed value and is returned as it stands.
    d.behaviour().archiveVector = 0x80001234u;
    EXPECT_EQ(vector(3500), 0x80001234u);
}

TEST(SimDetectorFrames, WriteBracketInStrictMode)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    d.behaviour().strictBracket = true;
    const std::vector<uint8_t> block(120, 0);
    // Each text frame is 9 bytes of framing plus 20 data bytes, 29 in all.
    const auto enable = write16(0xFF00, 10, text19(d.behaviour().enableText));
    const auto disable = write16(0xFF00, 10, text19(d.behaviour().disableText));
    ASSERT_EQ(enable.size(), 29u);

    // By default a write outside the bracket gets no reply at all.
    EXPECT_TRUE(answer(h, write16(0x1000, 58, block)).empty()) << "refused outside the bracket";
    d.behaviour().refuseWithException = true;
    std::vector<uint8_t> refused = answer(h, write16(0x1000, 58, block));
    ASSERT_EQ(refused.size(), 5u);
    // 0x96 is the write function 0x16 with the exception bit set.
    EXPECT_EQ(refused[1], 0x96);
    EXPECT_EQ(answer(h, hex("01 16 CC 00 00 02 00 00 0E 05 09 07 E8 03 07 D4 88")).size(), 8u)
        << "the time write needs no bracket";

    // Enable and disable both answer with 5 bytes, so the bracket state is checked through
    // writeEnabled, not the reply length.
    EXPECT_EQ(answer(h, enable).size(), 5u);
    EXPECT_TRUE(d.writeEnabled());
    EXPECT_EQ(answer(h, write16(0x1000, 58, block)).size(), 8u);
    EXPECT_EQ(answer(h, disable).size(), 5u);
    EXPECT_FALSE(d.writeEnabled());
    EXPECT_EQ(answer(h, write16(0x1000, 58, block)).size(), 5u);

    // A text that is neither key is refused and changes nothing.
    const std::vector<uint8_t> wrong =
        answer(h, write16(0xFF00, 10, text19("SELVOR WRITE 123456")));
    ASSERT_EQ(wrong.size(), 5u);
    EXPECT_EQ(wrong[1], 0x96);
    EXPECT_FALSE(d.writeEnabled());

    // The restart ends the bracket.
    answer(h, enable);
    // The restart at 10 ms closes the bracket and silences the detector until 10 + restartMs.
    answer(h, hex("01 16 CE 00 00 00 00 01 27 E8"), 10);
    EXPECT_FALSE(d.writeEnabled());
    EXPECT_TRUE(answer(h, hex("01 03 00 E0 00 10 45 F0"), 20).empty()) << "silent while restarting";
    EXPECT_EQ(answer(h, hex("01 03 00 E0 00 10 45 F0"), 10 + d.behaviour().restartMs).size(), 37u);
}

// An answered restore from the detector's own copy ends the bracket as a restart does: a write
// after it is refused until the next write enable. A refused restore (no copy yet) leaves the
// bracket open.
TEST(SimDetectorFrames, AnAnsweredRestoreFromItsOwnCopyEndsTheBracketInStrictMode)
{
    // Two runs that differ only in whether a copy exists before the restore.
    const struct
    {
        const char *what;
        bool copied;
        std::size_t restoreReply; // 8: answered, 5: refused
        bool bracketOpen;         // after the restore
    } cases[] = {
        {"restore answered", true, 8, false},
        {"restore refused, no copy", false, 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FrameHandler h;
        sim::DetectorModel &d = h.detector();
        d.behaviour().strictBracket = true;
        d.behaviour().refuseWithException = true;
        const auto enable = write16(0xFF00, 10, text19(d.behaviour().enableText));
        const auto channelWrite = write16(0x1000, 58, std::vector<uint8_t>(120, 0x11));
        const uint32_t gas = d.channel(0).word("gas");
        ASSERT_EQ(answer(h, enable).size(), 5u);
        if (c.copied) {
            // Same request as the golden "make the settings copy" frame, built with write16.
            ASSERT_EQ(answer(h, write16(0xC100, 0, {0x55})).size(), 8u);
        }

        const std::vector<uint8_t> restore = answer(h, write16(0xC100, 0, {0xAA}));
        ASSERT_EQ(restore.size(), c.restoreReply);
        EXPECT_EQ(d.writeEnabled(), c.bracketOpen);
        const std::vector<uint8_t> written = answer(h, channelWrite);
        if (c.bracketOpen) {
            EXPECT_EQ(written.size(), 8u);
            EXPECT_EQ(d.channel(0).word("gas"), 0x11111111u);
            // With the bracket still open there is nothing more to check for this row.
            continue;
        }
        ASSERT_EQ(written.size(), 5u);
        EXPECT_EQ(written[1], 0x96);
        EXPECT_EQ(d.channel(0).word("gas"), gas) << "nothing stored";
        // The next bracket writes again.
        ASSERT_EQ(answer(h, enable).size(), 5u);
        EXPECT_EQ(answer(h, channelWrite).size(), 8u);
        EXPECT_EQ(d.channel(0).word("gas"), 0x11111111u);
    }
}

TEST(SimDetectorFrames, SlotsKeepThirtyOnePointsAndReturnNineteenWithTheRealCount)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // Builds a slot image: a little-endian header of count << 16 | kind, then per point two
    // little-endian floats, x = i and y = 100 + i, 8 bytes each.
    auto slotData = [](uint16_t kind, int points) {
        std::vector<uint8_t> b(4 + 8 * static_cast<std::size_t>(points));
        modbus::setLe32(b, 0, static_cast<uint32_t>(points) << 16 | kind);
        for (int i = 0; i < points; ++i) {
            modbus::setLeFloat(b, 4 + 8 * static_cast<std::size_t>(i), static_cast<float>(i));
            modbus::setLeFloat(b, 8 + 8 * static_cast<std::size_t>(i), 100.0f + i);
        }
        return b;
    };
    // Slot 2 of channel 3: 25 points (command 44 writes where command 19 reads).
    ASSERT_EQ(answer(h, write16(0x3300, 25 * 4 + 2, slotData(1, 25))).size(), 8u);
    EXPECT_EQ(d.slot(2, 2).points.size(), 25u);
    const std::vector<uint8_t> r = answer(h, hex("01 03 33 00 00 50 4A B2"));
    ASSERT_EQ(r.size(), 165u);
    // The header still reports 25 points although the read returns only 19.
    EXPECT_EQ(modbus::getLe32(r, 3), 25u << 16 | 1u);
    // Point 18, the last returned, has x at 4 + 8 * 18 = 148 and y = 118 at 152; the word at 156
    // is past the 19 points (4 + 19 * 8).
    EXPECT_FLOAT_EQ(modbus::getLeFloat(r, 3 + 4 + 8 * 18), 18.0f);
    EXPECT_FLOAT_EQ(modbus::getLeFloat(r, 3 + 8 + 8 * 18), 118.0f);
    EXPECT_EQ(modbus::getLe32(r, 3 + 156), 0u) << "nothing after the 19th point";

    // An empty characteristic: header 0, count word 2, 13 bytes.
    const std::vector<uint8_t> empty = write16(0x3300, 2, {0, 0, 0, 0});
    ASSERT_EQ(empty.size(), 13u);
    ASSERT_EQ(answer(h, empty).size(), 8u);
    EXPECT_TRUE(d.slot(2, 2).points.empty());
    EXPECT_EQ(d.slot(2, 2).kind, 0);

    // Whole channel: block at 0, slots at 256, 512, 768, 1024, 0xFF elsewhere, 1279 bytes.
    std::vector<uint8_t> whole(1279, 0xFF);
    std::vector<uint8_t> block(120, 0);
    modbus::setBe32(block, 8, 17);
    std::copy(block.begin(), block.end(), whole.begin());
    for (int f = 0; f < 4; ++f) {
        // Slot f gets kind f + 1 and 3 points, except the last, which gets the full 31.
        const std::vector<uint8_t> s = slotData(static_cast<uint16_t>(f + 1), f == 3 ? 31 : 3);
        std::copy(s.begin(), s.end(), whole.begin() + 256 * (f + 1));
    }
    const std::vector<uint8_t> frame = write16(0x2000, 1024, whole, 0xFF);
    // 1279 data bytes plus 9 bytes of framing.
    ASSERT_EQ(frame.size(), 1288u);
    ASSERT_EQ(answer(h, frame).size(), 8u);
    EXPECT_EQ(d.channel(1).word("gas"), 17u);
    EXPECT_EQ(d.slot(1, 0).points.size(), 3u);
    EXPECT_EQ(d.slot(1, 2).kind, 3);
    ASSERT_EQ(d.slot(1, 3).points.size(), 31u);
    // The 31st point's y is 100 + 30.
    EXPECT_FLOAT_EQ(d.slot(1, 3).points[30].second, 130.0f);
}

TEST(SimDetectorFrames, CorrectionAndBoardTestReplyWithTheirResultCodes)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // The result for the entry 2 matches the first word 2 sent below, and the reply carries it in
    // byte 2.
    d.behaviour().correctionResult[2] = 7;
    d.behaviour().boardTestResult = 3;
    std::vector<uint8_t> corr;
    modbus::putBe32(corr, 2);
    modbus::putBcd(corr, 12.34);
    // The body is that 32-bit word followed by the concentration as BCD.
    std::vector<uint8_t> r = answer(h, write16(0xC010, 2, corr));
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[2], 7);
    ASSERT_TRUE(d.lastCorrection());
    EXPECT_EQ(d.lastCorrection()->reg, 0xC010);
    EXPECT_NEAR(d.lastCorrection()->concentration, 12.34, 1e-5);

    std::vector<uint8_t> test;
    modbus::putBe32(test, 0);
    modbus::putBe32(test, 1);
    r = answer(h, write16(0xC020, 0, test));
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[2], 3);
    // Each board test write is counted, so one write gives 1.
    EXPECT_EQ(d.boardTests(), 1);
}

// The direct block sets the outputs at once. The detector keeps its switches from it (its system
// block reports them), never the test outputs nor the board test's charge mode 4.
TEST(SimDetectorFrames, DirectOutputsKeepTheSwitchesButNotTheTests)
{
    FrameHandler h;
    // The default system block; each row patches it with the values the detector should keep.
    std::vector<uint8_t> expected = payload(answer(h, read3(0xB000, 66)));
    struct Write
    {
        uint32_t charge, sound, vibro, soundTest, vibroTest;
        uint32_t chargeKept;
    } writes[] = {
        {3, 1, 0, 1, 0, 3},
        {4, 0, 1, 0, 1, 3}, // the board test's charge mode lasts for the test alone
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.charge);
        std::vector<uint8_t> outputs;
        for (uint32_t v : {w.charge, w.sound, w.vibro, w.soundTest, w.vibroTest})
            modbus::putBe32(outputs, v);
        const std::vector<uint8_t> frame = write16(0xB500, 6, outputs);
        // Five 4-byte words plus 9 bytes of framing.
        ASSERT_EQ(frame.size(), 29u);
        ASSERT_EQ(answer(h, frame).size(), 8u);
        EXPECT_EQ(h.detector().direct().word("ChargeOnOff"), w.charge);
        EXPECT_EQ(h.detector().direct().word("SountTest"), w.soundTest);
        EXPECT_EQ(h.detector().direct().word("VibroTest"), w.vibroTest);
        // The system block reports sound at offset 4, vibro at 8 and the kept charge mode at 16.
        modbus::setBe32(expected, 4, w.sound);
        modbus::setBe32(expected, 8, w.vibro);
        modbus::setBe32(expected, 16, w.chargeKept);
        EXPECT_EQ(payload(answer(h, read3(0xB000, 66))), expected);
    }
}

TEST(SimDetectorFrames, SupplementaryBlockOnlyAboveTheFirmwareGate)
{
    for (uint32_t version : {0x02000102u, 0x02000103u}) {
        sim::DetectorConfig c;
        c.versionPO = version;
        FrameHandler h(c);
        // Only a version strictly above 0x02000102 gets the block; at or below it the 5-byte
        // exception comes back.
        const std::size_t expected = version > 0x02000102u ? 45u : 5u;
        EXPECT_EQ(answer(h, hex("01 03 B4 00 00 14 62 35")).size(), expected)
            << std::hex << version;
        std::vector<uint8_t> block(40, 0);
        // TimeStepStop sits at offset 0 of the block.
        modbus::setBe32(block, 0, 300);
        modbus::setBe32(block, 4, 14);
        EXPECT_EQ(answer(h, write16(0xB400, 32, block)).size(), version > 0x02000102u ? 8u : 5u);
        if (version > 0x02000102u) {
            EXPECT_EQ(h.detector().supplementary().word("TimeStepStop"), 300u);
        }
    }
}

TEST(SimDetectorFrames, SettingsMemoryReadsWritesAndRefusesOutsideItsArea)
{
    FrameHandler h;
    std::vector<uint8_t> block(16384);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    // Function 0x85 with marker 0x06, a 32-bit address and a 16-bit length, then the data and the
    // CRC.
    std::vector<uint8_t> w{0x01, 0x85, 0x06};
    modbus::putBe32(w, 0x0811C000);
    modbus::putBe16(w, 16384);
    w.insert(w.end(), block.begin(), block.end());
    modbus::appendCrc(w);
    const std::vector<uint8_t> wr = answer(h, w);
    ASSERT_EQ(wr.size(), 12u);
    // Byte 9 of the 12-byte reply is the status, 0 for success.
    EXPECT_EQ(wr[9], 0);

    const std::vector<uint8_t> rd = answer(h, req("01 84 06 08 11 C0 00 40 00"));
    // 9 header bytes, 16384 data bytes and 2 CRC bytes.
    ASSERT_EQ(rd.size(), 16395u);
    EXPECT_EQ(std::vector<uint8_t>(rd.begin() + 9, rd.end() - 2), block);

    // One byte past the end of the 128 KiB area.
    EXPECT_EQ(answer(h, req("01 84 06 08 11 C0 01 40 00")).size(), 5u);
    h.detector().behaviour().outsideAreaSilent = true;
    // Address 0x08120000 lies wholly outside, and with outsideAreaSilent set it gets no reply.
    EXPECT_TRUE(answer(h, req("01 84 06 08 12 00 00 00 10")).empty());
}

TEST(SimDetectorFrames, LoaderStatusIsZeroFromTheFirmwareAndOneFromTheLoader)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // Loader frames are 15 bytes even with no data.
    const std::vector<uint8_t> status = loader(0xD0, 0, 0);
    ASSERT_EQ(status, hex("D0 0D 00 00 00 00 00 00 00 00 00 00 00 D1 A9"));
    std::vector<uint8_t> r = answer(h, status, 0);
    ASSERT_EQ(r.size(), 8u);
    // The status word starts at reply byte 2.
    EXPECT_EQ(modbus::getBe32(r, 2), 0u);
    EXPECT_TRUE(answer(h, loader(0x55, 0x08000000, 16)).empty()) << "no loader yet";

    ASSERT_EQ(answer(h, hex("01 16 CD 00 00 00 00 01 27 DB"), 100).size(), 8u);
    EXPECT_EQ(modbus::getBe32(answer(h, status, 200), 2), 0u) << "still starting";
    // The loader answers only loaderEnterMs after the 100 ms go-to-loader request.
    const int64_t ready = 100 + d.behaviour().loaderEnterMs;
    r = answer(h, status, ready);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(modbus::getBe32(r, 2), 1u);
    EXPECT_TRUE(answer(h, hex("01 03 00 E0 00 10 45 F0"), ready).empty())
        << "the loader speaks no Modbus";

    // Write a block into flash and read it back.
    std::vector<uint8_t> image(1000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i ^ 0x5A);
    const std::vector<uint8_t> wr = answer(h, loader(0x66, 0x08004000, 1000, image), ready);
    ASSERT_EQ(wr.size(), 15u);
    EXPECT_TRUE(modbus::replyCrcOk(wr));
    const std::vector<uint8_t> rd = answer(h, loader(0x55, 0x08004000, 1000), ready);
    // 13 header bytes, 1000 data bytes and 2 CRC bytes.
    ASSERT_EQ(rd.size(), 1015u);
    EXPECT_EQ(rd[0], 0x55);
    // Little-endian lengths: 1013 is the frame without its CRC, 1000 the data alone.
    EXPECT_EQ(modbus::getLe32(rd, 1), 1013u);
    EXPECT_EQ(modbus::getLe32(rd, 9), 1000u);
    EXPECT_EQ(std::vector<uint8_t>(rd.begin() + 13, rd.end() - 2), image);
    // Flash index 0x3FFF is the byte just before the write at offset 0x4000, untouched and still
    // 0xFF.
    EXPECT_EQ(d.flash()[0x3FFF], 0xFF) << "flash starts erased";
    // Flash spans 0x08000000 to 0x08100000, so 8 bytes from 4 below the end cross it.
    EXPECT_TRUE(answer(h, loader(0x66, 0x08100000 - 4, 8, std::vector<uint8_t>(8)), ready).empty())
        << "past the end of the 1 MiB flash";

    // Leave the loader: the firmware answers again after its start.
    ASSERT_EQ(answer(h, loader(0xDD, 0, 0), ready).size(), 15u);
    EXPECT_TRUE(answer(h, hex("01 03 00 E0 00 10 45 F0"), ready + 1).empty());
    EXPECT_EQ(answer(h, hex("01 03 00 E0 00 10 45 F0"), ready + d.behaviour().loaderLeaveMs).size(),
              37u);
}

TEST(SimDetectorFrames, ExternalRingAdvancesWithTimeAndServesBothAddressForms)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    d.behaviour().externalPeriodMs = 60000;
    // A 4-byte address of 1000 and a count of 1 followed by nine zero bytes.
    const std::vector<uint8_t> ext4 = req("01 66 00 00 03 E8 00 01 00 00 00 00 00 00 00 00 00");
    ASSERT_EQ(ext4.size(), 19u);
    const std::vector<uint8_t> before = answer(h, ext4, 0);
    // Reply: address, function, a big-endian byte count of 48, one record, CRC.
    ASSERT_EQ(before.size(), 48u + 6u);
    EXPECT_EQ(modbus::getBe16(before, 2), 48u);

    // The 2-byte address form reads the same position.
    const std::vector<uint8_t> ext2 = req("01 66 03 E8 00 01 00 00 00 00 00 00 00 00 00");
    ASSERT_EQ(ext2.size(), 17u);
    EXPECT_EQ(answer(h, ext2, 0), before);

    // A minute later the detector has written its next record at position 1000.
    EXPECT_EQ(d.historyAddr(60000), 1001u);
    const std::vector<uint8_t> after = answer(h, ext4, 60000);
    ASSERT_EQ(after.size(), 54u);
    EXPECT_NE(after, before);
    const QDateTime written = d.clockAt(60000);
    // The record opens with its timestamp: year − 2000 at reply byte 4 and the minute at byte 8.
    EXPECT_EQ(after[4], written.date().year() - 2000);
    EXPECT_EQ(after[8], written.time().minute());

    // Records of executions below 20 are 40 bytes.
    d.setTypeDev(0x10000005);
    EXPECT_EQ(answer(h, ext4, 60000).size(), 40u + 6u);
}

TEST(SimDetectorFrames, BlockPastTheRingEndWrapsOrStops)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // 300 records from 84500: 149 before the end, 151 after it.
    const std::vector<uint8_t> frame = req("01 66 00 01 4A 14 01 2C 00 00 00 00 00 00 00 00 00");
    std::vector<uint8_t> r = answer(h, frame);
    ASSERT_EQ(r.size(), 300u * 48u + 6u);
    EXPECT_EQ(modbus::getBe16(r, 2), 300u * 48u);
    // The record after the 149th comes from ring position 0.
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 4 + 149 * 48, r.begin() + 4 + 150 * 48),
              d.externalRecord(0, 0));

    d.behaviour().ringWraps = false;
    r = answer(h, frame);
    ASSERT_EQ(r.size(), 300u * 48u + 6u);
    // Without wrapping the byte count covers only the 149 records before the end, while the frame
    // keeps its full length, filled with 0xFF.
    EXPECT_EQ(modbus::getBe16(r, 2), 149u * 48u);
    EXPECT_EQ(r[4 + 149 * 48], 0xFF);
}

TEST(SimDetectorFrames, EventAndMeasurementListsNewestFirst)
{
    FrameHandler h;
    sim::DetectorModel &d = h.detector();
    // Events are 16-byte records; the first returned is the newest, events()[0].
    const std::vector<uint8_t> ev = answer(h, req("01 67 00 00 00 02 00 00 00 00 00 00 00 00 00"));
    ASSERT_EQ(ev.size(), 2u * 16u + 6u);
    EXPECT_EQ(std::vector<uint8_t>(ev.begin() + 4, ev.begin() + 20),
              std::vector<uint8_t>(d.events()[0].begin(), d.events()[0].end()));
    // Timestamp bytes: year − 2000, month, day, hour, minute, second.
    const QDateTime newest(QDate(2000 + ev[4], ev[5], ev[6]), QTime(ev[7], ev[8], ev[9]));
    const QDateTime older(QDate(2000 + ev[20], ev[21], ev[22]), QTime(ev[23], ev[24], ev[25]));
    EXPECT_GT(newest, older);
    EXPECT_LE(newest, d.clockAt(0));

    // 0x2EDF = 11999 with a count of 1.
    const std::vector<uint8_t> me = answer(h, req("01 68 2E DF 00 01 00 00 00 00 00 00 00 00 00"));
    ASSERT_EQ(me.size(), 52u + 6u); // index 11999, the oldest kept
    // Each 52-byte measurement record carries its index at offset 48.
    EXPECT_EQ(modbus::getLe32(me, 4 + 48), 11999u);
}

TEST(SimDetectorFrames, ArbitraryFramesNeverBreakTheDetectorAndEveryReplyIsWellClosed)
{
    FrameHandler h;
    h.detector().setMode(sim::Mode::Firmware);
    uint32_t x = 12345;
    auto next = [&x] {
        // A fixed-seed linear congruential step, so every run sends the same frames.
        x = x * 1664525u + 1013904223u;
        // The low bits of this generator cycle quickly, so they are shifted away.
        return x >> 8;
    };
    // 0x01 appears three times, so most frames go to the detector's own address.
    const uint8_t firsts[] = {0x01, 0x01, 0x01, 0x66, 0x55, 0xDD, 0xD0, 0x00};
    const uint8_t functions[] = {0x03, 0x16, 0x84, 0x85, 0x66, 0x67, 0x68, 0x99};
    int answered = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> f(1 + next() % 40);
        for (uint8_t &b : f)
            b = static_cast<uint8_t>(next());
        f[0] = firsts[next() % std::size(firsts)];
        if (f.size() > 1)
            f[1] = functions[next() % std::size(functions)];
        if (f.size() > 3 && f[0] == 0x01 && next() % 2)
            f[2] = next() % 2 ? 0xB0 : 0x06; // near real registers and the memory marker
        // At i = 0 and every 1000 frames the mode is Firmware; at 500, 1500 and 2500 it is Loader.
        if (i % 500 == 0)
            h.detector().setMode(i % 1000 ? sim::Mode::Loader : sim::Mode::Firmware);
        // With a valid CRC the frames reach the decoders instead of failing the CRC check.
        modbus::appendCrc(f);
        const std::optional<sim::Delivery> d = h.handle(f, i);
        if (d) {
            ++answered;
            EXPECT_TRUE(modbus::replyCrcOk(d->bytes)) << i;
        }
    }
    // Random frames must still draw replies, exceptions among them, more than 100 times out of
    // 3000.
    EXPECT_GT(answered, 100) << "the detector refuses nonsense rather than going silent";
}
