/*
 * Checks how the machine id is derived from a description, kept, and fetched in the background.
 * Most tests put a lambda in place of the real reader and count its calls, in an atomic because a
 * retriever thread may make them. The state belongs to the process, so it is reset after each
 * test. The last two tests look at the real system instead.
 */
#include "framework/services/MachineId.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class MachineIdTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Waits for a running retriever, so the reader is not replaced while it is in use.
        machine::shutdown();
        machine::resetForTesting ({});
    }
};

TEST_F (MachineIdTest, IdIsTheHashOfTheDescriptionAndIsReadOnce)
{
    std::atomic<int> reads { 0 };
    machine::resetForTesting ([&] { ++reads; return juce::String ("Intel(R) Core(TM)abc123"); });

    const auto expected = (uint64_t) juce::String ("Intel(R) Core(TM)abc123").hashCode64();
    EXPECT_EQ (machine::getComputerId (false), expected);
    EXPECT_EQ (machine::getComputerId (false), expected);
    EXPECT_EQ (machine::getComputerId32(), juce::String ("Intel(R) Core(TM)abc123").hashCode());
    // Three requests, one of them for the 32-bit id, share a single read.
    EXPECT_EQ (reads.load(), 1);
}

TEST_F (MachineIdTest, EmptyDescriptionGivesAllOnesAfterThreeAttemptsAndIsTriedAgain)
{
    std::atomic<int> reads { 0 };
    // Reads 1 to 3 give nothing and use up the first request. The failure is not kept, so the
    // second request makes read 4 and gets "board".
    machine::resetForTesting ([&] { return ++reads > 3 ? juce::String ("board") : juce::String(); });

    EXPECT_EQ (machine::getComputerId (false), machine::notComputed);
    EXPECT_EQ (reads.load(), 3);
    EXPECT_EQ (machine::getComputerId (false), (uint64_t) juce::String ("board").hashCode64());
    EXPECT_EQ (reads.load(), 4);
}

TEST_F (MachineIdTest, StartingWithoutThreadMakesTheIdZeroForTheRestOfTheProcess)
{
    std::atomic<int> reads { 0 };
    machine::resetForTesting ([&] { ++reads; return juce::String ("cpu"); });

    // Without a thread the description is never read, and 0 stays the answer even after a
    // shutdown.
    machine::startComputerIdRetrieval (false);
    EXPECT_EQ (machine::getComputerId (false), 0u);
    machine::shutdown();
    EXPECT_EQ (machine::getComputerId (false), 0u);
    EXPECT_EQ (reads.load(), 0);
    EXPECT_EQ (machine::getEjectPool(), nullptr);
}

TEST_F (MachineIdTest, ShutdownWaitsForTheRetrieverToFinish)
{
    juce::WaitableEvent entered, release;
    std::atomic<bool> finished { false };
    machine::resetForTesting ([&] {
        entered.signal();
        // Waits without limit, so only the releaser thread can end the read.
        release.wait (-1);
        finished = true;
        return juce::String ("slow");
    });

    machine::startComputerIdRetrieval (true);
    // Makes sure the retriever is inside the read before the shutdown begins.
    ASSERT_TRUE (entered.wait (10000));
    EXPECT_NE (machine::getEjectPool(), nullptr);
    std::thread releaser ([&] { release.signal(); });
    machine::shutdown();
    EXPECT_TRUE (finished.load());
    releaser.join();
    EXPECT_EQ (machine::getComputerId (false), (uint64_t) juce::String ("slow").hashCode64());
}

TEST_F (MachineIdTest, RetrievalStartedTwiceRunsOneRetriever)
{
    std::atomic<int> reads { 0 };
    machine::resetForTesting ([&] { ++reads; return juce::String ("once"); });
    machine::startComputerIdRetrieval (true);
    machine::startComputerIdRetrieval (true);
    // Waits for the retriever, so the count is final when it is checked.
    machine::shutdown();
    EXPECT_EQ (reads.load(), 1);
}

TEST_F (MachineIdTest, SystemDescriptionHoldsTheInstallationId)
{
    auto installationId = juce::File ("/etc/machine-id").loadFileAsString().trim();
    if (installationId.isEmpty())
        GTEST_SKIP() << "no /etc/machine-id here";
    EXPECT_TRUE (machine::readMachineDescription().contains (installationId));
}

// The values depend on the machine, so only their relations are checked.
TEST_F (MachineIdTest, MemoryFiguresAreConsistent)
{
    const auto total = machine::getTotalPhysicalMemory();
    EXPECT_GT (total, 0u);
    EXPECT_LE (machine::getAvailablePhysicalMemory(), total);
    EXPECT_GE (machine::getTotalPageFile(), total);
    EXPECT_LE (machine::getAvailablePageFile(), machine::getTotalPageFile());
    EXPECT_GT (machine::getTotalVirtualMemory(), machine::getAvailableVirtualMemory());
    EXPECT_GT (machine::getAvailableVirtualMemory(), 0u);
}
} // namespace
