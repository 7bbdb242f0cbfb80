#include "audio_engine/tests/WarpingTestSupport.h"
#include "audio_engine/warping/ElastiqueAudioSource.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace elastique_factor_hand_over
{
constexpr double handOverRate = 44100.0;

/** A time-stretch stage over a tone, pulled in chunks of 8 frames as the scratch stage
    pulls it while its speed glides, each block bracketed as the warping source brackets it. */
struct HandOverRig
{
    HandOverRig() : stage (new fixtures::PositionedTone (330.0, handOverRate), true) { stage.prepareToPlay (1024, handOverRate); }

    /** Renders one 256-frame block; before each chunk runs `beforeChunk`. */
    template <typename Fn>
    void renderBlock (juce::AudioBuffer<float>& out, int offset, Fn&& beforeChunk)
    {
        stage.beginBlock();
        for (int done = 0; done < 256; done += 8)
        {
            beforeChunk();
            stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, offset + done, 8));
        }
        stage.endBlock();
    }

    ElastiqueAudioSource stage;
};

// The stage hands its factors to the stretcher only when they change; that renders what
// handing them over before every chunk rendered, through tempo and pitch changes.
TEST (ElastiqueFactorHandOver, RendersAsHandingTheFactorsBeforeEveryChunk)
{
    HandOverRig handedOnce, handedEveryChunk;
    juce::AudioBuffer<float> once (2, 256 * 24), every (2, 256 * 24);
    const float stretches[] { 1.25f, 1.25f, 0.8f, 1.0f };
    const float pitches[] { 1.0f, 1.5f, 1.5f, 1.0f };
    for (int block = 0; block < 24; ++block)
    {
        const auto k = static_cast<std::size_t> (block / 6);
        for (auto* rig : { &handedOnce, &handedEveryChunk })
        {
            rig->stage.setStretch (stretches[k]);
            rig->stage.setPitch (pitches[k]);
        }
        handedOnce.renderBlock (once, block * 256, [] {});
        auto& stretcher = handedEveryChunk.stage.getStretcher();
        handedEveryChunk.renderBlock (every, block * 256, [&] {
            stretcher.setTempo (stretches[k]);
            stretcher.setPitch (pitches[k]);
        });
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < once.getNumSamples(); ++i)
            ASSERT_EQ (once.getSample (c, i), every.getSample (c, i)) << "channel " << c << " frame " << i;
    EXPECT_GT (once.getMagnitude (0, once.getNumSamples()), 0.1f);
}

// A factor set on the stretcher directly does not stand in for the stage's own: the next
// block hands the stage's factors over again.
TEST (ElastiqueFactorHandOver, AFactorSetOnTheStretcherGivesWayToTheStageAtTheNextBlock)
{
    HandOverRig rig;
    juce::AudioBuffer<float> out (2, 256 * 3);
    rig.stage.setStretch (1.25f);
    rig.stage.setPitch (1.0f);
    rig.renderBlock (out, 0, [] {});
    const float handedTempo = rig.stage.getStretcher().getRequestedTempo();
    rig.stage.getStretcher().setPitch (2.0f);
    rig.stage.getStretcher().setTempo (0.5f);
    rig.renderBlock (out, 256, [] {});
    EXPECT_EQ (rig.stage.getStretcher().getRequestedPitch(), 1.0f);
    EXPECT_EQ (rig.stage.getStretcher().getRequestedTempo(), handedTempo);
    EXPECT_EQ (rig.stage.getAppliedPitch(), 1.0f);
}
} // namespace elastique_factor_hand_over
