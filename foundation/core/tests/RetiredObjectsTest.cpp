/*
 * Checks that objects taken away from a rendering thread are deleted only when no block that might
 * still use them is running. The render side opens a scoped block on a shared epoch; the other
 * side swaps an object out and hands it to the retired list, which deletes it at once, on a later
 * collect, or in its own destructor. Probe objects count themselves and record deletions at the
 * wrong time or on the wrong thread. The first tests step through the cases on one thread, and the
 * last runs them against a real render loop.
 */
#include "foundation/core/RetiredObjects.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using quelbrane_testing::waitUntil;

namespace
{
/** Counts its instances and the deletions that the retire rules forbid. */
struct Probe
{
    static constexpr int aliveMark = 0x5eed;

    Probe() { ++alive; }
    ~Probe()
    {
        if (inUse.load() != 0)
            ++deletedWhileInUse;
        if (core::isRealtimeThread())
            ++deletedOnRenderThread;
        // Overwrites the mark so that a reader still holding this probe has a chance to notice
        // that it is gone.
        mark = 0;
        --alive;
    }

    std::atomic<int> inUse { 0 };
    int mark = aliveMark;

    inline static std::atomic<int> alive { 0 };
    inline static std::atomic<int> deletedWhileInUse { 0 };
    inline static std::atomic<int> deletedOnRenderThread { 0 };
};

struct RetiredObjectsTest : ::testing::Test
{
    // The counters are static and outlive a test, so each one starts by resetting them.
    void SetUp() override
    {
        Probe::alive = 0;
        Probe::deletedWhileInUse = 0;
        Probe::deletedOnRenderThread = 0;
    }

    core::RenderEpoch epoch;
};
} // namespace

TEST_F (RetiredObjectsTest, AnObjectRetiredBetweenBlocksIsDeletedAtOnce)
{
    core::RetiredObjects retired (epoch);
    {
        const core::RenderEpoch::ScopedBlock block (epoch);
    }
    // The earlier block has ended and no other is open, so nothing can still be using the object.
    retired.retire (std::make_unique<Probe>());
    EXPECT_EQ (Probe::alive, 0);
    EXPECT_EQ (retired.getNumWaiting(), 0);
}

TEST_F (RetiredObjectsTest, AnObjectRetiredDuringABlockLivesUntilThatBlockHasEnded)
{
    core::RetiredObjects retired (epoch);
    // Held by pointer so that the test can end the block and begin the next one at chosen moments.
    auto block = std::make_unique<core::RenderEpoch::ScopedBlock> (epoch);
    retired.retire (std::make_unique<Probe>());
    EXPECT_EQ (retired.collect(), 1);
    EXPECT_EQ (Probe::alive, 1);

    // The audio thread has already begun its next block: the one that could see it is over.
    block.reset();
    // A block is open again when collect runs. The object must go all the same, because this block
    // began after it was retired; waiting for a moment with no block at all could take forever
    // under steady rendering.
    block = std::make_unique<core::RenderEpoch::ScopedBlock> (epoch);
    EXPECT_EQ (retired.collect(), 0);
    EXPECT_EQ (Probe::alive, 0);
}

TEST_F (RetiredObjectsTest, DestructionDeletesWhatStillWaitsWithItsOwnDeleter)
{
    int deleterCalls = 0;
    auto deleter = [&deleterCalls] (Probe* p)
    {
        ++deleterCalls;
        delete p;
    };
    {
        core::RetiredObjects retired (epoch);
        // Declared after the list, so it ends first, but nothing collects in between. Both objects
        // are therefore still waiting when the list's destructor deletes them through the deleters
        // they came with.
        const core::RenderEpoch::ScopedBlock block (epoch);
        retired.retire (std::unique_ptr<Probe, decltype (deleter)> (new Probe(), deleter));
        retired.retire (std::unique_ptr<Probe, decltype (deleter)> (new Probe(), deleter));
        EXPECT_EQ (retired.getNumWaiting(), 2);
    }
    EXPECT_EQ (deleterCalls, 2);
    EXPECT_EQ (Probe::alive, 0);
}

TEST_F (RetiredObjectsTest, ObjectsSwappedUnderARenderingThreadAreDeletedOffItOnlyAfterItsBlock)
{
    constexpr int swaps = 5000;
    int deletedDuringRendering = 0;
    int mostWaiting = 0;
    std::atomic<int> brokenReads { 0 };
    {
        core::RetiredObjects retired (epoch);
        std::atomic<Probe*> current { new Probe() };
        std::atomic<bool> stop { false };
        std::atomic<long> blocks { 0 };

        std::thread audio ([&]
        {
            // Marks the thread so that the probe's destructor can recognise a deletion made on it.
            const core::ScopedRealtimeThread renderThread;
            while (! stop.load())
            {
                // The block must open before the pointer is loaded. Otherwise the probe could be
                // swapped out and deleted between the two steps, with no block to protect it.
                const core::RenderEpoch::ScopedBlock block (epoch);
                auto* probe = current.load();
                ++probe->inUse;
                // A block that takes a while, as rendering does, so most swaps land inside one.
                for (int i = 0; i < 200; ++i)
                    if (probe->mark != Probe::aliveMark)
                        ++brokenReads;
                --probe->inUse;
                ++blocks;
            }
        });

        // Waits until rendering is under way, so that the swaps overlap it.
        ASSERT_TRUE (waitUntil ([&] { return blocks.load() > 0; }));
        for (int i = 0; i < swaps; ++i)
        {
            const auto aliveBefore = Probe::alive.load();
            // The new probe is published before the old one is retired, so blocks that begin after
            // the retirement can no longer pick up the old one.
            retired.retire (std::unique_ptr<Probe> (current.exchange (new Probe())));
            mostWaiting = std::max (mostWaiting, retired.getNumWaiting());
            if (i % 16 == 0)
            {
                const auto blocksNow = blocks.load();
                // Waits for two more counts, not one. The counter goes up just before a block
                // closes, so the first may come from the block that was running at the swap; the
                // second shows that this block has ended.
                ASSERT_TRUE (waitUntil ([&] { return blocks.load() > blocksNow + 1; }));
                retired.collect();
            }
            // Each swap creates one probe, and whatever is then missing was deleted during it.
            // With 3 alive before and 1 after, that is 3 + 1 - 1 = 3 deletions.
            deletedDuringRendering += aliveBefore + 1 - Probe::alive.load();
        }
        stop = true;
        audio.join();
        // The last probe was not retired, and with the thread joined nobody can be reading it.
        delete current.load();
    }
    // More than 2500 of the 5000 must have gone while rendering ran, which shows that the list
    // does not just save them up for its destructor. The next check shows that some really had to
    // wait.
    EXPECT_GT (deletedDuringRendering, swaps / 2);
    EXPECT_GT (mostWaiting, 0);
    EXPECT_EQ (brokenReads, 0);
    EXPECT_EQ (Probe::deletedWhileInUse, 0);
    EXPECT_EQ (Probe::deletedOnRenderThread, 0);
    EXPECT_EQ (Probe::alive, 0);
}
