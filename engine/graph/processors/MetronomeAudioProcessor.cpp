#include "engine/graph/processors/MetronomeAudioProcessor.h"

#include "audio_engine/clocks/BeatClock.h"
#include "effects/zelp/Primitives.h"
#include "resources/Resources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quelbrane_engine
{
namespace metronomesounds
{
// Resampled sounds are pulled from the resampler in chunks of this many samples.
constexpr int resampleChunk = 1024;

// Sounds far longer than any click are refused rather than loaded.
constexpr juce::int64 longestSound = 10 * 192000;

// A tick and an accent boundary this close (milliseconds) are the same moment.
constexpr double accentToleranceMs = 0.5;

// A tick this little before the block's start (milliseconds, far below a sample) lies on it:
// a tick on the line between two blocks may come out a rounding error outside both.
constexpr double blockStartToleranceMs = 1.0e-6;

/** Reads a compiled-in WAV sound into a two-channel buffer at `rate`: as stored when its
    rate is the same, else resampled to its full length at `rate` plus a margin of 32
    samples for the resampler's delay. A sound that cannot be read leaves `out` as it was. */
void read (const char* name, double rate, juce::AudioBuffer<float>& out)
{
    const auto resource = resources::get (name);
    if (! resource.exists())
        return;
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (resource.data, resource.size, false), true));
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0
        || reader->lengthInSamples > longestSound)
        return;

    const auto length = static_cast<int> (reader->lengthInSamples);
    if (reader->sampleRate == rate)
    {
        juce::AudioBuffer<float> stored (2, length);
        if (reader->read (&stored, 0, length, 0, true, true))
            out = std::move (stored);
        return;
    }

    const auto resampledLength = static_cast<int> (std::lround (length * rate / reader->sampleRate)) + 32;
    juce::AudioFormatReaderSource source (reader.get(), false);
    juce::ResamplingAudioSource resampler (&source, false, 2);
    resampler.setResamplingRatio (reader->sampleRate / rate);
    resampler.prepareToPlay (resampleChunk, rate);
    juce::AudioBuffer<float> resampled (2, resampledLength);
    for (int position = 0; position < resampledLength; position += resampleChunk)
    {
        const juce::AudioSourceChannelInfo chunk (&resampled, position, std::min (resampleChunk, resampledLength - position));
        resampler.getNextAudioBlock (chunk);
    }
    resampler.releaseResources();
    out = std::move (resampled);
}

/** The offset handed to the clock: in the clock's own milliseconds, and within one step of
    the grid (the grid repeats every step, so the boundaries found are the same). */
double clockOffset (double offsetMs, double gridMs, double clockMsPerMs)
{
    return (gridMs > 0.0 ? std::fmod (offsetMs, gridMs) : offsetMs) * clockMsPerMs;
}
} // namespace metronomesounds

MetronomeAudioProcessor::MetronomeAudioProcessor() : vorx::VorxAudioProcessor ("Metronome", 0, 2) {}

MetronomeAudioProcessor::~MetronomeAudioProcessor() = default;

const char* MetronomeAudioProcessor::getSoundName (int set, bool accent) noexcept
{
    static constexpr const char* clicks[numSoundSets] = { "metronome/click-1.wav", "metronome/click-2.wav",
                                                          "metronome/click-3.wav", "metronome/click-4.wav" };
    static constexpr const char* accents[numSoundSets] = { "metronome/accent-1.wav", "metronome/accent-2.wav",
                                                           "metronome/accent-3.wav", "metronome/accent-4.wav" };
    const auto index = static_cast<std::size_t> (set >= 0 && set < numSoundSets ? set : 0);
    return accent ? accents[index] : clicks[index];
}

void MetronomeAudioProcessor::setClock (clocks::BeatClock* newClock) noexcept
{
    clock.store (newClock, std::memory_order_release);
}

void MetronomeAudioProcessor::setEnabled (bool on, int newTickFraction) noexcept
{
    tickFraction.store (newTickFraction, std::memory_order_relaxed);
    enabled.store (on, std::memory_order_relaxed);
}

