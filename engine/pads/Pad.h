#pragma once

#include "audio_engine/clocks/BeatClock.h"
#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "control/controlled/Controlled.h"
#include "database/core/CollectionGenericElement.h"
#include "engine/pads/AsyncReaderCreationCallback.h"
#include "engine/graph/sequencer/Sequencer.h"
#include "engine/graph/processors/SampleEnvelope.h"
#include "foundation/core/TimerSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace samples
{
class SamplePad;
class SampleTrack;
} // namespace samples

namespace quelbrane_engine
{
class PadAudioProcessor;
class PadSession;

/** One media slot of a grid: a loop pad of a column, a drum pad of the drumming grid (and,
    later, the preview pad and the focused-pad aliases). A pad holds up to three database
    rows (its track, an audio-substitute track and its samplePads row), drives one
    PadAudioProcessor that renders its sound, publishes its controls on the control bus
    under family column + 6 and instance row + 1, and keeps the play state that its play
    mode, the beat clock and the performer's presses decide.

    The owner (a mixer channel for loop pads, the drumming grid for drum pads) builds the
    pad with the session it belongs to, calls setAudioProcessor and registerControls, and
    deletes it; the processor, the session and the relay outlive it.

    Threads, one path for every action on a pad:
    - Controls arrive on the thread that performs them (message thread, MIDI input,
      remote server); quantised launches fire on the audio thread inside the block
      (performQuantizedAction), and the processor's playback events come from the audio
      thread too. Launch, stop and play-state changes reach the processor only through its
      command slot (start / stop called off the audio thread, taken at the next block's
      start) or directly on the audio thread when a quantised action fires there, so a
      launch sounds from its boundary's sample. The session's pad-state table is written
      through the session on whichever thread applies the change.
    - Every field that another thread reads or writes is an atomic. actionArmed and
      targetState share one atomic word (launchWord), so arming a quantised launch with its
      target, cancelling it (armed -> unarmed, target -1) and firing it (taking armed and
      target together) are each one compare-and-swap: a press is either the one that arms
      or the one that cancels, never both and never lost, and a fire and a cancel never
      both act. The processor's arming and "QuantizePending" follow the word (syncArming).
    - Exclusive play and choke groups: a press stops (or arms the stop of) the pads its
      start excludes, which covers presses made one after another; two presses on different
      threads at the same moment may each find the other neither armed nor playing yet, so
      a pad that actually starts (its processor's start, on the audio thread) stops at once
      the other pads of its group still playing: the start processed last in the block wins
      and at most one pad of a group keeps playing. startRequested covers an unquantised
      start that the processor has not taken yet, so a later press can still cancel it.
    - Nothing on the audio-thread path (performQuantizedAction, applyPlayState, playback
      events, a drum pad pressed by the sequencer) blocks, allocates or posts text: it
      posts plain states and raises pending flags, which the PadEventRelay turns into the
      deferred notifications, listener calls and timer starts on the message thread.
    - Media, rows, settings, strings, listeners and timers: message thread only. A media
      is opened on the reader factory's worker thread, never here; its reader comes back
      on the message thread (readerCreated), where the processor installs the source under
      the session's callback lock, and the audio thread takes it at a block's start. */
class Pad : public control::Controlled,
            public AsyncReaderCreationCallback,
            public juce::AudioProcessorListener,
            public vorx::QuantizedActionTarget,
            public samples::CollectionGenericElement::Listener,
            public clocks::BeatClockListener,
            public Sequencer::SequenceOwner
{
public:
    /** Told of a pad's changes on the message thread; called from the last registered to
        the first. Every operation has an empty default body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Slot 0: the play position, 0..1. */
        virtual void playPositionChanged (Pad& pad, double position);
        /** Slot 1. */
        virtual void playingChanged (Pad& pad, bool playing);
        /** Slot 2: a load started or ended, or the pad was unloaded. */
        virtual void mediaChanged (Pad& pad);
        /** Slot 3. */
        virtual void videoSettingsChanged (Pad& pad);
        /** Slot 4. */
        virtual void generatorStateChanged (Pad& pad);
    };

    enum Kind : std::int32_t
    {
        loopPad = 0,
        drumPad = 1
    };

    enum PlayMode : std::int32_t
    {
        noPlayMode = -1,
        loopMode = 0,
        oneShotMode = 1,
        gateMode = 2,
        oneShotRestartMode = 3
    };

    /** The control numbers the pad posts itself. */
    enum ControlId : std::uint16_t
    {
        stateControl = 27,
        directPlayStateControl = 28,
        padStateControl = 29,
        padColorStateControl = 30,
        selectControl = 31,
        playControl = 33,
        playAndVolumeControl = 34,
        volumeControl = 35,
        pressedControl = 37,
        normalPlayControl = 38,
        playPauseControl = 39,
        playModeIdControl = 40,
        mediaProgressControl = 41,
        beatProgressControl = 42,
        playPositionControl = 43,
        playingTrackIdControl = 48,
        playingPackTrackIdControl = 49,
        quantizePendingControl = 56,
        playDeniedControl = 72,
        recordEventsUndoPossibleControl = 81,
        recordEventsClearPossibleControl = 83,
        recordProgressControl = 84,
        linkGroupControl = 113,
        linkLauncherControl = 114,
        chokeGroupControl = 115
    };

    /** The control numbers the media, row and video code posts. */
    enum MediaControlId : std::uint16_t
    {
        mediaPathControl = 1,
        mediaIdControl = 2,
        audioSubstituteMediaPathControl = 3,
        audioSubstituteMediaNameControl = 4,
        mediaNameControl = 5,
        mediaTypeIdControl = 8,
        mediaKeyControl = 9,
        mediaInstrumentIdControl = 10,
        mediaInstrumentControl = 11,
        mediaVideoCategoryIdControl = 12,
        mediaVideoCategoryControl = 13,
        mediaSampleTypeIdControl = 14,
        mediaVideoResolutionControl = 17,
        hasAudioSubstituteControl = 22,
        colorIdControl = 44,
        artworkPathControl = 45,
        artworkThumbPathControl = 47,
        mixerChannelControl = 95,
        videoHueControl = 97,
        videoContrastControl = 98,
        videoBrightnessControl = 99,
        videoSaturationControl = 100,
        videoKeyOnOffControl = 101,
        videoKeyColorControl = 102,
        videoKeyColorRControl = 103,
        videoKeyColorGControl = 104,
        videoKeyColorBControl = 105,
        videoKeyParam1Control = 106,
        videoKeyParam2Control = 107,
        videoScaleControl = 108,
        videoXPositionControl = 109,
        videoYPositionControl = 110,
        declareIsfControlsControl = 116,
        firstIsfControl = 117
    };

    /** "PadState" values. */
    enum PadStateValue : std::int32_t
    {
        emptyPadState = 0,
        loadedPadState = 1,
        waitingPadState = 2,
        playingPadState = 3
    };

    static constexpr int quantizeNone = clocks::quantizeNone;
    static constexpr int firstPadFamily = 6;
    static constexpr int focusedPadFamily = 5;
    static constexpr int progressTimerMs = 33;
    /** Two doubles closer than this count as equal; velocities within it count as 0. */
    static constexpr double sameValueTolerance = 2.220446049250313e-16;
    /** A stop waits this many processor blocks before its boundary, so its fade ends on it. */
    static constexpr int stopLeadBlocks = 3;

    /** column: absolute column (drum pads after the loop columns); kind 0 loop, 1 drum;
        row: the pad's row. Registers nothing. Message thread. */
    Pad (PadSession& session, int column, int kind, int row);
    ~Pad() override;

