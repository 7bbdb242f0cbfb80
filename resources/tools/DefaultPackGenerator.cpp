// Build-time tool: synthesises the program's starter pack, a set of loops and one-shots at
// 120 bpm in A minor, one for each pad of the 10 x 10 grid, as two-channel, 16-bit,
// 44,100 Hz WAV files with a manifest the program imports on its first start.
//
//   default_pack_generator <output folder> [<stamp file>]
//
// writes "<output folder>/Quelbrane Starter/<name>.wav" for every pad and
// "<output folder>/Quelbrane Starter/quelbrane-pack.json", each file through a ".tmp" file
// renamed into place, then touches the stamp file (the build's sign that all is written).
//
// The harmony is one two-bar cycle, A minor then F major, so that any loop plays with any
// other: one-bar loops use only the notes both chords share (A, C, E over A, F), two- and
// four-bar loops follow the cycle. A loop is exactly a whole number of bars long (22,050
// frames a beat) and what rings past its end is folded back onto its start, so it repeats
// without a click. Noise comes from fixed-seed generators: every run writes the same bytes.
// Each sound is scaled to the same peak, below full scale. It needs no JUCE.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// An int on purpose: lengths are written as rate * 45 / 100, which multiplies first and gives
// 19845 whole frames.
constexpr int rate = 44100;
// Follows from the rate and the tempo, 44100 * 60 / 120. A new tempo must also go into the
// manifest text, which states its 120 on its own.
constexpr int framesPerBeat = 22050; // 120 bpm
constexpr int beatsPerBar = 4;
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double targetPeak = 0.79; // about -2 dBFS
// Used both for the output folder and as the pack's name inside the manifest, so the two change
// together.
const char* const packName = "Quelbrane Starter";
const char* const manifestName = "quelbrane-pack.json";

// The numbers are written into the manifest as they are, so they belong to its format and must not
// be renumbered.
enum PlayMode
{
    loopMode = 0,
    oneShotMode = 1
};

//==============================================================================
struct Random
{
    // The seed is the starting state. Unsigned overflow wraps, which the generator relies on, and
    // the same seed gives the same sequence on every platform.
    std::uint32_t state;
    double next() // -1..1
    {
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits, since the low bits of such a generator repeat after short
        // periods. They give 0 to 16777215, which the division and the subtraction bring to -1 up
        // to just below 1.
        return static_cast<double> (state >> 8) / 8388608.0 - 1.0;
    }
};

// Note 69 is 440 Hz and every 12 notes double it, so 57 gives 220 and 45 gives 110. Fractional
// notes work as well.
double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

/** A stereo buffer that folds writes past its end back onto its start when it is a loop. */
struct Buffer
{
    std::vector<double> left, right;
    // False for one-shots: whatever rings past their end is dropped.
    bool wraps = true;

    // Both channels start silent at their final length. Voices add to what is there, so they can
    // overlap and be rendered in any order.
    explicit Buffer (std::size_t frames, bool loop) : left (frames), right (frames), wraps (loop) {}
    std::size_t size() const { return left.size(); }

    void add (std::size_t frame, double l, double r)
    {
        if (frame >= size())
        {
            if (! wraps)
                return;
            // A modulo rather than one subtraction, so a tail longer than the loop folds round
            // several times. In a one-bar loop of 88200 frames, a write to frame 90000 lands on
            // 1800. The divisor is the size, so a loop must not be empty.
            frame %= size();
        }
        left[frame] += l;
        right[frame] += r;
    }
};

/** A one-pole low-pass; a cutoff of 0 passes nothing. */
struct LowPass
{
    double y = 0.0;
    // The start value of -1 matches no cutoff in use, which forces the coefficient to be worked
    // out on the first call.
    double lastCutoff = -1.0, a = 0.0; // the coefficient is worked out again only when the cutoff moves
    double process (double x, double cutoffHz)
    {
        if (cutoffHz != lastCutoff)
        {
            lastCutoff = cutoffHz;
            // The share of the distance to the input that the output covers in one frame: at 3000
            // Hz about 0.35. The floor of 1 Hz keeps it above zero.
            a = 1.0 - std::exp (-twoPi * std::max (cutoffHz, 1.0) / rate);
        }
        y += a * (x - y);
        return y;
    }
};

/** A state-variable filter, for band-passes and resonant sweeps. */
struct Svf
{
    double low = 0.0, band = 0.0;
    // This is the damping, not the usual quality factor: it scales how much of the band signal is
    // taken away again, so a smaller value rings longer and narrower.
    double q = 0.5;
    double process (double x, double cutoffHz) // answers the band-pass; `low` holds the low-pass
    {
        // The cutoff is held to a fifth of the rate, 8820 Hz, where f reaches about 1.18. Beyond
        // that this form of filter drifts towards instability, so sweeps that ask for more simply
        // stop there.
        const double f = 2.0 * std::sin (std::numbers::pi * std::min (cutoffHz, rate * 0.2) / rate);
        // The order matters: `low` moves by the previous band, `high` is taken from the new `low`,
        // and the band then moves by that `high`. Swapping the lines changes the filter and every
        // sound that uses it.
        low += f * band;
        const double high = x - low - q * band;
        band += f * high;
        return band;
    }
};

double pan (double position, bool rightSide) // equal power, position -1..1
{
    // Maps -1..1 to a quarter circle: -1 gives left 1 and right 0, the centre gives about 0.707 on
    // both sides, and the squares add up to 1 throughout. Outside that range a gain would turn
    // negative, so callers keep the position within it.
    const double angle = (position + 1.0) * std::numbers::pi / 4.0;
    return rightSide ? std::sin (angle) : std::cos (angle);
}

//==============================================================================
// Drum voices: each writes one hit at a frame.

void kick (Buffer& b, std::size_t at, double level, double tune = 1.0)
{
    // After 0.45 s the envelope is down to about 4 percent. The voice writes the same value to
    // both sides without pan(), so it stands about 3 dB above a panned voice of equal level in the
    // centre.
    const int length = rate * 45 / 100;
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // The pitch drops from 158 Hz towards 48 Hz and is near 55 Hz after a tenth of a second;
        // `tune` scales the whole curve.
        const double hz = tune * (48.0 + 110.0 * std::exp (-t * 28.0));
        // The phase is summed frame by frame because the pitch moves. Multiplying the current
        // pitch by the time would bend it far more than intended.
        phase += twoPi * hz / rate;
        const double v = std::sin (phase) * std::exp (-t * 7.0) * level;
        b.add (at + i, v, v);
    }
}

