#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/processors/VorxAudioProcessor.h"
#include "engine/graph/tempo/FFTProvider.h"
#include "foundation/core/RefCounted.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace fx
{
class BiFilterFx;
class LoopRollFx;
template <int N>
class MultiMacroFx;
} // namespace fx

namespace vorx
{
class EQAudioProcessor;
class MiniFx;
class VuMeterAudioProcessor;
} // namespace vorx

namespace quelbrane_engine
{
class GraphSessionServices;
class PadAudioProcessor;

/** What a column asks of the session beyond GraphSessionServices. The session implements
    it; tests give a double. It outlives every column that was given it. */
class ColumnSessionHooks
{
public:
    virtual ~ColumnSessionHooks() = default;

    /** Whether the session's set of active drum pads holds this pad processor; a drum
        column renders only those. Audio thread, inside the session's block: must neither
        block nor allocate. */
    virtual bool isActiveDrumPad (const PadAudioProcessor& pad) = 0;
};

/** The build variant a column is made for: 10 grid columns, or 8 in the video edition,
    which also feeds the column's spectrum provider. The session fills it from the feature
    switches. */
struct ColumnEdition
{
    int gridColumns = 10;
    bool video = false;
};

/** One column of the mixer ("Col1".."Col10" for the grid, "Hand1".. for the drumming
    grid): it owns the pad processors of its column, sums what they render, runs the sum
    through the column strip (gain and volume, three-band equaliser, the column filter, the
    optional column mini effect and loop roll, the level meter), applies the column's mute
    and on/off fades, adds the result to the block it is given, and keeps its past audio for
    spectrum analysis when asked ("Need FFT On Past", "Need Past Audio").

    Parameters are the 11 rows of the column table; setParameterValue and
    getParameterValue take column-parameter indices, which a map turns into processor
    indices. "Gain" 0.5 is 0 dB (linear 2 x value); "Mute" is the effective mute, which the
    column also writes itself from the performer's mute request, the solo state and its
    on/off state.

    Fades: a mute change fades over one whole block; turnOff makes the column write its own
    "Mute" (on -> turning off -> off), turnOn clears it and ramps the gain up from 0 over
    one block (off -> turning on -> on). The strip runs in every block, also while no pad
    sounds, so fades and the automatic mute move on and the filters' tails decay, until the
    strip has settled: once no pad is active, the pads render exact silence, nothing that
    could make sound from silence has changed (the strip's parameters, mute request, solo,
    on/off fade, tempo, effect slot), the mini effect is off and steady, the loop roll is
    stopped and no past audio is asked for, and the strip's output has stayed below
    quietLevel for tailHoldMs, the strip rests: it outputs nothing and only its meter runs
    (on silence, so it falls as before). The first block in which any of that changes runs
    the whole strip again. Past
    audio and its spectrum are kept only in the video edition, whose spectrum provider
    the column prepares.

    Owned by the session processor, which creates one per grid column and per drumming-grid
    column. Threads:
    - Construction, prepareToPlay, releaseResources and deletion on the message thread
      while no block runs.
    - processBlock, turnOn, turnOff, setTargetTempo, setSolo, requestPadsResync,
      setActivePadLimit, setMiniFx and syncHostParameters on the audio thread, inside the
      session's block (setMiniFx also on the message thread while the column is not
      prepared). The block allocates nothing and takes no blocking lock.
    - addPad, removePad and setPad on the session's thread under its callback lock, so
      they never overlap a block.
    - The mixer channel's parameter calls (parameters, mute request, equaliser bands,
      levels, takeHostChanged) on the message thread or a controller thread: they touch
      only atomics. Listeners (juce::AudioProcessorListener) hear a change made on the
      audio thread later, on the message thread (see notifyParameter); a change made on
      another thread at once, on that thread. */
class GroupAudioProcessor : public vorx::VorxAudioProcessor, public FFTProvider
{
public:
    /** Column-parameter indices (the column's own numbering). */
    enum ColumnParameter
    {
        gainParameter = 0,
        volumeParameter,
        muteParameter,
        eqHiParameter,
        eqMidParameter,
        eqLowParameter,
        biFilterParameter,
        rollParameter,
        rollValueParameter,
        needFftOnPastParameter,
        needPastAudioParameter,
        numColumnParameters
    };

