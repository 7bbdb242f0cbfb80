/*
 * Tests a transport source that starts, stops, fades, scales and rate-converts the source it
 * wraps, and a cursor that works through the play history of a media source. The transport plays a
 * ramp whose sample values give away their source position, so a rendered sample shows both where
 * it was read and at what gain. A transport is prepared before it is asked to render, and state
 * set between blocks shows up in the block that follows. The cursor tests write history by
 * rendering ranges through the media, then compare the position returned with the ranges left.
 */
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/PlayerAudioCursor.h"
#include "audio_engine/sources/ReversibleAudioTransportSource.h"
#include "audio_engine/tests/TestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace vorx;
using fixtures::RampSource;
using fixtures::rampPosition;
using fixtures::rampValue;

namespace
{
/** Counts the change messages the transport delivers on the message thread. */
struct TransportChanges : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// The buffer is sized by the caller and may exceed the prepared block, as with 4800 samples after
// a preparation for 512.
juce::AudioBuffer<float> renderTransport (ReversibleAudioTransportSource& transport, int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    out.setSample (0, 0, 0.0f); // rendered into, so not flagged clear
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    return out;
}
} // namespace

TEST (ReversibleAudioTransportSource, SetsNoPositionInMillisecondsUntilPrepared)
{
    RampSource ramp (100000);
    ReversibleAudioTransportSource transport (&ramp);
    ramp.setNextReadPosition (1234);
    // Without a sample rate milliseconds have no length in samples, so the call must leave the
    // source at 1234 and the position must read 0.
    transport.setPositionMs (500.0);
    EXPECT_EQ (ramp.getNextReadPosition(), 1234);
    EXPECT_EQ (transport.getPositionMs(), 0.0);

    transport.prepareToPlay (512, 44100.0);
    transport.setPositionMs (500.0);
    // At 44.1 kHz, 0.5 s x 44100 = 22050 samples.
    EXPECT_EQ (ramp.getNextReadPosition(), 22050);
    EXPECT_DOUBLE_EQ (transport.getPositionMs(), 500.0);
}

TEST (ReversibleAudioTransportSource, ConvertsPositionsOfASourceAtAnotherRateRoundingToNearest)
{
    struct PositionCase
    {
        // In samples at the transport's 48 kHz, while `source` counts the ramp's own 44.1 kHz
        // samples.
        juce::int64 output;
        juce::int64 source;
    };
    RampSource ramp (441000);
    ReversibleAudioTransportSource transport (&ramp, 44100.0);
    EXPECT_EQ (transport.getTotalLength(), 441000);
    transport.prepareToPlay (512, 48000.0);
    EXPECT_EQ (transport.getTotalLength(), 480000);
    for (const auto c : { PositionCase { 48000, 44100 }, PositionCase { 1, 1 }, PositionCase { 13, 12 }, PositionCase { 12, 11 },
                          PositionCase { 0, 0 }, PositionCase { 479999, 440999 } })
    {
        // Seeks scale by 44100 / 48000 and round to nearest: 13 gives 11.94 and so 12, 12 gives
        // 11.03 and so 11. Truncation would send 1 (0.92) to 0.
        transport.setNextReadPosition (c.output);
        EXPECT_EQ (ramp.getNextReadPosition(), c.source) << c.output;
        // The position is expected to be worked back from the source's whole sample: output 12 is
        // source 11, which is 11.97 at the output rate and reads as 12.
        EXPECT_EQ (transport.getNextReadPosition(), static_cast<juce::int64> (std::llround (c.source * 48000.0 / 44100.0))) << c.output;
    }

    // The source is heard at the output rate: 48000 output samples take 44100 of it.
    transport.setNextReadPosition (0);
    transport.start();
    // 4800 output samples need 4800 x 44100 / 48000 = 4410 source samples. This is checked on the
    // source's position and on the value of the last sample heard, within eight samples.
    const auto out = renderTransport (transport, 4800);
    EXPECT_NEAR (static_cast<double> (ramp.getNextReadPosition()), 4410.0, 8.0);
    EXPECT_NEAR (rampPosition (out.getSample (0, 4799)), 4410, 8);
}