// Mixes a 185 Hz sine body with noise band-passed around 4200 Hz. The body dies away nearly twice
// as fast (30 against 16 per second), so the hiss forms the tail. Callers pass a different seed
// for each hit, or repeated hits would sound identical.
void snare (Buffer& b, std::size_t at, double level, std::uint32_t seed, double position = 0.0)
{
    Random noise { seed };
    Svf tone;
    tone.q = 0.7;
    const int length = rate * 25 / 100;
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        phase += twoPi * 185.0 / rate;
        const double body = std::sin (phase) * std::exp (-t * 30.0) * 0.6;
        const double hiss = tone.process (noise.next(), 4200.0) * std::exp (-t * 16.0) * 1.4;
        const double v = (body + hiss) * level;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

// Shapes band-passed noise with one envelope. Up to 30 ms the time is taken modulo 10 ms, so the
// level falls from 1 to about 0.05 three times over; from then on it starts at 1 once more and
// decays slowly as the tail.
void clap (Buffer& b, std::size_t at, double level, std::uint32_t seed, double position = 0.0)
{
    Random noise { seed };
    Svf band;
    band.q = 0.5;
    const int length = rate * 22 / 100;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // three quick bursts, then the tail
        const double burst = t < 0.03 ? std::exp (-std::fmod (t, 0.01) * 300.0) : std::exp (-(t - 0.03) * 14.0);
        const double v = band.process (noise.next(), 1500.0) * burst * level * 2.0;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

void hat (Buffer& b, std::size_t at, double level, std::uint32_t seed, double decay, double position)
{
    Random noise { seed };
    double previous = 0.0;
    // Lasts 7 / decay seconds, when the level is under a thousandth, and at most one second. A
    // closed hat with decay 45 takes 6860 frames. `decay` must be above zero because it divides.
    const int length = static_cast<int> (rate * std::min (1.0, 7.0 / decay));
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const double n = noise.next();
        const double high = n - previous; // a first difference keeps the top of the noise
        previous = n;
        const double v = high * std::exp (-t * decay) * level * 0.6;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

void tom (Buffer& b, std::size_t at, double level, double hz, double position)
{
    const int length = rate * 35 / 100;
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // The pitch starts half as high again as `hz` and settles on it, so a 120 Hz tom begins
        // near 180 Hz. As in kick, the moving pitch needs a summed phase.
        phase += twoPi * hz * (1.0 + 0.5 * std::exp (-t * 20.0)) / rate;
        const double v = std::sin (phase) * std::exp (-t * 9.0) * level;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

void rim (Buffer& b, std::size_t at, double level, double position)
{
    const int length = rate * 6 / 100;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // Two fixed sines that are not in a simple ratio, which sounds like struck wood rather
        // than a note. With constant pitches the phase can come straight from the time.
        const double v = (std::sin (twoPi * 1700.0 * t) + 0.5 * std::sin (twoPi * 820.0 * t)) * std::exp (-t * 70.0) * level;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

void shaker (Buffer& b, std::size_t at, double level, std::uint32_t seed, double position)
{
    Random noise { seed };
    Svf band;
    band.q = 0.9;
    // These 80 ms and the 0.08 in the envelope below belong together: the envelope is half a sine
    // that rises to 1 at 40 ms and is back at zero as the hit ends. Changing one alone would cut
    // the sound off or leave silence.
    const int length = rate * 8 / 100;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const double envelope = std::sin (std::numbers::pi * std::min (1.0, t / 0.08));
        const double v = band.process (noise.next(), 6500.0) * envelope * level;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

void cowbell (Buffer& b, std::size_t at, double level, double position)
{
    const int length = rate * 20 / 100;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // Each square is plus or minus 0.5, so their sum steps between -1, 0 and 1.
        const double square = (std::sin (twoPi * 540.0 * t) > 0 ? 0.5 : -0.5) + (std::sin (twoPi * 800.0 * t) > 0 ? 0.5 : -0.5);
        const double v = square * std::exp (-t * 18.0) * level * 0.5;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

/** A short sine whose pitch rises while it dies away (a drop, a sparkle): `rise` is the
    pitch's rise per second as a share of `hz`, `decay` the envelope's rate per second. */
void chirp (Buffer& b, std::size_t at, int frames, double hz, double rise, double decay, double level, double position)
{
    for (int i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // The phase grows with the square of the time, which makes the pitch climb: at 1000 Hz
        // with rise 2.0, 0.1 s covers 120 cycles where a steady tone covers 100.
        const double v = std::sin (twoPi * hz * t * (1.0 + rise * t)) * std::exp (-t * decay) * level;
        b.add (at + i, v * pan (position, false), v * pan (position, true));
    }
}

void crash (Buffer& b, std::size_t at, double level, std::uint32_t seed)
{
    // Each side gets its own noise from a seed derived from the one given, which makes the crash
    // wide while one number still fixes the whole sound.
    Random left { seed }, right { seed * 7u + 3u };
    double pl = 0.0, pr = 0.0;
    const int length = rate * 18 / 10;
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const double nl = left.next(), nr = right.next();
        const double envelope = std::exp (-t * 2.4) * level * 0.5;
        // The difference to the previous noise value removes the low end, as in hat. The previous
        // values must be stored after this line, not before, or the result would be zero.
        b.add (at + i, (nl - pl) * envelope, (nr - pr) * envelope);
        pl = nl;
        pr = nr;
    }
}

//==============================================================================
// Pitched voices.

struct Note
{
    double beat;   // start, in beats from the loop's start
    double length; // in beats
    double pitch;  // MIDI note
    // Notes written with three values in braces get full velocity.
    double velocity = 1.0;
};

// The shapes oscillator() can produce.
enum class Wave
{
    sine,
    saw,
    square,
    triangle
};

// Unlike the drum voices, which keep their phase in radians, this takes cycles: 1.0 is one full
// turn. Callers therefore add hz / rate per frame, without twoPi.
double oscillator (Wave wave, double phase) // phase in cycles
{
    // Keeps only the fraction, 0 up to 1, so a phase may grow without limit during a note.
    const double p = phase - std::floor (phase);
    switch (wave)
    {
        case Wave::sine: return std::sin (twoPi * p);
        case Wave::saw: return 2.0 * p - 1.0;
        case Wave::square: return p < 0.5 ? 1.0 : -1.0;
        // Starts at the top: 1 at p = 0, -1 at 0.5 and back to 0 at 0.75.
        case Wave::triangle: return 4.0 * std::abs (p - 0.5) - 1.0;
    }
    return 0.0;
}

struct Synth
{
    // These settings are plain values that play() reads without changing, so a sound may copy a
    // Synth and alter a few fields. What it leaves alone keeps the value of the copied one.
    Wave wave = Wave::saw;
    int voices = 1;          // detuned copies
    // The outermost copies lie this far to either side of the note, so the whole spread is twice
    // the value.
    double detuneCents = 0;  // spread of the copies
    // Divides in play(), so it must stay above zero.
    double attack = 0.005;   // seconds
    double release = 0.05;   // seconds after the note's end
    double decay = 0.0;      // exponential decay rate while held (0: none)
    double cutoff = 3000.0;  // low-pass, Hz
    double cutoffEnvelope = 0.0; // extra cutoff at the start, decaying with `filterDecay`
    double filterDecay = 10.0;
    double vibrato = 0.0;    // in semitones
    double width = 0.0;      // stereo spread of the copies, 0..1
    double position = 0.0;   // pan
    double level = 0.3;
};

// Renders one note by running each detuned copy on its own through oscillator, envelope, two
// filters and panning, and adding it to the buffer. The work reaches past the note's end by the
// release; at the end of a loop Buffer::add folds that part onto the start.
void play (Buffer& b, const Synth& s, const Note& note)
{
    // Beats become the nearest frame: beat 0.75 is 16537.5 and starts at 16538.
    const auto start = static_cast<std::size_t> (std::lround (note.beat * framesPerBeat));
    // Here in seconds: half a beat is 0.25 s.
    const double held = note.length * framesPerBeat / rate;
    const auto length = static_cast<std::size_t> ((held + s.release) * rate);
    const double hz = midiToHz (note.pitch);
    for (int v = 0; v < s.voices; ++v)
    {
        // Spreads the copies evenly from -1 to 1: three give -1, 0 and 1, four give -1, -1/3, 1/3
        // and 1. One copy is a case of its own because the formula would divide by zero.
        const double spread = s.voices == 1 ? 0.0 : (2.0 * v / (s.voices - 1) - 1.0);
        // 1200 cents are an octave, so 12 cents at spread 1 raise the pitch by a factor of about
        // 1.007.
        const double voiceHz = hz * std::pow (2.0, spread * s.detuneCents / 1200.0);
        // The same spread places the copies in the stereo field. The clamp keeps a wide synth with
        // an off-centre position inside the range pan() expects.
        const double voicePan = std::clamp (s.position + spread * s.width, -1.0, 1.0);
        const double gl = pan (voicePan, false), gr = pan (voicePan, true);
        // Two in series give a steeper slope than one. They are made anew for each copy, so no
        // note inherits filter state from another and the order of notes does not matter.
        LowPass filter1, filter2;
        double phase = 0.17 * v; // copies start apart so they do not add up at once
        for (std::size_t i = 0; i < length; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            // A straight rise to 1. If the attack is longer than the note is held, the note never
            // reaches full level before its release begins.
            double envelope = std::min (1.0, t / s.attack);
            if (s.decay > 0)
                envelope *= std::exp (-t * s.decay);
            // The release is a straight line to zero multiplied onto what attack and decay have
            // left, so the note joins it without a step.
            if (t > held)
                envelope *= std::max (0.0, 1.0 - (t - held) / s.release);
            // Without vibrato or a filter envelope their terms are exactly 1 and 0: skipped.
            if (s.vibrato != 0.0)
            {
                // The wobble runs at 5.5 Hz and grows over the first 0.3 s, so a note starts on
                // pitch. It is in semitones, hence the twelfths of an octave below.
                const double bend = s.vibrato * std::sin (twoPi * 5.5 * t) * std::min (1.0, t / 0.3);
                phase += voiceHz * std::pow (2.0, bend / 12.0) / rate;
            }
            else
                phase += voiceHz / rate;
            // A constant cutoff lets LowPass keep its coefficient for the whole note; a falling
            // one has it worked out anew as the cutoff moves.
            const double cutoff = s.cutoffEnvelope != 0.0 ? s.cutoff + s.cutoffEnvelope * std::exp (-t * s.filterDecay) : s.cutoff;
            const double x = filter2.process (filter1.process (oscillator (s.wave, phase), cutoff), cutoff);
            // Detuned copies drift against each other and add roughly by power, so the square root
            // keeps the loudness about the same whatever their number: three copies are each
            // scaled by 0.58.
            const double out = x * envelope * s.level * note.velocity / std::sqrt (static_cast<double> (s.voices));
            b.add (start + i, out * gl, out * gr);
        }
    }
}

/** A plucked string (Karplus-Strong) with a seeded excitation. */
void pluck (Buffer& b, const Note& note, std::uint32_t seed, double brightness, double position, double level)
{
    // Fills a ring of one period with noise and plays it round and round, softening it a little on
    // each pass until only a decaying tone is left.
    const auto start = static_cast<std::size_t> (std::lround (note.beat * framesPerBeat));
    const double hz = midiToHz (note.pitch);
    // The ring's length sets the pitch and must be whole frames: for 220 Hz 200.45 becomes 200,
    // which repeats 220.5 times a second.
    const auto period = static_cast<std::size_t> (std::lround (rate / hz));
    std::vector<double> line (period);
    Random noise { seed };
    for (auto& x : line)
        x = noise.next();
    // The extra 0.3 s are the fade after the note's end, the same 0.3 that shapes the envelope
    // below.
    const auto length = static_cast<std::size_t> ((note.length * framesPerBeat / rate + 0.3) * rate);
    // In frames, unlike the `held` of play(), which is in seconds.
    const double held = note.length * framesPerBeat;
    for (std::size_t i = 0; i < length; ++i)
    {
        const std::size_t k = i % period;
        const double next = line[(k + 1) % period];
        const double out = line[k];
        // The old value goes out first, then its place takes a mix with its neighbour. Mixing
        // wears away the high partials fastest; the factor 0.996 lets the rest die too. At 220
        // passes a second about 0.41 of the level remains after one second from that factor alone.
        line[k] = (brightness * out + (1.0 - brightness) * next) * 0.996;
        double envelope = 1.0;
        if (static_cast<double> (i) > held)
            envelope = std::max (0.0, 1.0 - (static_cast<double> (i) - held) / (0.3 * rate));
        const double v = out * envelope * level * note.velocity;
        b.add (start + i, v * pan (position, false), v * pan (position, true));
    }
}

//==============================================================================
// The harmony: bar 0 A minor, bar 1 F major, repeating.

constexpr double A2 = 45, C3 = 48, E3 = 52, F2 = 41, G3 = 55, A3 = 57, C4 = 60, D4 = 62, E4 = 64, F3 = 53, G4 = 67, A4 = 69,
                 C5 = 72, D5 = 74, E5 = 76, F4 = 65, B3 = 59, B4 = 71;

// Returns references to vectors that live for the whole run, so callers may keep them and loop
// over them directly. Three notes, low to high: the strum relies on the order, and the arpeggios
// take their index modulo 3.
const std::vector<double>& chordOfBar (int bar)
{
    static const std::vector<double> aMinor { A3, C4, E4 };
    static const std::vector<double> fMajor { F3, A3, C4 };
    return bar % 2 == 0 ? aMinor : fMajor;
}

// Callers build on this by adding semitones: 7 for the fifth, 12 for the octave. In A minor that
// gives 45, 52 and 57.
double rootOfBar (int bar) { return bar % 2 == 0 ? A2 : F2; }

//==============================================================================
struct Sound
{
    // Names the WAV on disk and is what the manifest refers to, so it must be unique in the pack.
    std::string file;
    std::string name;
    // Column and row count from 0, while the headings above the functions below count columns from
    // 1.
    int column;
    int row;
    int playMode;
    int bars;         // loops: their length; one-shots: 0
    double seconds;   // one-shots: their length
    // Receives a silent buffer of exactly framesOf() frames. It is called after the function that
    // built it has returned, so it must hold copies of whatever it needs.
    std::function<void (Buffer&)> render;
};

// The one place that fixes a sound's length: main sizes the buffer by it and the manifest reports
// it, so the two cannot differ. Two bars give 176400 frames, a one-shot of 0.3 s gives 13230.
std::size_t framesOf (const Sound& s)
{
    return s.playMode == loopMode ? static_cast<std::size_t> (s.bars) * beatsPerBar * framesPerBeat
                                  : static_cast<std::size_t> (std::lround (s.seconds * rate));
}

//==============================================================================
// Patterns: a step string of 16 steps per bar, 'x' a hit, 'o' a soft hit.

template <typename Hit>
void steps (const std::string& pattern, int bars, Hit&& hit)
{
    // The pattern always fills one bar, whatever its length, and repeats in each bar. Sixteen
    // characters make sixteenths, twelve make triplets of 7350 frames. Characters other than x and
    // o are rests.
    for (int bar = 0; bar < bars; ++bar)
        for (std::size_t s = 0; s < pattern.size(); ++s)
            if (pattern[s] == 'x' || pattern[s] == 'o')
            {
                // Multiplies before it divides, so the fraction lost stays below one frame instead
                // of adding up: of sixteen steps, step 1 starts at 5512 and step 2 at exactly
                // 11025.
                const auto frame = static_cast<std::size_t> (bar) * beatsPerBar * framesPerBeat
                                   + s * framesPerBeat * beatsPerBar / pattern.size();
                // The last argument is a number for the hit, unique while a pattern has at most
                // 100 steps: bar 1, step 3 is 103. Callers add it to a seed so that each hit gets
                // its own noise.
                hit (frame, pattern[s] == 'x' ? 1.0 : 0.5, bar * 100 + static_cast<int> (s));
            }
}

struct Beat
{
    // The three patterns are independent strings for steps(), each one bar long.
    const char* kickSteps;
    const char* snareSteps;
    const char* hatSteps;
    bool clapInsteadOfSnare;
    bool openHats;
};

void renderBeat (Buffer& b, const Beat& beat, int bars, std::uint32_t seed)
{
    // The kick has no noise in it, so it needs no hit number.
    steps (beat.kickSteps, bars, [&] (std::size_t f, double v, int) { kick (b, f, 0.9 * v); });
    steps (beat.snareSteps, bars, [&] (std::size_t f, double v, int i) {
        if (beat.clapInsteadOfSnare)
            clap (b, f, 0.6 * v, seed + static_cast<std::uint32_t> (i));
        else
            snare (b, f, 0.55 * v, seed + static_cast<std::uint32_t> (i));
    });
    steps (beat.hatSteps, bars, [&] (std::size_t f, double v, int i) {
        // Opens the hat on the third sixteenth of each beat. This also holds in later bars,
        // because 100 and 16 are both multiples of 4: bar 1, step 2 is 102, 102 % 16 is 6, and 6 %
        // 4 is 2.
        const bool open = beat.openHats && (i % 16) % 4 == 2;
        // Tripling the seed moves the hats to another range than the snares: for 1000 they start
        // from 3000. An open hat decays at 9 per second, a closed one at 45.
        hat (b, f, 0.35 * v, seed * 3u + static_cast<std::uint32_t> (i), open ? 9.0 : 45.0, 0.25);
    });
}

/** The sounds of the pack, each with its cell on the grid. */
struct SoundList
{
    // The order of adding is the order in which the files are written and the pads are listed.
    std::vector<Sound> sounds;

    void add (int column, int row, std::string file, std::string name, int mode, int bars, double seconds,
              std::function<void (Buffer&)> render)
    {
        // Loops pass their bars and 0 seconds, one-shots 0 bars and their seconds; framesOf()
        // reads only the one that fits the mode.
        sounds.push_back ({ std::move (file), std::move (name), column, row, mode, bars, seconds, std::move (render) });
    }
};

// Voices more than one column plays.
Synth stabSynth()
{
    Synth stab;
    stab.wave = Wave::saw;
    stab.voices = 2;
    stab.detuneCents = 10.0;
    stab.width = 0.5;
    stab.cutoff = 1200.0;
    // Added to the 1200 Hz above, so a stab opens at 3700 Hz and has closed to about 1950 Hz after
    // 0.1 s.
    stab.cutoffEnvelope = 2500.0;
    stab.filterDecay = 12.0;
    stab.release = 0.08;
    stab.level = 0.25;
    return stab;
}

Synth padSynthVoice()
{
    Synth padSynth;
    padSynth.wave = Wave::saw;
    padSynth.voices = 3;
    padSynth.detuneCents = 12.0;
    padSynth.width = 0.9;
    // Slow attack and long release are meant to overlap: as one bar's chord fades, the next is
    // rising.
    padSynth.attack = 0.6;
    padSynth.release = 0.5;
    padSynth.cutoff = 900.0;
    padSynth.level = 0.2;
    return padSynth;
}

// Column 1: drum loops.
void addDrumLoops (SoundList& list)
{
    // One row of the table is one pad of the column, in step with the names below it.
    const Beat beats[] = {
        { "x.......x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", false, false },
        { "x.....x...x.....", "....x.......x..o", "xoxoxoxoxoxoxoxo", false, false },
        { "x...x...x...x...", "....x.......x...", "..x...x...x...x.", true, true },
        { "x..x..x...x.....", "....x.......x...", "x.xxx.x.x.xxx.x.", false, false },
        { "x.......x.x.....", "....x..o....x...", "x.x.x.x.x.x.x.x.", true, false },
        { "x...x...x...x..x", "....x.......x...", "xxxxxxxxxxxxxxxx", false, true },
        { "x.........x.....", "........x.......", "x...x...x...x...", false, false },
        { "x..x......x..x..", "....x.......x...", "x.ox.ox.ox.ox.ox", false, false },
        { "x.........x.x...", "....x..o.o..x..o", "x.x.x.x.x.x.x.x.", false, true },
        { "x...x...x...x...", "....o.......x...", "...x...x..xx...x", true, false },
    };
    const char* beatNames[] = { "Straight", "Funk", "Four On The Floor", "Broken", "Clap Groove", "Drive", "Half Time",
                                "Shuffle", "Breakbeat", "Minimal" };
    for (int i = 0; i < 10; ++i)
    {
        // Broken, Drive and Breakbeat run two bars. Their pattern repeats, but the second bar has
        // other hit numbers and so other noise in snares, claps and hats.
        const int bars = i == 3 || i == 5 || i == 8 ? 2 : 1;
        // The row is copied into the lambda because the table is gone when the sound is rendered;
        // its pointers go to string literals, which stay. Seeds lie 97 apart from one beat to the
        // next.
        list.add (0, i, "drums-" + std::to_string (i + 1) + ".wav", std::string ("Drums ") + beatNames[i], loopMode, bars, 0,
             [beat = beats[i], bars, i] (Buffer& b) { renderBeat (b, beat, bars, 1000u + static_cast<std::uint32_t> (i) * 97u); });
    }
}

// Column 2: percussion loops.
void addPercussionLoops (SoundList& list)
{
    list.add (1, 0, "perc-shaker.wav", "Shaker", loopMode, 1, 0, [] (Buffer& b) {
        steps ("xoooxoooxoooxooo", 1, [&] (std::size_t f, double v, int i) { shaker (b, f, 0.5 * v, 20u + i, 0.3); });
    });
    list.add (1, 1, "perc-toms.wav", "Toms", loopMode, 2, 0, [] (Buffer& b) {
        const double pitches[] = { 98.0, 131.0, 165.0 };
        // The hit number also picks the drum and its place, left, centre or right. As 100 % 3 is
        // 1, bar 1 is shifted by one drum: its first step plays 131 Hz where bar 0 plays 98 Hz, so
        // the two bars differ.
        steps ("x..x..x...x.x...", 2, [&] (std::size_t f, double v, int i) {
            tom (b, f, 0.6 * v, pitches[i % 3], (i % 3) * 0.4 - 0.4);
        });
    });
    list.add (1, 2, "perc-rim.wav", "Rim", loopMode, 1, 0, [] (Buffer& b) {
        steps ("..x..x....x..x.x", 1, [&] (std::size_t f, double v, int) { rim (b, f, 0.5 * v, -0.3); });
    });
    list.add (1, 3, "perc-cowbell.wav", "Cowbell", loopMode, 1, 0, [] (Buffer& b) {
        steps ("x..x..x.x..x..x.", 1, [&] (std::size_t f, double v, int) { cowbell (b, f, 0.4 * v, 0.2); });
    });
    list.add (1, 4, "perc-claps.wav", "Claps", loopMode, 1, 0, [] (Buffer& b) {
        steps ("....x..x....x...", 1, [&] (std::size_t f, double v, int i) { clap (b, f, 0.5 * v, 300u + i, 0.1); });
    });
    list.add (1, 5, "perc-hats.wav", "Hats", loopMode, 1, 0, [] (Buffer& b) {
        // Steps 6 and 14 ring longer with decay 10; both are soft hits in the pattern.
        steps ("xxoxxxoxxxoxxxox", 1, [&] (std::size_t f, double v, int i) { hat (b, f, 0.4 * v, 400u + i, i % 8 == 6 ? 10.0 : 50.0, -0.2); });
    });
    list.add (1, 6, "perc-congas.wav", "Congas", loopMode, 2, 0, [] (Buffer& b) {
        // Even steps are low and odd ones high, alike in both bars because 100 is even.
        steps ("x.o.x..ox.o..x.o", 2, [&] (std::size_t f, double v, int i) { tom (b, f, 0.5 * v, i % 2 ? 260.0 : 196.0, 0.35); });
    });
    list.add (1, 7, "perc-bongos.wav", "Bongos", loopMode, 1, 0, [] (Buffer& b) {
        steps ("x.ox..x.x.ox..o.", 1, [&] (std::size_t f, double v, int i) {
            const bool high = i % 3 == 1;
            tom (b, f, 0.45 * v, high ? 440.0 : 330.0, high ? 0.4 : -0.4);
        });
    });
    list.add (1, 8, "perc-shuffle.wav", "Shaker Shuffle", loopMode, 1, 0, [] (Buffer& b) {
        // twelve steps a bar: a triplet swing against the straight loops
        steps ("xooxooxooxoo", 1, [&] (std::size_t f, double v, int i) { shaker (b, f, 0.45 * v, 500u + i, -0.3); });
        steps ("......x.....x...", 1, [&] (std::size_t f, double v, int) { rim (b, f, 0.4 * v, 0.3); });
    });
    list.add (1, 9, "perc-tom-fill.wav", "Tom Fill", loopMode, 1, 0, [] (Buffer& b) {
        const double pitches[] = { 220.0, 196.0, 165.0, 147.0, 131.0, 110.0, 98.0, 82.0 };
        // Counts the hits rather than the steps. The pattern has eight, so every pitch is used
        // once, falling from 220 to 82 Hz while the position moves from 0.5 to -0.375. The counter
        // lives inside the lambda, so each rendering starts afresh.
        int hitCount = 0;
        steps ("x...x.....xxxxxx", 1, [&] (std::size_t f, double v, int) {
            const int k = hitCount++;
            tom (b, f, 0.55 * v, pitches[k % 8], 0.5 - 0.125 * (k % 8));
        });
    });
}

// Column 3: drum one-shots.
void addDrumHits (SoundList& list)
{
    // One-shots do not wrap, so a length below the voice's own would cut it. The kick lasts 0.45 s
    // and gets 0.5 s.
    list.add (2, 0, "hit-kick.wav", "Kick", oneShotMode, 0, 0.5, [] (Buffer& b) { kick (b, 0, 1.0); });
    list.add (2, 1, "hit-snare.wav", "Snare", oneShotMode, 0, 0.3, [] (Buffer& b) { snare (b, 0, 1.0, 51u); });
    list.add (2, 2, "hit-clap.wav", "Clap", oneShotMode, 0, 0.3, [] (Buffer& b) { clap (b, 0, 1.0, 52u); });
    list.add (2, 3, "hit-hat.wav", "Closed Hat", oneShotMode, 0, 0.2, [] (Buffer& b) { hat (b, 0, 1.0, 53u, 45.0, 0.0); });
    // With decay 8 the voice would run 0.875 s; the last 75 ms are dropped, when the level is
    // already below 0.2 percent.
    list.add (2, 4, "hit-open-hat.wav", "Open Hat", oneShotMode, 0, 0.8, [] (Buffer& b) { hat (b, 0, 1.0, 54u, 8.0, 0.0); });
    list.add (2, 5, "hit-tom.wav", "Tom", oneShotMode, 0, 0.4, [] (Buffer& b) { tom (b, 0, 1.0, 120.0, 0.0); });
    list.add (2, 6, "hit-crash.wav", "Crash", oneShotMode, 0, 1.9, [] (Buffer& b) { crash (b, 0, 1.0, 55u); });
    list.add (2, 7, "hit-rim.wav", "Rimshot", oneShotMode, 0, 0.3, [] (Buffer& b) {
        // The dry knock over a snare at a quarter of the level.
        rim (b, 0, 1.0, 0.0);
        snare (b, 0, 0.25, 56u);
    });
    list.add (2, 8, "hit-cowbell.wav", "Cowbell Hit", oneShotMode, 0, 0.3, [] (Buffer& b) { cowbell (b, 0, 1.0, 0.0); });
    // A tune of 0.75 lowers the whole drop to about 118 Hz down to 36 Hz.
    list.add (2, 9, "hit-deep-kick.wav", "Deep Kick", oneShotMode, 0, 0.6, [] (Buffer& b) { kick (b, 0, 1.0, 0.75); });
}

// Column 4: bass loops.
void addBassLoops (SoundList& list)
{
    Synth bass;
    bass.wave = Wave::saw;
    bass.cutoff = 400.0;
    bass.cutoffEnvelope = 1800.0;
    bass.filterDecay = 14.0;
    bass.release = 0.03;
    bass.level = 0.55;
    // The copies keep what they do not set: sub takes over the short release, square also the
    // filter envelope and the level.
    Synth sub = bass;
    sub.wave = Wave::sine;
    sub.cutoff = 2000.0;
    sub.cutoffEnvelope = 0.0;
    sub.level = 0.7;
    Synth square = bass;
    square.wave = Wave::square;
    square.cutoff = 600.0;
    square.voices = 2;
    square.detuneCents = 8.0;
    list.add (3, 0, "bass-pulse.wav", "Bass Pulse", loopMode, 2, 0, [bass] (Buffer& b) {
        // Eighths held for 0.4 of their 0.5 beats, which leaves a small gap. The last of every
        // four jumps an octave, in bar 0 from 45 to 57.
        for (int bar = 0; bar < 2; ++bar)
            for (int e = 0; e < 8; ++e)
                play (b, bass, { bar * 4.0 + e * 0.5, 0.4, rootOfBar (bar) + (e % 4 == 3 ? 12 : 0) });
    });
    list.add (3, 1, "bass-walk.wav", "Bass Walk", loopMode, 2, 0, [bass] (Buffer& b) {
        // Root, octave, third and fifth of each bar's chord, one a beat.
        const double bar0[] = { A2, A2 + 12, C3, E3 }, bar1[] = { F2, F2 + 12, A2, C3 };
        for (int q = 0; q < 4; ++q)
        {
            play (b, bass, { q * 1.0, 0.8, bar0[q] });
            play (b, bass, { 4.0 + q * 1.0, 0.8, bar1[q] });
        }
    });
    list.add (3, 2, "bass-sub.wav", "Sub Bass", loopMode, 2, 0, [sub] (Buffer& b) {
        // Held for 1.9 s with a release of 0.03 s, so the note is silent before the next root
        // enters at 2 s and the two low tones never beat against each other.
        play (b, sub, { 0.0, 3.8, A2 });
        play (b, sub, { 4.0, 3.8, F2 });
    });
    list.add (3, 3, "bass-octaves.wav", "Octave Bass", loopMode, 1, 0, [square] (Buffer& b) {
        for (int s = 0; s < 8; ++s)
            play (b, square, { s * 0.5, 0.3, A2 + (s % 2 ? 12.0 : 0.0) });
    });
    list.add (3, 4, "bass-syncopated.wav", "Syncopated Bass", loopMode, 2, 0, [bass] (Buffer& b) {
        // The starts in beats, the same in both bars; only the root changes.
        const double beatsAt[] = { 0.0, 0.75, 1.5, 2.5, 3.25 };
        for (int bar = 0; bar < 2; ++bar)
            for (double at : beatsAt)
                play (b, bass, { bar * 4.0 + at, 0.35, rootOfBar (bar) });
    });
    list.add (3, 5, "bass-long.wav", "Long Bass", loopMode, 4, 0, [square] (Buffer& b) {
        for (int bar = 0; bar < 4; ++bar)
        {
            // The root rests before beat 3, where the fifth leads on to the next bar: E3 in A
            // minor, C3 in F major.
            play (b, square, { bar * 4.0, 2.5, rootOfBar (bar) });
            play (b, square, { bar * 4.0 + 3.0, 0.8, rootOfBar (bar) + 7 });
        }
    });
    list.add (3, 6, "bass-root.wav", "Root Bass", loopMode, 1, 0, [sub] (Buffer& b) {
        for (int q = 0; q < 4; ++q)
            play (b, sub, { q * 1.0, 0.6, A2 });
    });
    list.add (3, 7, "bass-arp.wav", "Bass Arp", loopMode, 2, 0, [bass] (Buffer& b) {
        // Root, fifth, octave, fifth: one beat of sixteenths, with the first of each four
        // accented.
        const int intervals[] = { 0, 7, 12, 7 };
        for (int bar = 0; bar < 2; ++bar)
            for (int s = 0; s < 16; ++s)
                play (b, bass, { bar * 4.0 + s * 0.25, 0.2, rootOfBar (bar) + intervals[s % 4], s % 4 == 0 ? 1.0 : 0.7 });
    });
    list.add (3, 8, "bass-acid.wav", "Acid Bass", loopMode, 2, 0, [bass] (Buffer& b) {
        Synth acid = bass;
        acid.cutoff = 250.0;
        // Opens the filter to 4250 Hz on every note and lets it fall fast towards 250 Hz, which
        // gives the squelch.
        acid.cutoffEnvelope = 4000.0;
        acid.filterDecay = 22.0;
        acid.level = 0.5;
        const std::string pattern = "x.xx.x.xx.x.xx.x";
        // Indexed by the step, not by the hit, so entries that fall on rests go unused. Step 2
        // jumps an octave, step 5 a fifth, and the row starts over at step 8.
        const int jumps[] = { 0, 0, 12, 0, 0, 7, 0, 12 };
        for (int bar = 0; bar < 2; ++bar)
            for (std::size_t s = 0; s < pattern.size(); ++s)
                if (pattern[s] == 'x')
                    play (b, acid, { bar * 4.0 + s * 0.25, 0.22, rootOfBar (bar) + jumps[s % 8], s % 4 == 0 ? 1.0 : 0.75 });
    });
    list.add (3, 9, "bass-pluck.wav", "Pluck Bass", loopMode, 2, 0, [] (Buffer& b) {
        // Counts up with every note so that no two plucks share their noise. It starts anew in
        // each rendering, so the result stays the same from run to run.
        std::uint32_t seed = 1600u;
        for (int bar = 0; bar < 2; ++bar)
            for (double at : { 0.0, 1.5, 2.0, 3.0 })
                pluck (b, { bar * 4.0 + at, at == 0.0 ? 1.3 : 0.45, rootOfBar (bar) + (at == 3.0 ? 12.0 : 0.0) }, seed++, 0.3, 0.0,
                       0.6);
    });
}

// Column 5: chord loops, following the cycle.
void addChordLoops (SoundList& list)
{
    const Synth stab = stabSynth();
    Synth organ = stab;
    organ.wave = Wave::triangle;
    organ.cutoff = 3000.0;
    // Without a filter envelope the cutoff stays at 3000 Hz, so the organ keeps an even tone while
    // it is held.
    organ.cutoffEnvelope = 0.0;
    organ.level = 0.22;
    // Plays the chord that belongs to `bar`, placed in that bar; `beat` counts from the bar's
    // start and `transpose` is in semitones. The [=] of the sounds below copies this helper and
    // the synths, which are gone when they are rendered.
    auto chordAt = [] (Buffer& b, const Synth& s, int bar, double beat, double length, int transpose = 0) {
        for (double p : chordOfBar (bar))
            play (b, s, { bar * 4.0 + beat, length, p + transpose });
    };
    list.add (4, 0, "chords-stabs.wav", "Chord Stabs", loopMode, 2, 0, [=] (Buffer& b) {
        for (int bar = 0; bar < 2; ++bar)
            for (double at : { 0.5, 1.5, 2.5, 3.5 })
                chordAt (b, stab, bar, at, 0.25);
    });
    list.add (4, 1, "chords-held.wav", "Held Chords", loopMode, 2, 0, [=] (Buffer& b) {
        // 3.9 beats and the release end 30 ms into the next bar, so the chords join without a
        // hole; the last one folds onto the loop's start.
        for (int bar = 0; bar < 2; ++bar)
            chordAt (b, organ, bar, 0.0, 3.9);
    });
    list.add (4, 2, "chords-offbeat.wav", "Offbeat Chords", loopMode, 2, 0, [=] (Buffer& b) {
        for (int bar = 0; bar < 2; ++bar)
            for (int e = 0; e < 4; ++e)
                chordAt (b, organ, bar, e + 0.5, 0.3, 12);
    });
    list.add (4, 3, "chords-rhythm.wav", "Chord Rhythm", loopMode, 4, 0, [=] (Buffer& b) {
        for (int bar = 0; bar < 4; ++bar)
            for (double at : { 0.0, 0.75, 1.5, 2.5, 3.0 })
                chordAt (b, stab, bar, at, 0.3);
    });
    list.add (4, 4, "chords-keys.wav", "Keys", loopMode, 2, 0, [] (Buffer& b) {
        std::uint32_t seed = 700u;
        for (int bar = 0; bar < 2; ++bar)
            for (int half = 0; half < 2; ++half)
                for (double p : chordOfBar (bar))
                    pluck (b, { bar * 4.0 + half * 2.0, 1.9, p + 12 }, seed++, 0.5, (p - A3) / 12.0, 0.35);
    });
    list.add (4, 5, "chords-shimmer.wav", "Shimmer Chords", loopMode, 2, 0, [=] (Buffer& b) {
        Synth shimmer = organ;
        shimmer.wave = Wave::sine;
        shimmer.voices = 3;
        shimmer.detuneCents = 6.0;
        shimmer.width = 0.8;
        shimmer.attack = 0.3;
        for (int bar = 0; bar < 2; ++bar)
            chordAt (b, shimmer, bar, 0.0, 3.7, 24);
    });
    list.add (4, 6, "chords-minor.wav", "A Minor Stab", loopMode, 1, 0, [=] (Buffer& b) {
        // notes both chords share, so it fits either bar of the cycle
        for (double at : { 0.0, 1.5, 3.0 })
            for (double p : { A3, C4, A4 })
                play (b, stab, { at, 0.4, p });
    });
    list.add (4, 7, "chords-strum.wav", "Strummed Chords", loopMode, 2, 0, [] (Buffer& b) {
        std::uint32_t seed = 1700u;
        for (int bar = 0; bar < 2; ++bar)
            for (double at : { 0.0, 1.5, 2.5 })
            {
                // The vector's index gives both the delay and the place: each further string comes
                // 0.03 beats (15 ms) later and moves from -0.3 over the centre to 0.3.
                const auto& chord = chordOfBar (bar);
                // low to high, a few milliseconds apart, as a hand strums
                for (std::size_t k = 0; k < chord.size(); ++k)
                    pluck (b, { bar * 4.0 + at + 0.03 * static_cast<double> (k), at == 0.0 ? 1.3 : 0.9, chord[k] }, seed++, 0.55,
                           0.3 * static_cast<double> (k) - 0.3, 0.3);
            }
    });
    list.add (4, 8, "chords-wide.wav", "Wide Chords", loopMode, 2, 0, [=] (Buffer& b) {
        Synth wide = stab;
        wide.voices = 4;
        wide.detuneCents = 18.0;
        wide.width = 1.0;
        wide.cutoff = 1600.0;
        wide.cutoffEnvelope = 1200.0;
        wide.filterDecay = 4.0;
        // The first chord with this release lasts 1.4 s and the second starts at 1.25 s, so they
        // blend.
        wide.release = 0.3;
        for (int bar = 0; bar < 2; ++bar)
        {
            chordAt (b, wide, bar, 0.0, 2.2);
            chordAt (b, wide, bar, 2.5, 1.2);
        }
    });
    list.add (4, 9, "chords-power.wav", "Power Chords", loopMode, 2, 0, [] (Buffer& b) {
        Synth power;
        power.wave = Wave::square;
        power.voices = 2;
        power.detuneCents = 9.0;
        power.width = 0.4;
        power.cutoff = 1400.0;
        power.release = 0.04;
        power.level = 0.22;
        for (int bar = 0; bar < 2; ++bar)
        {
            // An octave above the bass root, joined below by its fifth and its octave. There is no
            // third, so the chord is neither major nor minor.
            const double root = rootOfBar (bar) + 12.0;
            for (int e = 0; e < 8; ++e)
                for (double p : { root, root + 7.0, root + 12.0 })
                    play (b, power, { bar * 4.0 + e * 0.5, e == 0 || e == 3 ? 0.45 : 0.2, p, e == 0 || e == 3 ? 1.0 : 0.6 });
        }
    });
}

// Column 6: lead loops (A minor pentatonic over the cycle).
void addLeadLoops (SoundList& list)
{
    Synth lead;
    lead.wave = Wave::square;
    lead.cutoff = 2500.0;
    lead.vibrato = 0.15;
    lead.release = 0.06;
    lead.level = 0.28;
    lead.position = 0.1;
    // Shares the lead's vibrato, release and position; only the tone and the doubling differ.
    Synth saw = lead;
    saw.wave = Wave::saw;
    saw.voices = 2;
    saw.detuneCents = 7.0;
    saw.width = 0.3;
    // Beats count from the loop's start, and the last note of each melody ends exactly with its
    // loop: at beat 8 for the first three, at 16 for the fourth, which is why that one needs four
    // bars. The lambdas below copy the table.
    const std::vector<Note> melodies[] = {
        { { 0, 1, E5 }, { 1, 0.5, D5 }, { 1.5, 0.5, C5 }, { 2, 2, A4 }, { 4, 1, C5 }, { 5, 1, A4 }, { 6, 2, F4 } },
        { { 0, 0.5, A4 }, { 0.5, 0.5, C5 }, { 1, 0.5, E5 }, { 1.5, 0.5, C5 }, { 2, 1, A4 }, { 3, 1, E4 },
          { 4, 0.5, F4 }, { 4.5, 0.5, A4 }, { 5, 0.5, C5 }, { 5.5, 0.5, A4 }, { 6, 2, C5 } },
        { { 0, 3, A4 }, { 3, 1, G4 }, { 4, 3, F4 }, { 7, 1, E4 } },
        { { 0, 0.75, E5 }, { 0.75, 0.75, E5 }, { 1.5, 0.5, D5 }, { 2, 1, C5 }, { 3, 1, D5 },
          { 4, 0.75, C5 }, { 4.75, 0.75, A4 }, { 5.5, 0.5, G4 }, { 6, 2, A4 },
          { 8, 1, E5 }, { 9, 1, G4 + 12 }, { 10, 2, E5 }, { 12, 1, D5 }, { 13, 1, C5 }, { 14, 2, A4 } },
    };
    list.add (5, 0, "lead-hook.wav", "Lead Hook", loopMode, 2, 0, [=] (Buffer& b) { for (const auto& n : melodies[0]) play (b, lead, n); });
    list.add (5, 1, "lead-run.wav", "Lead Run", loopMode, 2, 0, [=] (Buffer& b) { for (const auto& n : melodies[1]) play (b, saw, n); });
    list.add (5, 2, "lead-slow.wav", "Slow Lead", loopMode, 2, 0, [=] (Buffer& b) { for (const auto& n : melodies[2]) play (b, saw, n); });
    list.add (5, 3, "lead-phrase.wav", "Lead Phrase", loopMode, 4, 0, [=] (Buffer& b) { for (const auto& n : melodies[3]) play (b, lead, n); });
    list.add (5, 4, "lead-whistle.wav", "Whistle", loopMode, 2, 0, [=] (Buffer& b) {
        // The slow melody once more, an octave higher, as a sine with deeper vibrato.
        Synth whistle = lead;
        whistle.wave = Wave::sine;
        whistle.vibrato = 0.3;
        whistle.level = 0.35;
        for (const auto& n : melodies[2])
            play (b, whistle, { n.beat, n.length, n.pitch + 12 });
    });
    list.add (5, 5, "lead-pluck.wav", "Pluck Lead", loopMode, 1, 0, [] (Buffer& b) {
        const double notes[] = { A4, C5, E5, A4, C5, A4, E5, C5 };
        for (int i = 0; i < 8; ++i)
            pluck (b, { i * 0.5, 0.45, notes[i] }, 800u + static_cast<std::uint32_t> (i), 0.6, 0.2, 0.5);
    });
    list.add (5, 6, "lead-call.wav", "Lead Call", loopMode, 1, 0, [=] (Buffer& b) {
        for (const Note& n : std::vector<Note> { { 0, 0.5, A4 }, { 0.5, 0.5, C5 }, { 1, 1.5, E5 }, { 3, 0.5, C5 } })
            play (b, lead, n);
    });
    list.add (5, 7, "lead-echo.wav", "Lead Echo", loopMode, 2, 0, [=] (Buffer& b) {
        // The third pass starts the last note at 5.5 + 1.5 = 7 beats and ends it at 8, so only its
        // release folds over. The levels are 1, 0.4 and 0.16.
        const std::vector<Note> phrase { { 0, 0.5, E5 }, { 0.75, 0.5, C5 }, { 1.5, 1, A4 }, { 4, 0.5, C5 }, { 4.75, 0.5, A4 }, { 5.5, 1, F4 } };
        // each note comes back twice, a dotted eighth later and softer each time
        for (int echo = 0; echo < 3; ++echo)
            for (const auto& n : phrase)
                play (b, lead, { n.beat + 0.75 * echo, n.length, n.pitch, std::pow (0.4, echo) });
    });
    list.add (5, 8, "lead-octaves.wav", "Lead Octaves", loopMode, 2, 0, [=] (Buffer& b) {
        const std::vector<Note> melody { { 0, 1, A4 }, { 1, 1, C5 }, { 2, 1.5, E5 }, { 3.5, 0.5, D5 },
                                         { 4, 1, C5 }, { 5, 1, A4 }, { 6, 2, C5 } };
        for (const auto& n : melody)
        {
            play (b, saw, n);
            // The doubling copies time and length and plays at 0.45 of the level.
            play (b, saw, { n.beat, n.length, n.pitch + 12, 0.45 });
        }
    });
    list.add (5, 9, "lead-bounce.wav", "Lead Bounce", loopMode, 1, 0, [=] (Buffer& b) {
        const double notes[] = { A4, A4 + 12, E5, C5, A4, E5, C5 + 12, E5 };
        Synth bounce = lead;
        // The decay silences these short notes so early that vibrato would have no time to grow.
        bounce.vibrato = 0.0;
        bounce.decay = 6.0;
        for (int i = 0; i < 8; ++i)
            play (b, bounce, { i * 0.5, 0.2, notes[i], i % 2 ? 0.7 : 1.0 });
    });
}

// Column 7: pads.
void addPads (SoundList& list)
{
    const Synth padSynth = padSynthVoice();
    // Each chord is held for 1.8 s. With the release of 0.5 s it reaches 0.3 s into the next bar,
    // and the last one into the loop's start, where it covers the slow attack.
    auto padChords = [] (Buffer& b, const Synth& s, int bars, int transpose) {
        for (int bar = 0; bar < bars; ++bar)
            for (double p : chordOfBar (bar))
                play (b, s, { bar * 4.0, 3.6, p + transpose });
    };
    list.add (6, 0, "pad-warm.wav", "Warm Pad", loopMode, 2, 0, [=] (Buffer& b) { padChords (b, padSynth, 2, 0); });
    list.add (6, 1, "pad-high.wav", "High Pad", loopMode, 2, 0, [=] (Buffer& b) {
        Synth high = padSynth;
        high.cutoff = 2500.0;
        padChords (b, high, 2, 12);
    });
    list.add (6, 2, "pad-glass.wav", "Glass Pad", loopMode, 4, 0, [=] (Buffer& b) {
        Synth glass = padSynth;
        glass.wave = Wave::triangle;
        glass.cutoff = 4000.0;
        padChords (b, glass, 4, 12);
        // A single higher note on beat 2, taken from the chord of the bar: E5 over A minor, C5
        // over F major.
        for (int bar = 0; bar < 4; ++bar)
            play (b, glass, { bar * 4.0 + 2.0, 1.5, bar % 2 == 0 ? E5 : C5, 0.6 });
    });
    list.add (6, 3, "pad-dark.wav", "Dark Pad", loopMode, 2, 0, [=] (Buffer& b) {
        Synth dark = padSynth;
        dark.cutoff = 450.0;
        dark.level = 0.3;
        padChords (b, dark, 2, -12);
    });
    list.add (6, 4, "pad-drone.wav", "A Drone", loopMode, 2, 0, [=] (Buffer& b) {
        Synth drone = padSynth;
        // The notes end at 4.5 s in a loop of 4 s. The half second that folds back fades just as
        // the 1 s attack rises, so the drone does not drop out at the join.
        drone.attack = 1.0;
        drone.release = 1.0;
        for (double p : { A2, E3, A3 })
            play (b, drone, { 0.0, 7.0, p });
    });
    list.add (6, 5, "pad-swell.wav", "Swell", loopMode, 2, 0, [=] (Buffer& b) {
        Synth swell = padSynth;
        // Longer than the 1.8 s the chords are held, so the level climbs to 0.6 and turns straight
        // into the release.
        swell.attack = 3.0;
        swell.cutoff = 1800.0;
        padChords (b, swell, 2, 0);
    });
    list.add (6, 6, "pad-choir.wav", "Choir Pad", loopMode, 2, 0, [=] (Buffer& b) {
        Synth choir = padSynth;
        choir.wave = Wave::triangle;
        choir.vibrato = 0.08;
        choir.cutoff = 1500.0;
        padChords (b, choir, 2, 0);
    });
    list.add (6, 7, "pad-air.wav", "Air Pad", loopMode, 2, 0, [=] (Buffer& b) {
        Synth air = padSynth;
        air.wave = Wave::sine;
        air.voices = 4;
        air.detuneCents = 20.0;
        air.width = 1.0;
        air.attack = 1.2;
        air.vibrato = 0.05;
        padChords (b, air, 2, 12);
        // a breath of noise under it, in whole cycles of the loop
        Random noise { 1800u };
        Svf band;
        band.q = 0.3;
        const auto n = b.size();
        // The noise level follows two full sine turns over the loop, between 0.2 and 1 of its
        // small share, so it ends at the level it began with.
        for (std::size_t i = 0; i < n; ++i)
        {
            const double p = static_cast<double> (i) / static_cast<double> (n);
            const double v = band.process (noise.next(), 5000.0) * 0.04 * (0.6 + 0.4 * std::sin (twoPi * p * 2.0));
            b.add (i, v, v);
        }
    });
    list.add (6, 8, "pad-wide.wav", "Wide Pad", loopMode, 4, 0, [=] (Buffer& b) {
        Synth wide = padSynth;
        wide.voices = 5;
        wide.detuneCents = 25.0;
        wide.width = 1.0;
        wide.cutoff = 1200.0;
        padChords (b, wide, 4, 0);
        // Adds the root of each bar, an octave above the bass loops, beneath the five-voiced
        // chords.
        for (int bar = 0; bar < 4; ++bar)
            play (b, wide, { bar * 4.0, 3.6, rootOfBar (bar) + 12, 0.8 });
    });
    list.add (6, 9, "pad-fifths.wav", "Fifths Pad", loopMode, 2, 0, [=] (Buffer& b) {
        Synth fifths = padSynth;
        fifths.wave = Wave::square;
        fifths.cutoff = 700.0;
        fifths.level = 0.22;
        for (int bar = 0; bar < 2; ++bar)
            for (double p : { rootOfBar (bar) + 12, rootOfBar (bar) + 19, rootOfBar (bar) + 24 })
                play (b, fifths, { bar * 4.0, 3.6, p });
    });
}

// Column 8: arpeggios.
void addArpeggios (SoundList& list)
{
    // Copied and altered by the two synth arpeggios; the plucked ones do not use it.
    const Synth stab = stabSynth();
    // Writes plucked chord notes in the given order at an even pace. `order` starts again in every
    // bar: six entries over 16 steps run 6, 6 and then 4. The seed goes up with every note.
    auto arpeggio = [] (Buffer& b, int bars, double stepBeats, const std::vector<int>& order, int octave, std::uint32_t seed,
                        double brightness) {
        // Sixteen steps for 0.25 beats and twelve for a third of a beat. The cast cuts off
        // fractions, so a step length should divide the bar evenly.
        const int stepsPerBar = static_cast<int> (4.0 / stepBeats);
        for (int bar = 0; bar < bars; ++bar)
        {
            const auto& chord = chordOfBar (bar);
            for (int s = 0; s < stepsPerBar; ++s)
            {
                const int index = order[static_cast<std::size_t> (s) % order.size()];
                // Indexes from 3 up repeat the chord an octave higher: 5 is the third note plus
                // 12, in A minor 64 + 12 = 76. Indexes must not be negative.
                const double pitch = chord[static_cast<std::size_t> (index % 3)] + 12.0 * (octave + index / 3);
                pluck (b, { bar * 4.0 + s * stepBeats, stepBeats * 0.9, pitch }, seed++, brightness, (s % 2) ? 0.4 : -0.4, 0.4);
            }
        }
    };
    list.add (7, 0, "arp-up.wav", "Arp Up", loopMode, 2, 0, [=] (Buffer& b) { arpeggio (b, 2, 0.25, { 0, 1, 2, 3 }, 1, 900u, 0.5); });
    list.add (7, 1, "arp-down.wav", "Arp Down", loopMode, 2, 0, [=] (Buffer& b) { arpeggio (b, 2, 0.25, { 5, 4, 3, 2, 1, 0 }, 0, 1000u, 0.5); });
    list.add (7, 2, "arp-bounce.wav", "Arp Bounce", loopMode, 2, 0, [=] (Buffer& b) { arpeggio (b, 2, 0.5, { 0, 2, 1, 3 }, 1, 1100u, 0.4); });
    list.add (7, 3, "arp-sparkle.wav", "Sparkle", loopMode, 2, 0, [=] (Buffer& b) { arpeggio (b, 2, 0.25, { 3, 5, 4, 6 }, 1, 1200u, 0.7); });
    list.add (7, 4, "arp-synth.wav", "Synth Arp", loopMode, 2, 0, [=] (Buffer& b) {
        Synth s = stab;
        s.cutoff = 1800.0;
        s.voices = 1;
        for (int bar = 0; bar < 2; ++bar)
            for (int i = 0; i < 8; ++i)
                play (b, s, { bar * 4.0 + i * 0.5, 0.4, chordOfBar (bar)[static_cast<std::size_t> (i % 3)] + 12 });
    });
    list.add (7, 5, "arp-slow.wav", "Slow Arp", loopMode, 4, 0, [=] (Buffer& b) { arpeggio (b, 4, 1.0, { 0, 1, 2, 1 }, 0, 1300u, 0.3); });
    list.add (7, 6, "arp-bells.wav", "Bells", loopMode, 1, 0, [] (Buffer& b) {
        Synth bell;
        bell.wave = Wave::sine;
        bell.decay = 4.0;
        bell.release = 0.4;
        bell.level = 0.35;
        bell.width = 0.6;
        bell.voices = 2;
        bell.detuneCents = 4.0;
        // Alternates A5 and C6, both in either chord of the cycle, as a one-bar loop needs.
        for (int i = 0; i < 4; ++i)
            play (b, bell, { i * 1.0, 0.9, (i % 2 ? C5 : A4) + 12 });
    });
    list.add (7, 7, "arp-triplets.wav", "Arp Triplets", loopMode, 2, 0, [=] (Buffer& b) {
        arpeggio (b, 2, 1.0 / 3.0, { 0, 1, 2 }, 1, 1400u, 0.5);
    });
    list.add (7, 8, "arp-leaps.wav", "Arp Leaps", loopMode, 2, 0, [=] (Buffer& b) {
        arpeggio (b, 2, 0.25, { 0, 3, 1, 4, 2, 5 }, 0, 1500u, 0.6);
    });
    list.add (7, 9, "arp-saw.wav", "Saw Arp", loopMode, 2, 0, [=] (Buffer& b) {
        Synth s = stab;
        s.cutoff = 2200.0;
        s.cutoffEnvelope = 1500.0;
        s.release = 0.03;
        for (int bar = 0; bar < 2; ++bar)
            for (int i = 0; i < 16; ++i)
                play (b, s, { bar * 4.0 + i * 0.25, 0.18, chordOfBar (bar)[static_cast<std::size_t> (i % 3)] + (i % 4 == 3 ? 24 : 12),
                              i % 4 == 0 ? 1.0 : 0.65 });
    });
}

// Column 9: effect one-shots.
void addEffects (SoundList& list)
{
    const Synth stab = stabSynth();
    list.add (8, 0, "fx-riser.wav", "Riser", oneShotMode, 0, 4.0, [] (Buffer& b) {
        Random noise { 61u };
        Svf sweep;
        sweep.q = 0.3;
        double phase = 0.0;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double p = static_cast<double> (i) / static_cast<double> (n);
            // The phase is in cycles. The tone climbs from 200 to 2000 Hz and, with p squared,
            // does most of it near the end.
            phase += (200.0 + 1800.0 * p * p) / rate;
            // Noise and tone grow with p; the last factor takes them to zero over the final
            // eightieth, 50 ms of 4 s, so that the stop does not click.
            const double v = (sweep.process (noise.next(), 300.0 + 7000.0 * p * p) * 0.8 + 0.3 * std::sin (twoPi * phase)) * p
                             * std::min (1.0, (1.0 - p) * 80.0);
            b.add (i, v * pan (std::sin (p * 12.0) * 0.5, false), v * pan (std::sin (p * 12.0) * 0.5, true));
        }
    });
    list.add (8, 1, "fx-downlifter.wav", "Downlifter", oneShotMode, 0, 2.0, [] (Buffer& b) {
        Random noise { 62u };
        Svf sweep;
        sweep.q = 0.4;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double p = static_cast<double> (i) / static_cast<double> (n);
            // The band falls from 8200 to 200 Hz while the level goes down to zero.
            const double v = sweep.process (noise.next(), 8000.0 * (1.0 - p) * (1.0 - p) + 200.0) * (1.0 - p);
            b.add (i, v, v);
        }
    });
    list.add (8, 2, "fx-impact.wav", "Impact", oneShotMode, 0, 2.0, [] (Buffer& b) {
        kick (b, 0, 1.0, 0.7);
        crash (b, 0, 0.6, 63u);
    });
    list.add (8, 3, "fx-zap.wav", "Zap", oneShotMode, 0, 0.4, [] (Buffer& b) {
        double phase = 0.0;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            // Falls from 3080 towards 80 Hz; the phase is summed in cycles, as oscillator()
            // expects.
            phase += (3000.0 * std::exp (-t * 14.0) + 80.0) / rate;
            const double v = oscillator (Wave::square, phase) * std::exp (-t * 8.0) * 0.5;
            b.add (i, v, v);
        }
    });
    list.add (8, 4, "fx-laser.wav", "Laser", oneShotMode, 0, 0.8, [] (Buffer& b) {
        double phase = 0.0;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            // A 9 Hz wobble swings the pitch between 600 and 1800 Hz, and the decay pulls the
            // whole swing down.
            phase += (1200.0 + 600.0 * std::sin (twoPi * 9.0 * t)) * std::exp (-t * 2.0) / rate;
            const double v = oscillator (Wave::saw, phase) * std::exp (-t * 4.0) * 0.4;
            // Time serves as position here: over 0.8 s the sound moves from -0.5 to 0.3. A much
            // longer sound would leave the range of pan().
            b.add (i, v * pan (-0.5 + t, false), v * pan (-0.5 + t, true));
        }
    });
    list.add (8, 5, "fx-noise-sweep.wav", "Noise Sweep", oneShotMode, 0, 2.0, [] (Buffer& b) {
        Random noise { 65u };
        Svf sweep;
        sweep.q = 0.15;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double p = static_cast<double> (i) / static_cast<double> (n);
            // Filter and level follow the same half sine, up to 6300 Hz in the middle and back,
            // while the sound crosses from left to right.
            const double cutoff = 300.0 + 6000.0 * std::sin (std::numbers::pi * p);
            const double v = sweep.process (noise.next(), cutoff) * std::sin (std::numbers::pi * p) * 0.5;
            b.add (i, v * pan (2.0 * p - 1.0, false), v * pan (2.0 * p - 1.0, true));
        }
    });
    list.add (8, 6, "fx-chord-hit.wav", "Chord Hit", oneShotMode, 0, 1.5, [stab] (Buffer& b) {
        Synth hit = stab;
        // Held for 0.25 s and released over 1 s, so the chord is silent before the 1.5 s are over.
        hit.release = 1.0;
        hit.decay = 2.5;
        for (double p : { A3, C4, E4, A4 })
            play (b, hit, { 0.0, 0.5, p });
    });
    list.add (8, 7, "fx-sub-drop.wav", "Sub Drop", oneShotMode, 0, 1.5, [] (Buffer& b) {
        double phase = 0.0;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            // A2 is 110 Hz, times 1.5 at the start and nearing 0.5.
            phase += midiToHz (A2) * (0.5 + std::exp (-t * 2.5)) / rate; // from E3 down to A1
            const double v = std::sin (twoPi * phase) * std::min (1.0, t * 200.0) * std::exp (-t * 1.8);
            b.add (i, v, v);
        }
    });
    list.add (8, 8, "fx-reverse-crash.wav", "Reverse Crash", oneShotMode, 0, 2.0, [] (Buffer& b) {
        // a crash played backwards, ending on its attack
        Buffer forward (b.size(), false);
        crash (forward, 0, 1.0, 66u);
        const auto n = b.size();
        const std::size_t fade = rate / 200; // 5 ms, so the cut after the attack does not click
        for (std::size_t i = 0; i < n; ++i)
        {
            // Reaches 0 on the last frame, which is the crash's first.
            const double g = std::min (1.0, static_cast<double> (n - 1 - i) / static_cast<double> (fade));
            b.add (i, forward.left[n - 1 - i] * g, forward.right[n - 1 - i] * g);
        }
    });
    list.add (8, 9, "fx-bleeps.wav", "Bleeps", oneShotMode, 0, 1.0, [] (Buffer& b) {
        const double notes[] = { A4 + 12, E5 + 12, C5 + 12, G4 + 12, A4 + 24, E5, D5 + 12, A4 + 12 };
        // Integer division gives 5512, so eight bleeps take 44096 of the 44100 frames and all fit.
        const int stepFrames = framesPerBeat / 4;
        for (int s = 0; s < 8; ++s)
        {
            const double hz = midiToHz (notes[s]);
            const double position = s % 2 ? 0.5 : -0.5;
            for (int i = 0; i < stepFrames; ++i)
            {
                const double t = static_cast<double> (i) / rate;
                // The pitch is fixed within a bleep, so hz * t is the phase in cycles. The rise
                // over half a millisecond softens each start.
                const double v = oscillator (Wave::square, hz * t) * std::exp (-t * 25.0) * std::min (1.0, t * 2000.0) * 0.4;
                b.add (static_cast<std::size_t> (s * stepFrames + i), v * pan (position, false), v * pan (position, true));
            }
        }
    });
}

