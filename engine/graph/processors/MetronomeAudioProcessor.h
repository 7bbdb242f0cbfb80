#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"
#include "foundation/core/RealtimeChecks.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace clocks
{
class BeatClock;
}

namespace quelbrane_engine
{
/** The metronome: adds a click to the session's output on every tick of the session clock
    while it is on, with the accent sound when the tick also falls on a boundary of the
    longer accent grid (a bar). Ticks and accents are quantise indexes of the beat clock
    (4 = one beat, 6 = four beats, 8 = sixteen beats).

    The session audio processor owns it, gives it the session clock at every prepare, and
    runs processBlock after the clock has advanced over the block and after the recording
    tap, so the click is heard but never recorded. Clicks are sample-exact: each starts on
    the sample nearest its tick; a click longer than the block goes on over the next
    blocks, and no new click starts while one sounds.

    Sounds: four sound sets, a normal and an accent click each, compiled into the program
    (see getSoundName). Two banks hold a set each; the audio thread plays the current one
    while a new set is loaded into the other, which takes over at the next click.

    Threads:
    - processBlock: the audio thread, inside the session's block. It never allocates, locks
      or waits.
    - prepareToPlay and releaseResources: the message thread, never during a block (the
      session prepares its tree while it does not render).
    - setClock, setEnabled, setAccentFraction, setMuted: any thread; they store atomics the
      next block reads.
    - setSoundSet: any control thread. Loads run one at a time on the caller's thread into
      the idle bank and hand it over through a three-state handshake (see `bankState`), so
      a loader never writes a bank the audio thread may play.
    Construct and delete on the message thread. */
class MetronomeAudioProcessor : public vorx::VorxAudioProcessor
{
public:
    static constexpr int numSoundSets = 4;

    MetronomeAudioProcessor();
    ~MetronomeAudioProcessor() override;

    /** The compiled-in resource of a sound set's normal or accent click, such as
        "metronome/click-1.wav" for set 0; sets outside 0..3 name set 0's sounds. */
    static const char* getSoundName (int soundSet, bool accent) noexcept;

    /** The clock whose ticks are clicked; null (the start) clicks nothing. Not owned: it
        must outlive every block rendered with it (the session's clock outlives the tree). */
    void setClock (clocks::BeatClock* clock) noexcept;

    void setEnabled (bool on, int tickFraction) noexcept;
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    void setAccentFraction (int fraction) noexcept;
    int getAccentFraction() const noexcept { return accentFraction.load (std::memory_order_relaxed); }
    void setMuted (bool muted) noexcept;

    /** Chooses the sound set; an index outside 0..3 plays set 0. While prepared, the set is
        loaded at once into the idle bank and takes over at the next click; a second change
        before that click replaces the waiting set. Otherwise the next prepare loads it. */
    void setSoundSet (int index);
    int getSoundSet() const noexcept { return soundSet.load (std::memory_order_relaxed); }

    /** Samples of the current bank's normal or accent sound (0 when nothing is loaded).
        Message thread, while no block runs. */
    std::int64_t getSoundLength (bool accent) const;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using vorx::VorxAudioProcessor::processBlock;

    bool canAddBus (bool) const override { return false; }
    bool canRemoveBus (bool) const override { return false; }

private:
    struct Bank
    {
        juce::AudioBuffer<float> normal, accent;
    };

    // The bank handshake, one atomic word: bit 0 is the current bank, the rest the phase of
    // the other bank (idle, loading, or ready to take over).
    static constexpr std::uint32_t currentBankMask = 1u;
    static constexpr std::uint32_t idle = 0u << 1;
    static constexpr std::uint32_t loading = 1u << 1;
    static constexpr std::uint32_t ready = 2u << 1;
    static constexpr std::uint32_t phaseMask = 3u << 1;

    void loadSoundSet (int index, Bank& bank, double rate);
    void takeWaitingBank() noexcept;
    void addSound (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& sound, int soundStart,
                   int outStart, int numSamples) const noexcept;
    // Plays on the click that sounds; answers how many samples of the block it covered.
    int playTail (juce::AudioBuffer<float>& buffer) noexcept;
    void startClicks (juce::AudioBuffer<float>& buffer, const clocks::BeatClock& clock, double rate,
                      int firstFreeSample) noexcept;

    std::atomic<clocks::BeatClock*> clock { nullptr };
    std::atomic<int> tickFraction { 4 };
    std::atomic<int> accentFraction { 8 };
    std::atomic<bool> enabled { false };
    std::atomic<bool> muted { false };
    std::atomic<int> soundSet { 0 };
    std::atomic<double> sampleRate { 0.0 };

    std::array<Bank, 2> banks;
    // Loaders (setSoundSet, prepare, release) take it one at a time; the audio thread never
    // does. Written by loaders and the audio thread (see the constants above).
    core::CheckedMutex loaderLock;
    std::atomic<std::uint32_t> bankState { 0 };

    // Audio thread only (and prepare, which runs while no block does).
    std::int64_t remaining = -1;
    bool accentSounding = false;

    JUCE_DECLARE_NON_COPYABLE (MetronomeAudioProcessor)
};
} // namespace quelbrane_engine