    /** Identity, the control table, the control centre and the device mapper. Message thread. */
    void registerControls();
    /** Binds the pad to its processor (not owned; set once). Message thread. */
    void setAudioProcessor (PadAudioProcessor* processor);
    PadAudioProcessor* getAudioProcessor() const noexcept { return processor; }
    /** The session the pad belongs to (it outlives the pad). */
    PadSession& getSession() const noexcept { return session; }

    /** Message thread. Adding twice keeps one entry. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Posts ctl (family, instance, number) with value. Any thread; text only off the audio thread. */
    void sendOutputValue (int number, const control::ControlValue& value);
    /** Posts the state, and again under family 5 while this pad is the focused one of its kind. */
    void postState (const control::ControlAddress& address, const control::ControlValue& value);
    /** Posts a string output unless it equals the cached non-empty text. Not the audio thread. */
    void postString (int number, const juce::String& text);
    juce::String getCachedString (int number) const;
    /** Posts "DirectPlayState" and tells the listeners (at once on the message thread,
        through the relay from any other). Any thread. */
    void notifyPlayingChanged();

    //==============================================================================
    // Identity and state (any thread)
    int getKind() const noexcept { return kind; }
    int getColumn() const noexcept { return column; }
    int getRow() const noexcept { return row; }
    /** The column for a loop pad; the column minus N for a drum pad. */
    int getGridColumn() const noexcept;
    /** row + column x N for a loop pad; the row for a drum pad. */
    int getPadIndex() const noexcept;
    /** (grid column << 16) | row. */
    std::int32_t getPackedPosition() const noexcept;
    Sequencer* getSequencer() const noexcept { return sequencer.get(); }
    bool isPlaying() const noexcept { return playing.load(); }
    int getPlayModeId() const noexcept { return playModeId.load(); }
    /** A sequence the pad plays loops with it, except in the one-shot modes, where the
        sequence plays once as the media do. */
    bool playsSequenceLooping() const noexcept { return playModeId.load() != oneShotMode && playModeId.load() != oneShotRestartMode; }
    bool getPersist() const noexcept { return persist.load() != 0; }
    bool isVisualMedia() const noexcept { return visualMedia; }
    bool isSequenceMedia() const noexcept { return sequenceMedia; }
    bool isSilentMedia() const noexcept { return silentMedia; }
    /** Processor parameter "Reverse" at least 0.5. */
    bool isReverse() const;
    /** QuantizePending with a start as target. */
    bool isStartPending() const noexcept { return quantizePending.load() && getTargetState() == 1; }
    /** No recorded sequence and not the video edition (the focused pad's display).
        Message thread (asks the sequencer under its lock). */
    bool showsGridDisplay() const;
    bool hasMedia() const noexcept { return mediaPresent.load(); }
    bool isQuantizePending() const noexcept { return quantizePending.load(); }
    bool isActionArmed() const noexcept { return isArmedWord (launchWord.load()); }
    /** 1 play, 0 stop, -1 nothing to apply. */
    int getTargetState() const noexcept { return targetOfWord (launchWord.load()); }
    double getVolume() const noexcept { return volume.load(); }
    double getVelocity() const noexcept { return velocity.load(); }
    bool isRetrigger() const noexcept { return retrigger.load(); }
    bool isVelocitySensitive() const noexcept { return velocitySensitive.load(); }
    bool isFocusOnPress() const noexcept { return focusOnPress.load(); }
    bool isEnvelopeEnabled() const noexcept { return envelopeEnabled; }
    int getChokeGroup() const noexcept { return chokeGroup.load(); }
    int getLinkGroup() const noexcept { return linkGroup.load(); }
    bool isLinkLauncher() const noexcept { return linkLauncher.load(); }
    int getMixerChannel() const noexcept { return mixerChannel.load(); }

    // Owners' setters (message thread)
    void setPersist (bool on) { persist.store (on ? 1 : 0); }
    /** Loop pads only; drum pads derive it from their play mode. */
    void setRetrigger (bool on);
    /** Switching it off sets the volume to 1.0. */
    void setVelocitySensitive (bool on);
    void setFocusOnPress (bool on) { focusOnPress.store (on); }

    //==============================================================================
    // Play modes, state machine and quantised launch (PadPlay.cpp). Any thread unless noted.
    virtual void handlePress (bool pressed);
    /** Starts or stops now, on the calling thread. */
    virtual void applyPlayState (bool play);
    void launch (int quantizeIndex);
    void stopQuantized (int quantizeIndex);
    void launchState (bool play, int quantizeIndex);
    /** Audio thread: the armed action's boundary has come. */
    bool performQuantizedAction() override;
    int getQuantizeIndex() const;
    bool isQuantized (int quantizeIndex) const;
    /** The session's exclusive-play and choke rule for this pad, stopping with quantizeIndex. */
    void applyExclusivity (int quantizeIndex);
    /** Audio thread: stops now when playing or about to start; used by another pad's start
        that excludes this one. Leaves an armed launch alone. */
    void stopExcluded();
    void playAndVolume (double velocity);
    void setPlay (bool on);
    void setState (bool on);
    void setDirectPlayState (bool on);
    void setPlayPause (bool on);
    void setPlayModeId (int mode);
    /** The process-wide row-launch guard, a count: rows launched on two threads at once each
        hold it, and it is free only when the last has ended. Answers true when no other row
        launch was running; every begin is ended. Any thread. */
    static bool beginRowLaunch() noexcept { return rowLaunchesRunning.fetch_add (1) == 0; }
    static void endRowLaunch() noexcept { rowLaunchesRunning.fetch_sub (1); }
    static bool isRowLaunchRunning() noexcept { return rowLaunchesRunning.load() > 0; }
    void cancelPendingAction();
    void publishPadState (bool force);
    void setStateDisplay (bool on, bool force);
    void firePendingAction();
    void stopNow();
    void launchIfLoaded (int quantizeIndex);
    /** The pad's own quantize (index, 11 none) and whether it follows the pack's. */
    void setOwnQuantize (int quantizeIndex, bool followPack);

    // juce::AudioProcessorListener: the processor's playback events (audio thread too).
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    //==============================================================================
    // Control getters and setters of the table (PadControls.cpp). Any thread.
    bool getState() const noexcept { return stateValue.load(); }
    bool getPlay() const noexcept { return playing.load(); }
    std::int32_t getPadState() const noexcept { return padStateValue.load(); }
    std::int32_t getPadColorState() const;
    bool getDirectPlayState() const noexcept { return playing.load(); }
    void select();
    bool getPressed() const noexcept { return pressed.load(); }
    double getNormalPlay() const noexcept { return velocity.load(); }
    void setNormalPlay (double value);
    bool getPlayPause() const noexcept;
    std::int32_t getPlayModeIdControl() const noexcept { return playModeId.load(); }
    void setPlayModeIdControl (std::int32_t mode) { setPlayModeId (mode); }
    void setVolume (double value);
    /** The seek target while a seek waits (timer 1), else the last progress posted. */
    double getMediaProgress() const noexcept;
    double getBeatProgress() const noexcept;
    juce::String getPlayPosition() const { return getCachedString (playPositionControl); }
    juce::String getPlayingTrackId() const { return getCachedString (playingTrackIdControl); }
    juce::String getPlayingPackTrackId() const { return getCachedString (playingPackTrackIdControl); }
    std::int32_t getLinkGroupControl() const noexcept { return linkGroup.load(); }
    void setLinkGroup (std::int32_t group);
    bool getLinkLauncherControl() const noexcept { return linkLauncher.load(); }
    void setLinkLauncher (bool on);
    std::int32_t getChokeGroupControl() const noexcept { return chokeGroup.load(); }
    void setChokeGroup (std::int32_t group);

