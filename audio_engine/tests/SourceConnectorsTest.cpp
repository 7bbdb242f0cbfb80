/*
 * Exercises how ReversibleAudioSourceConnector hands back the sources it has replaced, with probes
 * that record every deletion at a wrong moment. A probe fills its blocks with its own id, so one
 * rendered sample tells which source was heard. Two tests hold a block open on a second thread,
 * swap the source meanwhile and then follow what becomes of the old one. Another checks that
 * sources passed by raw pointer outlive the connector, and the last swaps thousands of owned
 * sources under a thread that never stops rendering.
 */
#include "audio_engine/sources/SourceConnectors.h"
#include "audio_engine/tests/TestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vorx;
using quelbrane_testing::waitUntil;

namespace
{
/** Fills each block with its own id; counts its instances and every deletion the hand-back
    rules forbid (while rendering, on a render thread, before being released). Can hold a
    block open until told to go on. */
class ProbeSource : public ReversibleAudioSource
{
public:
    explicit ProbeSource (float id) : id (id) { ++alive; }
    ~ProbeSource() override
    {
        // A deleted probe can no longer be asked anything, so each broken rule goes into static
        // counters that outlive it.
        if (rendering.load() != 0)
            ++deletedWhileRendering;
        if (core::isRealtimeThread())
            ++deletedOnRenderThread;
        if (releases.load() == 0)
            ++deletedUnreleased;
        --alive;
    }

    void prepareToPlay (int, double) override { ++prepares; }
    void releaseResources() override { ++releases; }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Raised before the fill and lowered after any hold, so a deletion anywhere in between
        // finds it above zero.
        ++rendering;
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (info.buffer->getWritePointer (c, info.startSample), id, info.numSamples);
        if (holdBlocks.load())
        {
            // Tells the test that the audio thread is now inside this source's block, so that a
            // swap made next happens during rendering.
            insideHeldBlock = true;
            waitUntil ([this] { return ! holdBlocks.load(); });
        }
        --rendering;
    }
    void setNextReadPosition (juce::int64 p) override { position = p; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return 1000000; }
    bool isLooping() const override { return false; }
    bool isReversed() const override { return reversed; }
    void setReversed (bool r) override { reversed = r; }

    const float id;
    std::atomic<int> prepares { 0 }, releases { 0 }, rendering { 0 };
    std::atomic<bool> holdBlocks { false }, insideHeldBlock { false };
    std::atomic<juce::int64> position { 0 };
    bool reversed = false;

    inline static std::atomic<int> alive { 0 };
    inline static std::atomic<int> deletedWhileRendering { 0 };
    inline static std::atomic<int> deletedOnRenderThread { 0 };
    inline static std::atomic<int> deletedUnreleased { 0 };
};

struct SourceConnectorHandBack : ::testing::Test
{
    void SetUp() override
    {
        // The counters are static and would otherwise carry over from one test to the next in the
        // same process.
        ProbeSource::alive = 0;
        ProbeSource::deletedWhileRendering = 0;
        ProbeSource::deletedOnRenderThread = 0;
        ProbeSource::deletedUnreleased = 0;
    }

    static float renderOneBlock (juce::AudioSource& source)
    {
        juce::AudioBuffer<float> block (2, 64);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        return block.getSample (0, 63);
    }
};
} // namespace

TEST_F (SourceConnectorHandBack, AReplacedOwnedSourceIsReleasedAndDeletedOnlyAfterTheBlockUsingItHasEnded)
{
    {
        ReversibleAudioSourceConnector connector;
        connector.prepareToPlay (64, 44100.0);
        auto first = std::make_unique<ProbeSource> (1.0f);
        auto* a = first.get();
        connector.setSource (std::move (first), true);
        EXPECT_EQ (a->prepares, 1);
        EXPECT_EQ (renderOneBlock (connector), 1.0f);

        a->holdBlocks = true;
        std::thread audio ([&]
        {
            const core::ScopedRealtimeThread renderThread;
            renderOneBlock (connector);
        });
        // Without this wait the swap could come before the thread has entered the block, and the
        // old source would not be in use at all.
        EXPECT_TRUE (waitUntil ([&] { return a->insideHeldBlock.load(); }));
        connector.setSource (std::make_unique<ProbeSource> (2.0f), true);
        // The swap returns while the old block is still open, so both probes must exist: one
        // playing out, one already current.
        EXPECT_EQ (ProbeSource::alive, 2);
        // The result is the number of sources still waiting: 1 while the block is held, 0 once it
        // has ended. The second call releases and deletes the first probe on this thread, so a
        // must not be used after it.
        EXPECT_EQ (connector.collectRetiredSources(), 1);
        EXPECT_EQ (a->releases, 0);

        a->holdBlocks = false;
        audio.join();
        EXPECT_EQ (connector.collectRetiredSources(), 0);
        EXPECT_EQ (ProbeSource::alive, 1);
        EXPECT_EQ (renderOneBlock (connector), 2.0f);
    }
    EXPECT_EQ (ProbeSource::alive, 0);
    EXPECT_EQ (ProbeSource::deletedWhileRendering, 0);
    EXPECT_EQ (ProbeSource::deletedOnRenderThread, 0);
    EXPECT_EQ (ProbeSource::deletedUnreleased, 0);
}

