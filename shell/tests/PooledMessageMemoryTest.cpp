/*
 * Drives a MessageMemoryPoolFactory directly through allocate and release, and follows the blocks
 * by each pool's counts of free and used ones. A pool serves one block size and is addressed by
 * its index; index 0 is there from construction, and findPool turns a size into an index. The last
 * test installs the factory behind real message posting, so blocks are taken on several threads
 * and given back as the test pumps the messages.
 */
#include "shell/PooledMessageMemory.h"
#include "testing/MessagePump.h"
#include "ui_kit/messages/MessagePoster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using quelbrane_program::MessageMemoryPoolFactory;

namespace
{
constexpr int capacity = MessageMemoryPoolFactory::poolCapacity;
constexpr int firstSize = MessageMemoryPoolFactory::firstBlockSize;

std::vector<void*> allocateMany (MessageMemoryPoolFactory& factory, int count, std::size_t size)
{
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back (factory.allocate (size));
    return blocks;
}

void releaseAll (MessageMemoryPoolFactory& factory, const std::vector<void*>& blocks)
{
    for (auto* block : blocks)
        EXPECT_TRUE (factory.release (block));
}

struct CountingListener : kelt::MessageListener
{
    // The sum tells the messages apart: one lost and another delivered twice would leave the count
    // right but the sum wrong.
    void handleMessage (Message& m) override { sum += m.kind; ++handled; }
    int handled = 0;
    long long sum = 0;
};
} // namespace

TEST (PooledMessageMemory, StartsWithOneFullPoolOfTheFirstSize)
{
    EXPECT_EQ (capacity, 1024);
    EXPECT_EQ (firstSize, 28);

    MessageMemoryPoolFactory factory;
    ASSERT_EQ (factory.getNumPools(), 1);
    EXPECT_EQ (factory.getBlockSize (0), firstSize);
    EXPECT_EQ (factory.getNumFree (0), capacity);
    EXPECT_EQ (factory.getNumInUse (0), 0);
}

TEST (PooledMessageMemory, TheBlockBeyondTheCapacityComesFromTheHeapAndJoinsThePool)
{
    MessageMemoryPoolFactory factory;
    auto blocks = allocateMany (factory, capacity, firstSize);
    EXPECT_EQ (factory.getNumFree (0), 0);
    EXPECT_EQ (factory.getNumInUse (0), capacity);

    // The pool is empty at this point, so this block is number 1025. It counts as in use at once,
    // and once released it stays in the pool, which then holds 1025 free blocks instead of 1024.
    blocks.push_back (factory.allocate (firstSize));
    EXPECT_EQ (factory.getNumInUse (0), capacity + 1);
    EXPECT_EQ (factory.getNumFree (0), 0);

    releaseAll (factory, blocks);
    EXPECT_EQ (factory.getNumInUse (0), 0);
    EXPECT_EQ (factory.getNumFree (0), capacity + 1);
}

TEST (PooledMessageMemory, AReleasedBlockIsHandedOutAgainHighestAddressFirst)
{
    MessageMemoryPoolFactory factory;
    auto* first = factory.allocate (firstSize);
    auto* second = factory.allocate (firstSize);
    // std::less gives a total order over pointers, which the built-in comparison does not promise
    // for separate allocations.
    EXPECT_TRUE (std::less<void*>() (second, first));

    ASSERT_TRUE (factory.release (second));
    EXPECT_EQ (factory.allocate (firstSize), second);
    // The order of release matters here: a plain last-in, first-out list would hand out second
    // next, while a choice by address gives first.
    ASSERT_TRUE (factory.release (first));
    ASSERT_TRUE (factory.release (second));
    EXPECT_EQ (factory.allocate (firstSize), first);
    EXPECT_TRUE (factory.release (first));
}

TEST (PooledMessageMemory, AnotherSizeMakesItsOwnFullPoolOnItsFirstAllocation)
{
    MessageMemoryPoolFactory factory;
    auto* block = factory.allocate (64);

    ASSERT_EQ (factory.getNumPools(), 2);
    EXPECT_EQ (factory.findPool (64), 1);
    EXPECT_EQ (factory.getBlockSize (1), 64);
    EXPECT_EQ (factory.getNumInUse (1), 1);
    // The new pool is filled to 1024 before it serves the request, which leaves 1023 free; the
    // pool of the first size is untouched.
    EXPECT_EQ (factory.getNumFree (1), capacity - 1);
    EXPECT_EQ (factory.getNumFree (0), capacity);

    EXPECT_TRUE (factory.release (block));
    EXPECT_EQ (factory.getNumFree (1), capacity);
}

