/*
 * These tests cover the command queue, TIntermediateList. Commands leave it in the order they were
 * added, and reading the head does not remove it. The queue keeps its own copy of each frame and
 * keeps a shared bulk target alive until the last copy of its command is gone. They also check
 * that setBulkLength refuses lengths that do not fit in 16 bits. The last test runs one producer
 * thread and one consumer thread, and every queue call in it is made under a single outside mutex.
 */
#include "link/command_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Only the type, the frame and the expected reply length are set, so Addr, Leng and f_buff keep
// their defaults unless a test assigns them.
TListInterfaseCommand makeCommand(uint8_t type, std::vector<uint8_t> frame, uint32_t answer = 0)
{
    TListInterfaseCommand c;
    c.TypeCommand = type;
    c.buff = std::move(frame);
    c.AnswLength = answer;
    return c;
}

// A bulk target that reports when it is freed.
struct TrackedTarget : BulkTarget
{
    // The target holds a reference to a counter that the test owns, and the destructor increments
    // it, so the test can see when the last shared_ptr to the target is released.
    explicit TrackedTarget(int &freed) : m_freed(freed) {}
    ~TrackedTarget() override { ++m_freed; }
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1024);
    int &m_freed;
};

} // namespace

// On an empty queue the head is a default command with TypeCommand 0, so callers test for 0 to
// mean "nothing queued". Deleting and clearing an empty queue must change nothing.
TEST(CommandQueue, EmptyQueueGivesNoCommand)
{
    TIntermediateList queue;
    const TListInterfaseCommand first = queue.GetFirstElement();
    EXPECT_EQ(first.TypeCommand, 0); // none_command
    EXPECT_TRUE(first.buff.empty());
    EXPECT_EQ(first.BuffLength(), 0u);
    EXPECT_EQ(first.AnswLength, 0u);
    EXPECT_EQ(first.Addr, 0u);
    EXPECT_EQ(first.Leng, 0);
    EXPECT_EQ(first.f_buff, nullptr);
    EXPECT_TRUE(queue.empty());

    queue.DeleteFirstElement();
    queue.ClearCommand();
    EXPECT_EQ(queue.count(), 0u);
}

TEST(CommandQueue, CommandsComeOutInOrderWhileMoreAreAdded)
{
    TIntermediateList queue;
    queue.addCommanda(makeCommand(10, {1}, 7));
    queue.addCommanda(makeCommand(11, {2, 2}, 8));
    EXPECT_EQ(queue.count(), 2u);

    // Taking leaves the command queued until it is deleted.
    EXPECT_EQ(queue.GetFirstElement().TypeCommand, 10);
    // A second read still returns type 10, which shows that GetFirstElement does not pop the head.
    EXPECT_EQ(queue.GetFirstElement().TypeCommand, 10);
    EXPECT_EQ(queue.count(), 2u);

    queue.DeleteFirstElement();
    // Command 12 goes in behind 11, so the loop below sees 11 and then 12 and stops at the type-0
    // empty marker.
    queue.addCommanda(makeCommand(12, {3, 3, 3}, 9)); // added while the batch runs
    std::vector<uint8_t> seen;
    for (TListInterfaseCommand c = queue.GetFirstElement(); c.TypeCommand != 0;
         c = queue.GetFirstElement()) {
        seen.push_back(c.TypeCommand);
        // The frames built above hold TypeCommand - 9 bytes and expect TypeCommand - 3 reply
        // bytes: type 11 has 2 bytes and expects 8, type 12 has 3 bytes and expects 9.
        EXPECT_EQ(c.BuffLength(), c.TypeCommand - 10u + 1u);
        EXPECT_EQ(c.AnswLength, c.TypeCommand - 3u);
        queue.DeleteFirstElement();
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{11, 12}));
    EXPECT_TRUE(queue.empty());
}

TEST(CommandQueue, ReusedBuilderBufferQueuesDistinctFrames)
{
    TIntermediateList queue;
    TListInterfaseCommand builder = makeCommand(20, {0x01, 0x03, 0x00});
    queue.addCommanda(builder);
    builder.buff[2] = 0xE0;
    builder.buff.push_back(0x10);
    // The builder's bytes were changed after the first add, so the first queued frame must still
    // hold the original three bytes.
    queue.addCommanda(builder);
    builder.buff.assign(8, 0xFF); // the builder reuses its buffer once more

    EXPECT_EQ(queue.GetFirstElement().buff, (std::vector<uint8_t>{0x01, 0x03, 0x00}));
    queue.DeleteFirstElement();
    EXPECT_EQ(queue.GetFirstElement().buff, (std::vector<uint8_t>{0x01, 0x03, 0xE0, 0x10}));
}

