#pragma once

#include "engine/session/AutopilotModel.h"
#include "engine/session/SessionAutopilot.h"
#include "foundation/core/TimerSource.h"
#include "framework/settings/SettingsManager.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace quelbrane_engine
{
class AutopilotGrid;
class BeatClock;

/** Plays the main grid by itself: the current pattern model decides, inside each session
    block on the audio thread, which pads start and stop at the beat clock's position; a
    10 ms relay on the message thread launches them. The performer picks the model, the
    step length and the number of playing pads through three engine settings and starts or
    stops it with the session's "StartStopAutopilot" control.

    Owned by the session audio processor (made by the parts factory); the session registers
    the models and gives the grid at construction and detaches the grid first at teardown.

    Threads:
    - `processBlock` is the audio thread, inside the session block (the block lock held):
      it switches models, advances the current one and hands its events over, without
      allocating or taking a lock.
    - `setRunning`, `restart`, `selectModel`, `selectModelAt` and the settings' changes
      change model state only under the session's block lock (directly when called from
      inside a block), so they never overlap a block; the switch between blocks goes through
      the two pending slots. `isRunning` is a lock-free read.
    - The relay (message thread) carries out the models' requests and events: every model's
      drop and non-LOOP stop first, then the stops of the whole grid, then the events; the
      audio thread only raises atomic flags and fills queues, so it never posts a message.
      An event for a pad whose media is still loading (a pack just loaded) is held, the
      latest per pad, and launched by the first round that finds the pad loaded: a pad
      launched while it loads would lose the start when its media arrives. A model's drop
      and a stop of the whole grid drop what is held for it.
    - `addModel`, `setGrid`, `detachGrid`, `getModelNames` and the settings' notices run on
      the message thread. */
class Autopilot final : public SessionAutopilot,
                        public settings::SettingsListener,
                        private core::PumpedTimer
{
public:
    static constexpr int relayIntervalMs = 10;
    static constexpr std::array<int, 6> advanceChoices { 4, 8, 16, 32, 64, 128 };
    static constexpr double defaultAdvanceBeats = 8.0;

    /** gridSize is N (10, 8 in the video edition); settings may be null (defaults). */
    Autopilot (BeatClock& beatClock, settings::SettingsManager* settings, int gridSize);
    ~Autopilot() override;

    // SessionAutopilot
    /** Running, or carrying out the stops of a start or stop just made (the pads quantise
        launches while it runs). Any thread, lock-free. */
    bool isRunning() const noexcept override
    {
        return running.load (std::memory_order_acquire) || relayStopping.load (std::memory_order_acquire);
    }
    void setRunning (bool on) override;
    void restart() override;
    juce::StringArray getModelNames() const override { return modelNames; }
    juce::Array<int> getAdvanceChoices() const override;
    void addModel (std::unique_ptr<AutopilotModel> model) override;
    void setGrid (AutopilotGrid* newGrid) override;
    void detachGrid() override;

    /** The advance setting's step length: an index outside 0..5 gives 8 beats. Any thread. */
    double getAdvanceBeats() const noexcept;
    /** The max-playing-pads setting plus 1, limited to 1..N. Any thread. */
    int getMaxPlayingPads() const noexcept;
    /** Requests a switch to the model at the index; nothing outside the list. */
    void selectModelAt (int index);
    /** Requests a switch to the named model (next block while running, next start while
        stopped); an unknown name does nothing. */
    void selectModel (const juce::String& modelName);
    int getSelectedModelIndex() const noexcept { return selectedModelIndex.load(); }
    /** The current model's name; empty when none. Message thread. */
    juce::String getCurrentModelName() const;
    AutopilotModel* getModel (const juce::String& modelName) const;

    // settings::SettingsListener
    void settingChanged (settings::SettingsManager* manager, int key) override;

    // juce::AudioProcessor
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using SessionAutopilot::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** One relay round (the timer's work). Message thread. */
    void deliverEvents();

private:
    void timerCallback() override { deliverEvents(); }
    void stopNonLoopPads (const AutopilotModel& model, AutopilotGrid& attached);
    /** Launches the event, or holds it while its pad (or an earlier event for it) waits. */
    void launchOrHold (const AutopilotModel& model, const AutopilotModel::Event& event, AutopilotGrid& attached);
    void launchLoadedHeld (AutopilotGrid& attached);
    /** Drops what is held for the model; everything when null. */
    void dropHeld (const AutopilotModel* model);

    /** Runs the change under the block lock (directly inside a block, unlocked before the
        grid is given: no block touches the models then). */
    template <typename Change>
    void underBlockLock (Change&& change);
    void startCurrent();
    void setRunningLocked (bool on, juce::String& startedName);
    void sendStartEvent (const juce::String& startedName);
    void selectModelLocked (AutopilotModel* model);
    int readSetting (int key, int fallback) const;

    settings::SettingsManager* const settingsManager;
    const int gridSize;
    BeatClock& clock;

    // Message thread; changed under the block lock (once a grid is given) so that
    // setRunning on a control thread reads them whole.
    juce::StringArray modelNames;
    std::map<juce::String, std::unique_ptr<AutopilotModel>> models;

    // Block side (under the block lock); current is atomic for the message thread's reads.
    std::atomic<AutopilotModel*> currentModel { nullptr };
    std::array<AutopilotModel*, 2> pendingModels {};
    int pendingIndex = 0;
    bool pendingSwitch = false;

    std::atomic<bool> running { false };
    // Set by the relay while it launches the stops of a start or a stop.
    std::atomic<bool> relayStopping { false };
    std::atomic<int> selectedModelIndex { 0 };
    // The two settings the block side reads, kept as atomics (the settings manager locks).
    std::atomic<int> advanceIndex { 1 };
    std::atomic<int> maxPadsSetting { 1 };
    std::atomic<AutopilotGrid*> grid { nullptr };

    struct HeldLaunch
    {
        const AutopilotModel* model = nullptr;
        AutopilotModel::Event event;
    };
    // Message thread only (the relay, addModel, setGrid, detachGrid).
    std::vector<HeldLaunch> heldLaunches;
};
} // namespace quelbrane_engine
