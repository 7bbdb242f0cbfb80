#include "engine/graph/processors/SampleEnvelope.h"
#include "engine/graph/processors/tests/PadTestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pad_envelope_test
{
using quelbrane_engine::ClampedSampleEnvelope;
using quelbrane_engine::PadAudioProcessor;

constexpr double envelopeRate = 44100.0;
constexpr int envelopeBlock = 256;
constexpr std::int64_t envelopeMediaLength = 441000;

ClampedSampleEnvelope envelopeOf (double start, double end, double attack, double decay, double sustain, double release)
{
    ClampedSampleEnvelope envelope;
    envelope.set (static_cast<float> (start), static_cast<float> (end), static_cast<float> (attack), static_cast<float> (decay),
                  static_cast<float> (sustain), static_cast<float> (release));
    return envelope;
}

// The processor widens a region narrower than the minimum (normalise without write-back),
// as the pads' parameter values are its only source.
TEST (PadAudioProcessorEnvelope, KeepsStartAndEndApart)
{
    struct SpanRow
    {
        double start, end, expectedStart, expectedEnd;
    };
    for (const auto& row : { SpanRow { 0.5, 0.5, 0.5, 0.51 }, SpanRow { 0.995, 1.0, 0.99, 1.0 }, SpanRow { 0.7, 0.2, 0.7, 0.71 },
                             SpanRow { 0.2, 0.6, 0.2, 0.6 } })
    {
        auto envelope = envelopeOf (row.start, row.end, 0.0, 0.5, 1.0, 0.0);
        envelope.normalise (false);
        EXPECT_NEAR (envelope.getStart(), row.expectedStart, 1e-6) << row.start << " " << row.end;
        EXPECT_NEAR (envelope.getEnd(), row.expectedEnd, 1e-6) << row.start << " " << row.end;
    }
}

/** Two pads on the same constant media and timeline, one shaped by an envelope and one
    not; their ratio is the envelope's gain (the media's own fades cancel). */
struct EnvelopePair
{
    EnvelopePair (float attack, float decay, float sustain, float release)
    {
        for (auto* r : { &shaped, &plain })
        {
            r->loadLevel (envelopeMediaLength);
            r->render();
        }
        shaped.pad.setParameterValue (PadAudioProcessor::attackParameter, attack, false);
        shaped.pad.setParameterValue (PadAudioProcessor::decayParameter, decay, false);
        shaped.pad.setParameterValue (PadAudioProcessor::sustainParameter, sustain, false);
        shaped.pad.setParameterValue (PadAudioProcessor::releaseParameter, release, false);
        for (auto* r : { &shaped, &plain })
        {
            r->played[0].clear();
            r->pad.start (false);
        }
    }

    void render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            shaped.render();
            plain.render();
        }
    }

    /** The gain at output sample i (the pads start at media position 0 with sample 0). */
    double gainAt (std::size_t i) const { return shaped.played[0][i] / static_cast<double> (plain.played[0][i]); }

    pad_test::PadRig shaped { envelopeRate, envelopeBlock }, plain { envelopeRate, envelopeBlock };
};

// Attack, decay, sustain and release give their gains between their ends, which lie at
// the fractions of the transport's length plus one block; the release ends in silence
// once its value falls below 0.01.
TEST (PadAudioProcessorEnvelope, ShapesThePadWithItsSegments)
{
    EnvelopePair pair (0.1f, 0.1f, 0.5f, 0.2f);
    pair.render (static_cast<int> (envelopeMediaLength / envelopeBlock));
    const double n = static_cast<double> (envelopeMediaLength + envelopeBlock);
    const double attackEnd = 0.1f * n, decayEnd = attackEnd + 0.1f * n, releaseStart = n - 0.2f * n;
    auto expected = [&] (double x) {
        if (x < attackEnd)
            return x / attackEnd;
        if (x < decayEnd)
            return 1.0 - 0.5 * (x - attackEnd) / (decayEnd - attackEnd);
        if (x < releaseStart)
            return 0.5;
        return 0.5 * (1.0 - (x - releaseStart) / (n - releaseStart));
    };
    // The first block also carries the start ramp, which both pads share.
    for (double x = envelopeBlock * 2; x < releaseStart + 0.9 * (n - releaseStart); x += 997.0)
    {
        const auto i = static_cast<std::size_t> (x);
        ASSERT_NEAR (pair.gainAt (i), expected (x), 2.0e-3) << "sample " << i;
    }
    // Below the floor (0.01, here 1,765 samples before the end) the release is silence.
    const double floorAt = releaseStart + (1.0 - 0.01 / 0.5) * (n - releaseStart);
    for (auto i = static_cast<std::size_t> (floorAt) + envelopeBlock; i < pair.shaped.played[0].size(); ++i)
        ASSERT_EQ (pair.shaped.played[0][i], 0.0f) << i;
}

// A segment end within 10 samples of a block's end is taken as the block's end: the attack
// then rises over the whole block and reaches 1 only at the next block's start.
TEST (PadAudioProcessorEnvelope, SnapsASegmentEndNearTheBlockEndToIt)
{
    const double n = static_cast<double> (envelopeMediaLength + envelopeBlock);
    struct SnapRow
    {
        int attackEndSample;
        bool snapped;
    };
    for (const auto& row : { SnapRow { 10 * envelopeBlock - 5, true }, SnapRow { 10 * envelopeBlock - 30, false } })
    {
        SCOPED_TRACE (row.attackEndSample);
        EnvelopePair pair (static_cast<float> ((row.attackEndSample + 0.5) / n), 0.0f, 1.0f, 0.0f);
        pair.render (12);
        const auto lastOfBlock = static_cast<std::size_t> (10 * envelopeBlock - 1);
        if (row.snapped)
        {
            EXPECT_LT (pair.gainAt (lastOfBlock), 0.9999);
            EXPECT_GT (pair.gainAt (lastOfBlock), 0.99);
        }
        else
        {
            EXPECT_NEAR (pair.gainAt (lastOfBlock), 1.0, 1e-6);
        }
        EXPECT_NEAR (pair.gainAt (lastOfBlock + 1), 1.0, 1e-6);
    }
}

// An envelope with a value outside 0..1 is reset, and its six parameters are written back.
TEST (PadAudioProcessorEnvelope, AnInvalidEnvelopeIsResetAndWrittenBack)
{
    pad_test::PadRig rig (envelopeRate, envelopeBlock);
    rig.loadLevel (envelopeMediaLength);
    rig.render();
    rig.pad.start (false);
    rig.render();
    rig.pad.setParameterValue (PadAudioProcessor::startOffsetParameter, 0.3f, false);
    rig.pad.setParameterValue (PadAudioProcessor::sustainParameter, 1.5f, false);
    rig.pad.setParameterValue (PadAudioProcessor::attackParameter, 0.2f, false);
    rig.render();
    const std::pair<int, float> defaults[] { { PadAudioProcessor::startOffsetParameter, 0.0f }, { PadAudioProcessor::endOffsetParameter, 1.0f },
                                             { PadAudioProcessor::attackParameter, 0.0f },      { PadAudioProcessor::decayParameter, 0.5f },
                                             { PadAudioProcessor::sustainParameter, 1.0f },     { PadAudioProcessor::releaseParameter, 0.0f } };
    for (const auto& [index, value] : defaults)
        EXPECT_EQ (rig.pad.getParameterValue (index), value) << index;
}
} // namespace pad_envelope_test
