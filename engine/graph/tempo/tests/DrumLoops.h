#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace drum_loops
{
/** Where Debian's hydrogen-data package (installed by scripts/setup) keeps a kit of
    recorded acoustic drums: mono 44.1 kHz hits, five strengths of most pieces. */
inline juce::File recordedKitFolder()
{
    return juce::File ("/usr/share/hydrogen/data/drumkits/GMRockKit");
}

/** The hits of the recorded kit, loaded once per test suite. Message thread. */
class RecordedKit
{
public:
    // Strength of a hit, from a ghost note to an accent.
    static constexpr int layers = 5;

    /** The kit from its folder; empty (isComplete false) when a file is missing. */
    explicit RecordedKit (const juce::File& folder)
    {
        static const char* const pieces[] = { "Kick", "Snare", "HatClosed", "HatOpen", "HatPedal", "Ride", "Crash", "Tom1", "Tom2", "TomFloor", "SideStick" };
        static const char* const strengths[layers] = { "Softest", "Soft", "Med", "Hard", "Hardest" };
        juce::WavAudioFormat wav;
        complete = true;
        for (const auto* piece : pieces)
            for (int s = 0; s < layers; ++s)
            {
                const auto file = folder.getChildFile (juce::String (piece) + "-" + strengths[s] + ".wav");
                auto stream = file.createInputStream();
                std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr ? wav.createReaderFor (stream.release(), true) : nullptr);
                if (reader == nullptr || reader->sampleRate != 44100.0)
                {
                    complete = false;
                    missing = file.getFullPathName();
                    return;
                }
                auto& hit = hits[piece][static_cast<size_t> (s)];
                hit.setSize (1, static_cast<int> (reader->lengthInSamples));
                reader->read (&hit, 0, hit.getNumSamples(), 0, true, false);
            }
    }

    bool isComplete() const noexcept { return complete; }
    const juce::String& getMissingFile() const noexcept { return missing; }

    /** One recorded hit: piece as named in the kit, strength 0 (ghost) to 4 (accent). */
    const juce::AudioBuffer<float>& hit (const std::string& piece, int strength) const
    {
        return hits.at (piece)[static_cast<size_t> (std::clamp (strength, 0, layers - 1))];
    }

private:
    std::map<std::string, std::array<juce::AudioBuffer<float>, layers>> hits;
    bool complete = false;
    juce::String missing;
};

/** One lane of a bar: a piece of the kit, its pan (-1 left to 1 right) and sixteen steps
    ('.' rest, 'g' ghost, 'o' soft, 'x' medium, 'X' hard, 'A' accent). */
struct Lane
{
    std::string piece;
    double pan = 0.0;
    std::string steps;
};

using Bar = std::vector<Lane>;

/** How a drummer plays a groove: its tempo, the groove bar, the fill that ends every
    phrase, how late the off sixteenths fall, and how loosely the hits sit. */
struct Groove
{
    std::string name;
    double bpm = 120.0;
    Bar bar;
    Bar fill;
    int barsPerPhrase = 4;
    double swing = 0.0;       // share of a sixteenth by which every second sixteenth is late
    double timingSpread = 0.0; // standard deviation of a hit's timing, in seconds
    std::uint32_t seed = 1;
};

// Test names and failure messages show a groove by its name.
inline void PrintTo (const Groove& groove, std::ostream* os)
{
    *os << groove.name;
}

inline int strengthOf (char step) noexcept
{
    switch (step)
    {
        case 'g': return 0;
        case 'o': return 1;
        case 'x': return 2;
        case 'X': return 3;
        case 'A': return 4;
        default: return -1;
    }
}

/** Mixes the groove from the kit's hits into frames of stereo interleaved audio at
    44.1 kHz: each hit at its computed place (swing, a little human looseness in time and
    level), a crash opening every phrase after the first, the fill closing every phrase. */