// Column 10: texture loops.
void addTextures (SoundList& list)
{
    const Synth padSynth = padSynthVoice();
    list.add (9, 0, "tex-vinyl.wav", "Vinyl", loopMode, 2, 0, [] (Buffer& b) {
        Random noise { 71u }, clicks { 72u };
        LowPass hiss;
        for (std::size_t i = 0; i < b.size(); ++i)
        {
            double v = hiss.process (noise.next(), 3000.0) * 0.15;
            // The values are spread over -1..1, so this is true for 0.035 percent of the frames,
            // about 15 clicks a second. A second draw then gives the click its size and sign.
            if (clicks.next() > 0.9993)
                v += clicks.next() * 0.8;
            b.add (i, v, v * 0.9);
        }
    });
    list.add (9, 1, "tex-wind.wav", "Wind", loopMode, 4, 0, [] (Buffer& b) {
        Random left { 73u }, right { 74u };
        Svf fl, fr;
        fl.q = fr.q = 0.2;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double p = static_cast<double> (i) / static_cast<double> (n);
            // whole cycles over the loop, so it joins smoothly
            const double cutoff = 700.0 + 500.0 * std::sin (twoPi * p * 2.0);
            const double level = 0.5 + 0.2 * std::sin (twoPi * p);
            // Separate noise on each side and a band one tenth higher on the right keep the wind
            // wide.
            b.add (i, fl.process (left.next(), cutoff) * level, fr.process (right.next(), cutoff * 1.1) * level);
        }
    });
    list.add (9, 2, "tex-pulse.wav", "Pulse", loopMode, 1, 0, [] (Buffer& b) {
        for (int s = 0; s < 16; ++s)
            for (int i = 0; i < framesPerBeat / 4; ++i)
            {
                const double t = static_cast<double> (i) / rate;
                const double v = std::sin (twoPi * midiToHz (A4 + 12) * t) * std::exp (-t * 40.0) * (s % 4 == 0 ? 0.5 : 0.25);
                // The beat's first tick is twice as loud, and ticks alternate between the sides.
                // The start multiplies before it divides, so the sixteenths do not drift.
                b.add (static_cast<std::size_t> (s) * framesPerBeat / 4 + i, v * pan (s % 2 ? 0.6 : -0.6, false),
                       v * pan (s % 2 ? 0.6 : -0.6, true));
            }
    });
    list.add (9, 3, "tex-gated.wav", "Gated Pad", loopMode, 2, 0, [=] (Buffer& b) {
        Synth gated = padSynth;
        // Short attack and release turn the soft pad into hard chops: each sounds for about 0.145
        // s of its 0.25 s step.
        gated.attack = 0.005;
        gated.release = 0.02;
        for (int bar = 0; bar < 2; ++bar)
            for (int s = 0; s < 8; ++s)
                for (double p : chordOfBar (bar))
                    play (b, gated, { bar * 4.0 + s * 0.5, 0.25, p + 12 });
    });
    list.add (9, 4, "tex-bubbles.wav", "Bubbles", loopMode, 2, 0, [] (Buffer& b) {
        // Draws only the place of each bubble; pitch and time follow the step.
        Random where { 75u };
        const double notes[] = { A4, C5, E5, A4 + 12, E4 };
        for (int s = 0; s < 16; ++s)
        {
            const double hz = midiToHz (notes[s % 5] + 12);
            const auto at = static_cast<std::size_t> (s) * framesPerBeat / 2;
            const double position = where.next() * 0.8;
            chirp (b, at, rate / 10, hz, 2.0, 30.0, 0.4, position);
        }
    });
    list.add (9, 5, "tex-tape.wav", "Tape Loop", loopMode, 4, 0, [] (Buffer& b) {
        Synth tape;
        tape.wave = Wave::triangle;
        tape.vibrato = 0.25;
        tape.attack = 0.2;
        tape.release = 0.6;
        tape.cutoff = 1200.0;
        tape.level = 0.3;
        tape.voices = 2;
        tape.width = 0.7;
        tape.detuneCents = 5.0;
        for (int bar = 0; bar < 4; ++bar)
        {
            play (b, tape, { bar * 4.0, 1.8, bar % 2 == 0 ? E4 : F4 });
            // C4 belongs to both chords, so it may follow either first note. With a release of 0.6
            // s the notes overlap, which smears them like an old tape.
            play (b, tape, { bar * 4.0 + 2.0, 1.8, C4 });
        }
    });
    list.add (9, 6, "tex-heartbeat.wav", "Heartbeat", loopMode, 1, 0, [] (Buffer& b) {
        kick (b, 0, 0.7, 0.6);
        // The softer second thump comes a third of a beat later; the pair returns on beat 2.
        kick (b, framesPerBeat / 3, 0.5, 0.6);
        kick (b, 2 * framesPerBeat, 0.7, 0.6);
        kick (b, 2 * framesPerBeat + framesPerBeat / 3, 0.5, 0.6);
    });
    list.add (9, 7, "tex-rain.wav", "Rain", loopMode, 2, 0, [] (Buffer& b) {
        Random noise { 76u }, drops { 77u };
        LowPass bed;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double v = bed.process (noise.next(), 1800.0) * 0.2;
            b.add (i, v, v * 0.8);
        }
        // drops tuned to the notes of A minor, scattered over the loop
        const double notes[] = { A4 + 12, C5 + 12, E5 + 12, G4 + 12, D5 + 12 };
        for (int d = 0; d < 40; ++d)
        {
            // Brings the draw from -1..1 to 0 up to just below 1, so the start lies inside the
            // loop; a drop near the end rings on into the start. Each drop takes two draws, time
            // and then place, and swapping them would move every drop.
            const auto at = static_cast<std::size_t> ((drops.next() * 0.5 + 0.5) * static_cast<double> (n));
            const double hz = midiToHz (notes[d % 5]);
            const double position = drops.next() * 0.9;
            chirp (b, at, rate / 25, hz, 4.0, 90.0, 0.5, position);
        }
    });
    list.add (9, 8, "tex-tick-tock.wav", "Tick Tock", loopMode, 1, 0, [] (Buffer& b) {
        for (int e = 0; e < 8; ++e)
        {
            const double hz = e % 2 ? 1320.0 : 1760.0; // E6 and A6
            const double position = e % 2 ? 0.4 : -0.4;
            const auto at = static_cast<std::size_t> (e) * framesPerBeat / 2;
            for (int i = 0; i < rate / 20; ++i)
            {
                const double t = static_cast<double> (i) / rate;
                const double v = std::sin (twoPi * hz * t) * std::exp (-t * 110.0) * 0.6;
                b.add (at + i, v * pan (position, false), v * pan (position, true));
            }
            // The hat falls a sixteenth after each tick, on the opposite side.
            hat (b, at + framesPerBeat / 4, 0.12, 780u + static_cast<std::uint32_t> (e), 60.0, -position);
        }
    });
    list.add (9, 9, "tex-breath.wav", "Breath", loopMode, 2, 0, [] (Buffer& b) {
        Random left { 78u }, right { 79u };
        Svf fl, fr;
        fl.q = fr.q = 0.5;
        const auto n = b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const double p = static_cast<double> (i) / static_cast<double> (n);
            // in and out once a bar, the band following the breath
            const double swell = std::pow (std::sin (std::numbers::pi * p * 2.0), 2.0);
            // The swell is 0 at the start, the middle and the end of the two bars and peaks
            // between them, so the loop joins in silence. The band moves with it from 500 to 2000
            // Hz.
            const double cutoff = 500.0 + 1500.0 * swell;
            b.add (i, fl.process (left.next(), cutoff) * swell * 0.6, fr.process (right.next(), cutoff * 1.05) * swell * 0.6);
        }
    });
}

