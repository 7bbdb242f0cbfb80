#include "engine/graph/processors/MetronomeAudioProcessor.h"

#include "engine/graph/processors/tests/FakeGraphSession.h"
#include "resources/Resources.h"
#include "testing/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace metronometest
{
using quelbrane_engine::MetronomeAudioProcessor;

constexpr int oneBeat = 4;
constexpr int fourBeats = 6;
constexpr int sixteenBeats = 8;

/** A compiled-in click as stored (two channels at 44.1 kHz). */
juce::AudioBuffer<float> storedSound (int set, bool accent)
{
    const auto resource = resources::get (MetronomeAudioProcessor::getSoundName (set, accent));
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (resource.data, resource.size, false), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> sound (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&sound, 0, sound.getNumSamples(), 0, true, true);
    return sound;
}

/** The metronome on the session's clock, rendered offline block by block into one buffer
    (each block a view of it, so the output is exactly what the metronome added). */
class Rig
{
public:
    Rig (double rate, double bpm, int maximumBlock = 4096) : sampleRate (rate)
    {
        session.clock.prepare (rate);
        session.clock.setTempo (bpm, false);
        metronome.setClock (&session.clock);
        metronome.prepareToPlay (rate, maximumBlock);
        metronome.setEnabled (true, oneBeat);
    }

    void startClock() { session.clock.start (0.0); }

    /** Renders `total` more samples in blocks of the sizes given, in turn. */
    void render (std::int64_t total, const std::vector<int>& blockSizes)
    {
        out.setSize (2, static_cast<int> (rendered + total), true, true, false);
        const auto end = rendered + total;
        for (std::size_t i = 0; rendered < end; ++i)
            renderBlock (static_cast<int> (std::min<std::int64_t> (blockSizes[i % blockSizes.size()], end - rendered)));
    }

    /** One session block of n samples (out must have room). */
    void renderBlock (int n)
    {
        blockLength = n;
        ASSERT_TRUE (session.renderBlock (n, renderOne));
        rendered += n;
    }

    double sampleRate;
    graph_test::FakeGraphSession session;
    MetronomeAudioProcessor metronome;
    juce::AudioBuffer<float> out { 2, 0 };
    std::int64_t rendered = 0;

private:
    int blockLength = 0;
    juce::MidiBuffer midi;
    // Made once: the render path itself must not allocate.
    std::function<void()> renderOne = [this]
    {
        float* channels[2] = { out.getWritePointer (0, static_cast<int> (rendered)),
                               out.getWritePointer (1, static_cast<int> (rendered)) };
        juce::AudioBuffer<float> block (channels, 2, blockLength);
        metronome.processBlock (block, midi);
    };
};

struct Click
{
    std::int64_t start;
    bool accent;
    bool operator== (const Click&) const = default;
};

void PrintTo (const Click& click, std::ostream* os)
{
    *os << (click.accent ? "accent@" : "click@") << click.start;
}

/** The clicks in a rendered output: each starts at a first non-zero sample after the end
    of the one before; the accent (peak 0.9) is told from the normal click (peak 0.5) by
    its level. */
std::vector<Click> findClicks (const juce::AudioBuffer<float>& out, std::int64_t normalLength, std::int64_t accentLength)
{
    std::vector<Click> clicks;
    const float* s = out.getReadPointer (0);
    const auto n = static_cast<std::int64_t> (out.getNumSamples());
    for (std::int64_t i = 0; i < n;)
    {
        if (s[i] == 0.0f)
        {
            ++i;
            continue;
        }
        const auto span = static_cast<int> (std::min (normalLength, n - i));
        const bool accent = out.getMagnitude (0, static_cast<int> (i), span) > 0.7f;
        clicks.push_back ({ i, accent });
        i += accent ? accentLength : normalLength;
    }
    return clicks;
}

/** Where the clicks must be: on the sample nearest each beat (round(t x rate / 1000) from
    the clock's start at 0), an accent on every `accentEvery`-th beat, a beat skipped while
    the click before still sounds. A beat within a millionth of a sample of half-way may
    round either way in the clock's arithmetic: `tieAt` lists those clicks. */
std::vector<Click> expectedClicks (double bpm, double rate, std::int64_t total, int accentEvery, std::int64_t normalLength,
                                   std::int64_t accentLength, std::vector<std::size_t>* tieAt = nullptr)
{
    std::vector<Click> clicks;
    std::int64_t freeFrom = 0;
    for (int k = 0;; ++k)
    {
        const double exact = k * 60000.0 / bpm * rate / 1000.0;
        const auto start = static_cast<std::int64_t> (std::llround (exact));
        if (start >= total)
            break;
        const bool accent = k % accentEvery == 0;
        if (start < freeFrom)
            continue;
        if (tieAt != nullptr && std::abs (exact - std::floor (exact) - 0.5) < 1.0e-6)
            tieAt->push_back (clicks.size());
        clicks.push_back ({ start, accent });
        freeFrom = start + (accent ? accentLength : normalLength);
    }
    return clicks;
}

struct TickCase
{
    double bpm;
    double rate;
    std::vector<int> blocks;
    int accentFraction;
    int accentEvery;
    double beats;
};

std::string describe (const TickCase& c)
{
    std::string blocks;
    for (const int b : c.blocks)
        blocks += std::to_string (b) + " ";
    return std::to_string (c.bpm) + " bpm at " + std::to_string (c.rate) + " Hz, blocks " + blocks + "accent fraction "
         + std::to_string (c.accentFraction);
}

TEST (Metronome, ClicksStartOnTheSampleNearestEachTickWithAccentsOnTheAccentGrid)
{
    const std::vector<int> odd { 127, 509, 1021, 33, 441 };
    const TickCase cases[] = {
        { 60.0, 44100.0, odd, sixteenBeats, 16, 18 },   { 60.0, 48000.0, odd, sixteenBeats, 16, 18 },
        { 60.0, 96000.0, odd, fourBeats, 4, 9 },        { 120.0, 44100.0, odd, sixteenBeats, 16, 34 },
        { 120.0, 48000.0, odd, fourBeats, 4, 9 },       { 120.0, 96000.0, odd, sixteenBeats, 16, 18 },
        { 133.0, 44100.0, odd, fourBeats, 4, 13 },      { 133.0, 48000.0, odd, sixteenBeats, 16, 34 },
        { 133.0, 96000.0, odd, fourBeats, 4, 13 },      { 174.5, 44100.0, odd, sixteenBeats, 16, 34 },
        { 174.5, 48000.0, odd, fourBeats, 4, 13 },      { 174.5, 96000.0, odd, sixteenBeats, 16, 18 },
        { 120.0, 44100.0, { 1 }, fourBeats, 4, 5 },     { 174.5, 48000.0, { 2047 }, sixteenBeats, 16, 18 },
        // Blocks longer than half a tick, and longer than a tick: every tick still clicks,
        // each judged against its own accent boundary.
        { 900.0, 44100.0, { 2048 }, fourBeats, 4, 40 }, { 900.0, 44100.0, { 4096 }, fourBeats, 4, 40 },
        { 900.0, 48000.0, { 7001 }, fourBeats, 4, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));
        Rig rig (c.rate, c.bpm, 8192);
        rig.metronome.setAccentFraction (c.accentFraction);
        rig.startClock();
        const auto total = static_cast<std::int64_t> (c.beats * 60.0 / c.bpm * c.rate);
        rig.render (total, c.blocks);

        const auto normalLength = rig.metronome.getSoundLength (false);
        const auto accentLength = rig.metronome.getSoundLength (true);
        std::vector<std::size_t> ties;
        const auto expected
            = expectedClicks (c.bpm, c.rate, total, c.accentEvery, normalLength, accentLength, &ties);
        const auto found = findClicks (rig.out, normalLength, accentLength);
        EXPECT_EQ (found.size(), expected.size()) << ::testing::PrintToString (found);
        if (found.size() != expected.size())
            continue;
        for (std::size_t i = 0; i < found.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (found[i].accent, expected[i].accent);
            if (std::find (ties.begin(), ties.end(), i) != ties.end())
                EXPECT_LE (std::abs (found[i].start - expected[i].start), 1);
            else
                EXPECT_EQ (found[i].start, expected[i].start);
        }
    }
}

