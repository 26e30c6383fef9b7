/*
 * Checks the clock that platform code reads and sleeps on. The system clock must really pass time,
 * and a VirtualClock must move only when told. A testsupport::VirtualTime installs a virtual clock
 * for every thread for as long as it lives and restores the previous one after. A sleep hook lets
 * a test act at a chosen virtual moment.
 */
#include "platform/clock.h"
#include "platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/platform_overrides.h"

using platform::VirtualClock;

TEST(Clock, SystemClockIsMonotonicAndSleeps)
{
    platform::Clock &clock = platform::clock();
    const int64_t before = clock.nowMs();
    clock.sleepMs(20);
    const int64_t after = clock.nowMs();
    EXPECT_GE(after - before, 20);
    EXPECT_LE(std::abs(clock.localNow().secsTo(QDateTime::currentDateTime())), 2);
}

TEST(Clock, VirtualTimeMovesOnlyWhenTold)
{
    // Each sleep or advance moves time: 1000 + 250 + 50 = 1300; the negative advance adds nothing.
    // sleepMs(0) still counts as a sleep, giving two, but adds no time. 23:59:59.800 plus 300 ms
    // gives 00:00:00.100 on the next day.
    VirtualClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59, 800)));
    EXPECT_EQ(clock.nowMs(), 1000);
    clock.sleepMs(250);
    clock.advance(50);
    clock.advance(-10); // ignored
    clock.sleepMs(0);
    EXPECT_EQ(clock.nowMs(), 1300);
    EXPECT_EQ(clock.sleepCount(), 2);
    EXPECT_EQ(clock.totalSleptMs(), 250);
    // The local time moves with the clock, across midnight too.
    EXPECT_EQ(clock.localNow(), QDateTime(QDate(2024, 3, 8), QTime(0, 0, 0, 100)));

    clock.setNowMs(1200); // a monotonic clock does not go back
    EXPECT_EQ(clock.nowMs(), 1300);
    clock.setNowMs(5000);
    EXPECT_EQ(clock.nowMs(), 5000);

    const QDateTime set(QDate(2025, 1, 2), QTime(3, 4, 5));
    clock.setLocalNow(set);
    EXPECT_EQ(clock.localNow(), set);
    clock.sleepMs(1500);
    EXPECT_EQ(clock.localNow(), set.addMSecs(1500));
}

TEST(Clock, InstalledClockServesEveryThreadAndIsRemovedAfterwards)
{
    const int threads = 4;
    const int sleepsEach = 500;
    {
        testsupport::VirtualTime time(0);
        EXPECT_EQ(&platform::clock(), &time.clock());
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([] {
                for (int i = 0; i < sleepsEach; ++i)
                    platform::clock().sleepMs(10);
            });
        }
        // Long waits on virtual time take no real time; the bound here is only a safety net.
        EXPECT_TRUE(time->waitForSleeps(threads * sleepsEach, std::chrono::seconds(30)));
        for (std::thread &w : workers)
            w.join();
        EXPECT_EQ(time->nowMs(), int64_t{threads} * sleepsEach * 10);
        EXPECT_EQ(time->sleepCount(), threads * sleepsEach);
    }
    // Once the VirtualTime scope has ended, the clock is no longer a VirtualClock.
    EXPECT_EQ(dynamic_cast<VirtualClock *>(&platform::clock()), nullptr);
}

TEST(Clock, SleepHookActsAtAChosenMoment)
{
    testsupport::VirtualTime time(0);
    std::atomic<bool> replied{false};
    // The hook sees the time after each sleep, so the sixth 50 ms poll reports 300 and ends the
    // loop.
    time->setSleepHook([&](int64_t now) {
        if (now >= 300)
            replied = true;
    });
    // A worker waiting for a reply with a 1000 ms time-out, polling every 50 ms.
    int64_t waited = -1;
    std::thread worker([&] {
        platform::Clock &clock = platform::clock();
        const int64_t start = clock.nowMs();
        while (!replied && clock.nowMs() - start < 1000)
            clock.sleepMs(50);
        waited = clock.nowMs() - start;
    });
    worker.join();
    EXPECT_EQ(waited, 300);
    // The worker slept only six times, so waiting for a hundred sleeps must time out.
    EXPECT_FALSE(time->waitForSleeps(100, std::chrono::milliseconds(1)));
}