TEST (PooledMessageMemory, ReleasingTwiceOrReleasingAStrangerChangesNothing)
{
    MessageMemoryPoolFactory factory;
    auto* block = factory.allocate (firstSize);
    ASSERT_TRUE (factory.release (block));
    EXPECT_FALSE (factory.release (block));
    EXPECT_EQ (factory.getNumFree (0), capacity);

    // It has exactly the pool's block size, so only its address can tell it apart. The refused
    // block still belongs to the test, which frees it.
    auto* stranger = ::operator new (firstSize);
    EXPECT_FALSE (factory.release (stranger));
    EXPECT_EQ (factory.getNumFree (0), capacity);
    ::operator delete (stranger);
}

TEST (PooledMessageMemory, AfterPurgeTheNextBlockComesFromTheHeap)
{
    MessageMemoryPoolFactory factory;
    auto* held = factory.allocate (firstSize);
    // A purge drops the free blocks only. The held block stays counted, and can still be released
    // into the pool afterwards.
    factory.purge();
    EXPECT_EQ (factory.getNumFree (0), 0);
    EXPECT_EQ (factory.getNumInUse (0), 1);

    auto* next = factory.allocate (firstSize);
    EXPECT_NE (next, held);
    EXPECT_EQ (factory.getNumInUse (0), 2);
    EXPECT_EQ (factory.getNumFree (0), 0);

    EXPECT_TRUE (factory.release (held));
    EXPECT_TRUE (factory.release (next));
    EXPECT_EQ (factory.getNumFree (0), 2);
}

TEST (PooledMessageMemory, BlocksInUseOutliveTheFactoryAndGoBackToTheHeap)
{
    void* held = nullptr;
    {
        MessageMemoryPoolFactory factory;
        held = factory.allocate (firstSize);
        // Writing the last byte, index 27 of 28, uses the block to its full size.
        static_cast<char*> (held)[firstSize - 1] = 1;
    }
    // Still ours to use and to free: the factory freed only its free blocks.
    static_cast<char*> (held)[0] = 1;
    ::operator delete (held);
}

TEST (PooledMessageMemory, MessagesPostedFromSeveralThreadsAllComeBackToThePool)
{
    CountingListener listener;
    constexpr int threads = 4, perThread = 600;
    std::atomic<int> posted { 0 };
    long long expectedSum = 0;
    {
        MessageMemoryPoolFactory factory;
        kelt::MessageMemoryFactory::install (&factory);

        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t)
            posters.emplace_back ([&, t] {
                for (int i = 0; i < perThread; ++i)
                {
                    auto* m = new kelt::MessageListener::Message();
                    // Each message gets its own number: thread 0 posts 0 to 599, thread 1 posts
                    // 600 to 1199, and so on up to 2399. The expected sum is therefore 2399 * 2400
                    // / 2 = 2878800.
                    m->kind = t * perThread + i;
                    listener.postMessage (m);
                    ++posted;
                }
            });
        for (int n = 0; n < threads * perThread; ++n)
            expectedSum += n;
        // Joining before the pump means that no poster still allocates while the pool's counts are
        // read below.
        for (auto& poster : posters)
            poster.join();

        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.handled == threads * perThread; }));
        EXPECT_EQ (listener.sum, expectedSum);

        // The pool is looked up by the message's size, because that need not be the first block
        // size.
        const int pool = factory.findPool ((int) sizeof (kelt::MessageListener::Message));
        ASSERT_GE (pool, 0);
        EXPECT_EQ (factory.getNumInUse (pool), 0);
        // Up to every message in flight at once: the pool grew only beyond its capacity.
        EXPECT_GE (factory.getNumFree (pool), capacity);
        // With 4 * 600 = 2400 messages the pool may end anywhere from 1024 to 2400 free blocks,
        // depending on how many were alive together.
        EXPECT_LE (factory.getNumFree (pool), std::max (capacity, threads * perThread));
    }
    // The test never uninstalls the factory itself, so its destructor has to clear the installed
    // pointer.
    EXPECT_EQ (kelt::MessageMemoryFactory::getInstalled(), nullptr);
    EXPECT_EQ (posted.load(), threads * perThread);
}
