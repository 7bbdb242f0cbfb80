#pragma once

#include "audio_engine/clocks/BeatClock.h"
#include "audio_engine/minifx/SampleHistory.h"
#include "audio_engine/minifx/TransitionMixer.h"
#include "audio_engine/quantize/QuantizeCountdown.h"
#include "audio_engine/quantize/QuantizedAction.h"
#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "effects/fx/MiniFxFactory.h"
#include "foundation/core/TimerSource.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

namespace vorx
{
/** The X/Y effect of a column ("MiniFx"): an effect that hosts one of the mini-effects the
    factory offers, with three tweaks, "Power", "Fx" (the position in the effect list) and
    "Value" (X and Y). Switching effects, turning power on or off and moving X/Y to or from
    rest are rendered as linear fades over one block; power and period changes wait for the
    next boundary of the power quantise grid while the clock runs; an effect that needs
    recent audio before it is heard is warmed up from a 12.8-second history of the input.

    Two slots hold effects; one is heard. A new effect is built, loaded and prepared on the
    control side in the other slot, and the audio thread takes it over at the start of its
    next block (the switchPending flag); only the slot that is not heard is ever deleted,
    and only once the take-over block is over. Requests made while a switch is in flight are
    posted to the message thread and replayed every 50 ms until it has completed; a period
    change that a block meets then waits in an atomic slot for the same timer instead.

    Threads: selectEffect, setXValue, setYValue, setPower, setPeriod and setBeatLength come
    from control threads (message, MIDI, script), serialised by selectionLock and valueLock;
    syncToClock, process and the quantised action run on the audio thread, which takes no
    lock: it reads the flags below (atomics, each written whole) and the slots the control
    side filled before raising switchPending. Writes that reach a hosted effect's units only
    store values that the units apply at their next block (as every effect's setters do).
    Listeners hear of changes on the thread that made them, except inside a block (a thread
    marked real-time): those are announced by the 50 ms timer on the message thread, so no
    listener list is walked by the audio thread.
    Created, given its clock and factory, and deleted on the message thread. */
class MiniFx : public fx::Fx,
               public QuantizedActionTarget,
               public fx::TweakableListener,
               public juce::MessageListener
{
public:
    /** Rendering state flags. */
    enum StateFlag : std::int32_t
    {
        steadyOff = 1,
        steadyOn = 2,
        turningOn = 4,
        turningOff = 8,
        switchingOn = 16,
        switchingOff = 32,
        goingToRest = 256,
        leavingRest = 512
    };

    /** A preset the slot offers: its sheet and what the slot takes with it. */
    struct PresetRecord
    {
        const void* data = nullptr;
        std::size_t size = 0;
        juce::String name;
        bool enabled = false;
        bool neutralAtRest = false;
        std::uint8_t secondFlag = 0;
        std::int32_t valueCount = 0;
        std::int32_t kind = 0;
    };

    static constexpr int powerTweak = 0;
    static constexpr int fxTweak = 1;
    static constexpr int valueTweak = 2;
    static constexpr double historyMs = 12800.0;
    static constexpr int retryIntervalMs = 50;

    /** Builds the tweaks, the effect list from the factory (may be null) under its flag, and
        selects the effect at the "Fx" position. Message thread. */
    MiniFx (MiniFxFactory* factory, int factoryFlag);
    ~MiniFx() override;

    void setFactory (MiniFxFactory* newFactory, int newFactoryFlag);
    /** The clock is not owned and must outlive the mini-effect (or be replaced first). */
    void setBeatClock (const clocks::BeatClock* newClock) noexcept { clock.store (newClock); }
    void setPowerQuantizeIndex (int index) noexcept { powerQuantizeIndex.store (index); }

    // Effect-framework operations.
    void setBeatLength (double ms, bool sync);
    double getPeriod() const;
    int getNumParameters() const override { return 3; }
    const fx::TweakDescriptor& getParameterDescriptor (int i) const override;
    const fx::Tweak& getParameterTweak (int i) override;
    /** Runs the tweak's control operation, which stores the value itself: "Power" asks for
        power (quantised), "Fx" selects the effect at the nearest position, "Value" sets X
        then Y. */
    void setParameterTweak (int i, const fx::Tweak& value) override;
    void describeUnit (audio::UnitPins& pins) override;
    void prepareUnit (const audio::UnitSpec& unitSpec) override;
    void processUnit (audio::BlockHolder& holder) override;
    void releaseUnit() override;

    void setPeriod (double value, bool immediate, bool force);

    // Control side.
    void setPower (bool on, bool immediate);
    /** The effect now selected for the position, or null when the request was deferred. */
    fx::MultiMacroFx<2>* selectEffect (int listPosition);
    void setXValue (double x);
    void setYValue (double y);
    /** X and Y as the "Value" tweak holds them now (a move asked for during a switch is
        held back until the switch is over). Any control thread. */
    double getXValue() const;
    double getYValue() const;
    int getSelectedIndex() const noexcept { return selectedIndex.load(); }
    int getSelectedPreset() const noexcept { return selectedPreset.load(); }
    /** Appends each selectable effect's name in upper case with its enabled flag. */
    void getEffectNames (std::vector<std::pair<juce::String, bool>>& names) const;
    int getNumEffects() const;

    // Audio side, every block before process.
    void syncToClock();

    bool performQuantizedAction() override;

    // What tests and the session read.
    bool isPowerOn() const noexcept { return powerOn.load (std::memory_order_acquire); }
    bool isSwitchPending() const noexcept { return switchPending.load(); }
    bool isPrepared() const noexcept { return prepared.load(); }
    bool isQuantizedChangePending() const noexcept { return quantizedPending.load() == 1; }
    std::int32_t getRenderState() const noexcept { return state.load(); }
    fx::MultiMacroFx<2>* getHeardEffect() const noexcept;
    const PresetRecord* getHeardPreset() const noexcept;
    const SampleHistory& getHistory() const noexcept { return history; }

    /** Announces a change of the hosted effect as one of the mini-effect's own. */
    void tweakableChanged (fx::Tweakable& source) override;
    void handleMessage (const juce::Message& message) override;
    /** The relay's 50 ms call on the message thread. */
    void timerCallback();

private:
    /** Real time on the message thread, as a JUCE timer, but on the clock the program's
        other polling timers share, so that its calls come in their rounds. */
    class Relay final : public core::PumpedTimer
    {
    public:
        explicit Relay (MiniFx& m) : core::PumpedTimer (core::TimerSource::getReal()), owner (m) {}
        ~Relay() override { stopForGood(); }
        void stopForGood() { stopTimerForGood(); }

    private:
        void timerCallback() override { owner.timerCallback(); }
        MiniFx& owner;
    };

    struct Slot
    {
        core::Ref<fx::MultiMacroFx<2>> effect;
        PresetRecord preset;
        bool hold = false;
    };

    enum MessageKind
    {
        selectMessage = 0,
        xMessage = 1,
        yMessage = 2,
        beatLengthMessage = 3,
        periodMessage = 4,
        valueMessage = 5
    };

    struct Deferred
    {
        int kind = 0;
        int position = 0;
        double number = 0.0;
        bool flag = false;
    };

    /** Tells the listeners at once, or, inside a block, flags it for the timer. */
    void announceChange();
    void buildEffectList (bool recordKinds);
    int nearestPosition (double fxValue) const;
    bool isAtRest (const Slot& slot) const noexcept;
    std::int32_t restTransition (const Slot& slot) const noexcept;
    Slot& heardSlot() noexcept { return slots[static_cast<std::size_t> (currentSlot.load())]; }
    const Slot& heardSlot() const noexcept { return slots[static_cast<std::size_t> (currentSlot.load())]; }
    Slot& otherSlot() noexcept { return slots[static_cast<std::size_t> (1 - currentSlot.load())]; }
    void dropEffect (Slot& slot);
    void handValueToHeard();
    void setAxis (int axis, double v);
    void applyPeriodNow (double value);
    void cancelQuantized();
    void post (const Deferred& deferred);
    void handle (const Deferred& deferred);

    void warmUp (Slot& slot, int blockLength);
    void renderSteadyOff (juce::AudioBuffer<float>& block);
    void renderSteadyOn (juce::AudioBuffer<float>& block);
    void renderPowerOn (juce::AudioBuffer<float>& block);
    void renderPowerOff (juce::AudioBuffer<float>& block);
    /** With fade the previous effect fades out while the new one fades in; otherwise the
        previous one runs unheard and the new one is added. */
    void renderSwitch (juce::AudioBuffer<float>& block, bool fade);

    MiniFxFactory* factory = nullptr;
    int factoryFlag = 0;

    std::vector<std::pair<juce::String, bool>> effectNames;
    std::vector<PresetRecord> effectPresets;
    std::vector<std::pair<juce::String, std::int32_t>> presetKinds;
    std::map<int, int> listToPreset;
    std::map<int, int> presetToList;

    std::atomic<bool> changedInBlock { false };
    std::array<Slot, 2> slots;
    std::atomic<int> currentSlot { 0 };

    fx::MultiTweak<1> power;
    // The "Power" tweak's switch as the audio thread reads it (the tweak itself is the
    // control side's).
    std::atomic<bool> powerOn { false };
    fx::MultiTweak<1> fxPosition;
    fx::MultiTweak<2> value;

    double selectedPosition = 0.0;
    std::atomic<int> selectedIndex { -1 };
    std::atomic<int> selectedPreset { -1 };
    int latestRequest = -1;

    std::atomic<bool> prepared { false };
    std::atomic<bool> switchPending { false };
    std::atomic<std::int32_t> pendingPower { -1 };
    std::atomic<double> pendingPeriod { -1.0 };
    // Audio thread -> message thread: a period that a block's quantised change met while a
    // switch was in flight, applied by the timer (last wins; -1 when none waits).
    std::atomic<double> deferredPeriod { -1.0 };
    std::atomic<std::int32_t> quantizedPending { 0 };
    double period = -1.0;
    double ownPeriod = 0.5;
    std::atomic<double> beatLength { 500.0 };
    std::atomic<int> powerQuantizeIndex { 4 };
    bool quantisePower = true;
    bool followInner = false;

    // The control side prepares the flags for the next block; the audio thread owns state.
    std::atomic<std::int32_t> state { steadyOff };
    std::atomic<std::int32_t> pendingPowerState { steadyOff };
    std::atomic<std::int32_t> pendingSwitchState { steadyOff };
    std::atomic<bool> powerChanged { false };
    std::atomic<bool> switchChanged { false };

    QuantizedAction action { *this };
    QuantizeCountdown countdown;
    std::atomic<const clocks::BeatClock*> clock { nullptr };

    std::atomic<double> sampleRate { -1.0 };
    audio::UnitSpec lastSpec;
    TransitionMixer mixer;
    SampleHistory history;
    juce::AudioBuffer<float> warmBuffer;

    std::vector<Deferred> pendingMessages;
    juce::CriticalSection selectionLock;
    juce::CriticalSection valueLock;
    // Last, so that it goes first.
    Relay relay { *this };
};
} // namespace vorx