TEST (Metronome, AtTheSoundsOwnRateEachClickIsTheStoredSoundUnchanged)
{
    Rig rig (44100.0, 120.0);
    rig.metronome.setAccentFraction (fourBeats);
    rig.startClock();
    rig.render (44100 * 3, { 300 });

    const auto normal = storedSound (0, false);
    const auto accent = storedSound (0, true);
    ASSERT_GT (normal.getNumSamples(), 0);
    EXPECT_EQ (rig.metronome.getSoundLength (false), normal.getNumSamples());
    EXPECT_EQ (rig.metronome.getSoundLength (true), accent.getNumSamples());
    // Beats 0 to 5, every 22,050 samples; beat 0 and 4 are accents.
    for (int beat = 0; beat < 6; ++beat)
    {
        SCOPED_TRACE (beat);
        const auto& sound = beat % 4 == 0 ? accent : normal;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < sound.getNumSamples(); ++i)
                ASSERT_EQ (rig.out.getSample (channel, beat * 22050 + i), sound.getSample (channel, i)) << i;
        EXPECT_EQ (rig.out.getMagnitude (beat * 22050 + sound.getNumSamples(), 22050 - sound.getNumSamples()), 0.0f);
    }
}

TEST (Metronome, AtOtherRatesTheSoundsAreResampledToTheirFullLengthAtPrepare)
{
    const auto stored = storedSound (0, true);
    const double rates[] = { 48000.0, 96000.0, 22050.0, 32000.0 };
    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        Rig rig (rate, 120.0);
        const auto full = static_cast<std::int64_t> (std::lround (stored.getNumSamples() * rate / 44100.0));
        EXPECT_EQ (rig.metronome.getSoundLength (true), full + 32);
        EXPECT_EQ (rig.metronome.getSoundLength (false),
                   std::lround (storedSound (0, false).getNumSamples() * rate / 44100.0) + 32);

        // The first click (an accent) sounds over the whole resampled length: its last
        // audible sample lies near the end of that length, not cut off before it.
        rig.startClock();
        rig.render (static_cast<std::int64_t> (rate / 4), { 256 });
        int last = 0;
        for (int i = 0; i < rig.out.getNumSamples(); ++i)
            if (std::abs (rig.out.getSample (0, i)) > 1.0e-4f)
                last = i;
        EXPECT_GT (last, 0.95 * static_cast<double> (full));
        EXPECT_LT (last, full + 32);
        // Still the accent by its level (resampling filters the peak a little).
        EXPECT_GT (rig.out.getMagnitude (0, 0, static_cast<int> (full)), 0.7f);
    }
}