TEST (ReversibleAudioTransportSource, StopWithFadeRendersOneFadedTailAndLeavesThePositionAlone)
{
    RampSource ramp (1 << 20);
    ReversibleAudioTransportSource transport (&ramp);
    transport.prepareToPlay (512, 44100.0);
    ramp.setNextReadPosition (10000);
    transport.start();
    renderTransport (transport, 512);
    ASSERT_EQ (ramp.getNextReadPosition(), 10512);

    // Play counts as ended at once, though the next block still carries the faded tail.
    transport.stop (true);
    EXPECT_FALSE (transport.isPlaying());
    const auto tail = renderTransport (transport, 512);
    // The tail reads beyond 10512, yet the position must stay there so that a later start resumes
    // where the stop was made.
    EXPECT_EQ (ramp.getNextReadPosition(), 10512);
    // The tail continues the source from where it was, ramped from 1 down to 0.
    EXPECT_FLOAT_EQ (tail.getSample (0, 0), rampValue (10512));
    // The fade lasts 256 samples, so the gain is 0.75 at 64, 0.5 at 128 and 1/256 at 255. The
    // second half of the block is silent.
    for (int i : { 64, 128, 255 })
        EXPECT_NEAR (tail.getSample (0, i), rampValue (10512 + i) * (1.0f - i / 256.0f), 1e-6f) << i;
    EXPECT_EQ (tail.getMagnitude (256, 256), 0.0f);
    EXPECT_TRUE (transport.hasStopped());
    EXPECT_EQ (renderTransport (transport, 512).getMagnitude (0, 512), 0.0f);

    // Without a fade the very next block is silent.
    transport.start();
    renderTransport (transport, 512);
    transport.stop (false);
    const auto cut = renderTransport (transport, 512);
    EXPECT_EQ (cut.getMagnitude (0, 512), 0.0f);
    // The restart resumed at 10512 and played one block, 10512 + 512 = 11024. The silent block
    // after the stop moved nothing.
    EXPECT_EQ (ramp.getNextReadPosition(), 11024);
}

TEST (ReversibleAudioTransportSource, StartFadesInOverAtMostOneFadeLength)
{
    struct FadeCase
    {
        int blockSize;
        bool fade;
    };
    for (const auto c : { FadeCase { 512, true }, FadeCase { 100, true }, FadeCase { 512, false } })
    {
        RampSource ramp (1 << 20);
        ReversibleAudioTransportSource transport (&ramp);
        transport.prepareToPlay (c.blockSize, 44100.0);
        ramp.setNextReadPosition (5000);
        transport.start (c.fade);
        const auto first = renderTransport (transport, c.blockSize);
        // A block shorter than 256 samples squeezes the whole fade into itself, so with 100
        // samples the gain at 50 is 0.5. In a block of 512 it is 50 / 256 there and 1 at the end.
        const int fade = c.fade ? std::min (256, c.blockSize) : 0;
        for (int i : { 0, 50, c.blockSize - 1 })
        {
            // With no fade the length is 0, so the comparison fails for index 0 too and nothing is
            // divided by zero. The minus sign below is there because channel 1 of the ramp is the
            // negative of channel 0.
            const float gain = i < fade ? static_cast<float> (i) / fade : 1.0f;
            EXPECT_NEAR (first.getSample (1, i), -rampValue (5000 + i) * gain, 1e-6f) << c.blockSize << " " << i;
        }
        // Only the start is faded.
        const auto second = renderTransport (transport, c.blockSize);
        EXPECT_FLOAT_EQ (second.getSample (0, 0), rampValue (5000 + c.blockSize));
    }
}