    //==============================================================================
    // Media and rows (PadMedia.cpp). Message thread.
    /** Slot 18. */
    virtual void loadMedia (const juce::String& path);
    /** Slot 21. */
    virtual void refreshMediaStates();
    bool releaseMedia();
    void unload (bool removeFromPack);
    bool setTrackRow (const samples::Database::ItemPtr& item, bool& isSubstitute, bool useOwnSettings, bool clearSubstitute);
    bool setPadRow (const samples::Database::ItemPtr& item);
    void attachPadRow (const samples::Database::ItemPtr& item);
    bool applyElement (const samples::Database::ItemPtr& item, bool clearSubstitute);
    void elementReloaded (samples::CollectionGenericElement* element) override;
    void elementRemoved (samples::CollectionGenericElement* element) override;
    bool isMediaMissing() const noexcept { return mediaMissing.load(); }
    samples::SampleTrack* getTrackRow() const noexcept { return trackRow.get(); }
    samples::SampleTrack* getSubstituteRow() const noexcept { return substituteRow.get(); }
    samples::SamplePad* getPadRow() const noexcept { return padRow.get(); }
    /** The audio-substitute row, else the track row. */
    samples::SampleTrack* getPlayingRow() const noexcept;
    const juce::String& getMediaPath() const noexcept { return mediaPath; }
    const juce::String& getAudioSubstitutePath() const noexcept { return audioSubstitutePath; }
    /** Slot 19: the session's flag. */
    virtual bool isRecordLengthFromPad();

    //==============================================================================
    // Background reader creation (PadReader.cpp). Message thread unless noted. The pad
    // lock (readerLock) is held while a creation starts and while its result is
    // installed, so the loading state, the job id and the processor's media change
    // together; nothing else takes it.

    /** What the pad asked the reader factory for, kept until the reader comes. */
    struct LoadRequest
    {
        juce::String file;
        bool silent = false;
        /** The track's loop region is read (it has one and the edit-loop-BPM mode is off). */
        bool region = false;
        bool timeStretch = false;
        /** Only kept: 1 from a media load, 0 from a switch of the edit-loop-BPM mode. */
        int callerFlag = 0;
        /** The stretch read, in ms of the media: -1 and 0 for the whole media. */
        double startMs = -1.0;
        double lengthMs = 0.0;
    };

    static constexpr std::uint16_t mediaLoadingControl = 16;

    /** Asks the factory for the media's reader; "MediaLoading" (16) follows. */
    void startReaderCreation (int flag);
    /** Fills the load request and asks the factory; true when a reader came at once (one
        already shared), which is then installed at once. */
    bool requestReader (int flag);
    /** The factory's answer: installs the media source made from the reader into the
        processor (a newer load may have raced it: then it is dropped). */
    void readerCreated (juce::AudioFormatReader* reader, int errorCode) override;
    /** Stops a running creation: the job is cancelled, loading ends ("MediaLoading" and
        listener slot 2 when it was loading). */
    void cancelReaderCreation();
    /** "MediaLoading" (16). Any thread. */
    bool isMediaLoading() const noexcept { return loading.load(); }
    std::int64_t getReaderJobId() const noexcept { return readerJob.id; }
    const LoadRequest& getLoadRequest() const noexcept { return loadRequest; }
    /** Slot 26: the media's length in ms, -1 while it loads. */
    virtual double getMediaDurationMs() const { return mediaDurationMs; }
    /** loopStart >= 0, loopLength > 0, a known duration, and not the whole media. */
    bool hasLoopRegion() const noexcept;
    /** The load result of the last reader that came (0 when it came), for the view. */
    int getLastLoadError() const noexcept { return lastLoadError; }

    //==============================================================================
    // Media ids, row moves and media descriptions (PadMediaId.cpp, PadRows.cpp,
    // PadMediaDescription.cpp). Setters on the message thread; getters any thread.

    /** "MediaId" (2) as the control chain delivers it: "table|id" (sampleTracks or
        samplePads only), "duplicate|cLr", "move|cLr" (1-based column and row), or an empty
        text (unload, removing the pad row). The "filesystem|path" form names a file and a
        control carries no origin, so it is refused here: the local UI calls setMediaPath. */
    void setMediaId (const juce::String& text);
    juce::String getMediaId() const { return getCachedString (mediaIdControl); }
    /** Local UI only (a file dropped on the pad's view), never bound to a control: adds the
        file to the sample database as a track and assigns it to the pad. False when the
        file is not a readable local file or no database is open. */
    bool setMediaPath (const juce::String& path);
    /** "MediaPath" (1) from the control chain: refused (the path is posted back unchanged). */
    void setMediaPathFromControl (const juce::String& path);
    juce::String getMediaPathText() const { return getCachedString (mediaPathControl); }

    /** This pad takes a copy of the placement of the pad at 0-based (column, row) of its own
        grid: this pad is unloaded (its pad row removed), the source's pad row is duplicated
        here and applied. Nothing when there is no such pad or it is this one. */
    void duplicateFrom (int gridColumn, int gridRow);
    /** Exchanges placements, rows, media and play settings with another pad of the same
        grid; both pad rows move in one database transaction. Each pad keeps its processor
        (its place in the audio graph): the media each processor plays are replaced through
        its own block-start swap, so the audio thread never sees a half-swapped pad. A pad
        that played before the swap sounds again from the other place once its media are
        installed. False when other is this pad, of another grid, or the rows could not move. */
    bool swapWith (Pad& other);
    /** "SendToDrumPad" (86), loop pads with media: v packs a drum-grid position (column in
        the high 16 bits, row in the low 16); that drum pad copies this pad's placement. Any
        thread but the audio thread, as the unloads. */
    void sendToDrumPad (std::int32_t packedPosition);
    /** Copies the placement of the loop pad at 0-based (gridColumn, row) of the loop grid
        to this drum pad, stored under the drum grid's id. */
    void copyFromLoopPad (int gridColumn, int gridRow);
    /** "Unload" (24) and "UnloadWithoutRemovingFromPack" (25): the media and rows go, the
        placement with them or not. Any thread but the audio thread: from a control thread
        the unload waits for the relay's next round, since the rows are the message thread's. */
    void unloadFromPack();
    void unloadKeepingPack();
    /** "UnloadAudioSubstitute" (26). Any thread but the audio thread, as the unloads. */
    void unloadAudioSubstitute();
    /** "ReloadMedia" (23): with media, listeners' slots 2, 1, 3, 4 in turn. */
    void reloadMedia();
    /** Slot 20: the recording description as a new sampleTracks row; its id, or -1. */
    virtual std::int64_t insertRecordedTrack();
    /** Slot 28: the file of the audio-substitute row, else of the track row, else mediaPath. */
    virtual juce::String getMediaName() const;
    /** Slot 29: the file of the track row, else empty. */
    virtual juce::String getTrackName() const;

    void setMediaName (const juce::String& name);
    void setMediaKey (const juce::String& keyName);
    void setMediaInstrumentId (std::int32_t id);
    std::int32_t getMediaInstrumentId() const noexcept { return mediaInstrumentId.load(); }
    void setMediaSampleTypeId (std::int32_t id);
    std::int32_t getMediaSampleTypeId() const noexcept { return mediaSampleTypeId.load(); }
    std::int32_t getMediaTypeId() const noexcept { return mediaTypeId.load(); }
    void setMediaVideoCategoryId (std::int32_t id);
    std::int32_t getMediaVideoCategoryId() const noexcept { return mediaVideoCategoryId.load(); }
    bool hasAudioSubstitute() const noexcept { return audioSubstitutePresent.load(); }
    /** The track is a generator (media type 5). */
    bool isMediaEditable() const noexcept { return mediaTypeId.load() == 5; }
    /** Local UI only: the image becomes the track's artwork. */
    void setArtworkPath (const juce::File& imageFile);
    /** "ArtworkPath" (45) from the control chain: refused (the artwork is posted back). */
    void setArtworkPathFromControl (const juce::String& path);
    /** "MixerChannel" (95), drum pads: clamped to the drum channels, stored, routed. */
    void setDrumMixerChannel (std::int32_t channel);