TEST (Metronome, AClickLongerThanTheBlockGoesOnOverTheNextBlocksAndNoClickStartsWhileOneSounds)
{
    // A tick every 1/16 beat at 240 bpm is 689 samples apart; the clicks (1323 and 1764
    // samples) outlast it, so clicks fall on every second or third tick.
    Rig rig (44100.0, 240.0);
    rig.metronome.setEnabled (true, 0);
    rig.metronome.setAccentFraction (fourBeats);
    rig.startClock();
    const std::int64_t total = 44100;
    rig.render (total, { 64, 100, 37 });

    const auto normal = storedSound (0, false);
    const auto accent = storedSound (0, true);
    std::vector<Click> expected;
    std::int64_t freeFrom = 0;
    for (int k = 0;; ++k)
    {
        const auto start = static_cast<std::int64_t> (std::llround (k * 60000.0 / 240.0 / 16.0 * 44.1));
        if (start >= total)
            break;
        const bool isAccent = k % 64 == 0;
        if (start < freeFrom)
            continue;
        expected.push_back ({ start, isAccent });
        freeFrom = start + (isAccent ? accent : normal).getNumSamples();
    }
    ASSERT_GT (expected.size(), 10u);
    for (const auto& click : expected)
    {
        SCOPED_TRACE (click.start);
        const auto& sound = click.accent ? accent : normal;
        const auto whole = std::min<std::int64_t> (sound.getNumSamples(), total - click.start);
        for (int i = 0; i < whole; ++i)
            ASSERT_EQ (rig.out.getSample (0, static_cast<int> (click.start) + i), sound.getSample (0, i)) << i;
    }
    EXPECT_EQ (findClicks (rig.out, normal.getNumSamples(), accent.getNumSamples()).size(), expected.size());
}

TEST (Metronome, SoundSetsOutsideTheFourPlaySetZero)
{
    const auto setZero = storedSound (0, true);
    const auto setTwo = storedSound (2, true);
    ASSERT_NE (setZero.getNumSamples(), setTwo.getNumSamples());
    struct Choice
    {
        int set;
        bool beforePrepare;
    };
    const Choice choices[] = { { 5, true }, { 5, false }, { -1, false }, { 4, true } };
    for (const auto& choice : choices)
    {
        SCOPED_TRACE (std::to_string (choice.set) + (choice.beforePrepare ? " before prepare" : " while prepared"));
        Rig rig (44100.0, 120.0);
        rig.metronome.setSoundSet (2);
        if (choice.beforePrepare)
        {
            rig.metronome.releaseResources();
            rig.metronome.setSoundSet (choice.set);
            rig.metronome.prepareToPlay (44100.0, 4096);
        }
        else
        {
            rig.metronome.setSoundSet (choice.set);
        }
        EXPECT_EQ (rig.metronome.getSoundSet(), choice.set);
        rig.startClock();
        rig.render (4096, { 512 });
        for (int i = 0; i < setZero.getNumSamples(); ++i)
            ASSERT_EQ (rig.out.getSample (0, i), setZero.getSample (0, i)) << i;
        EXPECT_EQ (rig.metronome.getSoundLength (true), setZero.getNumSamples());
    }
}

