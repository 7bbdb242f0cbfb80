/*
 * Checks the metronome's eight sounds, a click and an accent for each of four sets, as the
 * compiled-in resources deliver them. readSound builds the path, opens the bytes with JUCE's WAV
 * reader and decodes them to floats; the tests then judge format, length, loudness and a rough
 * pitch taken from counted sign changes. A sound that is missing or is no WAV comes back with a
 * null reader, so the tests assert the reader before they touch the samples.
 */
#include "resources/Resources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace metronomesoundtest
{
struct Sound
{
    // Kept beside the samples because the tests also ask for the stored format, which the decoded
    // floats no longer show.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> samples;
};

std::string soundName (int set, bool accent)
{
    return std::string ("metronome/") + (accent ? "accent-" : "click-") + std::to_string (set) + ".wav";
}

Sound readSound (int set, bool accent)
{
    Sound sound;
    const auto resource = resources::get (soundName (set, accent));
    if (! resource.exists())
        return sound;
    juce::WavAudioFormat wav;
    // The stream reads the compiled-in bytes in place (false: no copy), which works because they
    // live for the whole run. The reader takes over the stream; the last argument has it deleted
    // when no reader can be made.
    sound.reader.reset (wav.createReaderFor (new juce::MemoryInputStream (resource.data, resource.size, false), true));
    if (sound.reader == nullptr)
        return sound;
    const auto length = static_cast<int> (sound.reader->lengthInSamples);
    sound.samples.setSize (static_cast<int> (sound.reader->numChannels), length);
    sound.reader->read (&sound.samples, 0, length, 0, true, true);
    return sound;
}

/** Sign changes of channel 0 per second over its first `numSamples`: a rough pitch. */
double crossingsPerSecond (const juce::AudioBuffer<float>& samples, int numSamples)
{
    int crossings = 0;
    const float* s = samples.getReadPointer (0);
    for (int i = 1; i < numSamples; ++i)
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f))
            ++crossings;
    // A steady tone changes sign twice a cycle, so 440 Hz gives about 880. `numSamples` must be
    // above 0 and within the buffer; the rate is fixed at the one the format test demands.
    return crossings * 44100.0 / numSamples;
}
} // namespace metronomesoundtest

TEST (MetronomeSounds, EachSetHasAClickAndAnAccentStoredAsTwoChannel16BitWavAt44100Hz)
{
    for (int set = 1; set <= 4; ++set)
        for (const bool accent : { false, true })
        {
            SCOPED_TRACE (metronomesoundtest::soundName (set, accent));
            const auto sound = metronomesoundtest::readSound (set, accent);
            ASSERT_NE (sound.reader, nullptr) << "missing or not a WAV file";
            EXPECT_EQ (sound.reader->numChannels, 2u);
            EXPECT_EQ (sound.reader->bitsPerSample, 16u);
            EXPECT_FALSE (sound.reader->usesFloatingPointData);
            EXPECT_EQ (sound.reader->sampleRate, 44100.0);
            // A click: tens of milliseconds, starting at once (the metronome's tests find a
            // click by its first sample) and ending in silence.
            const auto length = sound.reader->lengthInSamples;
            // 441 to 4410 frames are 10 to 100 ms.
            EXPECT_GE (length, 441);
            EXPECT_LE (length, 4410);
            EXPECT_NE (sound.samples.getSample (0, 0), 0.0f);
            EXPECT_NE (sound.samples.getSample (1, 0), 0.0f);
            EXPECT_EQ (sound.samples.getSample (0, sound.samples.getNumSamples() - 1), 0.0f);
        }
}

TEST (MetronomeSounds, TheAccentOfASetIsLouderAndHigherThanItsClick)
{
    for (int set = 1; set <= 4; ++set)
    {
        SCOPED_TRACE (set);
        const auto click = metronomesoundtest::readSound (set, false);
        const auto accent = metronomesoundtest::readSound (set, true);
        ASSERT_NE (click.reader, nullptr);
        ASSERT_NE (accent.reader, nullptr);
        EXPECT_GT (accent.samples.getMagnitude (0, 0, accent.samples.getNumSamples()),
                   1.5f * click.samples.getMagnitude (0, 0, click.samples.getNumSamples()));
        const int span = std::min (click.samples.getNumSamples(), accent.samples.getNumSamples()) / 2;
        EXPECT_GT (metronomesoundtest::crossingsPerSecond (accent.samples, span),
                   metronomesoundtest::crossingsPerSecond (click.samples, span));
    }
}

TEST (MetronomeSounds, TheFourSetsSoundDifferent)
{
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b)
        {
            SCOPED_TRACE (std::to_string (a) + " and " + std::to_string (b));
            const auto first = metronomesoundtest::readSound (a, false);
            const auto second = metronomesoundtest::readSound (b, false);
            ASSERT_NE (first.reader, nullptr);
            ASSERT_NE (second.reader, nullptr);
            // Over 441 frames (10 ms) one crossing counts as 100 per second, so two sets must
            // differ by at least three crossings.
            EXPECT_GT (std::abs (metronomesoundtest::crossingsPerSecond (first.samples, 441)
                                 - metronomesoundtest::crossingsPerSecond (second.samples, 441)),
                       200.0);
        }
}