    //==============================================================================
    // Video and generator values (PadVideoValues.cpp). Setters on the message thread.
    void setVideoHue (double value);
    double getVideoHue() const;
    void setVideoContrast (double value);
    double getVideoContrast() const;
    void setVideoBrightness (double value);
    double getVideoBrightness() const;
    void setVideoSaturation (double value);
    double getVideoSaturation() const;
    void setVideoKeyOnOff (bool on);
    bool getVideoKeyOnOff() const;
    void setVideoKeyParam1 (double value);
    double getVideoKeyParam1() const;
    void setVideoKeyParam2 (double value);
    double getVideoKeyParam2() const;
    void setVideoScale (double value);
    double getVideoScale() const;
    void setVideoXPosition (double value);
    double getVideoXPosition() const;
    void setVideoYPosition (double value);
    double getVideoYPosition() const;
    /** Six or eight hexadecimal digits (ARGB; six give alpha 0); anything else is refused
        and the stored colour posted again. */
    void setVideoKeyColor (const juce::String& text);
    juce::String getVideoKeyColor() const;
    void setVideoKeyColorR (double value);
    double getVideoKeyColorR() const;
    void setVideoKeyColorG (double value);
    double getVideoKeyColorG() const;
    void setVideoKeyColorB (double value);
    double getVideoKeyColorB() const;
    /** The declared inputs of a generator: an array of objects with "type", "name" and
        "normalValue"; posted as one-line JSON under "DeclareISFControls" (116). */
    void setIsfDeclarations (const juce::var& declarations);
    juce::String getIsfDeclarationsText() const { return getCachedString (declareIsfControlsControl); }
    /** Input n (1-based) of the declarations: the pad row's stored value, else the declared
        "normalValue"; 0 without a pad row or past the declarations. */
    double getIsfFloat (int n) const;
    void setIsfFloat (int n, double value);
    bool getIsfBool (int n) const;
    void setIsfBool (int n, bool value);
    template <int n>
    double getIsfFloatAt() const { return getIsfFloat (n); }
    template <int n>
    void setIsfFloatAt (double value) { setIsfFloat (n, value); }
    template <int n>
    bool getIsfBoolAt() const { return getIsfBool (n); }
    template <int n>
    void setIsfBoolAt (bool value) { setIsfBool (n, value); }

    //==============================================================================
    // Sound settings: envelope, loop region, tempo, gain, pan, pitch, repeat and the pad's
    // quantize (PadSoundSettings.cpp). Control setters may be called on any thread: off the
    // message thread they hand their value to it (the relay applies it there at its next
    // round), because they write rows, post text and start timers. Getters: any thread
    // (they read atomics the message thread keeps).

    /** Slot 22: the envelope becomes the current one (start and end repaired) and is applied. */
    virtual void setEnvelope (const ClampedSampleEnvelope& newEnvelope);
    /** Slot 23: sets the loop region; ignored unless 0 <= start, end <= 1, end - start >= 0.01. */
    virtual void setStartEnd (double start, double end);
    /** Slot 24: loopStart when the track has a loop region, else 0. */
    virtual double getLoopRegionStart() const;
    /** Slot 25: loopLength when the track has a loop region, else 1. */
    virtual double getLoopRegionLength() const;
    /** Recomputes the envelope nudge step from the session's "ADSR edit snap" (the setting
        changed). Message thread. */
    void refreshEnvelopeStep();
    /** The envelope nudge step now in force. Message thread. */
    double getEnvelopeStep() const noexcept { return envelopeStep; }
    /** In this mode "StartPosition" and "EndPosition" edit the track's loop region and the
        tempo is measured from it (the focused pad switches it). Message thread. */
    void setEditLoopBpmMode (bool on);
    bool isEditLoopBpmMode() const noexcept { return editLoopBpmMode.load(); }
    /** Runs the six envelope setters with the current values; intoTrack moves them from the
        pad row's overrides into the (substitute or) track row. Message thread. */
    void applyEnvelope (bool intoTrack);
    /** Measures the tempo of the region played (or edited) and stores it. Message thread. */
    void calculateBpm (bool force);
    /** A copy of the current envelope with its flags. Message thread. */
    ClampedSampleEnvelope getEnvelope() const { return envelope; }
    /** The sound values from the pad row (or, without media, the defaults), the envelope
        rebuilt from the rows and applied, the tempo outputs and the quantize value; called
        whenever the media states are refreshed. Message thread. */
    void applySoundSettingsFromRows();
    /** Re-posts "QuantizeValue" and "QuantizeValueString" as the pad reads them now. Message thread. */
    void refreshQuantizeState();
    /** Timer 3 (50 ms, one shot): hands the envelope or the loop region to the processor. Message thread. */
    void startEnvelopeTimer();
    void stopEnvelopeTimer();
    /** One beat of the media's length as a fraction, 0..1; 0 without tempo or length. Message thread. */
    double getBeatFraction() const;

    void setStartPosition (double value);
    double getStartPosition() const;
    void setEndPosition (double value);
    double getEndPosition() const;
    void setAttackControl (double value);
    double getAttackControl() const { return shownEnvelope[ClampedSampleEnvelope::attackValue].load(); }
    void setDecayControl (double value);
    double getDecayControl() const;
    void setSustainControl (double value);
    double getSustainControl() const { return shownEnvelope[ClampedSampleEnvelope::sustainValue].load(); }
    void setReleaseControl (double value);
    double getReleaseControl() const { return shownEnvelope[ClampedSampleEnvelope::releaseValue].load(); }
    void resetAdsr();
    void resetAdsrFromTrack();
    void flattenAdsrIntoTrack();

    void setMediaBpm (double bpm);
    double getMediaBpm() const noexcept { return shownBpm.load(); }
    void setMediaBeatsCount (std::int32_t beats);
    std::int32_t getMediaBeatsCount() const noexcept { return shownBeats.load(); }
    void dropBpm();
    void calcBpm();
    void toggleBpm();
    void doubleBpm();
    void halveBpm();
    bool isDoubleBpmEnabled() const;
    bool isHalveBpmEnabled() const;

    void setTempoFollow (bool on);
    bool getTempoFollow() const noexcept { return tempoFollow.load(); }
    void setTimeStretch (bool on);
    bool getTimeStretch() const;
    /** The play-speed factor, limited to 0.25..4. */
    void setSpeedFactor (double factor);
    double getSpeedFactor() const noexcept { return speedFactor.load(); }
    /** "SpeedFactor" as a normal value: 0, 0.25, 0.5, 0.75, 1 for 0.25, 0.5, 1, 2, 4. */
    void setSpeedFactorControl (double value);
    double getSpeedFactorControl() const;
    juce::String getSpeedFactorValue() const { return getCachedString (speedFactorValueControl); }

