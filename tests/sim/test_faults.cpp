// Each fault switch of the simulated detector does what it says, only on the frames it is scoped
// to and only for as long as it is set.

#include <functional>

#include <gtest/gtest.h>

#include "link/frame_codec.h"
#include "sim/frame_handler.h"
#include "sim_test_frames.h"

using namespace simtest;
using sim::CommandClass;
using sim::Fault;
using sim::FaultKind;
using sim::FrameHandler;

namespace {

// The identification request; its clean reply is 37 bytes, and the last two of them, at indexes 35
// and 36, are the CRC.
const std::vector<uint8_t> kIdentity = hex("01 03 00 E0 00 10 45 F0");
// An archive request whose clean reply holds three 16-byte records after a 4-byte header: 3 * 16 +
// 4 + 2 CRC bytes = 54.
const std::vector<uint8_t> kEvents = req("01 67 00 00 00 03 00 00 00 00 00 00 00 00 00");
// In loader mode the clean reply to this status request holds 1 in the big-endian 32-bit status
// word at offset 2.
const std::vector<uint8_t> kStatus = loader(0xD0, 0, 0);

// What one request produced on the two handlers of a case: the faulted reply and the clean one it
// is compared with.
struct Outcome
{
    // Empty when the faulted handler sent nothing back.
    std::optional<sim::Delivery> faulty;
    // The clean handler's reply bytes; the test asserts there is a reply before any check runs.
    std::vector<uint8_t> normal;
};

// One row of the table: a fault, the frame it is tried on, the mode both handlers start in, and
// the check run on the outcome.
struct FaultCase
{
    const char *what;
    Fault fault;
    std::vector<uint8_t> request;
    // When true, both handlers are put in loader mode first, so the clean reply is a loader reply
    // too.
    bool inLoader;
    std::function<void(const Outcome &)> check;
};

// Fills only kind, value and target; skip, count, fromMs and scope keep the defaults of Fault,
// which in the first test let each fault act on the single frame sent.
Fault make(FaultKind kind, int value = 0, uint32_t target = 0)
{
    Fault f;
    f.kind = kind;
    f.value = value;
    f.target = target;
    return f;
}

std::vector<FaultCase> cases()
{
    // Sixteen bytes past the start of the 64-byte flash read used below, so the wrong byte lands
    // at reply index 13 + 0x10.
    const uint32_t flashByte = 0x08000010;
    return {
        {"silence", make(FaultKind::Silence), kIdentity, false,
         [](const Outcome &o) {
             EXPECT_FALSE(o.faulty);
         }},
        {"bad CRC", make(FaultKind::BadCrc), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // The length stays that of the clean identification reply; only the CRC is spoiled.
             EXPECT_EQ(o.faulty->bytes.size(), 37u);
             EXPECT_FALSE(modbus::replyCrcOk(o.faulty->bytes));
         }},
        {"CRC in the standard order", make(FaultKind::CrcStandardOrder), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             const std::vector<uint8_t> &b = o.faulty->bytes;
             ASSERT_EQ(b.size(), 37u);
             // The bytes hold the right CRC, low byte first, yet replyCrcOk refuses them, so the
             // reply check expects the two CRC bytes the other way round.
             EXPECT_FALSE(modbus::replyCrcOk(b));
             const uint16_t crc = modbus::crc16(std::span(b).first(35));
             EXPECT_EQ(b[35], crc & 0xFF);
             EXPECT_EQ(b[36], crc >> 8);
         }},
        {"cut to exactly 8 bytes", make(FaultKind::Truncate, 8), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // Truncation keeps the first value bytes of the clean reply and drops the rest, CRC
             // included.
             EXPECT_EQ(o.faulty->bytes,
                       std::vector<uint8_t>(o.normal.begin(), o.normal.begin() + 8));
         }},
        {"cut to 36 bytes", make(FaultKind::Truncate, 36), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // 36 bytes leaves the reply one byte short of the full 37.
             EXPECT_EQ(o.faulty->bytes.size(), 36u);
         }},
        {"extra bytes", make(FaultKind::ExtraBytes, 3), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             ASSERT_EQ(o.faulty->bytes.size(), 40u);
             // The three extra bytes follow the complete clean reply, which stays intact as the
             // prefix.
             EXPECT_TRUE(std::equal(o.normal.begin(), o.normal.end(), o.faulty->bytes.begin()));
         }},
        {"late reply", make(FaultKind::LateReply, 700), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // A late reply keeps its bytes unchanged and carries only the delay, in delayMs.
             EXPECT_EQ(o.faulty->delayMs, 700);
             EXPECT_EQ(o.faulty->bytes, o.normal);
         }},
        {"slow reply", make(FaultKind::SlowReply, 250), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // A slow reply keeps its bytes and carries in spreadMs the time over which they are
             // spread.
             EXPECT_EQ(o.faulty->spreadMs, 250);
             EXPECT_EQ(o.faulty->bytes, o.normal);
         }},
        {"exception reply", make(FaultKind::Exception, 2), kIdentity, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // Five bytes: address, the function code with its high bit set (0x03 becomes 0x83),
             // the fault's value as the exception code, and a valid CRC.
             EXPECT_EQ(o.faulty->bytes.size(), 5u);
             EXPECT_EQ(o.faulty->bytes[1], 0x83);
             EXPECT_EQ(o.faulty->bytes[2], 2);
             EXPECT_TRUE(modbus::replyCrcOk(o.faulty->bytes));
         }},
        {"archive count announcing one record more", make(FaultKind::ArchiveCount, 1), kEvents,
         false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             const std::vector<uint8_t> &b = o.faulty->bytes;
             EXPECT_EQ(b.size(), o.normal.size());
             // Three records come back, but the 16-bit length at offset 2 announces 3 + 1 records
             // of 16 bytes, 64; the CRC is recomputed, so only the count is wrong.
             EXPECT_EQ(modbus::getBe16(b, 2), 4u * 16u);
             EXPECT_TRUE(modbus::replyCrcOk(b));
         }},
        {"archive count announcing two records fewer", make(FaultKind::ArchiveCount, -2), kEvents,
         false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // 3 - 2 = 1 record, so the announced length is 16 bytes.
             EXPECT_EQ(modbus::getBe16(o.faulty->bytes, 2), 16u);
         }},
        {"invalid record dates", make(FaultKind::InvalidDates), kEvents, false,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             const std::vector<uint8_t> &b = o.faulty->bytes;
             // Records start at offset 4 and are 16 bytes each; the 6 is 4 header bytes plus 2 CRC
             // bytes.
             ASSERT_EQ(b.size(), 3u * 16u + 6u);
             for (std::size_t r = 0; r < 3; ++r) {
                 // Bytes 0, 1 and 3 of each record are overwritten with 255, 0 and 24, while byte
                 // 6 keeps its clean value.
                 EXPECT_EQ(b[4 + 16 * r], 255);
                 EXPECT_EQ(b[5 + 16 * r], 0);
                 EXPECT_EQ(b[7 + 16 * r], 24);
                 EXPECT_EQ(b[10 + 16 * r], o.normal[10 + 16 * r]) << "kind untouched";
             }
             EXPECT_TRUE(modbus::replyCrcOk(b));
         }},
        {"loader that never gets ready", make(FaultKind::LoaderStatus, 0), kStatus, true,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // The fault puts its value into the status word in place of the clean 1, here 0.
             EXPECT_EQ(modbus::getBe32(o.normal, 2), 1u);
             EXPECT_EQ(modbus::getBe32(o.faulty->bytes, 2), 0u);
             EXPECT_TRUE(modbus::replyCrcOk(o.faulty->bytes));
         }},
        {"loader status fault 2", make(FaultKind::LoaderStatus, 2), kStatus, true,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             EXPECT_EQ(modbus::getBe32(o.faulty->bytes, 2), 2u);
         }},
        {"loader read length word short", make(FaultKind::LoaderLength, 16),
         loader(0x55, 0x08000000, 64), true,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             // A 64-byte read returns 13 bytes before the data and 2 CRC bytes after it: 64 + 15 =
             // 79.
             EXPECT_EQ(o.faulty->bytes.size(), 64u + 15u);
             // The little-endian length word at offset 9 says 16, although all 64 data bytes still
             // follow.
             EXPECT_EQ(modbus::getLe32(o.faulty->bytes, 9), 16u);
             EXPECT_TRUE(modbus::replyCrcOk(o.faulty->bytes));
         }},
        {"flash byte reading back wrong", make(FaultKind::FlashReadBack, 0x40, flashByte),
         loader(0x55, 0x08000000, 64), true,
         [](const Outcome &o) {
             ASSERT_TRUE(o.faulty);
             const std::vector<uint8_t> &b = o.faulty->bytes;
             // Data starts at index 13; only the byte at the target's offset is XORed with 0x40,
             // and every other byte matches the clean read.
             for (std::size_t i = 13; i < b.size() - 2; ++i)
                 EXPECT_EQ(b[i], i == 13 + 0x10 ? (o.normal[i] ^ 0x40) : o.normal[i]) << i;
             EXPECT_TRUE(modbus::replyCrcOk(b));
         }},
    };
}

