/*
 * Checks the time-stretch stage and the stretcher beneath it, from the settings a kit accepts up
 * to the sound that comes out while tempos change. In the stage tests a PositionedTone feeds an
 * ElastiqueAudioSource, which renders only between beginBlock and endBlock and otherwise puts out
 * silence. The tone shows how far it was read and can be given a start and an end, so a test can
 * tell sound left inside the stretcher from new input. Where a reconfiguration has to be under
 * way, a second thread holds its lock and two atomics fix the order of events.
 */
#include "audio_engine/tests/TestSupport.h"
#include "audio_engine/tests/WarpingTestSupport.h"
#include "audio_engine/warping/ElastiqueAudioSource.h"
#include "foundation/core/RealtimeChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vorx;
using fixtures::PositionedTone;

namespace
{
constexpr double stretchRate = 44100.0;

/** A time-stretch stage over a tone, prepared as the scratch stage prepares it (four times
    a 256-frame device block), rendering bracketed blocks as the warping source does. */
struct StretchRig
{
    explicit StretchRig (double frequency = 440.0, int deviceBlock = 256) : tone (new PositionedTone (frequency, stretchRate)), stage (tone, true)
    {
        stage.prepareToPlay (4 * deviceBlock, stretchRate);
    }

    void renderInto (juce::AudioBuffer<float>& out, int blockSize)
    {
        // The last block is cut to what is left: 1000 frames in blocks of 256 end with one of 232.
        for (int done = 0; done < out.getNumSamples(); done += blockSize)
        {
            const int n = juce::jmin (blockSize, out.getNumSamples() - done);
            stage.beginBlock();
            stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, done, n));
            stage.endBlock();
            // Taken after every block and added up; the sum is the rig's record of how far the
            // input has moved.
            consumed += stage.takeConsumedFrames();
        }
    }

    // Owned by the stage. It is valid until a test gives the stage another input, which deletes
    // it.
    PositionedTone* tone;
    ElastiqueAudioSource stage;
    juce::int64 consumed = 0;
};
} // namespace

TEST (TimeStretchKit, RefusesSettingsOutsideItsRange)
{
    struct KitCase
    {
        TimeStretchKit::Settings settings;
        bool created;
    };
    // Each refused row leaves the accepted range in one field alone: 1025 or 0 frames, 0 or 17
    // channels, 7999 or 384000 Hz, or 0 in the last field. The accepted rows include 1 and 1024
    // frames, and 8000 and 192000 Hz.
    for (const auto& c : { KitCase { { 256, 2, 44100.0f, 1, 0.1f }, true }, KitCase { { 1024, 1, 8000.0f, 0, 0.1f }, true },
                           KitCase { { 1, 2, 192000.0f, 1, 0.1f }, true }, KitCase { { 1025, 2, 44100.0f, 1, 0.1f }, false },
                           KitCase { { 0, 2, 44100.0f, 1, 0.1f }, false }, KitCase { { 256, 0, 44100.0f, 1, 0.1f }, false },
                           KitCase { { 256, 17, 44100.0f, 1, 0.1f }, false }, KitCase { { 256, 2, 7999.0f, 1, 0.1f }, false },
                           KitCase { { 256, 2, 384000.0f, 1, 0.1f }, false }, KitCase { { 256, 2, 44100.0f, 1, 0.0f }, false } })
        EXPECT_EQ (TimeStretchKit::create (c.settings) != nullptr, c.created) << c.settings.maxOutputFramesPerCall << " " << c.settings.numChannels << " " << c.settings.sampleRate;
}