    void setMuteAudio (bool on);
    bool getMuteAudio() const noexcept { return muteAudio.load(); }
    /** 0..1, 0.5 = 0 dB. */
    void setGain (double value);
    double getGain() const;
    juce::String getGainStringValue() const { return getCachedString (gainStringValueControl); }
    void setPanning (double value);
    double getPanning() const;
    juce::String getPanningString() const { return getCachedString (panningStringControl); }
    /** "Reverse"; the quantised action calls it on the audio thread. */
    void setReverse (bool reversed) override;
    bool getReverse() const { return isReverse(); }
    /** Semitones, limited to -12..12. */
    void setTranspose (std::int32_t semitones);
    std::int32_t getTranspose() const;
    /** Index 0..9 of the repeat list; others are ignored. */
    void setRepeatFrequency (std::int32_t index);
    std::int32_t getRepeatFrequency() const;
    juce::String getRepeatFrequencyString() const { return getCachedString (repeatFrequencyStringControl); }
    /** Beats; -1 follows the pack, 0 none. Drum pads always take 0. */
    void setQuantizeValue (double beats);
    double getQuantizeValue() const;
    juce::String getQuantizeValueString() const { return getCachedString (quantizeValueStringControl); }
    /** The own quantize index from a beat length; an armed launch is re-armed with a new one. */
    void setQuantizeIndexFromBeats (double beats);
    /** "MediaProgress": seeks there after 100 ms (timer 1). */
    void setMediaProgress (double position);
    juce::String getMediaDuration() const { return getCachedString (mediaDurationControl); }

    /** The texts of the sound outputs. */
    static juce::String quantizeLabel (int index);
    static juce::String repeatLabel (int index);
    /** "-∞" for 0, else tenths of a dB of 20 log10 (2 x value) and "dB". */
    static juce::String formatGain (double value);
    /** "Center", or the side's share with one decimal and "% R" / "% L". */
    static juce::String formatPanning (double value);
    /** The envelope nudge: one step from current towards requested (or onto the grid). */
    static double nudgeEnvelopeValue (double current, double requested, double step);
    /** The nudge step for an "ADSR edit snap" index, a tempo and a media length in ms. */
    static double envelopeStepFor (int snapIndex, double bpm, double mediaLengthMs);

    //==============================================================================
    // Control-table operations of the pad's own (PadControls.cpp).

    /** The control numbers of the sound settings and the table's own rows. */
    enum SoundControlId : std::uint16_t
    {
        mediaBeatsCountControl = 6,
        mediaBpmControl = 7,
        mediaDurationControl = 15,
        revealMediaPathControl = 18,
        revealAudioSubstituteMediaPathControl = 19,
        editMediaControl = 21,
        muteAudioControl = 36,
        resetArtworkControl = 46,
        tempoFollowControl = 50,
        speedFactorControl = 51,
        speedFactorValueControl = 52,
        timeStretchControl = 53,
        quantizeValueControl = 54,
        quantizeValueStringControl = 55,
        startPositionControl = 57,
        endPositionControl = 58,
        attackControl = 59,
        decayControl = 60,
        sustainControl = 61,
        releaseControl = 62,
        resetAdsrControl = 63,
        gainControl = 64,
        gainStringValueControl = 65,
        reverseControl = 66,
        panningControl = 67,
        panningStringControl = 68,
        repeatFrequencyControl = 69,
        repeatFrequencyStringControl = 70,
        transposeControl = 71,
        dropBpmControl = 88,
        calcBpmControl = 89,
        toggleBpmControl = 90,
        doubleBpmControl = 91,
        doubleBpmEnabledControl = 92,
        halveBpmControl = 93,
        halveBpmEnabledControl = 94,
        channelRouteControl = 96,
        resetAdsrFromTrackControl = 111,
        flattenAdsrIntoTrackControl = 112
    };

    /** Controls that name a file or start another program arrive through the control chain
        from mappings, skins, scripts and remote clients alike, and a command carries no
        origin: those are refused here. Any thread. */
    bool handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override;
    /** Whether the control chain may not perform the control (the local UI calls members). */
    static bool isLocalOnlyControl (int number) noexcept;
    /** Local UI only: shows the media file (18) or the audio substitute's (19) in the file browser. */
    void revealMediaPath();
    void revealAudioSubstitutePath();
    /** Local UI only: opens a generator track's file with its associated program (21). */
    void editMedia();
    /** "ColorId" (44): the colour of the pad's mixer channel; -1 without one. */
    void setColorId (std::int32_t colorId);
    std::int32_t getColorId() const;
    /** "MixerChannel" / "ChannelRoute" (95, 96): the grid column of a loop pad, the routed
        channel of a drum pad. */
    std::int32_t getChannelRoute() const;
    /** Recording outputs of the table: "RecordWait" (a recording waits for its boundary),
        "RecordEventsUndoPossible", "RecordEventsClearPossible" (the sequencer's take)
        and "RecordProgress" (the pattern's or the sample recording's progress, at least 0). */
    bool getRecordWait() const noexcept { return recordWait.load(); }
    bool getRecordEventsUndoPossible() const;
    bool getRecordEventsClearPossible() const;
    double getRecordProgress() const;

    //==============================================================================
    // Pad recording (PadRecording.cpp, PadRecordingFiles.cpp). A pad records audio into
    // itself through the session's sample recorder (record modes 2 and 1), or, on a loop
    // pad with the drumming grid, the drum presses as a pattern (mode 0), starting on a
    // quantise boundary after a beat countdown and ending with a new "sampleTracks" row
    // the pad loads.
    //
    // Threads: the control setters may be called on any control thread and hand themselves
    // to the message thread (files, rows, the sequencer and the recorder are its own). The
    // armed action's record branch runs on the audio thread: it only flips the recording
    // atomics, ends the sequencer's start wait (an atomic store) and raises recordEvents
    // bits that the relay turns into posts, timer 0 and the focus suspension on the
    // message thread. The countdown runs on the message thread (beat-clock listener).

    enum RecordControlId : std::uint16_t
    {
        recordControl = 74,
        recordDrumPadsControl = 75,
        recordWaitControl = 76,
        overdubControl = 77,
        recordLengthControl = 78,
        recordLengthStringControl = 79,
        recordEventsUndoControl = 80,
        recordEventsClearControl = 82,
        recordBeatCountDownControl = 85,
        replaySequenceQuantizeValueControl = 87
    };

    /** recordTarget values. */
    enum RecordTarget : std::int32_t
    {
        recordIdle = -1,
        recordAsked = 1,
        recordAwaitingPatternStart = 2
    };

    /** Record modes (the session's drumming record mode when the recording was asked). */
    enum RecordMode : std::int32_t
    {
        patternRecordMode = 0,
        drumAudioRecordMode = 1,
        audioRecordMode = 2
    };

    /** The early margin of a recording's armed action: min (drum quantize x 60000 / tempo, 250) ms. */
    static constexpr double maxRecordMarginMs = 250.0;
    /** "RecordLength" indices 5..9 are 1, 2, 4, 8 and 16 beats. */
    static constexpr int firstRecordLengthIndex = 5;
    static constexpr int lastRecordLengthIndex = 9;
    /** Bytes of the buffer of a recording's output stream. */
    static constexpr int recordingStreamBufferBytes = 32768;

