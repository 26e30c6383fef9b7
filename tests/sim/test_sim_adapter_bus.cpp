// The in-process adapter bus: listing, opening by serial number, reads on virtual time, late
// replies, pacing, and the adapter faults (cannot open, failing reopen, unplug mid-batch).

#include <gtest/gtest.h>

#include "link/frame_codec.h"
#include "platform/virtual_clock.h"
#include "sim/sim_adapter_bus.h"
#include "sim_test_frames.h"

using namespace simtest;

namespace {

// The identification request; its 37-byte reply carries the detector's serialMake as a big-endian
// word at offset 15.
const std::vector<uint8_t> kIdentity = hex("01 03 00 E0 00 10 45 F0");

// Each test gets a fresh bus on a virtual clock that starts at 10000 ms and moves only when a read
// waits or a test advances it, so the times checked are exact.
class SimBus : public ::testing::Test
{
protected:
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(10000);
    sim::SimAdapterBus bus{clock};

    // True only when the write succeeds and takes the whole frame.
    static bool send(platform::AdapterPort &port, const std::vector<uint8_t> &frame)
    {
        std::size_t written = 0;
        return port.write(frame, written) && written == frame.size();
    }

    // Returns what arrived within the time-out, which may be fewer than n bytes; empty when the
    // read fails or nothing came.
    static std::vector<uint8_t> receive(platform::AdapterPort &port, std::size_t n,
                                        uint32_t timeoutMs = 500)
    {
        std::vector<uint8_t> buf(n);
        std::size_t got = 0;
        if (!port.read(buf, got, timeoutMs))
            return {};
        // A short read still succeeds, so the buffer is cut to what was received.
        buf.resize(got);
        return buf;
    }
};

} // namespace

TEST_F(SimBus, ListsAdaptersInOrderAndOpensBySerialNumber)
{
    sim::DetectorConfig a;
    a.serialMake = 0x111;
    sim::DetectorConfig b;
    b.serialMake = 0x222;
    bus.addDetector("FTA1", a);
    bus.addDetector("FTB2", b);
    bus.addEmptyAdapter("FTC3");
    // list reports the adapters in the order they were added, the empty one included.
    const std::vector<platform::AdapterInfo> list = bus.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].serialNumber, "FTA1");
    EXPECT_EQ(list[2].serialNumber, "FTC3");
    // The upper 16 bits of the id are 0x0403.
    EXPECT_EQ(list[1].id >> 16, 0x0403u);
    EXPECT_NE(list[0].locId, list[1].locId);
    // An unknown serial number opens nothing.
    EXPECT_FALSE(bus.open("NOPE"));

    // Each detector answers behind its own adapter.
    for (auto [serial, make] : {std::pair{"FTA1", 0x111u}, std::pair{"FTB2", 0x222u}}) {
        std::unique_ptr<platform::AdapterPort> port = bus.open(serial);
        ASSERT_TRUE(port);
        ASSERT_TRUE(port->setBaudRate(921600));
        ASSERT_TRUE(port->setTimeouts(500, 500));
        ASSERT_TRUE(port->setDataCharacteristics(8, 0, 0));
        ASSERT_TRUE(send(*port, kIdentity));
        const std::vector<uint8_t> r = receive(*port, 37);
        ASSERT_EQ(r.size(), 37u);
        EXPECT_EQ(modbus::getBe32(r, 15), make);
        // While the port is open, a second open of the same adapter fails.
        EXPECT_FALSE(bus.open(serial)) << "an open adapter is busy";
        EXPECT_TRUE(port->close());
    }
    // The baud rate set through the port stays on the adapter after the port is closed.
    EXPECT_EQ(bus.adapter("FTA1")->baudRate(), 921600u);
    EXPECT_EQ(clock->nowMs(), 10000) << "instant replies cost no time";
}

TEST_F(SimBus, ReadWaitsItsTimeOutOnVirtualTimeAndALateReplyLandsInTheNextRead)
{
    sim::SimAdapter &a = bus.addDetector("FT01");
    sim::Fault late;
    late.kind = sim::FaultKind::LateReply;
    late.value = 700;
    late.count = 1;
    // With count 1, only the first request is answered late.
    a.handler()->addFault(late);
    auto port = bus.open("FT01");
    ASSERT_TRUE(port);

    ASSERT_TRUE(send(*port, kIdentity));
    // The read waits its full 500 ms time-out, moving the clock from 10000 to 10500.
    EXPECT_TRUE(receive(*port, 37).empty());
    EXPECT_EQ(clock->nowMs(), 10500);
    // The second attempt's read gets the first attempt's reply, 200 ms into its time-out, and
    // the second reply behind it.
    ASSERT_TRUE(send(*port, kIdentity));
    EXPECT_EQ(receive(*port, 37).size(), 37u);
    // The late reply was due at 10000 + 700 = 10700, and the read returns as soon as it is
    // complete.
    EXPECT_EQ(clock->nowMs(), 10700);
    EXPECT_EQ(receive(*port, 37).size(), 37u);

    // An empty adapter never answers: a read costs its whole time-out.
    bus.addEmptyAdapter("FT02");
    auto empty = bus.open("FT02");
    ASSERT_TRUE(send(*empty, kIdentity));
    // 10700 + 2000 = 12700: the read costs its entire time-out.
    EXPECT_TRUE(receive(*empty, 37, 2000).empty());
    EXPECT_EQ(clock->nowMs(), 12700);
}

