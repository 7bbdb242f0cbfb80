#pragma once

#include "control/controlled/Controlled.h"
#include "database/core/CollectionGenericElement.h"
#include "engine/pads/PadChannel.h"
#include "engine/session/SessionPackLibrary.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace samples
{
class SamplePackColumn;
}

namespace quelbrane_engine
{
class GroupAudioProcessor;
class Pad;
class PadSession;

/** One column of the loop grid as the performer mixes it: it owns the column's N loop
    pads (10, or 8 in the video edition; pad index = row), answers under control family 2
    ("Column", instance column + 1) with the column's volume, gain, equaliser, mute, solo,
    meter, filter, pad stop and colour, applies them to the column's group processors,
    keeps the column's "samplePackColumns" row in step with the mix, relays changes that
    reach the processor from outside (the plug-in host's automation) back to the control
    bus, meters the column every 33 ms, and lists the drum pads the drumming grid routes
    through the column, without owning them.

    Its group processors are the session processor's column processor (pad i of the
    channel plays the column processor's pad processor i; the channel listens to its
    parameters) and, with the drumming grid, the column's drum group processor after it.
    Getters read the first; setters write every one.

    Owned by the session, which makes one per grid column, binds it to its column
    processor at once and deletes it before the drumming grid (which owns the drum pads
    listed here) and before the session processor (which owns the group processors).

    Threads:
    - Construction, binding, drum group processor, listeners, rows and destruction on the
      message thread; the meter timer and the asynchronous update run there too.
    - Control setters run on the thread that performs the action (message, MIDI input,
      remote-control threads). They change the processors through their atomics and post
      at once; what touches the row or calls listeners is done at once on the message
      thread and otherwise left as a pending bit (with its value in an atomic) for the
      channel's asynchronous update on the message thread.
    - The processor's parameter notifications arrive on the thread that changed the
      parameter (a setter's thread; changes made on the audio thread, the host's
      automation among them, the processor delivers later on the message thread): they
      only write the pending atomics and trigger the asynchronous update.
    - The loop pads never change after construction: getPad of a loop pad reads them
      without a lock from any thread, the audio thread included. The drum pad list is
      guarded by padLock, which the audio thread only tries.
    - In the plug-in build the host may map a control to the audio thread: there the
      setters change the processors and post (the control centre's ring), take no
      blocking lock and trigger nothing; what is left for the message thread waits in the
      pending atomics for the next 33 ms meter tick.
    - The colour the pads and getters read from any thread is mirrored from the row into
      an atomic; the row object itself is touched only on the message thread. */
class MixerChannel : public control::Controlled,
                     public samples::CollectionGenericElement::Listener,
                     public juce::AsyncUpdater,
                     public juce::AudioProcessorListener,
                     public PadChannel,
                     public PackRowTarget,
                     private core::PumpedTimer
{
public:
    /** Hears the channel's mix changes, on the message thread. Every operation has an
        empty default body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The column volume changed (through the control or from outside). */
        virtual void volumeChanged (MixerChannel& channel, double volume);
        /** The column's solo control was set. */
        virtual void soloChanged (MixerChannel& channel, bool solo);
        /** Mute was set through the column control. */
        virtual void muteChanged (MixerChannel& channel, bool muted);
        /** The processor's "Mute" parameter changed. */
        virtual void muteParameterChanged (MixerChannel& channel, bool muted);
    };

    /** The column's control numbers (family 2, instance column + 1). */
    enum ColumnControl : int
    {
        volumeControl = 1,
        gainControl = 2,
        eqBassControl = 3,
        eqMidControl = 4,
        eqTrebControl = 5,
        muteControl = 6,
        soloControl = 7,
        vuMeterControl = 8,
        biFilterControl = 9,
        stopPadsControl = 10,
        colorIdControl = 11
    };

    /** Loop pads per column at most. */
    static constexpr int maxLoopPads = 10;
    static constexpr int meterIntervalMs = 33;
    /** Meter values closer than this to the last one posted are not posted again. */
    static constexpr double meterTolerance = 2.220446049250313e-16;
    /** The range of "ColumnGain", in dB. */
    static constexpr double minGainDb = -12.0;
    static constexpr double maxGainDb = 12.0;

    /** Sets its identity, registers its eleven controls, with the control centre and,
        through the session, with the device mapper, makes the column's loop pads (each
        with its controls registered) and starts the 33 ms meter timer (on the timer
        source current now). The session outlives the channel. Message thread. */
    MixerChannel (PadSession& session, int column);
    /** Stops the timer and the update, leaves processor 0's listeners and the control
        centre, drops the row, then deletes its loop pads; the drum pads it lists stay
        with the drumming grid. Message thread. */
    ~MixerChannel() override;

    /** Binds loop pad i to the processor's pad processor i (none when the processor has
        fewer), listens to its parameters and keeps it as the channel's first group
        processor. Message thread, while the session builds. */
    void addGroupProcessor (GroupAudioProcessor& processor);