    /** "Record" (74): focus suspension of the pad's kind while on, mode 2, toggleRecord. */
    void setRecord (bool on);
    bool getRecord() const noexcept { return recordOn.load(); }
    /** "RecordDrumPads" (75): mode from the engine setting (0 or 1, else 0), toggleRecord. */
    void setRecordDrumPads (bool on);
    bool getRecordDrumPads() const noexcept { return recordDrumPadsOn.load(); }
    /** "Overdub" (77): writes the engine setting; posts the session's record-length-from-pad flag. */
    void setOverdub (bool on);
    bool getOverdub() const;
    /** "RecordLength" (78): an index of the record-length list; sets the session's length. */
    void setRecordLengthIndex (std::int32_t index);
    /** The index of the session's record length (5 when it is not in the list). */
    std::int32_t getRecordLengthIndex() const;
    juce::String getRecordLengthString() const { return getCachedString (recordLengthStringControl); }
    /** "RecordEventsUndo" (80), "RecordEventsClear" (82). */
    void undoRecordEvents();
    void clearRecordEvents();
    /** "RecordBeatCountDown" (85): whole beats to the recording's start, -1 none. */
    std::int32_t getRecordBeatCountDown() const noexcept { return beatCountDown.load(); }
    /** "ReplaySequenceQuantizeValue" (87): beats; negative follows the session's drum quantize. */
    void setReplaySequenceQuantizeValue (double beats);
    double getReplaySequenceQuantizeValue() const;

    /** Starts a recording of the mode (on, while idle and no earlier take is still being
        finished) or cancels / stops the one under way, whatever its mode. Message thread. */
    void toggleRecord (bool on, int mode);
    /** Arms the recording's quantised start, or starts at once without a running clock. */
    void beginRecording();
    /** Switches the recording of the current mode on or off. Message thread. */
    void setRecording (bool on);
    /** The new track's columns: name, duration, bpm, typeId, isUser, beats, sampleSourceId,
        styleId and keyId. Message thread. */
    void prepareRecordingDescription (int beats, bool pattern);
    /** A ".wav" recording file opened for writing; null when it cannot be. Message thread. */
    std::unique_ptr<juce::OutputStream> createRecordingFile();
    /** A new file under the session's recordings folder (made when missing). Message thread. */
    juce::File makeRecordingFile (const juce::String& extension);
    /** Slot 27: a drum press for this pad's pattern recording. Any thread, lock-free. */
    virtual void recordDrumHit (int index, bool pressed);
    /** The sequencer's replay of a recorded pattern presses this drum pad. Audio thread,
        lock-free and allocation-free. */
    void playSequencedHit (bool pressed);
    /** Re-applies the session's drum quantize when the replay quantize follows it. Message thread. */
    void refreshReplayQuantize();
    /** The pattern take was written to file: the new track is inserted and loaded. Message thread. */
    void saveSequence (const juce::File& file);
    /** The pattern take ended without a file (text empty) or failed (the message). Message thread. */
    void sequenceRecorded (const juce::String& text);
    /** The sample recorder has finished this pad's recording: the WAV was written (or not). Message thread. */
    void sampleRecordingWritten (bool written);
    /** Ends the recording's state: flags off, target idle, focus suspension lifted, posts. */
    void closeRecording();
    /** The record countdown: whole beats to the next boundary of a quantiseBeats grid from
        beatPosition, by ceiling (a position within the clock's rounding tolerance of a
        whole beat counts as on it); -1 when no whole beat is left or quantiseBeats < 1. */
    static int recordCountdownFor (double beatPosition, double quantizeBeats);
    /** The beats of a "RecordLength" index (5..9 -> 1..16), 0 outside. */
    static int recordLengthBeatsOf (int index);
    /** The "RecordLength" index of a beat count, -1 when not in the list. */
    static int recordLengthIndexOf (int beats);
    /** The file name of a recording: name, date and time (seconds, 24-hour clock), made a
        legal file name, with " (2)", " (3)"... when the folder holds one already. */
    static juce::File recordingFileIn (const juce::File& folder, const juce::String& name, const juce::Time& time,
                                       const juce::String& extension);

    int getRecordTarget() const noexcept { return recordTarget.load(); }
    int getRecordMode() const noexcept { return recordMode.load(); }
    /** The prepared description of the recording under way (message thread). */
    const juce::var& getRecordingDescription() const noexcept { return recordingDescription; }
    const juce::File& getRecordingFile() const noexcept { return recordingFile; }

    /** Position changes of the session clock: the record countdown. Message thread. */
    void beatClockChanged (clocks::BeatClock& clock, int value) override;

    // Sequencer::SequenceOwner (message thread): pattern recording comes with pad recording.
    void sequencePlaybackEnded() override;
    void sequenceTakeWritten (const juce::File& file) override;
    void sequenceTakeEnded (const juce::String& message) override;

    /** Calls listener slot (0 position, 1 playing, 2 media, 3 video, 4 generator) of every
        listener, last registered first. Message thread. */
    void callListeners (int slot, double value);

    /** Runs what other threads left for the message thread (the deferred notifications,
        listener calls, focus requests and the progress timer's start or stop). The relay
        calls it; tests may call it to deliver at once. Message thread. */
    void deliverDeferred();
    /** Play-position text of whole seconds: "m:ss" below an hour, else "h:mm:ss". */
    static juce::String formatPlayPosition (std::int64_t seconds);

    /** Timer 0's work once (progress, positions). Message thread. */
    void progressTick();
    bool isProgressTimerRunning() const { return progressTimer.isTimerRunning(); }

protected:
    PadSession& session;

    /** The preview pad's free play: while set, "PlayPause" reads off even while the media
        plays, and "PlayPause" on for a stopped pad clears it first. Any thread. */
    bool isFreePlay() const noexcept { return freePlay.load(); }
    void setFreePlayFlag (bool on) noexcept { freePlay.store (on); }

    /** The family and instance the pad posts its states under: column + 6 and row + 1
        unless a pad outside the grids (preview, focused) sets its own. Message thread, in
        the derived constructor, before the pad is shared with other threads. */
    void setPostingAddress (int family, int instance) noexcept;
    /** The rows of the pad's control table, registered under the identity already set
        (registerControls sets the grid identity first). Message thread. */
    void addControls();
    /** What a derived pad left for the message thread; called at the end of each
        deliverDeferred. Message thread. */
    virtual void deliverDerivedEvents() {}
    /** Runs call at once on the message thread; from a control thread (MIDI input, remote
        server; never the audio thread) queues it for the relay's next round, since media,
        rows and settings belong to the message thread. */
    void callOnMessageThread (std::function<void()> call);
    /** The message thread outside a rendered block (a test rendering on the message thread
        marks the block real-time). */
    bool isOnMessageThread() const;

private:
    /** Timer 0: 33 ms while the pad plays. */
    class ProgressTimer : public core::PumpedTimer
    {
    public:
        explicit ProgressTimer (Pad& p) : pad (p) {}
        void timerCallback() override { pad.progressTick(); }
        void stop() { stopTimerForGood(); }

    private:
        Pad& pad;
    };

    enum TimerRequest : std::int32_t
    {
        noTimerRequest = 0,
        startTimerRequest = 1,
        stopTimerRequest = 2
    };

    void handleAsyncUpdate();
    static constexpr std::uint32_t packLaunchWord (bool armed, int target) noexcept
    {
        return (armed ? 1u : 0u) | (static_cast<std::uint32_t> (target + 1) << 1);
    }
    static constexpr bool isArmedWord (std::uint32_t word) noexcept { return (word & 1u) != 0; }
    static constexpr int targetOfWord (std::uint32_t word) noexcept { return static_cast<int> ((word >> 1) & 3u) - 1; }
    /** Sets the target, keeping the armed flag. */
    void storeTarget (int target);
    /** Disarms and clears the target; answers whether an action was armed. */
    bool cancelArmed();
    /** launch with a target: keepTarget (-2) launches the stored one. */
    void launchWith (int quantizeIndex, int target);
    /** True while the armed action is a recording's start (its countdown, or a pattern's
        start after its early fire). Any thread. */
    bool isRecordArmWaiting() const noexcept;
    static constexpr int keepTarget = -2;
    void syncArming();
    enum RowWrite : std::uint32_t
    {
        rowWritePlayMode = 1,
        rowWriteLinkGroup = 2,
        rowWriteLinkLauncher = 4,
        rowWriteChokeGroup = 8
    };
    /** Writes the columns to the pad row: at once on the message thread, else through the relay. */
    void writeRow (std::uint32_t columns);
    void postPlayingIds (bool on);
    void setQuantizePending (bool on);
    void applyPlayModeFlag (int mode);
    void playbackRunning();
    void playbackEnded();
    /** Audio thread, when this pad has just started: the session stops the other pads of
        its exclusive or choke group that still play. */
    void enforceExclusivity();
    void requestProgressTimer (TimerRequest request);
    std::int32_t computePadState() const;
    int getColumnColorId() const;