TEST (Metronome, ANewSoundSetTakesOverAtTheNextClickOnly)
{
    Rig rig (44100.0, 120.0);
    rig.metronome.setAccentFraction (sixteenBeats);
    rig.startClock();
    rig.render (256, { 256 });
    // The first click (set 0's accent) sounds on while the set changes twice; the second
    // change replaces the set that waits.
    rig.metronome.setSoundSet (1);
    rig.render (256, { 256 });
    rig.metronome.setSoundSet (3);
    rig.render (22050 * 4, { 256 });

    const auto firstAccent = storedSound (0, true);
    for (int i = 0; i < firstAccent.getNumSamples(); ++i)
        ASSERT_EQ (rig.out.getSample (1, i), firstAccent.getSample (1, i)) << i;
    const auto setThree = storedSound (3, false);
    for (const int beat : { 1, 2, 3 })
        for (int i = 0; i < setThree.getNumSamples(); ++i)
            ASSERT_EQ (rig.out.getSample (1, beat * 22050 + i), setThree.getSample (1, i)) << beat << " " << i;
    EXPECT_EQ (rig.metronome.getSoundLength (false), setThree.getNumSamples());
}

TEST (Metronome, TemposWithoutATickLengthMakeNoClicksAndTheBlockReturns)
{
    for (const double bpm : { 0.0, 1000.0, 1500.0, 1.0e6 })
    {
        SCOPED_TRACE (bpm);
        Rig rig (44100.0, 120.0);
        rig.session.clock.setTempo (bpm, false);
        rig.startClock();
        rig.render (44100, { 512 });
        EXPECT_EQ (rig.out.getMagnitude (0, rig.out.getNumSamples()), 0.0f);
    }
}

TEST (Metronome, NothingSoundsWhenOffMutedStoppedUnpreparedOrWithoutAClock)
{
    const std::vector<std::pair<const char*, std::function<void (Rig&)>>> silencers {
        { "off", [] (Rig& rig) { rig.metronome.setEnabled (false, oneBeat); } },
        { "muted", [] (Rig& rig) { rig.metronome.setMuted (true); } },
        { "clock stopped", [] (Rig& rig) { rig.session.clock.stop(); } },
        { "released", [] (Rig& rig) { rig.metronome.releaseResources(); } },
        { "no clock", [] (Rig& rig) { rig.metronome.setClock (nullptr); } },
    };
    for (const auto& [name, silence] : silencers)
    {
        SCOPED_TRACE (name);
        Rig rig (44100.0, 120.0);
        rig.startClock();
        silence (rig);
        rig.render (44100, { 512 });
        EXPECT_EQ (rig.out.getMagnitude (0, rig.out.getNumSamples()), 0.0f);
    }

    // Unmuted again, the next tick clicks.
    Rig rig (44100.0, 120.0);
    rig.startClock();
    rig.metronome.setMuted (true);
    rig.render (22050, { 512 });
    rig.metronome.setMuted (false);
    rig.render (22050, { 512 });
    const auto clicks = findClicks (rig.out, rig.metronome.getSoundLength (false), rig.metronome.getSoundLength (true));
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_EQ (clicks[0], (Click { 22050, false }));
}

/** The session clock, answering as a clock that follows another one would. */
class FollowingClock : public quelbrane_engine::BeatClock
{
public:
    bool isSyncSource() const override { return syncSource; }
    bool syncSource = true;
};