TEST_F (SourceConnectorHandBack, OwnedSourcesStillWaitingAreDeletedWithTheConnector)
{
    {
        ReversibleAudioSourceConnector connector;
        connector.prepareToPlay (64, 44100.0);
        auto first = std::make_unique<ProbeSource> (1.0f);
        auto* a = first.get();
        connector.setSource (std::move (first), true);
        renderOneBlock (connector);

        a->holdBlocks = true;
        std::thread audio ([&] { renderOneBlock (connector); });
        EXPECT_TRUE (waitUntil ([&] { return a->insideHeldBlock.load(); }));
        connector.setSource (std::make_unique<ProbeSource> (2.0f), true);
        a->holdBlocks = false;
        audio.join();
        // Nothing has collected since the swap, so the first probe is still waiting although its
        // block has ended. The connector's destructor has to release and delete both.
        EXPECT_EQ (ProbeSource::alive, 2);
    }
    EXPECT_EQ (ProbeSource::alive, 0);
    EXPECT_EQ (ProbeSource::deletedUnreleased, 0);
}

TEST_F (SourceConnectorHandBack, ASourceGivenByPointerStaysItsCallers)
{
    // Declared outside the connector's scope, so that their counts can still be read after it is
    // gone.
    ProbeSource a (1.0f), b (2.0f);
    {
        ReversibleAudioSourceConnector connector;
        connector.prepareToPlay (64, 44100.0);
        connector.setSource (&a, true);
        EXPECT_EQ (renderOneBlock (connector), 1.0f);
        connector.setSource (&b, true);
        EXPECT_EQ (renderOneBlock (connector), 2.0f);
        // An owned source replaced by a caller's one goes; the caller's one stays.
        connector.setSource (std::make_unique<ProbeSource> (3.0f), true);
        EXPECT_EQ (renderOneBlock (connector), 3.0f);
        connector.setSource (&a, false);
        EXPECT_EQ (renderOneBlock (connector), 1.0f);
        // The two remaining are a and b. The owned third probe went during the setSource call that
        // replaced it, with no separate collection.
        EXPECT_EQ (ProbeSource::alive, 2);
    }
    EXPECT_EQ (a.releases, 1); // by the connector's destructor, as its current source
    // Being replaced does not release a caller's source. That is also why a, replaced once and
    // current at the end, counts one release and not two.
    EXPECT_EQ (b.releases, 0);
    EXPECT_EQ (ProbeSource::alive, 2);
}

TEST_F (SourceConnectorHandBack, OwnedSourcesSwappedUnderARenderingThreadAreNeverFreedInUse)
{
    constexpr int swaps = 2000;
    std::atomic<int> distinctSources { 0 };
    std::atomic<long> audioAllocations { 0 };
    std::atomic<std::int64_t> audioBlockingLocks { 0 };
    int deletedWhileRunning = 0;
    bool audioStalled = false;
    {
        ReversibleAudioSourceConnector connector;
        connector.prepareToPlay (256, 44100.0);
        // Installed before the thread starts, so that even the first block has a source to play.
        connector.setSource (std::make_unique<ProbeSource> (0.0f), true);
        std::atomic<bool> stop { false };
        std::atomic<long> blocks { 0 };

        std::thread audio ([&]
        {
            const core::ScopedRealtimeThread renderThread;
            juce::AudioBuffer<float> block (2, 256);
            juce::AudioSourceChannelInfo info (block);
            // The lock count is a running total, so only the difference across the loop belongs to
            // this test. The buffer is allocated before the counter starts for the same reason.
            const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
            float last = -1.0f;
            fixtures::AllocationCounter counter;
            while (! stop.load())
            {
                connector.getNextAudioBlock (info);
                const float first = block.getSample (0, 0);
                // Every probe here has a different id, so a changed first sample means a new
                // source was heard. The starting -1 matches no id, which makes the first block
                // count too.
                if (first != last)
                    ++distinctSources;
                last = first;
                ++blocks;
            }
            audioAllocations = counter.count();
            audioBlockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
        });

        for (int i = 1; i <= swaps; ++i)
        {
            const auto aliveBefore = ProbeSource::alive.load();
            connector.setSource (std::make_unique<ProbeSource> (static_cast<float> (i)), true);
            if (i % 8 == 0)
            {
                // Lets the audio thread move on now and then, so retired sources get collected.
                const auto blocksNow = blocks.load();
                // Waits for two more blocks, as the first to finish may have begun before the
                // swap: from 10 it waits for 12, and block 12 surely began after it. Once a wait
                // has failed, the later ones are skipped.
                audioStalled = audioStalled || ! waitUntil ([&] { return blocks.load() > blocksNow + 1; });
            }
            // Each swap adds one probe, and whatever is missing from that sum was deleted
            // meanwhile: 3 alive before and 2 after gives 3 + 1 - 2 = 2 deletions.
            deletedWhileRunning += aliveBefore + 1 - ProbeSource::alive.load();
        }
        // The thread uses the connector by reference, so it must be joined before this scope
        // destroys it.
        stop = true;
        audio.join();
    }
    EXPECT_FALSE (audioStalled);
    // Each of the 2000 / 8 = 250 waits lets at least one newly set source be heard.
    EXPECT_GE (distinctSources, swaps / 8);
    // Shows that retired sources are freed as the swaps go on, and not all left for the
    // connector's destructor.
    EXPECT_GT (deletedWhileRunning, swaps / 2);
    EXPECT_EQ (audioAllocations, 0);
    EXPECT_EQ (audioBlockingLocks, 0);
    EXPECT_EQ (ProbeSource::alive, 0);
    EXPECT_EQ (ProbeSource::deletedWhileRendering, 0);
    EXPECT_EQ (ProbeSource::deletedOnRenderThread, 0);
    EXPECT_EQ (ProbeSource::deletedUnreleased, 0);
}