std::vector<Sound> makeSounds()
{
    // Only collects descriptions; no sound is computed until main calls `render`. Each function
    // fills its own column with ten rows, 100 pads in all.
    SoundList list;
    addDrumLoops (list);
    addPercussionLoops (list);
    addDrumHits (list);
    addBassLoops (list);
    addChordLoops (list);
    addLeadLoops (list);
    addPads (list);
    addArpeggios (list);
    addEffects (list);
    addTextures (list);
    return list.sounds;
}

//==============================================================================
void putLittleEndian (std::string& out, std::uint32_t value, int bytes)
{
    // Lowest byte first, as WAV demands: 44100 is 0xAC44 and becomes 44 AC 00 00.
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}

std::string makeWav (const Buffer& b)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i)
        peak = std::max ({ peak, std::abs (b.left[i]), std::abs (b.right[i]) });
    // One gain for both channels, so the stereo balance stays: a peak of 0.5 gives 1.58. A silent
    // buffer gets 0 instead of a division by zero.
    const double gain = peak > 0.0 ? targetPeak / peak : 0.0;

    const auto frames = static_cast<std::uint32_t> (b.size());
    // Two channels of two bytes. The longest loop, four bars, has 352800 frames and needs about
    // 1.4 MB, far below what the 32-bit field holds.
    const std::uint32_t dataBytes = frames * 4;
    std::string out;
    out.reserve (44 + dataBytes);
    out += "RIFF";
    // The size field counts what follows it: 36 more header bytes and the samples.
    putLittleEndian (out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLittleEndian (out, 16, 4);
    putLittleEndian (out, 1, 2); // PCM
    putLittleEndian (out, 2, 2);
    putLittleEndian (out, rate, 4);
    putLittleEndian (out, rate * 4, 4);
    putLittleEndian (out, 4, 2);
    putLittleEndian (out, 16, 2);
    out += "data";
    putLittleEndian (out, dataBytes, 4);
    for (std::size_t i = 0; i < b.size(); ++i)
        for (double v : { b.left[i], b.right[i] })
        {
            // The peak lands at about 25886 of 32767. Casting to unsigned below keeps the bit
            // pattern of negative samples for the byte writer.
            const auto sample = static_cast<std::int16_t> (std::lround (std::clamp (v * gain, -1.0, 1.0) * 32767.0));
            putLittleEndian (out, static_cast<std::uint16_t> (sample), 2);
        }
    return out;
}

