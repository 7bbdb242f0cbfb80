#include "audio_engine/tests/WarpingTestSupport.h"
#include "audio_engine/warping/ElastiqueAudioSource.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorx;
using fixtures::PositionedTone;

namespace
{
/** An engine that passes its input through unchanged but delivers only `delivered` frames
    of every call, as a real engine does when its output runs short. */
class ShortDeliveringKit final : public TimeStretchKit
{
public:
    ShortDeliveringKit (int maxFrames, int deliveredFrames) : maxOutputFrames (maxFrames), delivered (deliveredFrames) {}

    void setStretchAndPitch (float, float&) override {}
    // Input and output run one to one; a request above the limit given at construction is answered
    // with -1.
    int getFramesNeeded (int outputFrames) override { return outputFrames > maxOutputFrames ? -1 : outputFrames; }
    int getMaxInputFrames() const override { return maxOutputFrames; }
    int process (const float* const* input, int numInputFrames, float* const* output, int numOutputFrames) override
    {
        const int written = std::min ({ delivered, numInputFrames, numOutputFrames });
        // Stops at the first null pointer in either array, so at least one of them must end with
        // one.
        for (int c = 0; input[c] != nullptr && output[c] != nullptr; ++c)
            std::copy (input[c], input[c] + written, output[c]);
        // All the input counts as consumed even when less is delivered, so time moves on by the
        // full call.
        position += numInputFrames;
        return written;
    }
    void flush() override { position = 0; }
    std::int64_t getTimePosition() const override { return position; }

private:
    const int maxOutputFrames;
    const int delivered;
    std::int64_t position = 0;
};

struct ShortDeliveryCase
{
    const char* name;
    int deliveredPerCall;
};

class StretchShortDelivery : public ::testing::TestWithParam<ShortDeliveryCase>
{
};
} // namespace

TEST_P (StretchShortDelivery, KeepsTheFramesThatArrivedAndSilencesOnlyTheRest)
{
    constexpr double rate = 44100.0;
    const int delivered = GetParam().deliveredPerCall;
    // The test keeps this pointer only to ask for the expected values, while the stage is still
    // alive.
    auto* tone = new PositionedTone (441.0, rate);
    ElastiqueAudioSource stage (tone, true, [delivered] (const TimeStretchKit::Settings& s) {
        return std::make_unique<ShortDeliveringKit> (s.maxOutputFramesPerCall, delivered);
    });
    stage.prepareToPlay (1024, rate);
    const int perCall = stage.getStretcher().getMaxFramesPerCall();
    // The cases are written for calls of 1024 frames: 1023 is one frame short only at that size.
    ASSERT_EQ (perCall, 1024);

    // Two engine calls in one block: each leaves its own gap after what it delivered.
    juce::AudioBuffer<float> out (2, 2 * perCall);
    out.clear();
    stage.beginBlock();
    stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    stage.endBlock();

    // With 512 delivered, frames 0 to 511 and 1024 to 1535 carry the tone, and 512 to 1023 and
    // 1536 to 2047 are silent. The second call must resume at tone frame 1024, not at 512 where
    // the first delivery ended. With 0 delivered the inner loop is empty and the whole call must
    // be silent.
    for (int call = 0; call < 2; ++call)
        for (int c = 0; c < 2; ++c)
        {
            const int callStart = call * perCall;
            for (int i = 0; i < delivered; ++i)
                ASSERT_EQ (out.getSample (c, callStart + i), tone->valueAt (callStart + i)) << "call " << call << " frame " << i;
            EXPECT_EQ (out.getMagnitude (c, callStart + delivered, perCall - delivered), 0.0f) << "call " << call;
        }
}

INSTANTIATE_TEST_SUITE_P (Shortfalls, StretchShortDelivery,
                          ::testing::Values (ShortDeliveryCase { "OneFrameShort", 1023 }, ShortDeliveryCase { "HalfTheCall", 512 },
                                             ShortDeliveryCase { "OneFrameOnly", 1 }, ShortDeliveryCase { "NothingAtAll", 0 }),
                          [] (const ::testing::TestParamInfo<ShortDeliveryCase>& info) { return std::string (info.param.name); });