TEST (TimeStretchKit, DeliversExactlyTheOutputAskedForFromTheInputItNamed)
{
    auto kit = TimeStretchKit::create ({ 256, 2, 44100.0f, 1, 0.1f });
    ASSERT_NE (kit, nullptr);
    // One frame more than the 256 the kit was created for is answered with -1, not with a clamped
    // count.
    EXPECT_EQ (kit->getFramesNeeded (257), -1);
    // Sized for the largest input the kit can ask for, so no call below reads past the end. The
    // samples stay zero, as only the frame counts matter here.
    std::vector<float> left (static_cast<size_t> (kit->getMaxInputFrames())), right (left.size());
    std::vector<float> outLeft (256), outRight (256);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    for (const float stretch : { 10.0f, 4.0f, 1.0f, 0.5f, 0.25f })
    {
        // A variable because the call can write an adjusted pitch back. With pitch 1 the product
        // with the stretch is at most 10, so it has to come back untouched.
        float pitch = 1.0f;
        kit->setStretchAndPitch (stretch, pitch);
        EXPECT_EQ (pitch, 1.0f);
        for (int call = 0; call < 200; ++call)
        {
            // Since 37 shares no factor with 256, the 200 calls ask for 200 different sizes: 1,
            // 38, 75 and so on, with call 7 wrapping round to 4.
            const int outFrames = 1 + (call * 37) % 256;
            // Asked again before each process call, because the number of input frames depends on
            // the output size and on what the kit still holds. Zero is a valid answer.
            const int n = kit->getFramesNeeded (outFrames);
            ASSERT_GE (n, 0);
            ASSERT_LE (n, kit->getMaxInputFrames());
            ASSERT_EQ (kit->process (in, n, out, outFrames), outFrames) << stretch << " call " << call;
        }
    }
    EXPECT_GT (kit->getTimePosition(), 0);
    kit->flush();
    EXPECT_EQ (kit->getTimePosition(), 0);
}

TEST (ElastiqueStretcher, PullsThePitchIntoRangeWhenTheTempoLeavesIt)
{
    ElastiqueStretcher stretcher (2);
    stretcher.setTempo (0.05f);
    // Stretch 20 with pitch 1 would be 20; the pitch comes down to 0.5 so that the product is 10.
    EXPECT_FLOAT_EQ (stretcher.getRequestedPitch(), 0.5f);
    EXPECT_FLOAT_EQ (stretcher.getRequestedTempo(), 0.05f);
    // The tempo is still 0.05, so a pitch of 4 would make the product 80; it is held at 10 / 20 =
    // 0.5.
    stretcher.setPitch (4.0f);
    EXPECT_FLOAT_EQ (stretcher.getRequestedPitch(), 0.5f);
    // At tempo 1 the product is the pitch itself, so the next two requests land on the ends of the
    // range, 0.1 and 10.
    stretcher.setTempo (1.0f);
    stretcher.setPitch (0.05f);
    EXPECT_FLOAT_EQ (stretcher.getRequestedPitch(), 0.1f);
    stretcher.setPitch (20.0f);
    EXPECT_FLOAT_EQ (stretcher.getRequestedPitch(), 10.0f);
}

TEST (ElastiqueStretcher, SemitonesGiveTheSinglePrecisionTwelfthRootOfTwo)
{
    struct SemitoneCase
    {
        int semitones;
        float pitch;
    };
    const float r = std::pow (2.0f, 1.0f / 12.0f);
    EXPECT_FLOAT_EQ (r, 1.0594631f);
    ElastiqueStretcher stretcher (2);
    for (const auto c : { SemitoneCase { 0, 1.0f }, SemitoneCase { 2, r * r }, SemitoneCase { -2, 1.0f / (r * r) }, SemitoneCase { 12, 2.0f },
                          SemitoneCase { -12, 0.5f }, SemitoneCase { 7, 1.4983071f }, SemitoneCase { -5, 0.7491535f } })
    {
        stretcher.setSemitones (c.semitones);
        // The expected values are reached by other arithmetic than the stretcher's, so the last
        // bits may differ. Floats between 1 and 2 are about 1.2e-7 apart, which makes the
        // tolerance some 16 steps there.
        EXPECT_NEAR (stretcher.getRequestedPitch(), c.pitch, 2e-6f) << c.semitones;
    }
}