    // Identity
    const int column;
    const int kind;
    const int row;
    const int gridSize;
    // Set at construction (or by setPostingAddress before the pad is shared), then only read.
    int postingFamily = 0;
    int postingInstance = 0;
    PadAudioProcessor* processor = nullptr;

    // Play state, shared between control threads, the audio thread and the message thread.
    std::atomic<std::int32_t> playModeId { noPlayMode };
    std::atomic<bool> playing { false };
    // An unquantised start handed to the processor's command slot and not yet taken by a
    // block (playing follows the processor's events, a block later).
    std::atomic<bool> startRequested { false };
    std::atomic<bool> keyHeld { false };
    std::atomic<double> volume { 1.0 };
    std::atomic<bool> quantizePending { false };
    // The recording's target (pad recording arms it); -1 while no recording waits.
    std::atomic<std::int32_t> recordTarget { -1 };
    std::atomic<bool> ownQuantizeOn { false };
    std::atomic<std::int32_t> quantizeIndex { quantizeNone };
    // actionArmed (bit 0) and targetState + 1 (bits 1 and 2) in one word.
    std::atomic<std::uint32_t> launchWord { packLaunchWord (false, -1) };
    std::atomic<bool> followPackQuantize { false };
    // The arming the processor should hold while the word is armed (set before the CAS).
    std::atomic<std::int32_t> armedQuantizeIndex { quantizeNone };
    std::atomic<double> armedOffsetMs { 0.0 };
    std::atomic<bool> resumePending { false };
    std::atomic<double> resumePosition { 0.0 };
    std::atomic<bool> stateValue { false };
    std::atomic<double> velocity { 0.0 };
    std::atomic<std::int32_t> padStateValue { emptyPadState };
    std::atomic<bool> retrigger { false };
    std::atomic<bool> velocitySensitive { true };
    std::atomic<bool> focusOnPress { true };
    std::atomic<bool> pressed { false };
    std::atomic<std::int32_t> persist { 1 };
    std::atomic<std::int32_t> mixerChannel { -1 };
    std::atomic<std::int32_t> chokeGroup { 0 };
    std::atomic<std::int32_t> linkGroup { 0 };
    std::atomic<bool> linkLauncher { false };
    // Mirror of "mediaPath or audioSubstitutePath is set", for launch on any thread.
    std::atomic<bool> mediaPresent { false };
    std::atomic<bool> mediaMissing { false };

    // Left for the message thread by other threads (the relay delivers them).
    std::atomic<bool> playingChangedPending { false };
    std::atomic<bool> focusPending { false };
    std::atomic<bool> delayedFocusPending { false };
    std::atomic<bool> mediaInstalledPending { false };
    std::atomic<bool> listenersPlayingPending { false };
    std::atomic<std::int32_t> timerRequest { noTimerRequest };
    // Row columns changed off the message thread, written by it (rowWrite* bits).
    std::atomic<std::uint32_t> rowWritesPending { 0 };
    // "PlayingTrackId"/"PlayingPackTrackId" asked off the message thread: 1 the rows' texts, 2 empty.
    std::atomic<std::int32_t> playingIdsPending { 0 };
    // A sequence start (1) or stop (2) asked on the audio thread, where the sequencer's lock
    // may not be taken.
    std::atomic<std::int32_t> sequencerRequest { 0 };
    // Row events that came on another thread (a statement there changed or removed a row).
    enum RowEvent : std::int32_t
    {
        rowsReloaded = 1,
        trackRowRemoved = 2
    };
    std::atomic<std::int32_t> rowEventsPending { 0 };
    void deliverRowEvents (std::int32_t events);

    // Progress, posted by timer 0 (message thread); read by the getters on any thread.
    std::atomic<double> mediaProgress { 0.0 };
    std::atomic<double> beatProgress { 0.0 };
    double recordProgress = 0.0;
    double lastRecordProgress = 0.0;
    bool undoPossible = false;
    bool clearPossible = false;

    // Pad recording. Atomics: set by control threads, the armed action (audio thread) and
    // the message thread, read by getters anywhere. recordMode is the mode taken when the
    // recording was asked, so a setting changed meanwhile does not switch it half-way.
    std::atomic<std::int32_t> recordQuantizeIndex { quantizeNone };
    std::atomic<bool> recordWait { false };
    std::atomic<bool> recordOn { false };
    std::atomic<bool> recordDrumPadsOn { false };
    std::atomic<std::int32_t> beatCountDown { -1 };
    std::atomic<bool> replayQuantizeFromPack { false };
    std::atomic<std::int32_t> recordMode { audioRecordMode };
    // Message thread.
    std::int32_t lastWholeBeat = 0;
    juce::var recordingDescription;
    juce::File recordingFile;
    // A pattern take cancelled before its start, still running to its pass's end.
    bool patternDropped = false;
    // A stopped or cancelled take not yet answered by its recorder or sequencer.
    bool takeFinishing = false;
    // This pad's one hold of its kind's focus suspension (message thread; atomic so the
    // exchange makes each hold taken and given back once).
    std::atomic<bool> focusSuspendHeld { false };
    void suspendFocus();
    void liftFocus();
    // What the armed action (audio thread) left for the message thread (recordEvent bits).
    enum RecordEvent : std::uint32_t
    {
        recordFocusSuspend = 1
    };
    std::atomic<std::uint32_t> recordEventsPending { 0 };
    void deliverRecordEvents (std::uint32_t events);
    /** Posts "Record" (mode 2) or "RecordDrumPads" (modes 0 and 1). Any thread. */
    void postRecordState();
    /** "RecordWait" and the processor's waiting indicator; posted when it changed. Any thread. */
    void setRecordWait (bool on);
    /** Stores the countdown and posts it when it changed. Any thread. */
    void setBeatCountDown (std::int32_t value);
    /** The record branch of the armed action. Audio thread. */
    bool performRecordAction();
    /** Arms the processor's quantised action for the recording (target -1) at quantizeIndex,
        offsetMs early; false when an action was armed already. Any thread. */
    bool armRecordAction (int quantizeIndex, double offsetMs);
    /** The early margin of the recording's start, in clock milliseconds. */
    double recordMarginClockMs() const;
    /** The new track's row applied to the pad after a recording. Message thread. */
    void loadRecordedTrack (bool pattern);
    std::atomic<bool> freePlay { false };
    // Process-wide: a row launch started by a "State" gesture runs the row's pads' own
    // "State", which must not launch the row again (counted, any thread).
    inline static std::atomic<std::int32_t> rowLaunchesRunning { 0 };
    std::int32_t playPositionSeconds = -1;

    // Media and rows (message thread).
    juce::String mediaPath;
    juce::String audioSubstitutePath;
    std::unique_ptr<samples::SampleTrack> trackRow;
    std::unique_ptr<samples::SampleTrack> substituteRow;
    std::unique_ptr<samples::SamplePad> padRow;
    bool forceReload = false;
    bool processorBusy = false;
    bool applyingElement = false;
    bool visualMedia = false;
    bool silentMedia = false;
    bool sequenceMedia = false;
    bool envelopeEnabled = true;
    double mediaBpm = 0.0;
    double mediaDurationMs = 0.0;
    double loopStart = 0.0;
    double loopLength = 1.0;
    int mediaBeats = 0;