// Sets the detector's mode directly, without any loader-entry frames, so a case starts already in
// the loader.
void enterLoader(FrameHandler &h)
{
    h.detector().setMode(sim::Mode::Loader);
}

} // namespace

TEST(SimFaults, EachSwitchDoesWhatItSays)
{
    // Every case gets two fresh handlers, so no fault, count or log from an earlier case carries
    // over.
    for (const FaultCase &c : cases()) {
        SCOPED_TRACE(c.what);
        FrameHandler clean;
        FrameHandler faulty;
        if (c.inLoader) {
            enterLoader(clean);
            enterLoader(faulty);
        }
        // Only the second handler gets the fault; the first yields the reference reply.
        faulty.addFault(c.fault);
        Outcome o;
        // Both handlers are sent the same frame at time 0.
        const std::optional<sim::Delivery> normal = clean.handle(c.request, 0);
        ASSERT_TRUE(normal);
        o.normal = normal->bytes;
        o.faulty = faulty.handle(c.request, 0);
        c.check(o);
        // The log holds what was really sent.
        const std::vector<sim::LogEntry> log = faulty.log();
        // One frame was handled, so there is exactly one entry; a silenced frame is logged with an
        // empty reply.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].reply, o.faulty ? o.faulty->bytes : std::vector<uint8_t>{});
    }
}