    /** The on/off fade. */
    enum FadeState : std::int32_t
    {
        fadeOn = 0,
        fadeOff = 1,
        fadeTurningOn = 2,
        fadeTurningOff = 3
    };

    /** The plug-in host's parameters of one column; any may be null. Not owned: the
        plug-in shell keeps them for its whole life. */
    struct HostParameters
    {
        juce::AudioParameterFloat* volume = nullptr;
        juce::AudioParameterFloat* high = nullptr;
        juce::AudioParameterFloat* mid = nullptr;
        juce::AudioParameterFloat* low = nullptr;
        juce::AudioParameterFloat* filter = nullptr;
    };

    /** Roll lengths in beats, by "Roll Value" index (roundToInt (value x 10)). */
    static constexpr std::array<double, 10> rollBeats { 0.0625, 0.125, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
    static constexpr double minGainDb = -12.0;
    static constexpr double maxGainDb = 12.0;
    /** Half the dead band around 0.5 in which the column filter stays off. */
    static constexpr float filterCentreTolerance = 0.005f;
    /** Below this peak (-200 dBFS) the strip's output counts as silent for its rest. */
    static constexpr float quietLevel = 1.0e-10f;
    /** How long the output must stay quiet before the strip rests: longer than the longest
        echo an effect can send back (the 12.8 s delay line) and than the mini effect's
        12.8 s input history, so no echo is lost and every smoother has settled. */
    static constexpr double tailHoldMs = 13000.0;
    /** The loop roll's length range: its tweak is (ms - 10) / 5990. */
    static constexpr double rollMinMs = 10.0;
    static constexpr double rollSpanMs = 5990.0;

    /** name: "Col3", "Hand1"...; columnIndex counts grid columns first, then drum columns
        (a drum column when columnIndex >= edition.gridColumns); padCount pad processors
        are made, pad i named name + "Pad" + (i + 1), with time stretch in grid columns.
        miniFx and loopRoll may be null and are not owned. services and hooks outlive the
        column. Message thread. */
    GroupAudioProcessor (const juce::String& name, int columnIndex, int padCount, vorx::MiniFx* miniFx,
                         fx::LoopRollFx* loopRoll, GraphSessionServices& services, ColumnSessionHooks& hooks,
                         ColumnEdition edition = {});
    ~GroupAudioProcessor() override;

    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using vorx::VorxAudioProcessor::processBlock;
    /** Renders the block as processBlock does, but into output (a buffer of the column's
        own, at most the prepared size) instead of adding to a block: output then holds
        what processBlock would have added, and the answer is whether it added anything.
        The session sums such outputs in column order, whatever thread rendered each. */
    bool renderInto (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi);
    /** Whether the column's next block must render on the device thread: a pad's quantised
        action may fire in it (its target may touch other pads and the session's state), or a
        pad records (the recorder renders it). Audio thread, before the block. */
    bool mustRenderOnDeviceThread() noexcept;
    /** Delivers the pads' notifications deferred while the column rendered. Device thread. */
    void deliverPadNotifications();

    // Pads (session thread under its callback lock)
    /** Takes the pad; a pad already in the list is left where it is (and stays owned
        there). Prepared with the column's rate and block size when the column is. The
        active pad limit becomes the pad count. */
    void addPad (std::unique_ptr<PadAudioProcessor> pad);
    /** Removes the first occurrence and hands it back; null when the pad is not here. The
        active pad limit becomes the new count. */
    std::unique_ptr<PadAudioProcessor> removePad (PadAudioProcessor* pad);
    int getPadCount() const noexcept { return static_cast<int> (pads.size()); }
    /** null for an index outside the list. */
    PadAudioProcessor* getPad (int index) const noexcept;
    /** Replaces entry index and hands back the pad it held (so pads can be swapped
        between columns); a bad index changes nothing and hands back the new pad. */
    std::unique_ptr<PadAudioProcessor> setPad (int index, std::unique_ptr<PadAudioProcessor> pad);
    /** Processed pad count = min (pad count, limit). Audio thread. */
    void setActivePadLimit (int limit) noexcept;
    int getActivePadLimit() const noexcept { return activePadLimit.load (std::memory_order_relaxed); }
    int getProcessedPadCount() const noexcept { return processedPadCount.load (std::memory_order_relaxed); }
    /** requestResync on each processed pad and each routed drum pad (the session passes the
        clock's jump answer). */
    void requestPadsResync (bool resync);
    /** Whether any of the column's pads or routed drum pads plays or waits for its quantise.
        Audio thread, or under the session's callback lock. */
    bool anyPadActive() const noexcept;

    // Routed drum pads (a drum column sounds the drum pads assigned to its mixer channel;
    // the drumming grid owns them). Audio thread inside the block, or any thread under the
    // session's callback lock while no block runs: a fixed array, so nothing allocates.

    /** Drum pads a column can route at most (10 x 10). */
    static constexpr int maxRoutedPads = 100;
    struct RoutedPad
    {
        PadAudioProcessor* processor = nullptr;
        int padIndex = -1;
    };
    /** Appends the pad (not owned); a pad already routed here, or a full list, changes nothing.
        Answers whether it was added. */
    bool addPadProcessor (PadAudioProcessor& pad, int padIndex) noexcept;
    /** Removes the pad, keeping the order of the others; answers whether it was here. */
    bool removePadProcessor (PadAudioProcessor& pad) noexcept;
    void clearPadProcessors() noexcept;
    int getRoutedPadCount() const noexcept { return routedPadCount.load (std::memory_order_acquire); }
    /** Entry i; an empty entry outside 0..count-1. */
    RoutedPad getRoutedPad (int index) const noexcept;

    // Session controls (audio thread)
    void turnOn() noexcept;
    void turnOff() noexcept;
    std::int32_t getFadeState() const noexcept { return fadeState.load (std::memory_order_relaxed); }
    void setTargetTempo (double bpm) noexcept { targetTempo.store (bpm, std::memory_order_relaxed); }
    double getTargetTempo() const noexcept { return targetTempo.load (std::memory_order_relaxed); }
    void setSolo (bool on) noexcept { solo.store (on, std::memory_order_relaxed); }
    bool isSolo() const noexcept { return solo.load (std::memory_order_relaxed); }
    void setMuteRequest (bool on) noexcept { muteRequest.store (on, std::memory_order_relaxed); }
    bool isMuteRequested() const noexcept { return muteRequest.load (std::memory_order_relaxed); }
    /** Replaces the column mini effect (not owned; null for none). */
    void setMiniFx (vorx::MiniFx* fx) noexcept { miniFx.store (fx, std::memory_order_release); }
    vorx::MiniFx* getMiniFx() const noexcept { return miniFx.load (std::memory_order_acquire); }
    fx::LoopRollFx* getLoopRoll() const noexcept { return loopRoll; }

    // Parameters by column-parameter index (mixer channel; any thread)
    void setParameterValue (int columnIndexOfParameter, float value, bool notify);
    float getParameterValue (int columnIndexOfParameter);
    /** The column-parameter index of a processor parameter index; -1 when none. */
    int columnParameterIndexOf (int processorIndex) const noexcept;
    /** Sends the parameter's value to the listeners: at once off the audio thread; from
        the audio thread by the message thread's next relay pass. */
    void notifyParameter (int columnIndexOfParameter);

    float getVolume();
    /** Sets and notifies "Volume" when it differs. */
    void setVolume (float volume);
    /** 20 x log10 (2 x "Gain"); minus infinity for a "Gain" of 0. */
    double getGainDb();
    /** dB clamped to -12..12; when it differs from getGainDb, "Gain" becomes its normal,
        notified. */
    void setGainDb (double db);
    /** The equaliser's knob position of band 0 (low), 1 (mid) or 2 (high); 0 for others. */
    float getEqBand (int band) const noexcept;
    /** Sets the equaliser's band, then "EqLow", "EqMid" or "EqHi" with notification;
        other bands do nothing. */
    void setEqBand (int band, float value);
    /** The meter position (levelToMeterPosition) of the mean of the channel levels. */
    float getVuLevel() const noexcept;

    /** Runs the strip on column in place as a block runs it on the pads' sum: gain,
        equaliser, column filter, mini effect, loop roll and meter; the rest check, the
        mute fade and the add into the session's block are left out. Audio thread, between
        blocks; at most the prepared block size. For measuring the strip alone. */
    void renderStrip (juce::AudioBuffer<float>& column, juce::MidiBuffer& midi);

    // Plug-in host parameters
    /** Keeps a copy of the record. Message thread, before the blocks that sync start. */
    void bindHostParameters (const HostParameters& record);
    /** Exchanges the five values with the host both ways (audio thread, each block of the
        plug-in build); nothing without a record. */
    void syncHostParameters();
    /** Whether the host changed a value since the last call; clears it. Any thread. */
    bool takeHostChanged() noexcept { return hostChanged.exchange (false); }
    /** Whether the host changed the parameter of that column-parameter index since the last
        call for it; clears that one only. Any thread. */
    bool takeOutsideChange (int columnIndexOfParameter) noexcept;

    // Conversions
    /** clamp (10^(dB/20) x 0.5, 0, 1). */
    static float gainNormalOfDb (double db) noexcept;
    /** 20 x log10 (2 x normal); minus infinity for 0. */
    static double gainDbOfNormal (float normal) noexcept;
    /** The roll table's beats at roundToInt (value x 10); 0 beyond the table. */
    static double rollBeatsOf (float rollValue) noexcept;
    /** index / 10 of the first entry within 0.001 of beats; 0 for beats not above 0, 1.0
        when none matches. */
    static float rollNormalOfBeats (double beats) noexcept;

    // What the session, its tests and its displays read
    int getColumnIndex() const noexcept { return columnIndex; }
    bool isDrumColumn() const noexcept { return drumColumn; }
    bool isPrepared() const noexcept { return prepared; }
    bool isMuted() const noexcept { return muted.load (std::memory_order_relaxed); }
    /** The gain the last block ended on. */
    float getCurrentGain() const noexcept { return currentGain.load (std::memory_order_relaxed); }
    /** The loop roll length the last block asked for, in ms (0 while off). Audio thread,
        or between blocks. */
    float getLastRollLengthMs() const noexcept { return lastRollLengthMs; }
    /** Whether the last block found the strip settled and left it resting. */
    bool isResting() const noexcept { return resting.load (std::memory_order_relaxed); }
    /** Lets the strip rest once settled (the default); false keeps it running on silence in
        every block. Audio thread, or between blocks. */
    void setRestAllowed (bool allowed) noexcept { restAllowed = allowed; }
    vorx::VuMeterAudioProcessor& getMeter() const noexcept { return *meter; }
    vorx::EQAudioProcessor& getEqualiser() const noexcept { return *equaliser; }
    fx::MultiMacroFx<2>& getFilterMacro() const noexcept { return *filterMacro; }
    fx::BiFilterFx& getFilter() const noexcept { return *filter; }
    /** The work buffers' capacity per channel (they are made in prepareToPlay). */
    int getBufferCapacity() const noexcept { return bufferCapacity; }

protected:
    /** Message thread: delivers the notifications the audio thread left. */
    void handleDeferredUpdate() override;

private:
    void createParameters();
    void allocateBuffers (int numSamples);
    /** What can make the strip sound from silence, read once per block to see it change. */
    struct StripControls
    {
        std::array<float, numColumnParameters> values {};
        double tempo = 0.0;
        const void* miniFx = nullptr;
        std::int32_t fade = fadeOn;
        bool muteRequest = false;
        bool solo = false;

        bool operator== (const StripControls&) const = default;
    };

    /** Adds the piece to block, or with replace writes it over block's rows; answers whether
        the column sounded (was not muted throughout). */
    bool renderPiece (juce::AudioBuffer<float>& block, int start, int length, juce::MidiBuffer& midi, bool replace = false);
    StripControls readControls();
    /** Whether the strip's effects are off and steady, with no past audio asked for. */
    bool effectsAtRest (const StripControls& controls) const noexcept;
    bool renderPads (juce::AudioBuffer<float>& column, juce::AudioBuffer<float>& scratch, juce::MidiBuffer& midi);
    /** The gain stage, the equaliser and the column filter. */
    void applyStripFilters (juce::AudioBuffer<float>& column, juce::MidiBuffer& midi);
    /** The mini effect, the loop roll and the meter. */
    void applyStripEffects (juce::AudioBuffer<float>& column, juce::MidiBuffer& midi);
    void applyGainStage (juce::AudioBuffer<float>& column);
    void writeAutomaticMute (float value);
    void applyColumnFilter (juce::AudioBuffer<float>& column);
    void updateRoll();
    float parameter (int columnIndexOfParameter) { return getParameterValue (columnIndexOfParameter); }

    GraphSessionServices& services;
    ColumnSessionHooks& hooks;
    const ColumnEdition edition;
    const int columnIndex;
    const bool drumColumn;

    // Fade state: turnOn/turnOff and the block change it (audio thread); displays read it.
    std::atomic<std::int32_t> fadeState { fadeOn };
    std::vector<std::unique_ptr<PadAudioProcessor>> pads;
    std::array<int, numColumnParameters> parameterMap {};

    bool prepared = false;
    double sampleRate = 44100.0;
    int blockSize = 0;
    // Written by the audio thread (setActivePadLimit) and by the session's thread under
    // its callback lock (addPad, removePad), read by the block and by displays: atomics,
    // so a reader off the audio thread sees each whole.
    std::atomic<int> activePadLimit { 0 };
    std::atomic<int> processedPadCount { 0 };
    std::atomic<float> currentGain { 0.0f };

    // The column's sum and the scratch of every later pad; sized in prepareToPlay, only
    // re-pointed (never grown) by a block.
    vorx::AlignedAudioBuffer columnBuffer, padBuffer;
    int bufferCapacity = 0;

    std::unique_ptr<vorx::VuMeterAudioProcessor> meter;
    std::unique_ptr<vorx::EQAudioProcessor> equaliser;
    core::Ref<fx::MultiMacroFx<2>> filterMacro;
    fx::BiFilterFx* filter = nullptr; // owned by the macro
    // Below every valid "BiFilter" value, so the first block sets the filter up.
    float lastFilterValue = -1.0f;

    // Swapped by the session on the audio thread at a block's start (or on the message
    // thread before the column is prepared) and read by the block: an atomic pointer, so
    // the block sees the old or the new effect whole.
    std::atomic<vorx::MiniFx*> miniFx;
    fx::LoopRollFx* const loopRoll;
    float lastRollLengthMs = 0.0f;
    std::atomic<double> targetTempo { 120.0 };

    // The rest (audio thread only, but resting is read by displays and tests): the controls
    // of the last block, and how many samples the strip has run quiet with nothing changed.
    StripControls lastControls;
    std::int64_t quietSamples = 0;
    std::int64_t tailHoldSamples = 0;
    bool restAllowed = true;
    std::atomic<bool> resting { false };

    // muted belongs to the block; the mute request (mixer channel, any thread) and solo
    // (audio thread) are single flags the block reads once.
    std::atomic<bool> muted { false };
    std::atomic<bool> muteRequest { false };
    std::atomic<bool> solo { false };
    float lastAutomaticMute = 0.0f;

    // Bound on the message thread before the blocks that sync; afterwards only the audio
    // thread reads the record and the last values. hostChanged is raised there and taken
    // by the mixer channel on its own thread.
    std::unique_ptr<HostParameters> hostParameters;
    std::array<float, 5> lastHostValues { 1.0f, 0.5f, 0.5f, 0.5f, 0.5f };
    std::atomic<bool> hostChanged { false };
    // One bit per column-parameter index the host changed: fetch_or on the audio thread,
    // fetch_and by the mixer channel on its thread, so two changes in one block are both kept.
    std::atomic<std::uint32_t> outsideChanges { 0 };

    // The drum pads routed through this (drum) column; entries below routedPadCount are
    // valid. Changed only while no block runs (under the callback lock) or by the block.
    std::array<RoutedPad, maxRoutedPads> routedPads {};
    std::atomic<int> routedPadCount { 0 };

    // Audio thread to message thread: one bit per column-parameter index whose listeners
    // are still to hear the value (fetch_or on the audio thread, exchange on the message
    // thread; neither blocks).
    std::atomic<std::uint32_t> pendingNotifications { 0 };

    JUCE_DECLARE_NON_COPYABLE (GroupAudioProcessor)
};
} // namespace quelbrane_engine