    // Media ids, row moves, descriptions and video values (PadMediaId.cpp, PadRows.cpp,
    // PadMediaDescription.cpp, PadVideoValues.cpp). The message thread writes them; the
    // atomics are what control getters read on other threads.
    enum VideoValue
    {
        videoHueValue,
        videoContrastValue,
        videoBrightnessValue,
        videoSaturationValue,
        videoKeyParam1Value,
        videoKeyParam2Value,
        videoScaleValue,
        videoXPositionValue,
        videoYPositionValue,
        videoValueCount
    };
    static constexpr int isfInputCount = 4;
    samples::Database* getPadDatabase() const;
    bool insertPadRowFor (const samples::SampleTrack& track, bool useOwnSettings);
    bool copyPlacementFrom (const samples::Database::ItemPtr& source);
    /** Writes the pad row's edits still waiting for the delayed save. Message thread. */
    void flushPlacementEdits();
    void attachSubstituteRow (std::int64_t trackId);
    bool movePadRowsForSwap (Pad& other);
    void exchangeMediaState (Pad& other);
    void postMediaDescription();
    /** Caches and posts the text even when it equals the cache (a refused change answered). */
    void repostString (int number, const juce::String& text);
    void refreshVideoValues();
    void setVideoValue (VideoValue which, int number, double value);
    double getVideoValue (VideoValue which) const;
    void setVideoKeyChannel (int shift, double value);
    void postVideoKeyColor();
    void refreshIsfValues();
    void setIsfValue (int n, const juce::var& value, int number);
    int drumChannelCount() const;
    int defaultMixerChannel() const;
    void runQueuedCalls();

    std::atomic<std::int32_t> mediaInstrumentId { -1 };
    std::atomic<std::int32_t> mediaSampleTypeId { 0 };
    std::atomic<std::int32_t> mediaTypeId { 0 };
    std::atomic<std::int32_t> mediaVideoCategoryId { 0 };
    std::atomic<bool> audioSubstitutePresent { false };
    // What a pad without a track reports: 0.5 for hue, contrast, brightness and saturation.
    std::array<std::atomic<double>, videoValueCount> videoValues { 0.5, 0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0 };
    std::atomic<bool> videoKeyOn { false };
    // The key colour as ARGB; negative while the pad has no track (empty text).
    std::atomic<std::int64_t> videoKeyColour { -1 };
    std::array<std::atomic<double>, isfInputCount> isfValues {};
    juce::var isfDeclarations;
    // Setter calls that came on control threads: pushed there under the lock (never on the
    // audio thread), taken and run by the message thread's relay round.
    std::mutex queuedCallsLock;
    std::vector<std::function<void()>> queuedCalls;
    std::atomic<bool> queuedCallsPending { false };
    // The media this pad took over in a swap were playing: start them once installed.
    bool startWhenInstalled = false;

    // Sound settings (PadSoundSettings.cpp): the message thread owns the envelope and the
    // tempo bookkeeping; the atomics are what getters read on other threads.
    /** Timers 1 (seek, 100 ms) and 3 (envelope, 50 ms), both one shot. */
    class SoundTimer : public core::PumpedTimer
    {
    public:
        SoundTimer (Pad& p, int timerId) : pad (p), id (timerId) {}
        void timerCallback() override
        {
            stopTimer();
            pad.soundTimerFired (id);
        }
        void stop() { stopTimerForGood(); }

    private:
        Pad& pad;
        const int id;
    };
    static constexpr int seekTimerId = 1;
    static constexpr int envelopeTimerId = 3;
    void soundTimerFired (int timerId);
    void envelopeTimerTick();
    /** Off the message thread: stores the value for it and answers true. */
    bool handOffSetting (int number, double value);
    void applyHandedOffSetting (int number, double value);
    void deliverHandedOffSettings();
    void setEnvelopeValue (ClampedSampleEnvelope::Value which, double value, bool intoTrack);
    void saveEnvelopeValue (ClampedSampleEnvelope::Value which, double value, bool intoTrack);
    /** The pad row's column when not -1, else the playing row's, else -1. */
    double getEffectiveEnvelopeValue (ClampedSampleEnvelope::Value which) const;
    void rebuildEnvelopeFromRows (bool fromTrackOnly);
    void mirrorEnvelope();
    void updateEnvelopeLimits();
    void setLoopStart (double start);
    void setLoopEnd (double end);
    void sendTempoToProcessor();
    void postBpmStates();
    void applyQuantizeValue (double beats, bool force);
    void notifySessionPadChanged();
    void applyDefaultSoundSettings();

    ClampedSampleEnvelope envelope;
    ClampedSampleEnvelope appliedEnvelope;
    std::array<std::atomic<double>, ClampedSampleEnvelope::numValues> shownEnvelope {};
    // The loop region as "StartPosition" and "EndPosition" show it in edit-loop-BPM mode.
    std::array<std::atomic<double>, 2> shownLoopRegion { 0.0, 1.0 };
    // The envelope is being repaired: a second inconsistency does not recurse.
    bool repairingEnvelope = false;
    std::atomic<bool> editLoopBpmMode { false };
    double originalBpm = 0.0;
    double loopLengthMs = 0.0;
    double envelopeStep = 0.01;
    bool envelopeToProcessorPending = false;
    bool endChanged = false;
    std::int32_t gainTenthsDb = -42;
    std::atomic<double> shownBpm { 0.0 };
    std::atomic<std::int32_t> shownBeats { 0 };
    std::atomic<bool> tempoFollow { true };
    std::atomic<double> speedFactor { 1.0 };
    std::atomic<bool> muteAudio { false };
    std::atomic<double> ownQuantizeBeats { 0.0 };
    // Setter values handed to the message thread: one slot per control number and a bit
    // per number (set after the value is stored, taken before it is read).
    std::array<std::atomic<double>, 128> handedOffValues {};
    std::array<std::atomic<std::uint64_t>, 2> handedOffNumbers {};
    SoundTimer seekTimer { *this, seekTimerId };
    SoundTimer envelopeTimer { *this, envelopeTimerId };

    // Background reader creation (message thread, under readerLock where it changes).
    /** The factory job of the pending creation; cancelled when the pad goes, so no answer
        ever reaches a deleted pad (answers come on the message thread, where pads go). */
    struct ReaderJob
    {
        ~ReaderJob();
        void cancel();
        std::int64_t id = 0;
    };
    juce::CriticalSection readerLock;
    std::atomic<bool> loading { false };
    LoadRequest loadRequest;
    int lastLoadError = 0;
    void setLoading (bool on);
    void installReader (juce::AudioFormatReader* reader, int errorCode);
    /** After a load that failed on the media itself: the pad lets the media go and shows
        empty, and the error is logged and kept (getLastLoadError). */
    void forgetUnreadableMedia (int errorCode);
    ReaderJob readerJob;

    std::unique_ptr<Sequencer> sequencer;

    // String outputs by control number; its own lock, never taken on the audio thread.
    std::map<std::uint16_t, juce::String> cachedStrings;
    mutable std::mutex cachedStringsLock;

    std::vector<Listener*> listeners;
    ProgressTimer progressTimer { *this };

    JUCE_DECLARE_NON_COPYABLE (Pad)
};

/** The quantise index whose beat length lies within 0.001 of beats, else 11. */
int quantizeIndexOf (double beats);
} // namespace quelbrane_engine