TEST_F(SimBus, PurgeDropsWhatWaitsButNotWhatIsStillOnItsWay)
{
    sim::SimAdapter &a = bus.addDetector("FT01");
    auto port = bus.open("FT01");
    ASSERT_TRUE(send(*port, kIdentity));
    // The instant reply is already waiting, so purge drops it.
    ASSERT_TRUE(port->purge());
    EXPECT_TRUE(receive(*port, 37, 100).empty());

    sim::Fault late;
    late.kind = sim::FaultKind::LateReply;
    late.value = 300;
    a.handler()->addFault(late);
    ASSERT_TRUE(send(*port, kIdentity));
    ASSERT_TRUE(port->purge());
    // Due 300 ms after the request, the late reply is still in flight at the purge and arrives
    // within the 500 ms read.
    EXPECT_EQ(receive(*port, 37).size(), 37u);
    // Each of the two purge calls is counted.
    EXPECT_EQ(a.counters().purges, 2);
}

TEST_F(SimBus, PacedRepliesTakeTheirWireTime)
{
    sim::SimAdapter &a = bus.addDetector("FT01");
    a.setPacing(true);
    auto port = bus.open("FT01");
    // A 16384-byte memory read: 11 bytes out, 16395 back, 10 bits a byte at 921600 baud.
    ASSERT_TRUE(send(*port, req("01 84 06 08 10 00 00 40 00")));
    const int64_t before = clock->nowMs();
    std::vector<uint8_t> r = receive(*port, 16395, 500);
    ASSERT_EQ(r.size(), 16395u);
    // (11 + 16395) * 10 / 921.6 is about 178.0 ms; the request's own bytes take wire time as well.
    const double wireMs = (11 + 16395) * 10.0 / 921.6;
    EXPECT_NEAR(static_cast<double>(clock->nowMs() - before), wireMs, 1.5);

    // With too short a time-out only part of it has arrived.
    ASSERT_TRUE(send(*port, req("01 84 06 08 10 00 00 40 00")));
    // 50 ms at 92.16 bytes a millisecond is about 4608 bytes, less the request's share, hence the
    // range of 4000 to 5000.
    r = receive(*port, 16395, 50);
    EXPECT_GT(r.size(), 4000u);
    EXPECT_LT(r.size(), 5000u);
}