TEST (ElastiqueStretcher, SupportsTempoAndPitchWithinTheEngineLimits)
{
    struct SupportCase
    {
        float pitch, tempo;
        bool supported;
    };
    // The rows fit a quotient of pitch and tempo from 0.25 to 10: 4 / 0.5 = 8 passes, while 4 /
    // 0.3 = 13.3 and 0.25 / 4 = 0.0625 do not. The lower end is stricter than the 0.1 down to
    // which setPitch goes.
    for (const auto c : { SupportCase { 1.0f, 1.0f, true }, SupportCase { 1.0f, 0.1f, true }, SupportCase { 1.0f, 4.0f, true },
                          SupportCase { 1.0f, 0.09f, false }, SupportCase { 1.0f, 4.1f, false }, SupportCase { 0.25f, 1.0f, true },
                          SupportCase { 0.24f, 1.0f, false }, SupportCase { 0.25f, 4.0f, false }, SupportCase { 4.0f, 0.5f, true },
                          SupportCase { 4.0f, 0.3f, false } })
        EXPECT_EQ (ElastiqueStretcher::isSupported (c.pitch, c.tempo), c.supported) << c.pitch << " " << c.tempo;
}

TEST (ElastiqueStretcher, KeepsItsInstanceWhenPreparedAgainAlike)
{
    StretchRig rig;
    auto& stretcher = rig.stage.getStretcher();
    EXPECT_EQ (stretcher.getMaxFramesPerCall(), 1024);
    juce::AudioBuffer<float> out (2, 4096);
    // Renders 4096 frames in one bracketed block, four times what the stretcher delivers per call,
    // and leaves the consumed count untaken so that the checks below can see whether it survived.
    const auto renderOneBlock = [&] {
        rig.stage.beginBlock();
        rig.stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        rig.stage.endBlock();
    };

    // Alike: the same engine goes on, and the frames it moved through are still there.
    renderOneBlock();
    stretcher.prepare (stretchRate, 1024);
    EXPECT_EQ (stretcher.getMaxFramesPerCall(), 1024);
    // At tempo 1 one input frame goes by for each output frame, hence 4096; a replaced engine
    // would report 0, as in the cases below.
    EXPECT_EQ (stretcher.takeConsumedFrames(), 4096);

    // Another size replaces it, starting from nothing.
    renderOneBlock();
    stretcher.prepare (stretchRate, 512);
    EXPECT_EQ (stretcher.getMaxFramesPerCall(), 512);
    EXPECT_EQ (stretcher.takeConsumedFrames(), 0);

    // Another rate replaces it.
    stretcher.prepare (stretchRate, 1024);
    // Moves some frames first, so that the 0 read afterwards can only come from the replacement.
    renderOneBlock();
    stretcher.prepare (48000.0, 1024);
    EXPECT_EQ (stretcher.takeConsumedFrames(), 0);

    // Blocks above 1,024 frames cap the calls at 1,024 frames, and replace the instance at
    // every prepare, alike or not.
    stretcher.prepare (stretchRate, 4096);
    EXPECT_EQ (stretcher.getMaxFramesPerCall(), 1024);
    renderOneBlock();
    stretcher.prepare (stretchRate, 4096);
    EXPECT_EQ (stretcher.getMaxFramesPerCall(), 1024);
    EXPECT_EQ (stretcher.takeConsumedFrames(), 0);
}

