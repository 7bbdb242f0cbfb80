#include "effects/fx/W1LimiterKernel.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/tests/FunctionReader.h"
#include "engine/session/tests/SessionRecordingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace session_recording_output_test
{
using namespace session_recording_test;

constexpr int outputTestBlock = 256;
constexpr double outputTestRate = 44100.0;
// A 16-bit sample step, and a little for the float arithmetic around it.
constexpr float outputTestTolerance = 1.0f / 32768.0f + 1.0e-6f;

/** The session's master output, block by block, with a tone playing on loop pad (0, 0):
    every sample differs from its neighbours, so a shift of the output shows. */
struct ToneSession
{
    ToneSession()
    {
        setup.rig.prepare (outputTestBlock, outputTestRate);
        auto* pad = setup.rig.processor().getGroupProcessor (0)->getPad (0);
        auto reader = std::make_unique<graph_test::FunctionReader> (
            "Tone", outputTestRate, static_cast<juce::int64> (outputTestRate * 8), [] (int channel, juce::int64 position) {
                const double t = static_cast<double> (position) / outputTestRate;
                return static_cast<float> (0.2 * std::sin (juce::MathConstants<double>::twoPi * (channel == 0 ? 431.0 : 677.0) * t));
            });
        pad->setMedia (setup.rig.session->createMediaSource (std::move (reader)), false, 120.0, 16);
        pad->start (false);
    }

    void render (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            const auto& block = setup.rig.render();
            for (int c = 0; c < 2; ++c)
                output[(size_t) c].insert (output[(size_t) c].end(), block.getReadPointer (c), block.getReadPointer (c) + block.getNumSamples());
        }
    }

    std::int64_t rendered() const { return static_cast<std::int64_t> (output[0].size()); }

    RecordingRig setup;
    std::array<std::vector<float>, 2> output;
};

juce::AudioBuffer<float> readOutputStem (const juce::String& path)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

/** The output of 60 blocks, with "Record" on from block 10 to block 30 when asked. */
std::array<std::vector<float>, 2> renderWithRecording (bool record)
{
    ToneSession session;
    session.render (10);
    if (record)
    {
        EXPECT_TRUE (session.setup.setRecord (true));
    }
    session.render (20);
    if (record)
    {
        EXPECT_TRUE (session.setup.setRecord (false));
        EXPECT_EQ (session.setup.finished.recordings.size(), 1u);
    }
    session.render (30);
    return session.output;
}

// What the audience hears does not change when a recording starts or stops: not a sample
// inserted at the start, none skipped at the stop.
TEST (SessionRecordingOutput, TheOutputIsTheSameWithAndWithoutARecording)
{
    const auto plain = renderWithRecording (false);
    const auto recorded = renderWithRecording (true);
    for (size_t c = 0; c < 2; ++c)
    {
        ASSERT_EQ (recorded[c].size(), plain[c].size());
        size_t mismatches = 0, first = 0;
        for (size_t i = 0; i < plain[c].size(); ++i)
            if (recorded[c][i] != plain[c][i] && mismatches++ == 0)
                first = i;
        EXPECT_EQ (mismatches, 0u) << "channel " << c << ", first at sample " << first;
    }
}

// Each stem begins with its own take: the recording limiter starts every recording from
// silence, so the second stem holds nothing of the first take's last samples, and after the
// look-ahead it is the output sample for sample.
TEST (SessionRecordingOutput, EachStemStartsWithItsOwnTake)
{
    ToneSession session;
    auto& setup = session.setup;
    session.render (4);
    std::int64_t startedAt[2] {};
    for (int take = 0; take < 2; ++take)
    {
        startedAt[take] = session.rendered();
        ASSERT_TRUE (setup.setRecord (true));
        session.render (12);
        ASSERT_TRUE (setup.setRecord (false));
        session.render (3);
    }
    ASSERT_EQ (setup.finished.recordings.size(), 2u);

    const int lookAhead = fx::W1LimiterKernel::lookAhead;
    for (int take = 0; take < 2; ++take)
    {
        SCOPED_TRACE ("take " + std::to_string (take + 1));
        ASSERT_EQ (setup.finished.recordings[(size_t) take].paths.size(), 1);
        const auto stem = readOutputStem (setup.finished.recordings[(size_t) take].paths[0]);
        ASSERT_EQ (stem.getNumChannels(), 2);
        ASSERT_EQ (stem.getNumSamples(), 12 * outputTestBlock);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (stem.getMagnitude (c, 0, lookAhead), 0.0f) << "channel " << c << ": the start holds no earlier audio";
            int mismatches = 0, first = -1;
            for (int k = lookAhead; k < stem.getNumSamples(); ++k)
                if (std::abs (stem.getSample (c, k) - session.output[(size_t) c][(size_t) (startedAt[take] + k)]) > outputTestTolerance
                    && mismatches++ == 0)
                    first = k;
            EXPECT_EQ (mismatches, 0) << "channel " << c << ", first at stem sample " << first;
        }
    }
}
} // namespace session_recording_output_test