// Escapes quotes and backslashes only, so texts passed in must be free of line breaks and other
// control characters.
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out.push_back ('\\');
        out.push_back (c);
    }
    return out + "\"";
}

std::string makeManifest (const std::vector<Sound>& sounds)
{
    // Both lists are indexed by the column number that the add functions pass, so moving a column
    // means moving its entries here.
    const char* columnNames[] = { "Drums", "Percussion", "Drum Hits", "Bass", "Chords", "Leads", "Pads", "Arps", "Effects", "Textures" };
    // Each column's mini effect (its XY pad), chosen for what the column holds.
    const char* columnEffects[] = { "Crush", "Fast Gate", "Big Bright Hall", "Low-Pass", "Flangus",
                                    "Delay", "Freezer", "Infinite Delay", "Jet-Up", "Low Phaser" };
    std::ostringstream out;
    out << "{\n  \"format\": 1,\n  \"name\": " << quoted (packName) << ",\n"
        << "  \"productId\": \"com.tarnweld.default.starter\",\n  \"bpm\": 120,\n  \"quantize\": 4,\n"
        << "  \"key\": \"A minor\",\n  \"columnCount\": 10,\n  \"rowCount\": 10,\n  \"columns\": [";
    for (int c = 0; c < 10; ++c)
        out << (c == 0 ? "\n" : ",\n") << "    { \"column\": " << c << ", \"name\": " << quoted (columnNames[c])
            << ", \"effect\": " << quoted (columnEffects[c]) << " }";
    out << "\n  ],\n  \"pads\": [";
    bool first = true;
    for (const auto& s : sounds)
    {
        // The same length main gives the buffer, so the manifest matches the WAV without opening
        // it.
        const auto frames = framesOf (s);
        char seconds[32];
        // Formatted apart from the stream to get six fixed decimals: two bars give 4.000000.
        std::snprintf (seconds, sizeof (seconds), "%.6f", static_cast<double> (frames) / rate);
        // One-shots have no musical length and write 0.
        const auto beats = s.playMode == loopMode ? s.bars * beatsPerBar : 0;
        // The comma goes before each entry but the first, because JSON allows none after the last.
        out << (first ? "\n" : ",\n") << "    { \"file\": " << quoted (s.file) << ", \"name\": " << quoted (s.name)
            << ", \"column\": " << s.column << ", \"row\": " << s.row << ", \"playMode\": " << s.playMode
            << ", \"beats\": " << beats << ", \"frames\": " << frames << ", \"duration\": " << seconds << " }";
        first = false;
    }
    out << "\n  ]\n}\n";
    return out.str();
}

