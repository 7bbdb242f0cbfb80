// Build-time tool: synthesises one of the metronome's click sounds and writes it as a
// two-channel, 16-bit, 44,100 Hz WAV file, emitted as a byte array in a C++ source of the
// resource table (the same form EmbedResource.cmake writes).
//
//   click_sound_generator <set 1-4> <click|accent> <output.cpp> <symbol>
//
// Each set has its own timbre; its accent is higher and louder than its click. A sound is
// a decaying tone (optionally gliding down in pitch) mixed with a little noise from a
// fixed-seed generator, so every build writes the same bytes. The tone starts at the top
// of its cycle, so a sound's first sample is never zero: the metronome's tests find the
// start of each click by it. The last 3 ms fade to silence. It needs no JUCE, so the tool
// builds before anything else.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int soundRate = 44100;
constexpr int soundChannels = 2;

struct Voice
{
    double startHz;
    double endHz;    // the pitch glides exponentially from startHz to endHz over the sound
    double decayMs;  // time constant of the exponential decay
    double noise;    // share of noise in the mix, 0..1
    double lengthMs;
    double peak;     // the loudest sample's magnitude
};

// Per set: the click, then the accent.
constexpr Voice voices[4][2] = {
    { { 1250.0, 1250.0, 7.0, 0.25, 30.0, 0.5 }, { 1850.0, 1850.0, 8.0, 0.25, 40.0, 0.9 } },   // wood
    { { 880.0, 880.0, 18.0, 0.0, 45.0, 0.5 }, { 1760.0, 1760.0, 20.0, 0.0, 55.0, 0.9 } },     // beep
    { { 4200.0, 4200.0, 4.0, 0.45, 25.0, 0.5 }, { 5600.0, 5600.0, 5.0, 0.45, 35.0, 0.9 } },   // tick
    { { 620.0, 440.0, 12.0, 0.1, 45.0, 0.5 }, { 930.0, 660.0, 14.0, 0.1, 55.0, 0.9 } },       // drum
};

constexpr double fadeOutMs = 3.0;

std::vector<double> synthesise (const Voice& voice, std::uint32_t seed)
{
    const auto length = static_cast<std::size_t> (std::lround (voice.lengthMs * soundRate / 1000.0));
    const auto fadeLength = fadeOutMs * soundRate / 1000.0;
    std::vector<double> samples (length);
    double phase = 0.0;
    double previousNoise = 0.0;
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / soundRate;
        const double progress = static_cast<double> (i) / static_cast<double> (length);
        const double hz = voice.startHz * std::pow (voice.endHz / voice.startHz, progress);

        state = state * 1664525u + 1013904223u;
        const double white = static_cast<double> (state >> 8) / static_cast<double> (1u << 23) - 1.0;
        // A first difference tilts the noise towards the top, where it sounds like a tap.
        const double bright = 0.5 * (white - previousNoise);
        previousNoise = white;

        const double tone = std::cos (phase);
        phase += 2.0 * std::numbers::pi * hz / soundRate;

        const double remainingSamples = static_cast<double> (length - 1 - i);
        const double fade = std::min (1.0, remainingSamples / fadeLength);
        samples[i] = ((1.0 - voice.noise) * tone + voice.noise * bright) * std::exp (-t * 1000.0 / voice.decayMs) * fade;
    }

    double loudest = 0.0;
    for (const double s : samples)
        loudest = std::max (loudest, std::abs (s));
    for (double& s : samples)
        s *= voice.peak / loudest;
    return samples;
}

void put (std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
}

void putTag (std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}

std::vector<std::uint8_t> wavFile (const std::vector<double>& samples)
{
    constexpr int bytesPerFrame = soundChannels * 2;
    const auto dataBytes = static_cast<std::uint32_t> (samples.size() * bytesPerFrame);
    std::vector<std::uint8_t> out;
    putTag (out, "RIFF");
    put (out, 36 + dataBytes, 4);
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    put (out, 16, 4);
    put (out, 1, 2); // integer PCM
    put (out, soundChannels, 2);
    put (out, soundRate, 4);
    put (out, soundRate * bytesPerFrame, 4);
    put (out, bytesPerFrame, 2);
    put (out, 16, 2);
    putTag (out, "data");
    put (out, dataBytes, 4);
    for (const double s : samples)
    {
        const auto value = static_cast<std::int16_t> (std::clamp (std::lround (s * 32767.0), -32767L, 32767L));
        for (int channel = 0; channel < soundChannels; ++channel)
            put (out, static_cast<std::uint16_t> (value), 2);
    }
    return out;
}

int fail (const std::string& why)
{
    std::cerr << "click_sound_generator: " << why << '\n';
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
        return fail ("usage: click_sound_generator <set 1-4> <click|accent> <output.cpp> <symbol>");
    const std::string setText = argv[1], kind = argv[2], output = argv[3], symbol = argv[4];
    if (setText.size() != 1 || setText[0] < '1' || setText[0] > '4')
        return fail ("the set is 1, 2, 3 or 4");
    if (kind != "click" && kind != "accent")
        return fail ("the kind is click or accent");
    const int set = setText[0] - '1';
    const int accent = kind == "accent" ? 1 : 0;

    const auto seed = static_cast<std::uint32_t> (0x5eed0000u + set * 2 + accent);
    const auto bytes = wavFile (synthesise (voices[set][accent], seed));

    std::ostringstream source;
    source << "// Generated by click_sound_generator: metronome sound set " << setText << ", " << kind << "\n"
           << "#include <cstddef>\n\n"
           << "namespace resources::embedded\n{\n"
           << "extern const unsigned char " << symbol << "[];\n"
           << "extern const std::size_t " << symbol << "_size;\n"
           << "const unsigned char " << symbol << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        source << (i % 16 == 0 ? "\n" : "") << "0x" << std::hex << static_cast<int> (bytes[i]) << std::dec << ",";
    source << "\n0x00 };\n"
           << "const std::size_t " << symbol << "_size = " << bytes.size() << ";\n"
           << "} // namespace resources::embedded\n";

    const std::string temporary = output + ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary);
        out << source.str();
        if (! out)
            return fail ("cannot write " + temporary);
    }
    if (std::rename (temporary.c_str(), output.c_str()) != 0)
        return fail ("cannot rename " + temporary);
    return 0;
}