inline std::vector<float> render (const RecordedKit& kit, const Groove& groove, std::int64_t frames)
{
    constexpr double rate = 44100.0;
    std::vector<float> out (static_cast<size_t> (2 * frames), 0.0f);
    std::mt19937 random (groove.seed);
    std::normal_distribution<double> timing (0.0, groove.timingSpread);
    std::uniform_real_distribution<double> level (0.82, 1.0);

    const auto addHit = [&] (const std::string& piece, int strength, double pan, double at) {
        const auto& hit = kit.hit (piece, strength);
        const auto start = static_cast<std::int64_t> (std::llround (at * rate));
        const auto gain = level (random) * (strength == 0 ? 0.5 : 1.0) * 0.45;
        const auto left = static_cast<float> (gain * std::sqrt (0.5 * (1.0 - pan)));
        const auto right = static_cast<float> (gain * std::sqrt (0.5 * (1.0 + pan)));
        const auto* samples = hit.getReadPointer (0);
        for (std::int64_t i = std::max<std::int64_t> (0, -start); i < hit.getNumSamples() && start + i < frames; ++i)
        {
            out[static_cast<size_t> (2 * (start + i))] += left * samples[i];
            out[static_cast<size_t> (2 * (start + i) + 1)] += right * samples[i];
        }
    };

    const double sixteenth = 15.0 / groove.bpm;
    const double barSeconds = 16.0 * sixteenth;
    const auto bars = static_cast<std::int64_t> (std::ceil (static_cast<double> (frames) / rate / barSeconds));
    for (std::int64_t b = 0; b < bars; ++b)
    {
        const bool lastOfPhrase = b % groove.barsPerPhrase == groove.barsPerPhrase - 1;
        const auto& bar = lastOfPhrase ? groove.fill : groove.bar;
        if (b > 0 && b % groove.barsPerPhrase == 0)
            addHit ("Crash", 3, -0.4, static_cast<double> (b) * barSeconds);
        for (const auto& lane : bar)
            for (size_t s = 0; s < lane.steps.size() && s < 16; ++s)
            {
                const auto strength = strengthOf (lane.steps[s]);
                if (strength < 0)
                    continue;
                const double late = s % 2 == 1 ? groove.swing * sixteenth : 0.0;
                const double loose = std::clamp (timing (random), -3.0 * groove.timingSpread, 3.0 * groove.timingSpread);
                addHit (lane.piece, strength, lane.pan, static_cast<double> (b) * barSeconds + static_cast<double> (s) * sixteenth + late + loose);
            }
    }
    return out;
}

/** Four grooves as drummers play them, at tempos no analysis window holds a whole
    number of beats of: a swung hip-hop groove with ghost notes, a house groove with
    open hats and snare rolls, a syncopated break on the ride, and a two-step at a drum
    and bass tempo. */
inline std::vector<Groove> grooves()
{
    std::vector<Groove> all;
    all.push_back ({ "SwungHipHop97", 97.0,
                     { { "Kick", 0.0, "X.....x...X..x.." },
                       { "Snare", -0.15, "....X..g.g..X..g" },
                       { "HatClosed", 0.35, "xoxoxoxoxoxoxoXo" },
                       { "HatOpen", 0.35, ".............o.." } },
                     { { "Kick", 0.0, "X.....x...X....." },
                       { "Snare", -0.15, "....X..g.gXoXoxX" },
                       { "HatClosed", 0.35, "xoxoxoxo........" },
                       { "Tom1", -0.3, "..........x....." },
                       { "Tom2", 0.1, "...........x.x.." },
                       { "TomFloor", 0.4, "..............XX" } },
                     4, 0.2, 0.004, 97u });
    all.push_back ({ "House123Point5", 123.5,
                     { { "Kick", 0.0, "X...X...X...X..." },
                       { "Snare", -0.1, "....X..g....X.g." },
                       { "HatClosed", 0.3, "o.g.o.g.o.g.o.g." },
                       { "HatOpen", 0.3, "..x...x...x...x." } },
                     { { "Kick", 0.0, "X...X...X...X..." },
                       { "Snare", -0.1, "....X...goxoxXXA" },
                       { "HatOpen", 0.3, "..x...x........." } },
                     4, 0.08, 0.003, 1235u });
    all.push_back ({ "RideBreak137", 137.0,
                     { { "Kick", 0.0, "X.X.......XX...." },
                       { "Snare", -0.15, "....X..g.g.gX..g" },
                       { "Ride", 0.4, "x.x.x.x.x.x.x.x." },
                       { "HatPedal", 0.3, "....x.......x..." } },
                     { { "Kick", 0.0, "X.X.......X....." },
                       { "Snare", -0.15, "....X..g.gxX..X." },
                       { "Ride", 0.4, "x.x.x.x.x......." },
                       { "Tom1", -0.3, "............x..." },
                       { "TomFloor", 0.4, ".............XX." } },
                     4, 0.03, 0.004, 137u });
    all.push_back ({ "TwoStep171", 171.0,
                     { { "Kick", 0.0, "X.........X....." },
                       { "Snare", -0.15, "....X..g.g..X..g" },
                       { "HatClosed", 0.35, "x.o.x.o.x.o.x.oo" },
                       { "SideStick", -0.2, "..............g." } },
                     { { "Kick", 0.0, "X.........X....." },
                       { "Snare", -0.15, "....X...xoxoX.XA" },
                       { "HatClosed", 0.35, "x.o.x.o.x......." },
                       { "Tom2", 0.1, "..........x....." },
                       { "TomFloor", 0.4, "...........x...." } },
                     4, 0.0, 0.003, 171u });
    return all;
}
} // namespace drum_loops
