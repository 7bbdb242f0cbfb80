#include "audio_engine/readers/AsynchronousAudioFormatReader.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/tests/TestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace vorx;
using fixtures::RampReader;
using fixtures::rampValue;

namespace
{
/** A ramp whose reads beyond the first cache chunk wait until the test opens the gate,
    so the cache stays part-loaded for as long as the test needs. */
class GatedRampReader : public RampReader
{
public:
    explicit GatedRampReader (juce::int64 length) : RampReader (length) {}

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        if (start >= CachedAudioReader::chunkSamples)
            gate.wait (-1);
        return RampReader::readSamples (dest, numDest, destOffset, start, numSamples);
    }

    juce::WaitableEvent gate { true };
};

/** Opens the gate when it goes, so the loading thread never stays blocked in the source
    (the cache's destructor waits for the chunk being loaded). */
struct GateOpener
{
    ~GateOpener() { source.gate.signal(); }
    GatedRampReader& source;
};

struct RequestResult : AsynchronousAudioFormatReader::Callback
{
    void onData (const juce::AudioBuffer<float>& buffer, int startInBuffer, int offsetInRequest, int numSamples, juce::int64,
                 int requestLength) override
    {
        samples.resize (static_cast<size_t> (requestLength));
        for (int i = 0; i < numSamples; ++i)
            samples[static_cast<size_t> (offsetInRequest + i)] = buffer.getSample (0, startInBuffer + i);
    }
    void onComplete (juce::int64, int length) override { completed = length; }

    std::vector<float> samples;
    int completed = -1;
};
} // namespace

TEST (CachedAudioReader, AReadRequestedWhileLoadingComesBackWithTheRealSamples)
{
    constexpr juce::int64 requestStart = 100000;
    constexpr int requestLength = 1000;
    auto* source = new GatedRampReader (4 * CachedAudioReader::chunkSamples);
    auto* cache = new CachedAudioReader (source, -1);
    AsynchronousAudioFormatReader reader (cache, true);
    GateOpener opener { *source };
    ASSERT_TRUE (reader.isSourceCached());
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return cache->getLoadedSamples() == CachedAudioReader::chunkSamples; }));

    RequestResult result;
    reader.requestRead (&result, requestStart, requestLength);
    // The part is not loaded yet: tried far more often than a failing read would be, and
    // still waiting rather than delivered as silence.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return cache->getEarlyReads() > 50; }, 20000));
    EXPECT_EQ (result.completed, -1);

    source->gate.signal();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return result.completed == requestLength; }, 20000));
    ASSERT_EQ (result.samples.size(), static_cast<size_t> (requestLength));
    for (int i = 0; i < requestLength; i += 37)
        EXPECT_NEAR (result.samples[static_cast<size_t> (i)], rampValue (requestStart + i), 1.0f / 16384.0f) << i;
}
