#pragma once

#include "control/controlled/Controlled.h"
#include "database/core/CollectionGenericElement.h"
#include "engine/graph/clocks/ClockSessionHooks.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/graph/processors/SessionHooks.h"
#include "engine/graph/sequencer/SequencerServices.h"
#include "engine/pads/PadSession.h"
#include "engine/pads/SessionFeatures.h"
#include "engine/session/AutopilotGrid.h"
#include "engine/session/DeviceMapper.h"
#include "engine/session/SessionPackLibrary.h"
#include "foundation/core/TimerSource.h"
#include "framework/program/FeatureSwitches.h"
#include "framework/settings/SettingsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace control
{
class ControlCenter;
}

namespace samples
{
class DBInfo;
class SampleGrid;
class SamplePack;
class SampleSession;
} // namespace samples

namespace vorx
{
class MiniFxFactoryCreator;
class Recorder;
} // namespace vorx

namespace quelbrane_engine
{
class DrummingGrid;
class FocusedFx;
class Fx;
class SessionAnimation;
class SessionAnimationTimer;
class SessionVideo;
class MissingFilesAlert;
class MixerChannel;
class PadEventRelay;
class SessionAutopilot;
class SessionBeatController;
class SessionFocusedPad;
class SessionListener;
class SessionPackLibrary;
class SessionPadLine;
class SessionParts;
class SessionPreviewPad;
class SessionWindows;
class VantorAudioIO;
class VirtualAudioIO;

/** What the session is built with: the build's feature switches and the services it
    works with. Every pointer given must outlive the session. */
struct SessionEnvironment
{
    program::FeatureSwitches switches;
    /** The program's control centre; null for the one `getInstanceWithoutCreating` finds. */
    control::ControlCenter* controlCenter = nullptr;
    /** The program's settings; null for none (the session then follows no setting). */
    settings::SettingsManager* settingsManager = nullptr;
    /** The makers of the parts built outside the session; null for none of them. */
    SessionParts* parts = nullptr;
    /** Where the missing media files are shown; null to show nothing. */
    MissingFilesAlert* missingFilesAlert = nullptr;
    /** Makes the Link wrapper; empty for none. */
    SessionAudioProcessor::LinkFactory linkFactory;
    /** The maker of the mini-effect factory; null for the product's own. */
    vorx::MiniFxFactoryCreator* miniFxFactoryCreator = nullptr;
    /** The standalone program's audio host; null in the plug-in and in tests. */
    VantorAudioIO* audioIO = nullptr;
    /** The preferences and store windows and the alerts; null to show none. */
    SessionWindows* windows = nullptr;
    /** The application's name, as the plug-in's store notice names it. */
    juce::String applicationName { "Quelbrane" };
    /** Whether the Shift key is held now; empty for the keyboard's own state. */
    std::function<bool()> isShiftHeld;
    /** Whether the row-launch gesture is held now (Shift, Ctrl or Alt with a mouse button
        down); empty for the keyboard's and mouse's own state. Any thread. */
    std::function<bool()> isRowGestureHeld;
    /** Seeds the animations' pick and the autopilot models' generators; empty for seeds from
        the clock and the system generator. */
    std::optional<std::int64_t> randomSeed;
};

/** The one live session of the process. It builds and owns the engine tree (the session
    audio processor with its fixed-block adapter, the mixer channels with their loop pads,
    the drumming grid, and through its parts factory the beat clock controller, the focused
    and preview pads, the pad lines, the effect slots, the pack library, the recorder
    controllable, control learning, the plug-in MIDI device and the video object). It is
    the control centre's root controllable under family 1 ("Session"); its embedded device
    mapper is the parent of every engine controllable, and the main editor given at
    construction follows the mapper in the control chain. It serves the pads, rows, columns
    and clocks with the shared rules of play (exclusive play, choke and link groups, clock
    start), follows the engine settings and collects missing media files for one alert.
    Its own controls (family 1) publish the loaded pack, its grid, the master volume,
    mute, meters and quantise and take the global commands; it loads packs from the
    sample database into the grid and keeps the pads in step with the pack's rows while
    the pack stays loaded. It records stems of the whole session for the recorder
    controllable, plays a light show over the grid on its first pack load (and one after
    the other while its "LightShow" control is on), serves the autopilot its grid
    (AutopilotGrid) and makes the process-wide data-source registrar.

    The main editor creates it on the message thread and deletes it (`deleteInstance`) at
    shutdown; everything else reaches it through `getInstance` (pads are given it as their
    PadSession instead).

    Threads:
    - Built, driven (settings, timers, messages, media, rows, listeners) and destroyed on
      the message thread.
    - Control actions reach it and its engine objects on the thread that performs them
      (message, MIDI input, remote-control threads) through the device mapper, whose gate
      the teardown closes first.
    - Every action on a pad, from any thread, goes through one path: launch, stop and
      play-state changes reach the pad's processor through its command slot (consumed at
      the next block start) or, when a quantised action fires, directly on the audio
      thread inside the block; the per-pad state table goes through the processor's
      callback lock, or is written directly from the render thread. Pad fields other
      threads read or write are atomics.
    - The PadSession, SessionHooks, GraphSessionServices and SequencerServices operations
      marked "any thread" or "audio thread" read only atomics and structures that never
      change after construction (mixer channels, drum pads, focused pads, parts), so they
      neither block nor allocate.
    - The meters and the light show tick on the message thread (timers); stem recording
      starts and stops there. The autopilot's grid questions are answered on any thread,
      the audio thread included, from atomics and fixed structures; its launches reach the
      pads through its relay on the message thread.
    - The session holds no lock of its own. */
class Session : public control::Controlled,
                public samples::CollectionGenericElement::Listener,
                public settings::SettingsListener,
                public juce::AudioProcessorListener,
                public juce::AsyncUpdater,
                public juce::MessageListener,
                public PadSession,
                public GraphSessionServices,
                public SessionHooks,
                public ClockSessionHooks,
                public SequencerServices,
                public AutopilotGrid
{
public:
    /** Message types posted to the session. */
    enum MessageType : int
    {
        linkPeersMessage = 0,
        missingFilesMessage = 1,
        preferencesMessage = 2,
        packDetailsMessage = 3,
        storeMessage = 4,
        storeItemMessage = 5
    };

    /** The numbers of the session's controls (family 1, instance 1). */
    enum SessionControl : int
    {
        samplePackInappIdControl = 2,
        samplePackIdControl = 3,
        samplePackNameControl = 4,
        artworkPathControl = 5,
        artworkThumbPathControl = 6,
        resetBpmControl = 7,
        newSamplePackControl = 8,
        showPackDetailsControl = 9,
        columnCountControl = 10,
        rowCountControl = 11,
        gridSizeControl = 12,
        masterVolumeControl = 13,
        masterMuteControl = 14,
        quantizeValueControl = 15,
        quantizeIndexControl = 16,
        drumQuantizeValueControl = 17,
        inputVuMeterControl = 19,
        masterVuMeterLeftControl = 20,
        masterVuMeterRightControl = 21,
        exclusiveModeControl = 22,
        showPrefsControl = 23,
        showStoreControl = 24,
        pluginHostSyncControl = 25,
        abletonLinkControl = 26,
        autopilotControl = 27,
        linkPeersControl = 28,
        allStopQuantizedControl = 29,
        allStopControl = 30,
        metronomeControl = 31,
        gridViewIndexControl = 32,
        reactToAudioInputControl = 33,
        lightShowControl = 34,
        lightShowModelControl = 35,
        autopilotPatternControl = 36
    };

    /** The shared quantise table (index 11: none) and the nine entries of "QuantizeIndex"
        (table indexes). */
    static constexpr std::array<double, 12> quantizeTable { 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 0.0 };
    static constexpr int noQuantizeIndex = 11;
    static constexpr std::array<int, 9> quantizeIndexList { 11, 1, 2, 3, 4, 6, 7, 8, 9 };
    /** The product ids of user packs begin with it. */
    static constexpr const char* userProductIdPrefix = "com.tarnweld.user.";

    /** Builds the engine (the construction steps in order). Message thread. */
    Session (control::Controllable* nextControllable, const SessionEnvironment& environment);
    /** Tears the engine down: the device mapper's gate closes first, every object leaves
        the control centre before it is deleted. Message thread. */
    ~Session() override;

    /** The current session or null. Any thread. */
    static Session* getInstance() noexcept;
    /** Deletes the current session, if any, and clears the pointer. Message thread. */
    static void deleteInstance();
    /** N of the session built last (-1 before any session). Any thread. */
    static int getMaxGridColumns() noexcept;
    static int getMaxGridRows() noexcept;
    /** D of the session built last (-1 before any session). Any thread. */
    static int getDrumColumnCount() noexcept;

    //==============================================================================
    // Accessors (message thread unless said; none takes a lock)

    SessionAudioProcessor& getAudioProcessor() noexcept { return *audioProcessor; }
    VirtualAudioIO& getVirtualAudioIO() noexcept { return *virtualAudioIO; }
    DeviceMapper& getDeviceMapper() noexcept { return deviceMapper; }
    /** The pack library controllable; null when the parts gave none. */
    control::Controlled* getCollection() const noexcept { return collection.get(); }
    control::Controlled* getVideo() const noexcept { return video.get(); }
    control::Controlled* getPreviewPad() const noexcept;
    SessionPreviewPad* getPreviewPadPart() const noexcept { return previewPad.get(); }
    control::Controlled* getRecorderControllable() const noexcept { return recorderControllable.get(); }
    control::Controlled* getControlLearning() const noexcept { return controlLearning.get(); }
    control::Controlled* getVstMidi() const noexcept { return vstMidi.get(); }
    SessionBeatController* getBeatDeviceController() const noexcept { return beatDeviceController.get(); }
    SessionAutopilot* getAutopilot() const noexcept { return autopilot; }
    DrummingGrid* getDrummingGrid() const noexcept { return drummingGrid.get(); }

    /** Null when index is not below the channel count. Any thread. */
    MixerChannel* getMixerChannel (int index) const noexcept;
    int getMixerChannelCount() const noexcept { return static_cast<int> (mixerChannels.size()); }
    control::Controlled* getPadLine (int index) const noexcept;
    /** Null when index is not below the line count. Any thread. */
    SessionPadLine* getPadLinePart (int index) const noexcept;
    control::Controlled* getFx (int index) const noexcept;
    int getFxCount() const noexcept { return static_cast<int> (fxSlots.size()); }
    control::Controlled* getFocusedFx() const noexcept { return focusedFx.get(); }
    /** Slot 0 the master roll, slot i > 0 column i - 1's. */
    void setFxRoll (int slot, double beats);
    /** 0 the loop focused pad, 1 the drum one (null without drumming); any other index the
        loop one. Any thread. */
    SessionFocusedPad* getFocusedPad (int index) const noexcept;
    int getFocusedPadCount() const noexcept;

    /** The pad at 0-based (column, row): a loop pad for 0 <= column < N, else a drum pad
        (index row for a column below N, negative ones included; row + (column - N) x N
        above); null out of range or without the drumming grid. Any thread. */
    Pad* getPad (int column, int row) const noexcept;
    /** Grid 1 (drum) adds N to the column. */
    Pad* getPadOfGrid (int gridIndex, int column, int row) const noexcept;

    /** The loaded pack's grid (0 without a pack). */
    int getColumnCount() const noexcept;
    int getRowCount() const noexcept;
    /** columns x 65536 + rows; 0 without a pack. */
    int getGridSize() const noexcept;
    int getGridViewIndex() const noexcept { return gridViewIndex.load(); }
    /** The shown grid: i mod 2, taken non-negative; posts it. Any thread. */
    void setGridViewIndex (int index);
    /** The loaded pack's grid, each count capped at N (pack loading sets it): the processor
        and the drum columns render the pads inside it only. Message thread. */
    void setLoadedGrid (int columns, int rows);

    int getRecordLength() override { return recordLength.load(); }
    /** Stores it and writes the record-length setting. */
    void setRecordLength (int beats) override;
    void setDrummingRecordMode (int mode) override { drummingRecordMode.store (mode); }
    /** 0 grid, 1 column, 2 row, 3 none; clamped into 0..3. Any thread. */
    void setExclusiveMode (int mode) noexcept;
    int getExclusiveMode() const noexcept { return exclusiveMode.load(); }
    /** False while Link is on with peers, else the beat controller's audio-input tempo. */
    bool isAudioInputBpmActive() const;
    bool isDatabaseLocked() const noexcept { return databaseLocked; }
    /** The sample database's "DBInfo" row; null while the database is locked. */
    samples::DBInfo* getDBInfo() const noexcept { return dbInfo.get(); }
    bool getReactToAudioInput() const noexcept { return reactToAudioInput.load(); }
    int getLinkPeerCount() const noexcept { return linkPeerCount.load(); }
    /** The last text posted for a string output; empty when none. */
    juce::String getStringOutput (int number) const;

    //==============================================================================
    // Other services

    void addSessionListener (SessionListener* listener);
    void removeSessionListener (SessionListener* listener);
    /** Sets the grid-reload flag (the pack library is about to rewrite the loaded pack). */
    void requestGridReload() noexcept { gridReloadRequested.store (true); }
    bool isGridReloadRequested() const noexcept { return gridReloadRequested.load(); }
    /** False while the recorder records; otherwise closes recorder output index (every
        output with -1) and answers whether it closed. */
    bool closeRecorderOutputs (int index);
    /** The session processor becomes the adapter's processor and the adapter the audio
        host's callback; detachAudio clears the adapter's processor. Message thread. */
    void attachAudio();
    void detachAudio();
    /** Plug-in build: hands the "VST MIDI" device to the session processor. */
    void attachVstMidi();

    //==============================================================================
    // Stem recording (message thread)

    /** Starts the process-wide recorder on the session's master output with the file name
        prefix of the loaded pack; answers whether the recorder records or waits for its
        start beat afterwards. */
    bool startRecording();
    /** Stops a running or armed recording, or one stalled by a full disk or a failing stem
        (the files are closed and reported before it returns). */
    void stopRecordingIfRunning();
    /** Adds a "sessionRecordings" row for a finished recording file named after the loaded
        pack; nothing for an empty or missing path. A recording that had problems (lost
        audio, a full disk) keeps them in the row's description, after
        incompleteRecordingNote, so it never passes for a clean take. */
    void addRecordingRow (const juce::String& path, double durationMs, bool video, const juce::StringArray& problems = {});
    /** The start of the description of a recording row whose recording had problems. */
    static constexpr const char* incompleteRecordingNote = "Incomplete recording: ";
    vorx::Recorder* getRecorder() const noexcept;
    /** The video object as a video edition's session sees it; null without one. */
    SessionVideo* getSessionVideo() const;

    //==============================================================================
    // Effect slots (message thread unless said)

    /** The effect slot controllable of slot index (0 the master); null out of range or when
        the parts gave no real slot. Any thread. */
    Fx* getEffectSlot (int index) const noexcept;
    FocusedFx* getFocusedEffectSlot() const noexcept;
    /** Whether slot is the one the focused effect forwards to. Any thread. */
    bool isFocusedFx (int slot) const;
    /** The column slots leave their column rows (the grid's rows are released). */
    void releaseEffectColumnRows();

    //==============================================================================
    // AutopilotGrid (SessionAutopilotGrid.cpp). Size and pad questions: any thread, the audio thread
    // included (atomics and fixed structures); launchGridPad: message thread.
    int getGridCapacity() const noexcept override;
    int getGridColumns() const noexcept override;
    int getGridRows() const noexcept override;
    bool hasGridPad (int column, int row) const noexcept override;
    bool isGridPadLoaded (int column, int row) const noexcept override;
    bool isGridPadMediaLoading (int column, int row) const noexcept override;
    int getGridPadQuantizeIndex (int column, int row) const noexcept override;
    int getGridPadPlayMode (int column, int row) const noexcept override;
    void launchGridPad (int column, int row, bool play, int quantizeIndex) override;
    juce::CriticalSection& getBlockLock() override;
    bool isRenderingThread() const noexcept override;
    /** The autopilot's model names in registration order; empty without an autopilot. Message thread. */
    juce::StringArray getAutopilotModelNames() const;
    /** The autopilot's step-length choices (beats); empty without an autopilot. */
    juce::Array<int> getAutopilotAdvanceChoices() const;

    //==============================================================================
    // Light shows over the loop grid (message thread)

    /** Plays the animation at index, or one picked at random for -1; nothing for another
        index or without rows or columns. */
    void startAnimation (int index = -1);
    /** Stops the running animation and lets the pads show their media states again; a show
        started by "LightShow" then plays again until it is switched off. */
    void endAnimation();
    int getAnimationCount() const noexcept { return static_cast<int> (animations.size()); }
    SessionAnimation* getAnimation (int index) const noexcept;
    /** The index of the animation playing or played last; -1 before any. */
    int getCurrentAnimation() const noexcept { return currentAnimation; }
    bool isAnimationRunning() const;

    //==============================================================================
    // Services to pads, rows, columns and clocks (implemented with the rules of play)

    bool canPlay() override;
    void applyExclusivePlay (int column, int row, int quantizeIndex, int chokeGroup) override;
    void enforceExclusivePlay (int column, int row, int chokeGroup) override;
    void launchLinkGroup (Pad& pad, int linkGroup, int quantizeIndex) override;
    void stopAllPads (int quantizeIndex);
    void detachAllPads (bool unloadLoopPads, bool unloadDrumPads);
    void recordDrumHit (int column, int row, bool pressed) override;
    void setPadPlayState (int column, int row, bool play, bool clockStopped) override;
    void setPadPlayState (int column, int row, int state, int flags) override;
    bool isDrumProcessorActive (const PadAudioProcessor& processor);
    bool isPadFocused (int index, int column, int row) override;
    bool isFocusedPadRecording() override;
    void focusPad (int column1, int row1) override;
    void focusPadNow (int column1, int row1) override;
    int getPlayingRowOfColumn (int column);
    bool isSoloColumn (int column) override;
    /** The processor's solo; when it changed, every mixer channel shows its solo again. */
    void setSoloColumn (int column, bool on) override;
    void startClockOnPlay() override;
    /** Holds (true) or releases (false) the clock start; holds are counted, and the last
        release starts the clock once when a pad asked for it meanwhile. */
    void holdClockStart (bool held) override;
    void rewindClockWhenIdle() override;
    void setTempo (double bpm);
    bool pushTempoToLink();
    void setAllPadsStateDisplay (bool on);
    void tickBeatDeviceController();
    bool startPadRecorder (PadAudioProcessor& processor, std::unique_ptr<juce::OutputStream> destination, int beats,
                           bool recordLengthFromPad, int quantizeIndex, double marginMs) override;
    void notifyPadMoved (int sourceColumn, int sourceRow, int targetColumn, int targetRow);
    void flagPadStatesChanged();
    void setPadRecorderRunning (bool on) override;
    void stopPadRecorder() override;
    /** Sets the preview's clock bypass; switched on, a preview launch waiting for the
        clock is carried out at once. */
    void setPreviewImmediate (bool on);
    bool isPreviewImmediate() override;
    bool setPreviewPlayState (bool playing, bool free) override;

    //==============================================================================
    // PadSession (the rest)

    const SessionFeatures& getFeatures() const override { return features; }
    void addControlled (control::Controlled& controlled, int family, int instance) override;
    PadEventRelay& getPadEventRelay() override { return *padEventRelay; }
    BeatClock* getBeatClock() override;
    bool isHostClockSynced() override;
    SequencerServices& getSequencerServices() override { return *this; }
    GraphSessionServices& getGraphServices() override { return *this; }
    bool isAutopilotRunning() override;
    int getDrummingRecordMode() override { return drummingRecordMode.load(); }
    double getQuantize() override { return packQuantize.load(); }
    double getDrumQuantize() override { return packDrumQuantize.load(); }
    double getPackBpm() override { return packBpm.load(); }
    int getColumnColorId (int channel) override;
    int getMixerChannelOfPad (const Pad& pad) override;
    bool isRecordLengthFromPad() override { return recordLengthFromPad.load(); }
    void notifyPadChanged (Pad& pad, int column1, int row1) override;
    void addMissingFile (const juce::String& path) override;
    /** Shown as the warning "Media not loaded" of the session's windows. */
    void mediaLoadFailed (int column1, int row1, const juce::String& path, int errorCode) override;
    std::int64_t getGridId (int kind) override;
    Pad* findPad (int column, int row) override { return getPad (column, row); }
    void padMoved (int sourceColumn, int sourceRow, int targetColumn, int targetRow) override
    {
        notifyPadMoved (sourceColumn, sourceRow, targetColumn, targetRow);
    }
    int getLoadedColumnCount() override { return getColumnCount(); }
    /** The envelope editor's snap setting (1 when the session follows no settings). */
    int getAdsrEditSnap() override;
    int getLoadedRowCount() override { return getRowCount(); }
    bool isRowGestureHeld() override;
    bool launchRow (int row, bool on) override;
    bool queuePadLaunch (PadLaunchCommand& command) override;
    void setFocusSuspended (int kind, bool suspended) override;
    void addSessionListener (SessionListener& listener) override { addSessionListener (&listener); }
    void removeSessionListener (SessionListener& listener) override { removeSessionListener (&listener); }
    int assignDrumPad (Pad& pad, int channel) override;
    /** The collection's user folder / "Samples" / "_recordings"; none without a user folder. */
    juce::File getRecordingsFolder() override;
    int getDrumPadRecordingModeSetting() override;
    void setOverdubSetting (bool on) override;
    void resetFocusedAdsrSelection (int kind) override;
    /** The program's settings; null when the session follows none. */
    settings::SettingsManager* getSettingsManager() const noexcept { return settingsManager; }

    //==============================================================================
    // GraphSessionServices (the rest)

    juce::CriticalSection& getCallbackLock() override;
    bool hasOpenAudioDevice() override;
    std::unique_ptr<vorx::MediaSource> createMediaSource (std::unique_ptr<juce::AudioFormatReader> reader) override;
    void refreshFocusedPadTracks (bool drum) override;

    //==============================================================================
    // SessionHooks (the rest)

    void beatDeviceCreated (SessionBeatDevice& device) override;
    std::unique_ptr<juce::AudioProcessor> createAutopilot (BeatClock& clock) override;
    bool reactsToAudioInput() override { return reactToAudioInput.load(); }
    bool focusedPadActivity() override;
    void hostRestarted() override;
    int getPlayingRow (int column) override;
    juce::MessageListener* getSessionMessageListener() override { return this; }
    bool isRecorderRecording() override;
    bool isRecorderStartPending() override;
    void startPendingRecording() override;
    juce::AudioIODeviceCallback* getRecorderCallback() override;
    bool hasVideo() override { return video != nullptr; }
    void videoBlockStep() override;
    void bindVideoHostParameter (juce::AudioProcessorParameter* parameter) override;
    bool isActiveDrumPad (const PadAudioProcessor& pad) override;
    void bpmDetected (double tempo) override;
    bool wantsLiveTempoDetection() const override { return isAudioInputBpmActive(); }

    //==============================================================================
    // ClockSessionHooks

    void beatClockTempoChanged (BeatClock& clock) override;
    void beatClockProgressChanged (BeatClock& clock) override;

    //==============================================================================
    // SequencerServices (the rest)

    int getDrumPadPlayMode (int padIndex) override;
    void replayDrumPad (bool pressed, int padIndex) override;
    void overdubRecordingStarted() override;

    //==============================================================================
    // The session's controls (family 1). Setters run on the thread that performs the
    // action; those that touch the loaded pack's rows or open windows are carried out on
    // the message thread (posted there from other threads).

    std::int32_t getSamplePackIdControl() const noexcept;
    void setSamplePackIdControl (std::int32_t packId);
    juce::String getSamplePackInappId() const { return getStringOutput (2); }
    void setSamplePackInappId (const juce::String& productId);
    juce::String getSamplePackName() const { return getStringOutput (4); }
    juce::String getSamplePackArtworkThumbPath() const { return getStringOutput (6); }
    juce::String getSamplePackArtworkPath() const { return getStringOutput (5); }
    /** Switches the audio-input tempo off and sets the beat clock to the pack's tempo. */
    void resetBpmToPack();
    /** A user pack from a JSON object text ("name", "columnCount", "rowCount"). */
    void setNewSamplePack (const juce::String& json);
    /** Shows the loaded pack's details through the pack library; nothing without a pack. */
    void showPackDetails();
    double getMasterVolumeControl() const;
    void setMasterVolumeControl (double volume);
    bool getMasterMuteControl() const;
    void setMasterMuteControl (bool on);
    /** The pack's quantise in beats, 4 without a pack. */
    double getQuantizeValue() const noexcept { return packQuantize.load(); }
    /** 0.0625..64 or 0 (none) with a pack loaded; anything else is ignored. Posts 15. */
    void setQuantizeValue (double beats);
    /** The position of the pack quantise in quantizeIndexList; 0 when it is not there. */
    std::int32_t getQuantizeIndex() const noexcept;
    void setQuantizeIndex (std::int32_t index);
    double getDrumQuantizeValue() const noexcept { return packDrumQuantize.load(); }
    void setDrumQuantizeValue (double beats);
    double getInputLevelOutput() const;
    double getMasterLevelLeftOutput() const;
    double getMasterLevelRightOutput() const;
    std::int32_t getExclusiveModeControl() const noexcept { return exclusiveMode.load(); }
    /** Control 22: as setExclusiveMode, and in the video edition a change to 3 after
        start-up shows the warning that video needs an exclusive mode. */
    void setExclusiveModeControl (std::int32_t mode);
    bool getShowPreferences() const;
    void setShowPreferences (bool show);
    bool getShowStore() const;
    void showStore (bool show);
    /** Opens the store (when hidden) or shows the item in it. */
    void showStoreItem (int item);
    bool getHostClockSyncControl() const;
    void setHostClockSyncControl (bool on);
    bool getAbletonLinkControl() const;
    void setAbletonLinkControl (bool on);
    bool getAutopilotRunningControl() const;
    void setAutopilotRunningControl (bool on);
    std::int32_t getLinkPeerCountControl() const noexcept { return linkPeerCount.load(); }
    void stopAllPadsNow();
    void stopAllPadsQuantized();
    bool getMetronomeControl() const;
    void setMetronomeControl (bool on);
    std::int32_t getGridViewIndexControl() const noexcept { return gridViewIndex.load(); }
    void setGridViewIndexControl (std::int32_t index) { setGridViewIndex (index); }
    bool getReactToAudioInputControl() const noexcept { return reactToAudioInput.load(); }
    /** Stores a changed value, writes the setting and posts 33. */
    void setReactToAudioInputControl (bool on);
    /** Whether a light show plays (or repeats until switched off). */
    bool getLightShowControl() const noexcept { return lightShowOn.load(); }
    /** Starts the show of "LightShowModel", repeated until switched off, or stops the one
        playing; carried out on the message thread. Posts 34. */
    void setLightShowControl (bool on);
    /** 0 a show picked at random at each start, k the k-th animation. */
    std::int32_t getLightShowModelControl() const noexcept { return lightShowModel.load(); }
    /** Takes 0..animation count (anything else is refused) for the next start; posts 35. */
    void setLightShowModelControl (std::int32_t model);
    /** The "Autopilot Pattern" setting (0 without settings). */
    std::int32_t getAutopilotPatternControl() const;
    /** Writes the setting, clamped to the model list; its change posts 36. */
    void setAutopilotPatternControl (std::int32_t index);

    //==============================================================================
    // Pack loading and the grid (message thread, except importFilesToGrid)

    /** Loads the "samplePacks" row with that id; nothing when there is none. */
    void loadSamplePack (std::int64_t packId);
    /** Loads the first pack whose "productId" equals the text. */
    void loadSamplePackByProductId (const juce::String& productId);
    /** The load itself: rows, grid size, tempo, outputs, pads and columns. */
    void applyPack (const samples::Database::ItemPtr& item, bool force);
    void setSessionFromPack();
    void updateGridSize();
    void applyColumnRows();
    void applyPadRows (bool detachFirst);
    /** Makes a user pack (pack, default session, column and grid rows in one transaction)
        and loads it: the new pack's id, -1 when the text is not a JSON object or the rows
        could not be made. Column and row counts are clamped into 0..N. */
    std::int64_t createUserPack (const juce::String& json);
    /** Imports every file (folders walked recursively) through the pack library and puts
        each imported track on the next pad of grid gridIndex from (column, row), across
        (horizontal) or down. Runs on the import thread; the pads are given their tracks on
        the message thread. Answers how many files were placed. */
    int importFilesToGrid (SessionPackLibrary& library, const juce::StringArray& files, int gridIndex, int column, int row,
                           bool horizontal);
    /** Writes the delayed saves still pending on the loaded pack's rows (pack, session,
        grids) and on every pad's row, so that a copy of the rows made next holds what the
        performer sees. False when one of the saves failed. */
    bool flushPendingSaves();
    /** The loaded pack's id, -1 without one. Any thread. */
    std::int64_t getLoadedPackId() const noexcept { return loadedPackId.load(); }
    /** The loaded session row's id, -1 without one. Any thread. */
    std::int64_t getLoadedSessionId() const noexcept { return loadedSessionId.load(); }
    double getPackTempo() const noexcept { return packBpm.load(); }

    // samples::CollectionGenericElement::Listener (the pack and session rows)
    void elementReloaded (samples::CollectionGenericElement* element) override;
    void elementRemoved (samples::CollectionGenericElement* element) override;
    /** The start-up reload of the last pack (unless Shift is held). */
    void handleAsyncUpdate() override;

    //==============================================================================
    // Settings, processor parameters, messages (message thread)

    void settingChanged (settings::SettingsManager* manager, int key) override;
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void handleMessage (const juce::Message& message) override;

    /** Posts a text output of family 1 when it differs from the last one posted. */
    void setStringOutput (int number, const juce::String& text);
    /** Posts ctl (1, 1, number). Any thread (text only off the audio thread). */
    void sendOutputValue (int number, const control::ControlValue& value);
    /** Whether the meter timer runs (not while the database is locked). */
    bool isMeterTimerRunning() const;

private:
    class MeterTimer;
    class ClockStopFollower;
    struct PlacementCursor;
    class DrummingGridLink;

    // Construction steps, in the order the constructor runs them.
    void createBeatDeviceController();
    void createMixerChannels();
    void createDrummingGrid();
    void createFocusedPads();
    void createPreviewPad();
    void createPadLines();
    /** The sample recorder's finished takes reach the pads they were recorded for. */
    void followSampleRecordings();
    void createFx();
    /** The effect slots reach the processor's mini effects. */
    void bindEffectSlots();
    /** The session knows the focused effect (made after bindEffectSlots). */
    void bindFocusedEffect();
    /** The focused effect forwards to no slot any more. */
    void clearEffectFocus();
    void createAnimations();
    /** The autopilot gets the session as its grid, then the models "Lines", "Bounce Lines", "Random". */
    void addAutopilotModels();
    void createVideo();
    void registerWithControlCenter();
    void openCollection();
    void addControls();

    /** The loop, drum or preview pad playing through the processor; null when none. */
    Pad* findPadOfProcessor (const PadAudioProcessor& processor) const;
    bool onMessageThread() const;
    /** Runs a control's work on the message thread: at once there, else posted. */
    void postControlMessage (int type, const juce::var& value);
    void handleControlMessage (int type, const juce::var& value);
    void carryOutStore (bool show);
    void carryOutPreferences (bool show);
    void carryOutPackDetails();
    void carryOutLightShow();
    /** Posts 34 when the light show's state changed, or always. */
    void refreshLightShowState (bool always);
    void applyPackQuantize (double beats);
    void applyPackDrumQuantize (double beats);
    void handlePackLoadingMessage (const juce::Message& message);
    void showLinkPeers (int count);
    void showMissingFiles();

    // Pack loading steps
    void releaseGridRows();
    void releasePackRow();
    void releaseSessionRow();
    void postPackOutputs();
    void setBeatClockTempoFromPack();
    void handlePackRowChanged();
    void handleSessionRowChanged();
    void handlePackRowRemoved();
    void handleSessionRowRemoved();
    void applyPadRowsOfGrid (const samples::SampleGrid& grid, int columnOffset);
    /** Empty drum pads inside the loaded grid go to the first column (left half of the drum
        grid) or the last column (right half) of the loaded grid. */
    void assignDefaultDrumChannels();
    bool placeFileOnGrid (SessionPackLibrary& library, SessionPackLibrary::ImportContext& context, const juce::File& file,
                          int gridIndex, PlacementCursor& cursor);
    void assignTrackToPad (int gridIndex, int column, int row, std::int64_t trackId);
    std::int64_t insertUserPackRows (const juce::var& desc);

    /** Calls stop (pad, choked) for each pad that the start of the pad at (column, row)
        excludes: the exclusive mode's loop pads, then the drum pads of its choke group. */
    template <typename Stop>
    void forEachExcludedPad (int column, int row, int chokeGroup, Stop&& stop);

    /** Unregisters an engine object from the control centre (waits until the centre's own
        threads no longer use it). */
    void leaveControlCenter (control::Controllable* controllable);
    template <typename Part>
    void deletePart (std::unique_ptr<Part>& part);
    /** The first pack load of this session plays an animation. */
    void startFirstAnimation();
    void stepAnimation();
    void postMeters();
    void postIfChanged (int number, double value, double& last);

    const SessionFeatures features;
    const int gridSize;     // N
    const int drumColumns;  // D
    const int effectSlots;  // E
    control::ControlCenter* const centre;
    settings::SettingsManager* const settingsManager;
    SessionParts* const parts;
    MissingFilesAlert* const missingFilesAlert;
    VantorAudioIO* const audioIO;
    control::Controllable* const nextControllable;

    // Read by the device mapper on the dispatching threads; written by setGridViewIndex.
    std::atomic<int> gridViewIndex { 0 };
    DeviceMapper deviceMapper { gridViewIndex };

    std::unique_ptr<PadEventRelay> padEventRelay;
    std::unique_ptr<SessionAudioProcessor> audioProcessor;
    std::unique_ptr<VirtualAudioIO> virtualAudioIO;
    std::unique_ptr<DrummingGridLink> drummingGridLink;

    // Built by the constructor and unchanged until the destructor, so any thread (the audio
    // thread included) reads them without a lock.
    std::vector<std::unique_ptr<MixerChannel>> mixerChannels;
    std::unique_ptr<DrummingGrid> drummingGrid;
    // The grid as blocks see it (audio and sequencer threads): stored under the callback lock
    // once the grid is built, nulled under it before the grid goes, so a block never meets
    // a grid half built or half destroyed.
    std::atomic<DrummingGrid*> blockDrummingGrid { nullptr };
    std::vector<std::unique_ptr<SessionPadLine>> padLines;
    std::array<std::unique_ptr<SessionFocusedPad>, 2> focusedPads;
    std::unique_ptr<SessionPreviewPad> previewPad;
    std::unique_ptr<ClockStopFollower> clockStopFollower;
    std::vector<std::unique_ptr<control::Controlled>> fxSlots;
    std::unique_ptr<control::Controlled> focusedFx;
    std::unique_ptr<SessionBeatController> beatDeviceController;
    std::unique_ptr<control::Controlled> collection;
    std::unique_ptr<control::Controlled> video;
    std::unique_ptr<control::Controlled> vstMidi;
    std::unique_ptr<control::Controlled> recorderControllable;
    std::unique_ptr<control::Controlled> controlLearning;
    // Typed views of the parts above that are the real effect slots (null otherwise); set
    // while the session is built, unchanged until teardown, so any thread reads them.
    std::vector<Fx*> effectSlotViews;
    // Set and cleared on the message thread; read by slots' state posts on control threads.
    std::atomic<FocusedFx*> focusedEffectView { nullptr };
    // Owned by the session processor; made through createAutopilot while it is built.
    SessionAutopilot* autopilot = nullptr;
    BeatClock* sessionClock = nullptr;
    SessionBeatDevice* beatDevice = nullptr;
    // The process-wide recorder (with the "Recording" switch); its flags are atomics the
    // audio thread reads.
    vorx::Recorder* recorder = nullptr;

    std::vector<SessionListener*> sessionListeners;

    // Clock start rules, exclusive play and recording: read and written from control
    // threads and the audio thread.
    std::atomic<int> clockStartHolds { 0 };
    std::atomic<bool> clockStartPending { false };
    std::atomic<bool> gridReloadRequested { false };
    std::atomic<bool> reactToAudioInput { false };
    std::atomic<int> exclusiveMode { 1 };
    std::atomic<int> drummingRecordMode { 2 };
    std::atomic<int> recordLength { 16 };
    std::atomic<bool> recordLengthFromPad { true };
    std::atomic<int> linkPeerCount { 0 };
    // The loaded pack's values for the audio thread (the defaults until a pack loads).
    std::atomic<double> packQuantize { 4.0 };
    std::atomic<double> packDrumQuantize { 0.125 };
    std::atomic<double> packBpm { 0.0 };
    std::atomic<int> gridColumns { 0 };
    std::atomic<int> gridRows { 0 };

    bool databaseLocked = false;
    std::unique_ptr<samples::DBInfo> dbInfo;
    SessionWindows* const windows;
    const juce::String applicationName;
    const std::function<bool()> isShiftHeld;
    const std::function<bool()> rowGestureHeld;
    // Cleared once the constructor has applied the stored settings; read by control threads.
    std::atomic<bool> startingUp { true };

    // The loaded pack's rows: message thread only. The ids are mirrored in atomics for the
    // control threads' getters and the pads' grid questions.
    std::unique_ptr<samples::SamplePack> pack;
    std::unique_ptr<samples::SampleSession> sampleSession;
    std::unique_ptr<samples::SampleGrid> loopGrid;
    std::unique_ptr<samples::SampleGrid> drumGrid;
    std::atomic<std::int64_t> loadedPackId { -1 };
    std::atomic<std::int64_t> loadedSessionId { -1 };
    std::atomic<std::int64_t> loopGridId { -1 };
    std::atomic<std::int64_t> drumGridId { -1 };

    double lastInputLevel = 0.0, lastMasterLeft = 0.0, lastMasterRight = 0.0;
    std::unique_ptr<MeterTimer> meterTimer;

    // Light shows: message thread only (the list is fixed once built, so its size is read
    // on any thread).
    std::vector<std::unique_ptr<SessionAnimation>> animations;
    int currentAnimation = -1;
    std::unique_ptr<SessionAnimationTimer> animationTimer;
    bool packLoadedOnce = false;
    // Whether the show ending now starts again ("LightShow" on).
    bool lightShowRepeat = false;
    // "LightShow" and "LightShowModel": written by control threads (the wish and the model)
    // and by the message thread (whether a show plays), read by any thread.
    std::atomic<bool> lightShowWanted { false };
    std::atomic<bool> lightShowOn { false };
    std::atomic<int> lightShowModel { 0 };
    // The autopilot's models are all added while the session is built.
    std::atomic<int> autopilotModelCount { 0 };
    const std::optional<std::int64_t> randomSeed;

    // Missing files: appended from the message thread (pads load media there), shown by
    // the message handler; guarded because addMissingFile is reachable from any thread
    // that installs media.
    std::mutex missingFilesLock;
    juce::StringArray missingFiles;

    // Text outputs: the message thread and control threads post them.
    mutable std::mutex stringOutputsLock;
    std::map<int, juce::String> stringOutputs;

    inline static std::atomic<Session*> instance { nullptr };
    inline static std::atomic<int> maxGridColumns { -1 };
    inline static std::atomic<int> maxGridRows { -1 };
    inline static std::atomic<int> drumColumnCount { -1 };

    JUCE_DECLARE_NON_COPYABLE (Session)
};
} // namespace quelbrane_engine