void MetronomeAudioProcessor::setAccentFraction (int fraction) noexcept
{
    accentFraction.store (fraction, std::memory_order_relaxed);
}

void MetronomeAudioProcessor::setMuted (bool shouldMute) noexcept
{
    muted.store (shouldMute, std::memory_order_relaxed);
}

void MetronomeAudioProcessor::setSoundSet (int index)
{
    const std::lock_guard<core::CheckedMutex> lock (loaderLock);
    if (index == soundSet.load (std::memory_order_relaxed))
        return;
    soundSet.store (index, std::memory_order_relaxed);
    const double rate = sampleRate.load (std::memory_order_acquire);
    if (rate <= 0.0)
        return;

    // Claim the idle bank, taking back a set that still waits (its bank was never played):
    // the audio thread swaps only a ready bank, so while this loads, the current bank stays
    // the current one and the audio thread never reads the bank written here. The exchange
    // can fail only when the audio thread swapped meanwhile; then the bank bit is fresh.
    auto state = bankState.load (std::memory_order_acquire);
    while (! bankState.compare_exchange_strong (state, (state & currentBankMask) | loading, std::memory_order_acq_rel,
                                                std::memory_order_acquire))
    {
    }
    const auto current = state & currentBankMask;
    loadSoundSet (index, banks[current ^ 1u], rate);
    // Publishes the loaded buffers to the audio thread's acquiring swap.
    bankState.store (current | ready, std::memory_order_release);
}

std::int64_t MetronomeAudioProcessor::getSoundLength (bool accent) const
{
    const auto& bank = banks[bankState.load (std::memory_order_acquire) & currentBankMask];
    return accent ? bank.accent.getNumSamples() : bank.normal.getNumSamples();
}

void MetronomeAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    const std::lock_guard<core::CheckedMutex> lock (loaderLock);
    const double rate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 0.0;
    // No block runs now: the current bank is reloaded for the new rate and any waiting set
    // is dropped (the current bank gets the latest set anyway). A click cut off by the last
    // release would index the reloaded sound, so nothing sounds after a prepare.
    const auto current = bankState.load (std::memory_order_acquire) & currentBankMask;
    if (rate > 0.0)
        loadSoundSet (soundSet.load (std::memory_order_relaxed), banks[current], rate);
    bankState.store (current | idle, std::memory_order_release);
    remaining = -1;
    accentSounding = false;
    sampleRate.store (rate, std::memory_order_release);
}

void MetronomeAudioProcessor::releaseResources()
{
    const std::lock_guard<core::CheckedMutex> lock (loaderLock);
    sampleRate.store (0.0, std::memory_order_release);
}

void MetronomeAudioProcessor::loadSoundSet (int index, Bank& bank, double rate)
{
    const int set = index >= 0 && index < numSoundSets ? index : 0;
    metronomesounds::read (getSoundName (set, false), rate, bank.normal);
    metronomesounds::read (getSoundName (set, true), rate, bank.accent);
}

void MetronomeAudioProcessor::takeWaitingBank() noexcept
{
    auto state = bankState.load (std::memory_order_acquire);
    if ((state & phaseMask) != ready)
        return;
    // Fails only when a loader took the waiting bank back to replace it; the new set then
    // starts at a later click.
    bankState.compare_exchange_strong (state, ((state & currentBankMask) ^ 1u) | idle, std::memory_order_acq_rel,
                                       std::memory_order_relaxed);
}

void MetronomeAudioProcessor::addSound (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& sound,
                                        int soundStart, int outStart, int numSamples) const noexcept
{
    if (numSamples <= 0 || soundStart < 0 || soundStart + numSamples > sound.getNumSamples())
        return;
    const int channels = std::min ({ 2, out.getNumChannels(), sound.getNumChannels() });
    for (int channel = 0; channel < channels; ++channel)
        zelp::addFloats (out.getWritePointer (channel, outStart), sound.getReadPointer (channel, soundStart), numSamples);
}

void MetronomeAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const double rate = sampleRate.load (std::memory_order_acquire);
    const auto* sessionClock = clock.load (std::memory_order_acquire);
    if (rate <= 0.0 || sessionClock == nullptr)
        return;
    const int tailEnd = playTail (buffer);
    if (! sessionClock->isSyncSource())
        return;
    startClicks (buffer, *sessionClock, rate, tailEnd);
}

int MetronomeAudioProcessor::playTail (juce::AudioBuffer<float>& buffer) noexcept
{
    if (remaining <= 0)
        return 0;
    const auto& bank = banks[bankState.load (std::memory_order_acquire) & currentBankMask];
    const auto& sound = accentSounding ? bank.accent : bank.normal;
    const auto n = std::min<std::int64_t> (remaining, buffer.getNumSamples());
    addSound (buffer, sound, static_cast<int> (sound.getNumSamples() - remaining), 0, static_cast<int> (n));
    remaining -= n;
    if (remaining <= 0)
        accentSounding = false;
    return static_cast<int> (n);
}

void MetronomeAudioProcessor::startClicks (juce::AudioBuffer<float>& buffer, const clocks::BeatClock& sessionClock,
                                           double rate, int firstFreeSample) noexcept
{
    const int tick = tickFraction.load (std::memory_order_relaxed);
    const int accentGrid = accentFraction.load (std::memory_order_relaxed);
    const double tickMs = sessionClock.getQuantizeLengthMs (tick);
    // No tick length (tempo 0, or 1000 bpm and above): nothing to step by, so no clicks.
    if (! (tickMs > 0.0))
        return;
    const double accentMs = sessionClock.getQuantizeLengthMs (accentGrid);
    const double clockMsPerMs = sessionClock.getRateFactor();
    const int numSamples = buffer.getNumSamples();
    const double blockMs = numSamples * 1000.0 / rate;

    // The clock stands at the block's end. Each step asks for the tick nearest a point `off`
    // after the block's start (offset off - blockMs) and for the accent boundary nearest the
    // same point; x is then that tick's place in the block. The first point is the block's
    // start, every later one the tick after the last found, so every tick of the block is
    // found once and each is judged against its own accent boundary.
    double off = 0.0;
    while (remaining <= 0 && off < blockMs && sessionClock.isRunning() && enabled.load (std::memory_order_relaxed)
           && ! muted.load (std::memory_order_relaxed))
    {
        const double a = sessionClock.getNearestBoundaryDistance (
            tick, metronomesounds::clockOffset (off - blockMs, tickMs, clockMsPerMs));
        const double b = sessionClock.getNearestBoundaryDistance (
            accentGrid, metronomesounds::clockOffset (off - blockMs, accentMs, clockMsPerMs));
        const double found = a + off;
        const double x = found < 0.0 && found > -metronomesounds::blockStartToleranceMs ? 0.0 : found;
        // A tick inside the block, after the end of any click that ended in it.
        const bool inBlock = x >= 0.0 && x < blockMs;
        const int start = inBlock ? std::min (numSamples, static_cast<int> (std::lround (x * rate / 1000.0))) : -1;
        if (inBlock && start >= firstFreeSample)
        {
            // A new sound set starts on a click, never inside one.
            takeWaitingBank();
            const auto& bank = banks[bankState.load (std::memory_order_acquire) & currentBankMask];
            accentSounding = std::abs (a - b) <= metronomesounds::accentToleranceMs;
            const auto& sound = accentSounding ? bank.accent : bank.normal;
            const auto length = static_cast<std::int64_t> (sound.getNumSamples());
            const auto n = std::min<std::int64_t> (numSamples - start, length);
            addSound (buffer, sound, 0, start, static_cast<int> (n));
            firstFreeSample = start + static_cast<int> (n);
            remaining = length - n;
            if (remaining <= 0)
                accentSounding = false;
        }
        // Half a tick at least, so the walk ends however the clock answers.
        off = std::max (x + tickMs, off + tickMs / 2.0);
    }
}
} // namespace quelbrane_engine