bool writeAtomically (const std::filesystem::path& path, const std::string& bytes)
{
    auto temporary = path;
    // The temporary file lies beside its target, so the rename stays within one file system and
    // readers see either the old file or the complete new one.
    temporary += ".tmp";
    {
        std::ofstream file (temporary, std::ios::binary | std::ios::trunc);
        // If the file could not be opened, the write fails as well, so this one check covers both.
        if (! file.write (bytes.data(), static_cast<std::streamsize> (bytes.size())))
        {
            std::cerr << "default_pack_generator: cannot write " << temporary << "\n";
            return false;
        }
    }
    std::error_code error;
    // Runs after the block above has closed the file, since its bytes must be out and Windows
    // would not rename it while open. The error code keeps a failure from throwing.
    std::filesystem::rename (temporary, path, error);
    if (error)
    {
        std::cerr << "default_pack_generator: cannot rename " << temporary << ": " << error.message() << "\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: default_pack_generator <output folder> [<stamp file>]\n";
        // Wrong usage answers 2, a failure while working 1.
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path (argv[1]) / packName;
    std::error_code error;
    // An existing folder is no error, so the tool can run again over its earlier output.
    std::filesystem::create_directories (folder, error);
    if (error)
    {
        std::cerr << "default_pack_generator: cannot create " << folder << ": " << error.message() << "\n";
        return 1;
    }
    const auto sounds = makeSounds();
    for (const auto& sound : sounds)
    {
        // One buffer per sound, freed before the next, so only a single sound is in memory at a
        // time. The flag decides whether tails fold back or are dropped.
        Buffer buffer (framesOf (sound), sound.playMode == loopMode);
        sound.render (buffer);
        if (! writeAtomically (folder / sound.file, makeWav (buffer)))
            return 1;
    }
    // Written after all the sounds, so a run that breaks off has not yet put out a manifest naming
    // files it did not write.
    if (! writeAtomically (folder / manifestName, makeManifest (sounds)))
        return 1;
    // Last of all: a failure above returns early and leaves the stamp untouched, so the build sees
    // the work as not done.
    if (argc == 3 && ! writeAtomically (argv[2], "done\n"))
        return 1;
    return 0;
}