// A benchmark against the wire's limit is only honest if the paced line is never faster than
// 921600 baud: at every moment, request and reply bytes so far fit in the time elapsed.
TEST_F(SimBus, PacedLineNeverCarriesMoreThanTheWireCould)
{
    sim::SimAdapter &a = bus.addDetector("FT01");
    a.setPacing(true);
    auto port = bus.open("FT01");
    const std::vector<uint8_t> request = req("01 84 06 08 10 00 00 40 00");
    const int64_t t0 = clock->nowMs();
    ASSERT_TRUE(send(*port, request));
    std::size_t total = 0;
    // Reads of 1 ms each; 400 leaves ample room over the roughly 178 that the whole reply needs.
    for (int i = 0; i < 400 && total < 16395; ++i) {
        total += receive(*port, 16395 - total, 1).size();
        const int64_t elapsedUs = (clock->nowMs() - t0) * 1000;
        // Integer form of (bytes * 10 bits) / 921600 baud <= elapsed time, scaled so both sides
        // are in microseconds, with no slack byte.
        ASSERT_LE(static_cast<int64_t>(request.size() + total) * 10'000'000, elapsedUs * 921'600)
            << total << " bytes after " << elapsedUs << " us";
    }
    EXPECT_EQ(total, 16395u) << "the whole reply arrives";
}

TEST_F(SimBus, AdapterThatCannotBeOpenedAndAFailingReopen)
{
    sim::SimAdapter &never = bus.addDetector("FT01");
    // -1 makes every open fail, and each failure is counted.
    never.failOpens(-1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(bus.open("FT01"));
    EXPECT_EQ(never.counters().failedOpens, 3);

    sim::SimAdapter &reopen = bus.addDetector("FT02");
    // With 1 as the second argument the first open still succeeds and the reopen after close
    // fails.
    reopen.failOpens(-1, 1);
    auto port = bus.open("FT02");
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->close());
    EXPECT_FALSE(bus.open("FT02")) << "the reopen fails";

    sim::SimAdapter &twice = bus.addDetector("FT03");
    // The first two opens fail and the third succeeds.
    twice.failOpens(2);
    EXPECT_FALSE(bus.open("FT03"));
    EXPECT_FALSE(bus.open("FT03"));
    EXPECT_TRUE(bus.open("FT03"));

    sim::SimAdapter &resets = bus.addDetector("FT04");
    // Only the first reset fails; the counter reads 1 after one failing and one succeeding call.
    resets.failResets(1);
    auto p4 = bus.open("FT04");
    EXPECT_FALSE(p4->resetPort());
    EXPECT_TRUE(p4->resetPort());
    EXPECT_EQ(resets.counters().resets, 1);
}

TEST_F(SimBus, UnplugMidBatchFailsEveryCallAndDropsTheAdapterFromTheList)
{
    sim::SimAdapter &a = bus.addDetector("FT01");
    bus.addDetector("FT02");
    // The first two frames are answered; the third write meets the unplug.
    a.unplugAfterFrames(2);
    auto port = bus.open("FT01");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(send(*port, kIdentity));
        EXPECT_EQ(receive(*port, 37).size(), 37u);
    }
    // Starts at 1 so the check below shows that the failing write sets it to 0.
    std::size_t written = 1;
    EXPECT_FALSE(port->write(kIdentity, written));
    EXPECT_EQ(written, 0u);
    std::vector<uint8_t> buf(37);
    std::size_t got = 0;
    EXPECT_FALSE(port->read(buf, got, 500));
    EXPECT_FALSE(port->purge());
    EXPECT_FALSE(port->resetPort());
    EXPECT_FALSE(port->close());
    // An unplugged adapter cannot be opened and is left out of list.
    EXPECT_FALSE(bus.open("FT01"));
    ASSERT_EQ(bus.list().size(), 1u);
    EXPECT_EQ(bus.list()[0].serialNumber, "FT02");

    // replug brings the adapter back to list and to open, but not the port opened before the
    // unplug.
    a.replug();
    EXPECT_EQ(bus.list().size(), 2u);
    EXPECT_FALSE(port->write(kIdentity, written)) << "the old port stays dead";
    auto again = bus.open("FT01");
    ASSERT_TRUE(again);
    ASSERT_TRUE(send(*again, kIdentity));
    EXPECT_EQ(receive(*again, 37).size(), 37u);

    // Pulled at a moment of time.
    a.unplugAt(clock->nowMs() + 1000);
    // Before the moment, frames are still answered; once the clock reaches it, at exactly 1000 ms,
    // the write fails.
    ASSERT_TRUE(send(*again, kIdentity));
    EXPECT_EQ(receive(*again, 37).size(), 37u);
    clock->advance(1000);
    EXPECT_FALSE(again->write(kIdentity, written));
}

TEST_F(SimBus, DetectorClockRunsAtItsOffsetFromThePc)
{
    clock->setLocalNow(QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0)));
    // The detector clock runs 90 s ahead of the PC's local time of 12:00:00.
    bus.addDetector("FT01", {}, 90);
    auto port = bus.open("FT01");
    clock->advance(30000);
    ASSERT_TRUE(send(*port, hex("01 03 A0 00 00 38 66 18")));
    const std::vector<uint8_t> r = receive(*port, 117);
    ASSERT_EQ(r.size(), 117u);
    // 12:00:00 + 90 s offset + 30 s elapsed = 12:02:00, packed as hour, minute and second bytes
    // 0x0C, 0x02, 0x00.
    EXPECT_EQ(modbus::getBe32(r, 3 + 92), 0x000C0200u); // 12:02:00
    // The date word packs the year into the upper 16 bits, then the month and the day into one
    // byte each.
    EXPECT_EQ(modbus::getBe32(r, 3 + 96), static_cast<uint32_t>(2025 << 16 | 6 << 8 | 1));

    // Set back by two minutes from now on.
    bus.setClockOffset(*bus.adapter("FT01"), -120);
    ASSERT_TRUE(send(*port, hex("01 03 A0 00 00 38 66 18")));
    // The new offset replaces the 90 s: PC time 12:00:30 - 120 s = 11:58:30, bytes 0x0B, 0x3A,
    // 0x1E.
    EXPECT_EQ(modbus::getBe32(receive(*port, 117), 3 + 92), 0x000B3A1Eu); // 11:58:30
}

TEST_F(SimBus, SlowReplyComesInChunksAcrossReads)
{
    sim::SimAdapter &a = bus.addDetector("FT01");
    sim::Fault slow;
    slow.kind = sim::FaultKind::SlowReply;
    slow.value = 370; // 10 ms a byte
    a.handler()->addFault(slow);
    auto port = bus.open("FT01");
    ASSERT_TRUE(send(*port, kIdentity));
    const std::vector<uint8_t> first = receive(*port, 37, 100);
    // At 10 ms a byte, 100 ms brings 10 of the 37 bytes.
    EXPECT_EQ(first.size(), 10u);
    EXPECT_EQ(clock->nowMs(), 10100) << "a short read waits its whole time-out";
    const std::vector<uint8_t> rest = receive(*port, 27, 500);
    EXPECT_EQ(rest.size(), 27u);
    // The last byte lands 370 ms after the request, at 10370, before the 500 ms time-out runs out.
    EXPECT_EQ(clock->nowMs(), 10370) << "a complete read returns when its last byte came";
}