TEST(SimFaults, CountSkipAndMomentBoundAFault)
{
    // One scoping of a silence fault, with a flag for each frame telling whether it goes
    // unanswered.
    struct Row
    {
        const char *what;
        // Frames let through before the fault starts to act.
        int skip;
        // How many frames the fault acts on; in these rows -1 leaves it acting with no end.
        int count;
        // In these rows INT64_MIN puts no time bound on the fault.
        int64_t fromMs;
        std::vector<bool> silentAt; // frames sent at 0, 100, 200, ... ms
    };
    // Frame i is sent at i * 100 ms, so "from 250 ms on" silences only the frames at 300 and 400
    // ms.
    const Row rows[] = {
        {"next two frames", 0, 2, INT64_MIN, {true, true, false, false, false}},
        {"from the third frame on", 2, -1, INT64_MIN, {false, false, true, true, true}},
        {"one frame after the second", 2, 1, INT64_MIN, {false, false, true, false, false}},
        {"from 250 ms on", 0, -1, 250, {false, false, false, true, true}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        FrameHandler h;
        Fault f = make(FaultKind::Silence);
        f.skip = r.skip;
        f.count = r.count;
        f.fromMs = r.fromMs;
        h.addFault(f);
        // handle returns an empty optional for a frame that gets no reply, so the negation is true
        // exactly when the frame is silenced.
        for (std::size_t i = 0; i < r.silentAt.size(); ++i)
            EXPECT_EQ(!h.handle(kIdentity, static_cast<int64_t>(i) * 100), r.silentAt[i]) << i;
    }
}

TEST(SimFaults, ScopeByCommandClassOrStartAddress)
{
    FrameHandler h;
    Fault byClass = make(FaultKind::Silence);
    // The class scope matches any channel read, whatever its address, so reads at 0x2000 and
    // 0x4000 are both silenced.
    byClass.scope.cls = CommandClass::ChannelRead;
    h.addFault(byClass);
    Fault byAddress = make(FaultKind::Truncate, 8);
    // The address scope matches a frame by its start address only, so the read at 0x3200 is
    // untouched.
    byAddress.scope.address = 0x3300;
    h.addFault(byAddress);

    EXPECT_FALSE(h.handle(read3(0x2000, 60), 0)) << "channel read silenced";
    EXPECT_FALSE(h.handle(read3(0x4000, 60), 0));
    EXPECT_EQ(h.handle(kIdentity, 0)->bytes.size(), 37u) << "other classes answered";
    EXPECT_EQ(h.handle(read3(0x3300, 80), 0)->bytes.size(), 8u) << "slot 2 of channel 3 cut";
    // The full reply to an 80-word read: 5 + 2 * 80 = 165 bytes.
    EXPECT_EQ(h.handle(read3(0x3200, 80), 0)->bytes.size(), 165u);
    // The two silenced reads still count as received frames of their class; the reads at 0x3300
    // and 0x3200 are not counted in it.
    EXPECT_EQ(h.count(CommandClass::ChannelRead), 2);

    h.clearFaults();
    // With both faults cleared the read is answered in full: 5 + 2 * 60 = 125 bytes.
    EXPECT_EQ(h.handle(read3(0x2000, 60), 0)->bytes.size(), 125u);
}

TEST(SimFaults, FlashByteWrongOnlyForReadsCoveringItAndForKRounds)
{
    FrameHandler h;
    enterLoader(h);
    // With value 0 the covered byte reads back as 0xFE instead of the erased 0xFF, as the loop
    // checks.
    Fault f = make(FaultKind::FlashReadBack, 0, 0x08003FFF); // last byte of a 16 KiB block
    // The first two covering reads go wrong and the third reads right.
    f.count = 2;
    h.addFault(f);
    // This read starts at 0x08004000, past the target, and does not use up either of the two
    // rounds.
    const std::vector<uint8_t> other = h.handle(loader(0x55, 0x08004000, 16), 0)->bytes;
    EXPECT_EQ(other[13], 0xFF) << "a read that does not cover the byte is clean";
    for (int round = 0; round < 3; ++round) {
        const std::vector<uint8_t> r = h.handle(loader(0x55, 0x08000000, 0x4000), 0)->bytes;
        ASSERT_EQ(r.size(), 0x4000u + 15u);
        // In a read from 0x08000000, index 13 + 0x3FFF is the target byte.
        EXPECT_EQ(r[13 + 0x3FFF], round < 2 ? 0xFE : 0xFF) << "round " << round;
        // Only the reply is altered; flash() keeps the stored byte, indexed from 0x08000000.
        EXPECT_EQ(h.detector().flash()[0x3FFF], 0xFF) << "the flash itself is right";
    }
}

// A silenced reply leaves the detector acting on its frame; a lost request does not reach it.
// Either way nothing comes back and the frame is logged as received.
TEST(SimFaults, ALostRequestNeverReachesTheDetector)
{
    const struct
    {
        const char *what;
        FaultKind kind;
        sim::Mode after; // a second after the loader restart
    } rows[] = {{"silenced reply", FaultKind::Silence, sim::Mode::Firmware},
                {"lost request", FaultKind::LostRequest, sim::Mode::Loader}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        FrameHandler h;
        enterLoader(h);
        Fault f = make(r.kind);
        f.count = 1;
        // Scoped to the loader reset class and limited to one frame.
        f.scope.cls = CommandClass::LoaderReset;
        h.addFault(f);
        // The status frame falls outside the scope, so it is answered and does not use up the
        // count.
        EXPECT_TRUE(h.handle(kStatus, 0)) << "another class is left alone";
        EXPECT_FALSE(h.handle(loader(0xDD, 0, 0), 0));
        // The lost request is still counted as a received frame of its class.
        EXPECT_EQ(h.count(CommandClass::LoaderReset), 1);
        // Asked at 1000 ms, by which time a reset that reached the detector has taken effect.
        EXPECT_EQ(h.detector().mode(1000), r.after);
    }
}