TEST (ReversibleAudioTransportSource, RampsAGainChangeOverOneBlockThenHoldsIt)
{
    RampSource ramp (1 << 20);
    ReversibleAudioTransportSource transport (&ramp);
    transport.prepareToPlay (256, 44100.0);
    ramp.setNextReadPosition (20000);
    transport.start();
    transport.setGain (0.5f);
    const auto ramped = renderTransport (transport, 256);
    EXPECT_FLOAT_EQ (ramped.getSample (0, 0), rampValue (20000));
    // Halfway through the block the gain is halfway from 1 to 0.5, which is 0.75.
    EXPECT_NEAR (ramped.getSample (0, 128), rampValue (20128) * 0.75f, 1e-6f);
    const auto held = renderTransport (transport, 256);
    // The second block starts at 20000 + 256, so its sample 10 is source sample 20266.
    EXPECT_FLOAT_EQ (held.getSample (0, 10), rampValue (20266) * 0.5f);

    transport.setGain (0.0f);
    // This block still holds the ramp from 0.5 down to 0, so silence is expected from the next
    // one.
    renderTransport (transport, 256);
    EXPECT_EQ (renderTransport (transport, 256).getMagnitude (0, 256), 0.0f);
}

TEST (ReversibleAudioTransportSource, PlaysOnPastTheEndOfItsSourceAndPassesTheDirectionThrough)
{
    RampSource ramp (1000);
    ReversibleAudioTransportSource transport (&ramp);
    transport.prepareToPlay (512, 44100.0);
    transport.start();
    for (int b = 0; b < 4; ++b)
        renderTransport (transport, 512);
    EXPECT_TRUE (transport.isPlaying());
    EXPECT_FALSE (transport.hasStopped());
    // Four blocks of 512 count on to 2048, although the source holds 1000 samples.
    EXPECT_EQ (transport.getNextReadPosition(), 2048);

    transport.setReversed (true);
    EXPECT_TRUE (ramp.isReversed());
    EXPECT_TRUE (transport.isReversed());

    // With no source the transport keeps the direction itself. A start then renders silence,
    // reports itself stopped and leaves the position at 0.
    ReversibleAudioTransportSource empty;
    EXPECT_FALSE (empty.isReversed());
    empty.setReversed (true);
    EXPECT_TRUE (empty.isReversed());
    empty.prepareToPlay (512, 44100.0);
    empty.start();
    auto out = renderTransport (empty, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (empty.hasStopped());
    EXPECT_EQ (empty.getNextReadPosition(), 0);
}

TEST (ReversibleAudioTransportSource, TellsItsListenersOfStartsAndStopsOnTheMessageThread)
{
    RampSource ramp (1 << 20);
    ReversibleAudioTransportSource transport (&ramp);
    TransportChanges changes;
    transport.addChangeListener (&changes);
    transport.prepareToPlay (512, 44100.0);

    transport.start();
    renderTransport (transport, 512);
    renderTransport (transport, 512);
    // Two blocks were rendered, but the start counts as one change.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return changes.count == 1; }, 2000));

    // On the audio thread the change waits for the owner's timer.
    transport.stop();
    {
        // Marks this thread as realtime while the stop takes effect. The flush below then shows
        // that nothing was posted from here, as the count is still 1.
        const core::ScopedRealtimeThread audioThread;
        renderTransport (transport, 512);
    }
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (changes.count, 1);
    transport.dispatchPendingChange();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return changes.count == 2; }, 2000));
    // The change was already handed over, so a second dispatch must send nothing and the count
    // stays at 2.
    transport.dispatchPendingChange();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (changes.count, 2);
    // `changes` is declared after `transport` and so is destroyed first, so it must be taken off
    // the listener list before that.
    transport.removeChangeListener (&changes);
}

namespace
{
/** A media source over a ramp held in memory, its play history written by rendering. */
struct CursorMedia
{
    CursorMedia() : source (new ExtendedAudioFormatReader (new fixtures::RampReader (400000), true, true, false))
    {
        source.prepareToPlay (512, 44100.0);
        source.setRegion ({ 0.0, source.getTotalLengthMs() });
    }