    // PadChannel (the drumming grid)
    void addPad (Pad& pad) override;
    void removePad (Pad& pad) override;
    void addDrumGroupProcessor (GroupAudioProcessor& processor) override;
    void publishAllStates() override;

    /** The loop pads (index = row) followed by the listed drum pads; null past the end. */
    Pad* getPad (int index);
    int getPadCount();
    int getColumn() const noexcept { return column; }
    /** The group processors in the order they were added; null past the end. */
    GroupAudioProcessor* getGroupProcessor (int index) const noexcept;
    int getGroupProcessorCount() const noexcept { return static_cast<int> (groupProcessors.size()); }

    /** Adds once; null is ignored. Listeners are called from the last added to the first.
        Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    // The column controls. Setters: any control thread; getters: any thread.

    /** "ColumnVolume" (1): 0..1 on every processor; posts the volume read back. */
    void setVolume (double volume);
    double getVolume() const;
    /** "ColumnGain" (2): dB, which the processors keep within -12..12 (the control is Real
        with that range); posts the gain read back. */
    void setGain (double db);
    double getGain() const;
    /** "ColumnEqBass", "ColumnEqMid", "ColumnEqTreb" (3, 4, 5): the equaliser knob
        position 0..1 of band 0, 1 or 2. */
    void setEqBass (double value);
    double getEqBass() const;
    void setEqMid (double value);
    double getEqMid() const;
    void setEqTreb (double value);
    double getEqTreb() const;
    /** "ColumnMute" (6): the performer's mute request; posts it, tells the listeners
        (muteChanged) and writes "isMute". */
    void setMute (bool muted);
    bool isMuted() const;
    /** "ColumnSolo" (7): the session's one soloed column; tells the listeners
        (soloChanged). The session refreshes every channel when the solo changed. */
    void setSolo (bool solo);
    bool isSolo() const;
    /** "ColumnVuMeter" (8): the processors' levels combined. */
    double getVuMeter() const;
    /** "BiFilter" (9): the column filter, 0.5 = off. */
    void setBiFilter (double value);
    double getBiFilter() const;
    /** "StopPads" (10): every pad that plays stops at the session's quantise boundary (at
        once without a quantise); pads that do not play are left alone. */
    void stopPads();
    /** "ColorId" (11): the row's colour when it has one of its own, else the column's
        default colour. Setting it with a row stores it (written and saved when it
        changed) and makes every pad post its colour again; without a row nothing is
        kept. Posts the colour read back. */
    void setColorId (std::int32_t colorId);
    std::int32_t getColorId() const;
    /** Whether a row is attached and gives the column a colour of its own. Any thread. */
    bool hasCustomColor() const;

    /** One step of the meter: a processor's level over the levels before it,
        level x (1 - combined) + combined. */
    static double combineLevels (double combined, double level) noexcept;

    //==============================================================================
    // Session services

    /** Posts "ColumnSolo" with isSolo and, with a row, writes "isSolo" (on the message
        thread). Called by the session on every channel when the solo column changed. */
    void refreshSolo();
    /** Takes the column's "samplePackColumns" row: another table drops the row and answers
        false; a new row is applied through the setters (volume, filter, bands), and every
        time the mute is re-applied and the pads post their colours again. Message thread. */
    bool attachRow (const samples::Database::ItemPtr& element);
    /** Drops the row (the pads were detached). Message thread. */
    void clearRow();
    bool hasRow() const noexcept { return rowColorId.load() != noRow; }
    /** PackRowTarget: attachRow. */
    void attachPackRow (const samples::Database::ItemPtr& row) override;
    /** The held row changed: its mute is applied again and the pads post their colours. */
    void elementChanged (samples::CollectionGenericElement* element);

    // Settings relays: the session hands each engine setting to every channel.
    /** Every pad shows its play state (on) or not (Pad::setStateDisplay, not forced). */
    void setPadsStateDisplay (bool on);
    /** Every loop pad takes it as its retrigger flag ("One Shot Retrigger Mode"). */
    void setPadsOneShotRetrigger (bool on);
    /** Every pad takes it as its velocity sensitivity ("MIDI Velocity Enabled"). */
    void setPadsVelocitySensitive (bool on);
    /** Every pad takes it as its focus-on-press flag ("Focus Pad On Play"). */
    void setPadsFocusOnPress (bool on);
    /** Every pad recomputes its envelope step from "ADSR edit snap". */
    void refreshPadsEnvelopeStep();

    /** Posts ctl (2, column + 1, number). Any thread. */
    void postState (int number, const control::ControlValue& value);

    //==============================================================================
    // samples::CollectionGenericElement::Listener (the row; any thread that changed it)
    void elementReloaded (samples::CollectionGenericElement* element) override;
    void elementRemoved (samples::CollectionGenericElement* element) override;

    // juce::AudioProcessorListener (processor 0; the thread that changed the parameter)
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}

    /** Message thread: outside changes first (mute parameter, then volume, high, mid, low
        band and filter), then the control threads' row writes and listener calls. */
    void handleAsyncUpdate() override;