TEST(CommandQueue, BulkTargetOutlivesTheCallerUntilItsCommandGoes)
{
    int freed = 0;
    TIntermediateList queue;
    {
        auto target = std::make_shared<TrackedTarget>(freed);
        TListInterfaseCommand c = makeCommand(30, {0x01, 0x41});
        c.Addr = 0x10000;
        // A length of 1024 fits in 16 bits, so it is accepted and stored in Leng, which is checked
        // after the command is taken.
        ASSERT_TRUE(setBulkLength(c, 1024));
        c.f_buff = target;
        queue.addCommanda(c);
        // The window closes mid-batch: its own references go.
    }
    // The queued command still holds a shared_ptr to the target, so leaving the scope has not
    // freed it.
    EXPECT_EQ(freed, 0);

    TListInterfaseCommand taken = queue.GetFirstElement(); // the worker's copy
    ASSERT_NE(taken.f_buff, nullptr);
    auto *target = dynamic_cast<TrackedTarget *>(taken.f_buff.get());
    ASSERT_NE(target, nullptr);
    target->bytes[1023] = 0x5A; // the worker stores the reply
    EXPECT_EQ(taken.Addr, 0x10000u);
    EXPECT_EQ(taken.Leng, 1024);

    queue.DeleteFirstElement();
    // DeleteFirstElement dropped the queue's reference, but taken still holds one.
    EXPECT_EQ(freed, 0) << "the worker still holds its copy";
    // Resetting the worker's copy drops the last reference, and the destructor raises freed to 1.
    taken = {};
    EXPECT_EQ(freed, 1);
}

TEST(CommandQueue, ClearingAndDestroyingReleaseEveryTarget)
{
    int freed = 0;
    {
        TIntermediateList queue;
        for (int i = 0; i < 3; ++i) {
            TListInterfaseCommand c = makeCommand(40, {uint8_t(i)});
            c.f_buff = std::make_shared<TrackedTarget>(freed);
            queue.addCommanda(c);
        }
        // Clearing drops all three queued commands at once, and with them the only references to
        // their targets.
        queue.ClearCommand();
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(queue.GetFirstElement().TypeCommand, 0);

        TListInterfaseCommand c = makeCommand(41, {9});
        c.f_buff = std::make_shared<TrackedTarget>(freed);
        queue.addCommanda(c);
    }
    // Destroying the queue releases the target of the command added after the clear.
    EXPECT_EQ(freed, 4);
}

TEST(CommandQueue, BulkLengthAboveSixteenBitsIsRefused)
{
    struct Case
    {
        uint32_t length;
        bool accepted;
    };
    const Case cases[] = {
        {0, true},
        {1, true},
        {65535, true},
        {65536, false},  // an archive count that would wrap to 0
        {131072, false}, // the size of a settings backup image
        {std::numeric_limits<uint32_t>::max(), false},
    };
    for (const Case &c : cases) {
        TListInterfaseCommand command;
        // A refused length must leave Leng at this earlier value of 77, while an accepted one
        // overwrites it. 65535 is the largest value accepted.
        command.Leng = 77;
        EXPECT_EQ(setBulkLength(command, c.length), c.accepted) << c.length;
        EXPECT_EQ(command.Leng, c.accepted ? c.length : 77u) << c.length;
    }
}

// The queue has no lock of its own: the user-interface thread adds and the worker takes, both
// under the adapter's lock. A thread-sanitizer build flags any access this leaves unguarded.
TEST(CommandQueue, OrderHoldsWithAProducerAndAConsumerUnderOneLock)
{
    constexpr int kCommands = 2000;
    TIntermediateList queue;
    std::mutex lock;

    // The producer sends 2000 commands and stores i in Addr and in the two frame bytes, low byte
    // first. Type 1 + i % 200 is never 0, so no real command can be mistaken for an empty queue.
    std::thread producer([&] {
        for (int i = 0; i < kCommands; ++i) {
            TListInterfaseCommand c = makeCommand(1 + i % 200, {uint8_t(i), uint8_t(i >> 8)});
            c.Addr = static_cast<uint32_t>(i);
            std::lock_guard guard(lock);
            queue.addCommanda(c);
        }
    });

    std::vector<uint32_t> taken;
    while (taken.size() < kCommands) {
        TListInterfaseCommand c;
        {
            std::lock_guard guard(lock);
            c = queue.GetFirstElement();
        }
        // Type 0 means the producer has not added anything yet, so the consumer yields and reads
        // again.
        if (c.TypeCommand == 0) {
            std::this_thread::yield();
            continue;
        }
        // Only the consumer removes, so the copy taken is still the head here.
        EXPECT_EQ(c.buff, (std::vector<uint8_t>{uint8_t(c.Addr), uint8_t(c.Addr >> 8)}));
        taken.push_back(c.Addr);
        // The lock is taken again to delete. In between, the producer can only append at the tail,
        // so the head that was read is still the one removed.
        std::lock_guard guard(lock);
        queue.DeleteFirstElement();
    }
    producer.join();

    // Every command must come back exactly once and in the order it was added.
    for (int i = 0; i < kCommands; ++i)
        ASSERT_EQ(taken[i], static_cast<uint32_t>(i));
    EXPECT_TRUE(queue.empty());
}
