// What a worker hands to the user-interface thread arrives there whole, in order, and only when
// that thread takes it; a hand-over its receiver never took is dropped with the receiver.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "link/ui_hand_over.h"

namespace {

using Kind = TUiHandOver::Kind;

// Spins until the flag is set. A relaxed load orders nothing, so whatever the other thread wrote
// reaches this one only through the hand-over itself: under the thread sanitizer, a hand-over
// that hid its order would read as a race.
bool spinUntil(const std::atomic<bool> &flag)
{
    for (long spins = 0; spins < 100'000'000; ++spins) {
        if (flag.load(std::memory_order_relaxed))
            return true;
        std::this_thread::yield();
    }
    return false;
}

} // namespace

// The posting thread's writes, to the function's own state and to plain memory beside it, are
// seen where the function runs; the functions run on the receiver's thread in the order posted.
TEST(UiHandOver, WhatAThreadHandsOverRunsOnTheReceiversThreadInOrderWithAllItWrote)
{
    TUiHandOver handOver;
    int written[3] = {}; // plain memory the posting thread fills before each post
    std::vector<int> seen;
    std::vector<std::thread::id> ranOn;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            written[i] = 10 * (i + 1);
            auto payload = std::make_shared<std::vector<int>>(std::size_t(i + 1), i + 1);
            handOver.post(Kind::RecordNews, [&, i, payload] {
                ranOn.push_back(std::this_thread::get_id());
                seen.push_back(written[i] + int(payload->size()) * payload->back());
            });
        }
        posted.store(true, std::memory_order_relaxed);
    });
    ASSERT_TRUE(spinUntil(posted));
    EXPECT_TRUE(seen.empty()); // nothing runs before the receiver's thread takes it
    handOver.deliver(Kind::RecordNews);
    EXPECT_EQ(seen, (std::vector<int>{11, 24, 39}));
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
    worker.join();
}

// Two workers post at once, many times over, so events are built on both threads and Qt's queue
// interleaves them and reuses their memory: each function sees what its own thread wrote before
// it was posted, and each thread's functions run in the order that thread posted them.
TEST(UiHandOver, HandOversOfTwoThreadsAtOnceEachCarryWhatTheirOwnThreadWrote)
{
    constexpr int perThread = 200;
    TUiHandOver handOver;
    int written[2][perThread] = {}; // plain memory, each slot filled once before its post
    std::vector<int> seen[2];
    std::atomic<int> done{0};
    std::atomic<bool> go{false};
    auto work = [&](int t) {
        while (!go.load(std::memory_order_relaxed))
            std::this_thread::yield();
        for (int i = 0; i < perThread; ++i) {
            written[t][i] = 1000 * (t + 1) + i;
            handOver.post(i % 2 ? Kind::Message : Kind::RecordNews,
                          [&, t, i] { seen[t].push_back(written[t][i]); });
        }
        done.fetch_add(1, std::memory_order_relaxed);
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    go.store(true, std::memory_order_relaxed);
    // Taking what has arrived while the two still post makes the receiver free events the
    // posting threads then allocate again.
    for (long spins = 0; done.load(std::memory_order_relaxed) < 2 && spins < 100'000'000; ++spins)
        QCoreApplication::sendPostedEvents(&handOver);
    ASSERT_EQ(done.load(std::memory_order_relaxed), 2);
    QCoreApplication::sendPostedEvents(&handOver);
    first.join();
    second.join();
    for (int t = 0; t < 2; ++t) {
        std::vector<int> expected;
        for (int i = 0; i < perThread; ++i)
            expected.push_back(1000 * (t + 1) + i);
        EXPECT_EQ(seen[t], expected) << "thread " << t;
    }
}

// A window that asks for the record news at once gets the news alone: a message waits for the
// event loop, and a kind delivered twice runs nothing twice.
TEST(UiHandOver, DeliveringOneKindLeavesTheOtherQueued)
{
    TUiHandOver handOver;
    std::vector<const char *> ran;
    handOver.post(Kind::Message, [&] { ran.push_back("message"); });
    handOver.post(Kind::RecordNews, [&] { ran.push_back("news 1"); });
    handOver.post(Kind::RecordNews, [&] { ran.push_back("news 2"); });
    handOver.deliver(Kind::RecordNews);
    handOver.deliver(Kind::RecordNews);
    EXPECT_EQ(ran, (std::vector<const char *>{"news 1", "news 2"}));
    QCoreApplication::sendPostedEvents(&handOver);
    EXPECT_EQ(ran, (std::vector<const char *>{"news 1", "news 2", "message"}));
}

// A receiver deleted with hand-overs queued runs none of them and frees what they hold, posted
// from this thread or from another.
TEST(UiHandOver, AReceiverDeletedFirstDropsWhatWasQueuedAndFreesIt)
{
    auto handOver = std::make_unique<TUiHandOver>();
    int runs = 0;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    std::atomic<bool> posted{false};
    std::thread worker([&, held] {
        handOver->post(Kind::Message, [&runs, held] { ++runs; });
        posted.store(true, std::memory_order_relaxed);
    });
    handOver->post(Kind::RecordNews, [&runs, held] { ++runs; });
    held.reset();
    ASSERT_TRUE(spinUntil(posted));
    worker.join();
    EXPECT_FALSE(watch.expired());
    handOver.reset();
    EXPECT_TRUE(watch.expired());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 0);
}

// A hand-over dropped with its receiver frees what its function held on the receiver's thread,
// with all the posting thread wrote into it; the posting thread is still running then, so only
// the hand-over orders the two.
TEST(UiHandOver, WhatADroppedHandOverHeldIsFreedWithAllItsThreadWroteIntoIt)
{
    struct Held
    {
        std::vector<int> values;
        int *freed = nullptr;
        ~Held()
        {
            if (freed)
                *freed += int(values.size()) * values.back();
        }
    };
    auto handOver = std::make_unique<TUiHandOver>();
    TUiHandOver *receiver = handOver.get();
    int runs = 0;
    int freed = 0;
    std::atomic<bool> posted{false};
    std::atomic<bool> dropped{false};
    std::thread worker([&] {
        auto held = std::make_shared<Held>();
        held->values.assign(5, 7);
        held->freed = &freed;
        // The function holds the only reference: nothing on this thread touches it again.
        receiver->post(Kind::Message, [&runs, held = std::move(held)] { ++runs; });
        posted.store(true, std::memory_order_relaxed);
        spinUntil(dropped);
    });
    ASSERT_TRUE(spinUntil(posted));
    handOver.reset();
    EXPECT_EQ(freed, 35);
    dropped.store(true, std::memory_order_relaxed);
    worker.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 0);
}