private:
    /** What control threads leave for the message thread (bits of pendingCalls). */
    enum PendingCall : std::uint32_t
    {
        muteCall = 1u << 0,     // muteChanged + "isMute"
        soloCall = 1u << 1,     // soloChanged
        soloRowCall = 1u << 2,  // "isSolo"
        colorRowCall = 1u << 3, // "colorId"
        rowReloadCall = 1u << 4, // elementChanged
        padColoursCall = 1u << 5, // every pad posts its colour again
        stopPadsCall = 1u << 6 // stopPads, when the audio thread found the drum list busy
    };

    /** Logic values a setter leaves for the message thread, kept in the order they were
        set: any number of threads push (compare-and-swap, no lock, no allocation), the
        message thread takes them all at once. Up to `capacity` wait; past that the
        oldest is dropped. */
    class PendingLogicValues
    {
    public:
        static constexpr int capacity = 56;
        void push (bool value) noexcept;
        /** Calls f (value) for each waiting value, oldest first. Message thread. */
        template <typename Function>
        void takeAll (Function&& f)
        {
            const auto taken = state.exchange (0);
            const auto count = static_cast<int> (taken >> countShift);
            for (int i = 0; i < count; ++i)
                f (((taken >> i) & 1u) != 0);
        }

    private:
        static constexpr int countShift = 56;
        // Count in the top byte, the values from bit 0 (oldest) up.
        std::atomic<std::uint64_t> state { 0 };
    };

    /** rowColorId while no row is attached. */
    static constexpr std::int32_t noRow = -2;

    void createPads();
    void registerControls();
    /** Runs f on every loop pad, then (under padLock) on every listed drum pad. */
    template <typename Function>
    void forEachPad (Function&& f);
    template <typename Function>
    void forEachListener (Function&& f);
    /** Every pad posts "ColorId" (44) and "PadColorState" (30) again. */
    void repostPadColours();
    /** At once on the message thread; otherwise the bit is left for the update (from the
        audio thread, which may trigger nothing, for the next meter tick). */
    void callOnMessageThread (PendingCall call);
    /** The calls control threads and the audio thread left. Message thread. */
    void carryOutPendingCalls();
    /** The audio thread is the caller (the plug-in host may map controls there). */
    static bool onAudioThread() noexcept;
    /** Stops every playing pad; false when the audio thread found the drum list busy. */
    bool stopPlayingPads (int quantizeIndex);
    void carryOut (PendingCall call);
    /** One of the five outside-change relays of handleAsyncUpdate. */
    void relayPending (std::atomic<std::int32_t>& pending, int number);
    /** Writes the control's value to its row column and saves when it changed. */
    void writeRow (int number);
    GroupAudioProcessor* firstProcessor() const noexcept;

    void timerCallback() override;

    PadSession& session;
    const int column;
    const int loopPadCount;

    // Filled by createPads in the constructor and never changed until the destructor, so
    // any thread reads them without a lock.
    std::array<std::unique_ptr<Pad>, maxLoopPads> loopPads;

    // Drum pads listed by the drumming grid (not owned), changed on the message or a
    // controller thread; padLock orders those changes with the readers. The audio thread
    // (a control mapped by the plug-in host) only tries it.
    core::CheckedMutex padLock;
    std::vector<Pad*> drumPads;

    // Set while the session builds (before the control centre can reach the channel) and
    // only read afterwards.
    std::vector<GroupAudioProcessor*> groupProcessors;

    // Message thread only.
    double lastVuMeter = 0.0;
    std::unique_ptr<samples::SamplePackColumn> row;
    std::vector<Listener*> listeners;
    // Set while the channel saves its row (its own save reloads the row on this thread).
    bool savingRow = false;

    // The row's "colorId" (noRow without a row): written on the message thread as rows
    // come and go and by setColorId on a control thread, read by any thread.
    std::atomic<std::int32_t> rowColorId { noRow };

    // Outside changes, written by the parameter notifications on any thread, taken by the
    // asynchronous update: 0 nothing pending, 1 changed, 2 changed from outside (the state
    // is posted too).
    std::atomic<bool> mutePending { false };
    std::atomic<std::int32_t> filterPending { 0 };
    std::atomic<std::int32_t> eqLowPending { 0 };
    std::atomic<std::int32_t> eqMidPending { 0 };
    std::atomic<std::int32_t> eqHighPending { 0 };
    std::atomic<std::int32_t> volumePending { 0 };
    std::atomic<bool> muteParameterValue { false };

    // Control threads to the message thread: the calls left (PendingCall bits, set with
    // fetch_or and taken with exchange by the update) and the values they carry.
    std::atomic<std::uint32_t> pendingCalls { 0 };
    PendingLogicValues pendingMuteValues;
    PendingLogicValues pendingSoloValues;

    JUCE_DECLARE_NON_COPYABLE (MixerChannel)
};
} // namespace quelbrane_engine