TEST (Metronome, AClockThatIsNoSyncSourceStartsNoClickButTheSoundingOneEnds)
{
    Rig rig (44100.0, 120.0);
    FollowingClock clock;
    clock.prepare (44100.0);
    clock.setTempo (120.0, false);
    clock.start (0.0);
    rig.metronome.setClock (&clock);
    rig.out.setSize (2, 44100, false, true);
    juce::MidiBuffer midi;
    auto renderBlock = [&] (int start, int n)
    {
        const core::ScopedRealtimeThread audioThread;
        clock.advance (n);
        float* channels[2] = { rig.out.getWritePointer (0, start), rig.out.getWritePointer (1, start) };
        juce::AudioBuffer<float> block (channels, 2, n);
        rig.metronome.processBlock (block, midi);
    };
    renderBlock (0, 512);
    clock.syncSource = false;
    for (int start = 512; start + 512 <= 44100; start += 512)
        renderBlock (start, 512);

    const auto accent = storedSound (0, true);
    for (int i = 0; i < accent.getNumSamples(); ++i)
        ASSERT_EQ (rig.out.getSample (0, i), accent.getSample (0, i)) << i;
    EXPECT_EQ (rig.out.getMagnitude (accent.getNumSamples(), 44100 - accent.getNumSamples()), 0.0f);
}

TEST (Metronome, RenderingClicksTailsAndBankSwapsAllocatesNothing)
{
    Rig rig (48000.0, 174.5);
    rig.metronome.setAccentFraction (fourBeats);
    rig.startClock();
    rig.out.setSize (2, 48000 * 4, false, true);
    rig.metronome.setSoundSet (2);
    long allocations = 0;
    {
        const quelbrane_testing::AllocationCounter counter;
        for (int i = 0; i < 48000 * 4 / 333; ++i)
            rig.renderBlock (333);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (findClicks (rig.out, rig.metronome.getSoundLength (false), rig.metronome.getSoundLength (true)).size(), 10u);
    EXPECT_EQ (rig.metronome.getSoundLength (true), std::lround (storedSound (2, true).getNumSamples() * 48000.0 / 44100.0) + 32);
}

TEST (Metronome, SoundSetChangesOnAnotherThreadNeverAlterTheClickThatPlays)
{
    // Ticks every 1/16 beat: a click starts about every other tick while another thread
    // keeps changing the set. Every click heard must be one stored sound, whole.
    std::vector<juce::AudioBuffer<float>> sounds;
    for (int set = 0; set < 4; ++set)
        for (const bool accent : { false, true })
            sounds.push_back (storedSound (set, accent));

    Rig rig (44100.0, 240.0);
    rig.metronome.setEnabled (true, 0);
    rig.startClock();
    std::atomic<bool> done { false };
    std::atomic<int> changes { 0 };
    std::thread changer ([&]
    {
        for (int i = 1; ! done.load(); ++i)
        {
            rig.metronome.setSoundSet (i % 4);
            changes.fetch_add (1);
            // A change that always follows at once keeps the waiting bank loading, so no
            // click would ever take it: leave the audio thread a moment to.
            std::this_thread::sleep_for (std::chrono::microseconds (200 * (i % 5)));
        }
    });
    // Each stretch of rendering waits for another change, so changes and blocks interleave.
    for (int stretch = 0; stretch < 40; ++stretch)
    {
        const int seen = changes.load();
        rig.render (4410, { 128, 67 });
        const auto giveUp = juce::Time::getMillisecondCounter() + 2000;
        while (changes.load() == seen && juce::Time::getMillisecondCounter() < giveUp)
            std::this_thread::yield();
    }
    done.store (true);
    changer.join();
    ASSERT_GT (changes.load(), 4);

    const float* out = rig.out.getReadPointer (0);
    int clicks = 0;
    std::vector<bool> heard (sounds.size(), false);
    for (int i = 0; i < rig.out.getNumSamples();)
    {
        if (out[i] == 0.0f)
        {
            ++i;
            continue;
        }
        const juce::AudioBuffer<float>* match = nullptr;
        for (std::size_t s = 0; s < sounds.size() && match == nullptr; ++s)
        {
            const auto& sound = sounds[s];
            if (i + sound.getNumSamples() > rig.out.getNumSamples())
                continue;
            bool same = true;
            for (int j = 0; j < sound.getNumSamples() && same; ++j)
                same = out[i + j] == sound.getSample (0, j);
            if (same)
            {
                match = &sound;
                heard[s] = true;
            }
        }
        if (match == nullptr && i + 2000 > rig.out.getNumSamples())
            break; // the last click may be cut off by the end of the render
        ASSERT_NE (match, nullptr) << "a click at " << i << " is no stored sound";
        ++clicks;
        i += match->getNumSamples();
    }
    // About 128 clicks at this pace; how many a set change holds back depends on how the
    // two threads meet (fewer under a sanitizer's slowness), so only enough to judge by.
    EXPECT_GT (clicks, 60);
    EXPECT_GT (std::count (heard.begin(), heard.end(), true), 2);
}
} // namespace metronometest