    // Seeks and renders one stretch, which the history records as a range with a signed length:
    // 200 samples backwards from 3000 become { 3000, -200 }.
    void play (juce::int64 from, int numSamples, bool backwards = false)
    {
        source.setReversed (backwards);
        source.setNextReadPosition (from);
        juce::AudioBuffer<float> block (2, numSamples);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    }

    MediaSource source;
};

struct ConsumeCase
{
    int samples;
    // The media position that `consume` returns, which is also where the first remaining range
    // starts.
    juce::int64 position;
    std::vector<SampleRange> history;
};
} // namespace

// Consumption runs through the ranges in the order played. 550 samples use up the 500 of the first
// and 50 of the second, so 3000 - 50 = 2950 with -150 left. A range used up exactly stays as an
// empty one, as at 500 and 700. The history holds 800 samples, so 5000 stops at its end, and -1
// goes to the end as well.
TEST (PlayerAudioCursor, ConsumesTheHistoryRangeByRange)
{
    // Heard so far: nothing of 1000-1500 forwards, 3000 down to 2800 backwards, 5000-5100.
    for (const auto& c : { ConsumeCase { 0, 1000, { { 1000, 500 }, { 3000, -200 }, { 5000, 100 } } },
                           ConsumeCase { 100, 1100, { { 1100, 400 }, { 3000, -200 }, { 5000, 100 } } },
                           ConsumeCase { 500, 1500, { { 1500, 0 }, { 3000, -200 }, { 5000, 100 } } },
                           ConsumeCase { 550, 2950, { { 2950, -150 }, { 5000, 100 } } },
                           ConsumeCase { 700, 2800, { { 2800, 0 }, { 5000, 100 } } },
                           ConsumeCase { 750, 5050, { { 5050, 50 } } },
                           ConsumeCase { 800, 5100, { { 5100, 0 } } },
                           ConsumeCase { 5000, 5100, { { 5100, 0 } } },
                           ConsumeCase { -1, 5100, { { 5100, 0 } } } })
    {
        // Consuming trims the history, so each case needs media of its own.
        CursorMedia media;
        PlayerAudioCursor cursor (&media.source);
        // Playing on from the position set here leaves one range at 1000, with no empty one before
        // it.
        EXPECT_EQ (cursor.setPosition (1000), 1000);
        media.play (1000, 500);
        media.play (3000, 200, true);
        media.play (5000, 100);
        ASSERT_EQ (media.source.getPlayHistory(), (std::vector<SampleRange> { { 1000, 500 }, { 3000, -200 }, { 5000, 100 } }));
        EXPECT_FALSE (cursor.isEmpty());
        EXPECT_EQ (cursor.consume (c.samples), c.position) << c.samples;
        EXPECT_EQ (media.source.getPlayHistory(), c.history) << c.samples;
    }
}

TEST (PlayerAudioCursor, SetsCollapsesAndAnswersZeroWithoutMedia)
{
    CursorMedia media;
    PlayerAudioCursor cursor (&media.source);
    EXPECT_EQ (cursor.setPosition (7000), 7000);
    media.play (7000, 512);
    media.play (8000, 100);
    // Collapsing drops what is unheard and moves to the end of the last range, 8000 + 100. The
    // empty range left there gives later consumption nothing to advance through.
    EXPECT_EQ (cursor.collapse(), 8100);
    EXPECT_EQ (media.source.getPlayHistory(), (std::vector<SampleRange> { { 8100, 0 } }));
    EXPECT_EQ (cursor.consume (10), 8100);

    PlayerAudioCursor none;
    EXPECT_TRUE (none.isEmpty());
    EXPECT_EQ (none.consume (100), 0);
    EXPECT_EQ (none.setPosition (5), 0);
    EXPECT_EQ (none.collapse(), 0);
    none.setMedia (&media.source);
    EXPECT_EQ (none.getMedia(), &media.source);
    // The history belongs to the media, so a second cursor picks up where the first left it.
    // Consuming 0 reads the position without moving it.
    EXPECT_EQ (none.consume (0), 8100);
}