TEST (ElastiqueStretcher, ABlockMeetingAReconfigurationIsSilentAndConsumesNothing)
{
    StretchRig rig;
    juce::AudioBuffer<float> out (2, 512);
    rig.renderInto (out, 512);
    rig.stage.takeConsumedFrames();
    // The baseline for showing that the silent block does not read the input either.
    const auto pulledBefore = rig.tone->rendered;

    std::atomic<bool> held { false }, release { false };
    std::thread reconfiguration ([&] {
        const core::CheckedCriticalSection::ScopedLockType hold (rig.stage.getStretcher().getReconfigurationLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // Without this wait the block could be rendered before the other thread has the lock, and
    // would come out as sound.
    while (! held)
        std::this_thread::yield();
    // One marked sample in a cleared buffer: the block passes as silent only if the stage writes
    // zeros itself and does not just leave the buffer alone.
    out.applyGain (0.0f);
    out.setSample (0, 0, 1.0f);
    rig.renderInto (out, 512);
    release = true;
    reconfiguration.join();

    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (rig.stage.takeConsumedFrames(), 0);
    EXPECT_EQ (rig.tone->rendered, pulledBefore);
    // With the lock free again the next block sounds without a new prepare, so the engine was
    // skipped and not lost.
    rig.renderInto (out, 512);
    EXPECT_GT (out.getMagnitude (0, 512), 0.4f);
}

TEST (ElastiqueStretcher, OutputsSilenceWithoutAnInstance)
{
    // Both rates lie outside what the kit accepts, 8000 to 192000 Hz, so preparing the stage
    // leaves the stretcher without an instance.
    for (const double rate : { 4000.0, 384000.0 })
    {
        auto* tone = new PositionedTone (440.0, rate);
        ElastiqueAudioSource stage (tone, true);
        stage.prepareToPlay (1024, rate);
        EXPECT_FALSE (stage.getStretcher().hasInstance());
        juce::AudioBuffer<float> out (2, 1024);
        out.applyGain (0.0f);
        // The mark sits in the second channel; getMagnitude with two arguments looks at all
        // channels, so clearing only the first would be noticed.
        out.setSample (1, 7, 1.0f);
        stage.beginBlock();
        stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        stage.endBlock();
        EXPECT_EQ (out.getMagnitude (0, 1024), 0.0f) << rate;
        EXPECT_EQ (tone->rendered, 0) << rate;
        EXPECT_EQ (stage.takeConsumedFrames(), 0);
        EXPECT_EQ (stage.reset(), 0);
    }
}

TEST (ElastiqueStretcher, RendersNothingOutsideABracketedBlockOrUnprepared)
{
    auto* tone = new PositionedTone (440.0, stretchRate);
    ElastiqueAudioSource stage (tone, true);
    juce::AudioBuffer<float> out (2, 256);
    out.setSample (0, 3, 1.0f);
    // Neither prepared nor bracketed. A new AudioBuffer has undefined contents, so the whole block
    // has to be cleared by the stage, not only the marked sample.
    stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);

    stage.prepareToPlay (1024, stretchRate);
    out.setSample (0, 3, 1.0f);
    // Unbracketed: the engine may be swapped by another thread, so it is not touched.
    EXPECT_EQ (stage.getStretcher().framesNeeded (256), 0);
    stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (tone->rendered, 0);

    stage.releaseResources();
    // Bracketed this time, so what is tried is a stage whose resources are gone and not a missing
    // beginBlock.
    stage.beginBlock();
    stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    stage.endBlock();
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
}

TEST (ElastiqueStretcher, AResetFlushesTheOldTailAndAResetFromABusyLockWaitsForTheNextBlock)
{
    StretchRig rig;
    juce::AudioBuffer<float> out (2, 2048);
    rig.renderInto (out, 256);
    ASSERT_GT (out.getMagnitude (0, 2048), 0.4f);

    // Silence from here on: after a flush nothing of the tone may come out.
    rig.tone->end = rig.tone->position;
    EXPECT_EQ (rig.stage.reset(), 0);
    rig.renderInto (out, 256);
    EXPECT_EQ (out.getMagnitude (0, 2048), 0.0f);

    // Lets the tone sound again, so that the stretcher holds a fresh tail for the second half.
    // Half the maximum leaves room for adding to the end without overflow.
    rig.tone->end = std::numeric_limits<juce::int64>::max() / 2;
    rig.renderInto (out, 256);
    rig.tone->end = rig.tone->position;
    std::atomic<bool> held { false }, release { false };
    std::thread other ([&] {
        const core::CheckedCriticalSection::ScopedLockType hold (rig.stage.getStretcher().getReconfigurationLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();
    // The other thread lets go only after this returns, so a reset that waited for the lock would
    // hang the test.
    EXPECT_EQ (rig.stage.reset(), 0);
    release = true;
    other.join();
    // The postponed flush has to happen here before anything is rendered; otherwise the tail of
    // the tone from before the reset would be heard.
    rig.renderInto (out, 256);
    EXPECT_EQ (out.getMagnitude (0, 2048), 0.0f);
}

TEST (ElastiqueAudioSource, ReplacingTheInputFlushesAndDeletesAnOwnedOne)
{
    StretchRig rig;
    juce::AudioBuffer<float> out (2, 1024);
    rig.renderInto (out, 256);
    auto* silent = new PositionedTone (440.0, stretchRate);
    // A source that ends at 0 has nothing to play, so any sound after the swap would come from the
    // old input's tail.
    silent->end = 0;
    // The stage owned the first tone and deletes it here, so rig.tone must not be used from now
    // on.
    rig.stage.setInput (silent, true);
    EXPECT_EQ (rig.stage.getInput(), silent);
    rig.renderInto (out, 256);
    EXPECT_EQ (out.getMagnitude (0, 1024), 0.0f);

    // The same source again only takes the new ownership: handed back, it outlives the stage's
    // next replacement.
    rig.stage.setInput (silent, false);
    rig.stage.setInput (new PositionedTone (440.0, stretchRate), true);
    // Taken over only once the stage has let go of it and no longer owns it, so it is deleted
    // exactly once. The read below would touch freed memory if the stage had deleted it.
    const std::unique_ptr<PositionedTone> handedBack (silent);
    EXPECT_EQ (handedBack->end, 0);
}

namespace
{
struct StretchTempoCase
{
    float tempo;
};

// Names the case by its tempo in hundredths, as test names may not contain a dot: 0.13 becomes
// Tempo13. Rounding matters, because a product just under a whole number would be cut to the one
// below.
std::string describeStretchTempo (const ::testing::TestParamInfo<StretchTempoCase>& info)
{
    return "Tempo" + std::to_string (static_cast<int> (std::lround (info.param.tempo * 100.0f)));
}

class StretchedTone : public ::testing::TestWithParam<StretchTempoCase>
{
};
} // namespace

TEST_P (StretchedTone, KeepsThePitchAndTakesTheRequestedDuration)
{
    const float tempo = GetParam().tempo;
    constexpr int block = 512;
    // Bursts that start and end at different points of the stretcher's splices, at
    // different frequencies.
    for (const int shift : { 0, 777, 1000, 2345, 3456 })
    {
        // The shift also picks the frequency: 0 gives 440 Hz, 777 gives 441, 1000 gives 470, 2345
        // gives 457 and 3456 gives 501.
        StretchRig rig (440.0 + shift % 97, block);
        // One second of tone after half a second of silence, then silence again.
        rig.tone->start = 22050 + shift;
        rig.tone->end = rig.tone->start + 44100;
        rig.stage.setStretch (tempo);
        // Room for everything up to the burst's end at this tempo, plus a second for what comes
        // out late. At tempo 0.5 and shift 0 that is 66150 / 0.5 + 44100 = 176400 frames.
        const int length = static_cast<int> (static_cast<float> (rig.tone->end) / tempo) + 44100;
        juce::AudioBuffer<float> out (2, length);
        rig.renderInto (out, block);

        // The stretcher splices whole sequences, which smears the burst's edges; the energy
        // it carries gives its length all the same.
        EXPECT_NEAR (fixtures::energyDuration (out.getReadPointer (0), length, rig.tone->level), 44100 / tempo, block) << tempo << " shift " << shift;

        // A tenth is left out at either end of the audible span, where the smeared edges would
        // disturb the frequency: of 44100 frames the middle 35280 are measured.
        const auto [first, last] = fixtures::audibleSpan (out.getReadPointer (0), length, 0.25f);
        const int margin = (last - first) / 10;
        // One percent of 440 Hz is 4.4 Hz, whereas plain resampling at tempo 1.1 would give 484
        // Hz, so the check separates stretching from a mere change of speed.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (fixtures::toneFrequency (out.getReadPointer (c, first + margin), last - first - 2 * margin, stretchRate), rig.tone->frequency,
                         rig.tone->frequency * 0.01)
                << tempo << " shift " << shift;

        // The cursor's account: the output moved through `tempo` input frames per output frame.
        EXPECT_NEAR (static_cast<double> (rig.consumed), length * static_cast<double> (tempo), 2.0) << tempo << " shift " << shift;
    }
}

// Both ends of the stretching function's range (0.1 and 2), points between, and the
// engine's fastest tempo (4).
INSTANTIATE_TEST_SUITE_P (ClampedRange, StretchedTone,
                          ::testing::Values (StretchTempoCase { 0.1f }, StretchTempoCase { 0.13f }, StretchTempoCase { 0.25f }, StretchTempoCase { 0.5f },
                                             StretchTempoCase { 0.75f }, StretchTempoCase { 0.9f }, StretchTempoCase { 1.0f }, StretchTempoCase { 1.1f },
                                             StretchTempoCase { 1.25f }, StretchTempoCase { 1.5f }, StretchTempoCase { 2.0f }, StretchTempoCase { 3.0f },
                                             StretchTempoCase { 4.0f }),
                          describeStretchTempo);

TEST (ElastiqueAudioSource, TempoChangesAddNoStepLargerThanTheInputHas)
{
    StretchRig rig (440.0);
    constexpr int block = 256;
    juce::AudioBuffer<float> out (2, block * 800);
    const float tempos[] = { 1.0f, 1.5f, 0.6f, 2.0f, 0.1f, 1.1f, 0.9f, 4.0f, 0.25f, 1.0f };
    for (int b = 0; b < 800; ++b)
    {
        // Each tempo lasts 40 blocks and the list is gone through twice. Block 40 brings the first
        // change, to 1.5, and the step from block 399 to 400 is none, as the list ends and begins
        // with 1.
        rig.stage.setStretch (tempos[(b / 40) % 10]);
        rig.stage.beginBlock();
        rig.stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, b * block, block));
        rig.stage.endBlock();
    }
    const auto input = fixtures::makeTone (440.0, 0.5f, stretchRate, 4096);
    // The steepest step of the plain tone is the yardstick: a click at a splice or a tempo change
    // would exceed it. The first 8192 output frames, 32 blocks, are left out, which still keeps
    // every change in view because the first comes at frame 10240.
    const float inputStep = fixtures::largestStep (input.getReadPointer (0), 4096);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE (fixtures::largestStep (out.getReadPointer (c, 8192), out.getNumSamples() - 8192), inputStep * 1.02f);
    // And the tone went on all the while.
    EXPECT_GT (fixtures::energyDuration (out.getReadPointer (0, 8192), out.getNumSamples() - 8192, 0.5f), 0.98 * (out.getNumSamples() - 8192));
}

TEST (ElastiqueAudioSource, RendersWithoutAllocatingOrBlockingOnceRunning)
{
    struct RenderCase
    {
        double rate;
        int deviceBlock;
    };
    for (const auto c : { RenderCase { 44100.0, 256 }, RenderCase { 48000.0, 64 }, RenderCase { 96000.0, 512 }, RenderCase { 192000.0, 128 } })
    {
        auto* tone = new PositionedTone (440.0, c.rate);
        ElastiqueAudioSource stage (tone, true);
        stage.prepareToPlay (4 * c.deviceBlock, c.rate);
        juce::AudioBuffer<float> out (2, 4 * c.deviceBlock);
        // The fixed seed gives each run the same tempos and block sizes, so a failure can be
        // repeated.
        juce::Random random (19);
        long allocations = 0;
        std::int64_t blockingLocks = 0;
        {
            // Everything that allocates is set up before this scope, and the checks come after it,
            // so only the rendering is counted.
            const core::ScopedRealtimeThread renderThread;
            const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
            fixtures::AllocationCounter counter;
            // The random tempo is spread evenly by ratio: 0.1 times 40 to the power x starts at
            // 0.1, gives about 0.63 at x = 0.5 and stays below 4. Blocks with b % 5 equal to 3 go
            // straight to one of the extremes.
            for (int b = 0; b < 2000; ++b)
            {
                // Any tempo the stretcher supports, jumps between the extremes, seeks now and then.
                if (b % 5 == 0)
                    stage.setStretch (0.1f * std::pow (40.0f, random.nextFloat()));
                else if (b % 5 == 3)
                    stage.setStretch (random.nextBool() ? 0.1f : 4.0f);
                // As 41 and 5 share no factor, the resets fall in turn on each place in the
                // five-block tempo pattern, together with a change and between changes.
                if (b % 41 == 0)
                    stage.reset();
                // From a single frame up to the full buffer, since nextInt stays below its
                // argument.
                const int n = 1 + random.nextInt (out.getNumSamples());
                stage.beginBlock();
                stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, n));
                stage.endBlock();
                stage.takeConsumedFrames();
            }
            allocations = counter.count();
            blockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
        }
        EXPECT_EQ (allocations, 0) << c.rate;
        EXPECT_EQ (blockingLocks, 0) << c.rate;
        // Silent blocks would not allocate either, so the tone must have been read for the zeros
        // above to mean anything.
        EXPECT_GT (tone->rendered, 0);
    }
}
