/*
 * Tests for the connection window's step counter and its naming helpers. TDeviceConnectSteps::tick
 * is told whether the worker is idle. It hands the detector over only on a second idle tick in a
 * row, and a busy tick drops it back from armed. The names show the two-digit year and a
 * four-digit serial: 2021 and 123 give 210123. cutToCharacters counts characters, not bytes.
 * syncBlocksRead needs channel five only when TypeDev names a family, and noteSynchronisationStart
 * marks the blocks as unread again.
 */
#include <gtest/gtest.h>

#include "app/device_connect_model.h"
#include "link/record_notes.h"

TEST(DeviceConnectSteps, HandsOverOnTheSecondIdleTick)
{
    using T = TDeviceConnectSteps::Tick;
    TDeviceConnectSteps steps;
    EXPECT_EQ(steps.tick(false), T::Busy);
    EXPECT_EQ(steps.tick(true), T::Armed);
    EXPECT_EQ(steps.tick(true), T::HandOver);
}

TEST(DeviceConnectSteps, BusyTickBetweenDisarms)
{
    using T = TDeviceConnectSteps::Tick;
    TDeviceConnectSteps steps;
    const bool idle[] = {false, true, false, true, true};
    // After the busy tick at index 2, the idle tick at index 3 only arms again, and the hand-over
    // waits for index 4.
    const T expected[] = {T::Busy, T::Armed, T::Busy, T::Armed, T::HandOver};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(steps.tick(idle[i]), expected[i]) << i;
}

TEST(DeviceConnectSteps, BusyCounterStaysBelowFive)
{
    TDeviceConnectSteps steps;
    for (int i = 0; i < 20; ++i) {
        steps.tick(false);
        // The busy counter wraps around before it reaches five.
        EXPECT_LT(steps.timecount, 5);
        EXPECT_GE(steps.timecount, 0);
    }
}

TEST(DeviceConnectSteps, NamesCarryTheDisplayedSerial)
{
    TTypeDevaseStructure r;
    r.SerialMake = 123;
    // The year sits in the low 16 bits; its last two digits, 21, join the serial padded to 0123.
    r.DataMake = (15 << 24) | (6 << 16) | 2021;
    r.TypeDev = 0x10000002;
    r.SystemParametr.AKBType = 3;
    std::string name = "kept";
    // On success the name passed in is replaced.
    ASSERT_TRUE(provisionalName(r, name));
    EXPECT_EQ(name, "СЕЛВОР-17Т5 №210123");
    EXPECT_EQ(finalName(r), "СЕЛВОР-17Т5-02 №210123");
    r.SystemParametr.AKBType = 0x0101; // only the low byte is the battery kind
    EXPECT_EQ(finalName(r), "СЕЛВОР-17Т5-02-У №210123");
}

TEST(DeviceConnectSteps, ProvisionalNameSkipsPlaceholdersAndOtherFamilies)
{
    TTypeDevaseStructure r;
    r.SerialMake = 5;
    r.DataMake = 2024;
    // For none of these codes is a provisional name made, and the name passed in must stay as it
    // was.
    for (int32_t code : {0, 0x30000019, 0x10000007}) {
        r.TypeDev = code;
        std::string name = "kept";
        EXPECT_FALSE(provisionalName(r, name)) << std::hex << code;
        EXPECT_EQ(name, "kept");
    }
    r.TypeDev = 0;
    // The year 2024 and serial 5 give 24 and 0005.
    EXPECT_EQ(finalName(r), "не выбрано №240005");
}

TEST(DeviceConnectSteps, NameIsCutTo127Characters)
{
    // Plain ASCII letters take one byte each, so 127 characters make 127 bytes.
    const std::string cyr(200, 'x');
    EXPECT_EQ(cutToCharacters(cyr, 127).size(), 127u);
    std::string wide;
    for (int i = 0; i < 130; ++i)
        wide += "Ж";
    const std::string cut = cutToCharacters(wide, 127);
    // Each "Ж" takes two bytes in UTF-8, so 127 characters make 254 bytes.
    EXPECT_EQ(cut.size(), 127u * 2);
    EXPECT_EQ(cutToCharacters("abc", 127), "abc");
}

TEST(DeviceConnectSteps, SyncBlocksReadNeedsChannelFiveOnlyWithAFamily)
{
    TTypeDevaseStructure r;
    r.TypeDev = 0;
    r.readState.system = r.readState.live = true;
    // Channels one to four are read; cell[4] is left unread.
    for (int c = 0; c < 4; ++c)
        r.readState.cell[c] = true;
    EXPECT_TRUE(syncBlocksRead(r));
    r.TypeDev = 0x10000002;
    // With a family set, the unread channel five makes the blocks incomplete.
    EXPECT_FALSE(syncBlocksRead(r));
    r.readState.cell[4] = true;
    EXPECT_TRUE(syncBlocksRead(r));
    // The start of a synchronisation clears the read flags, so the blocks count as unread again.
    noteSynchronisationStart(r);
    EXPECT_FALSE(syncBlocksRead(r));
    EXPECT_FALSE(r.readState.system);
    EXPECT_FALSE(r.readState.cell[4]);
}
