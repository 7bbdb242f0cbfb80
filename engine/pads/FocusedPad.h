#pragma once

#include "engine/pads/FocusedPadTimeline.h"
#include "engine/pads/Pad.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/pads/SessionListener.h"
#include "foundation/core/TimerSource.h"
#include "skin/core/DataSourceListener.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quelbrane_engine
{
/** The alias of one real pad of the session, its target, chosen by position: family 5,
    instance kind + 1 ("FocusedPad"; kind 0 follows the loop grid, kind 1 the drumming
    grid). Every pad control (1-124) sent here acts on the target and the target's states
    come back under family 5; six controls of its own move the focus (125-127), choose the
    envelope property being edited (128, 129 forwards to it) and switch the loop-BPM edit
    mode (130). It feeds the waveform editor of its kind (FocusedPadTimeline) and keeps the
    skin's sample browser sources of its kind in step with the target.

    The session owns it through its parts factory and clears its target before the pads go.

    Threads:
    - Control actions come on the thread that performs them (message thread, MIDI input,
      remote server). The target lock (recursive: a forwarded action may come back here
      through states and notifications) serialises forwarding against retargeting; it is
      never taken on the audio thread.
    - Retargeting (setFocus), the timeline, the data sources, the session's and the
      target's listener lists: message thread. A focus asked on another thread is handed to
      the message thread (the pad relay's next round): the last column and the last row
      asked win, each on its own ("FocusColumn" then "FocusRow" gives both); a focus made
      on the message thread drops what was handed over before it.
    - target, the focus position, the suspension and the target's identity are atomics:
      the session's queries read them on any thread, the audio thread included. Pads
      outlive the use of the target: the session calls clearTarget before they go. */
class FocusedPad : public Pad,
                   public SessionFocusedPad,
                   public SessionListener,
                   public sorvane::DataSourceListener,
                   public Pad::Listener
{
public:
    enum FocusControlId : std::uint16_t
    {
        focusChangeDeniedControl = 73,
        focusControl = 125,
        focusRowControl = 126,
        focusColumnControl = 127,
        selectAdsrControl = 128,
        activeAdsrPropertyControl = 129,
        editLoopBpmModeControl = 130
    };

    /** The pad controls 1-124 act on the target. */
    static constexpr int lastPadControl = 124;
    /** The six pad controls the selected envelope property indexes (57 + selection). */
    static constexpr int firstAdsrControl = 57;
    static constexpr int adsrPropertyCount = 6;
    /** Properties 2..5 (attack to release) shape the envelope; 0 and 1 are its start and end. */
    static constexpr int firstEnvelopeShapeProperty = 2;
    /** The delayed focus of a press (timer 2). */
    static constexpr int focusDelayMs = 200;

    /** Builds the pad part (column -1, row -1, the kind), registers the pad controls and its
        own under family 5, joins the session's listeners and the browser sources of its
        kind, registers the timeline's component with the layout manager and focuses (1, 1).
        timeline may be null (no editor). Message thread. */
    FocusedPad (PadSession& session, int kind, std::unique_ptr<FocusedPadTimeline> timeline);
    ~FocusedPad() override;

    //==============================================================================
    // Focus

    /** Retargets to the pad of this kind at 1-based (column, row) of the kind's grid. From
        a thread other than the message thread it is handed there; on the message thread it
        also drops a focus handed over earlier and not yet applied. */
    void setFocus (int column, int row);
    /** The delayed focus of a press: 200 ms later (a newer request restarts the wait). The
        drum kind takes the absolute column and subtracts the loop grid's width. Any
        control thread. */
    void requestFocus (int column, int row);
    /** Focus (1, 1). */
    void resetFocus() { setFocus (1, 1); }
    /** The suspension of the recording steps, counted (true holds, false lifts one hold):
        while held, setFocus does nothing, the delayed one included, and requests are
        dropped. Any thread. */
    void setFocusSuspended (bool on) override;
    /** Suspended by a recording step, or, for the loop kind, while any row launch runs
        (Pad's row-launch count: overlapping launches keep it until the last ends). */
    bool isFocusSuspended() const override
    {
        return focusSuspended.load() != 0 || (getKind() == loopPad && Pad::isRowLaunchRunning());
    }
    /** There is a target and it sits at 1-based (column, row) of the kind's grid. Any thread. */
    bool isFocusedAt (int column, int row) const;
    /** The target's "Record", or for the loop kind also its "RecordDrumPads". Any thread. */
    bool isTargetRecording() const override;
    /** The target's "RecordWait". Any thread. */
    bool isTargetWaitingToRecord() const override;
    /** Moves the timeline's cursor to 0 and leaves the target; column = 0. Message thread. */
    void clearTarget() override;
    PadAudioProcessor* getTargetProcessor() const;
    Pad* getTarget() const override { return target.load(); }
    /** 1-based focus position; 0 before the first focus. Any thread. */
    int getFocusColumn() const noexcept { return column.load(); }
    int getFocusRow() const noexcept { return row.load(); }

    //==============================================================================
    // Own controls (125-130)

    void setFocusControl (std::int32_t packed);
    std::int32_t getFocusControl() const;
    void setFocusRow (std::int32_t value);
    std::int32_t getFocusRowControl() const { return row.load(); }
    void setFocusColumn (std::int32_t value);
    std::int32_t getFocusColumnControl() const { return column.load(); }
    /** Wrapped to 0..5; on a change posts 128 and 129 and tells the timeline. */
    void setSelectedAdsrProperty (std::int32_t property);
    std::int32_t getSelectedAdsrProperty() const noexcept { return selectedAdsrProperty.load(); }
    /** Back to property 0 when an envelope property (2..5) is selected: the target's
        loop-BPM edit mode was switched on and edits the region instead. Message thread. */
    void resetAdsrSelection() override;
    /** 129 is forwarded to the target; this setter does nothing. */
    void setActiveAdsrProperty (double value);
    double getActiveAdsrProperty() const;
    /** Hands the mode to the target and the timeline and posts 130. */
    void setEditLoopBpmMode (bool on);
    bool getEditLoopBpmMode() const noexcept { return editLoopBpmModeOn.load(); }

    /** FocusRow/FocusColumn wrap: ((v - 1) mod n) + 1, non-negative; n = 0 answers 0. */
    static int wrapFocusCoordinate (int value, int count) noexcept;
    /** SelectADSR: negative + 6, 6 or more mod 6, then limited to 0..5. */
    static int wrapAdsrProperty (int value) noexcept;

    //==============================================================================
    // Forwarding (FocusedPadForwarding.cpp)

    bool performAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override;
    bool handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override;
    bool getControlValue (const control::ControlAddress& address, control::ControlValue& value) override;
    /** Whether the address goes to the target (pad controls 1-124 and 129 of family 5 and
        this instance). Any thread. */
    bool isForTarget (const control::ControlAddress& address) const noexcept;
    /** Whether the address goes to the target, and the address it goes to there; stable
        while the target lock is held. */
    bool redirect (const control::ControlAddress& address, control::ControlAddress& redirected) const;

    bool isRecordLengthFromPad() override;
    std::int64_t insertRecordedTrack() override;
    void refreshMediaStates() override;
    void setEnvelope (const ClampedSampleEnvelope& newEnvelope) override;
    void setStartEnd (double start, double end) override;
    double getLoopRegionStart() const override;
    double getLoopRegionLength() const override;
    double getMediaDurationMs() const override;
    /** Slot 27 and the session's drum hits for the target's pattern recording. */
    void recordDrumHit (int index, bool pressed) override;
    juce::String getMediaName() const override;
    juce::String getTrackName() const override;

    //==============================================================================
    // SessionFocusedPad
    control::Controlled& getControlled() override { return *this; }
    bool isDrum() const override { return getKind() == drumPad; }
    /** column1: the pad's own column + 1 (drum pads after the loop columns). */
    bool isTargetAt (int column1, int row1) const override;
    bool isTargetActive() const override;
    void focusDelayed (int column1, int row1) override { requestFocus (column1, row1); }
    void focusNow (int column1, int row1) override { setFocus (column1, row1); }
    void postOverdub (bool on) override;
    void refreshTargetTracks() override;

    // SessionListener (message thread)
    void padChanged (Pad& pad, int column1, int row1) override;
    void gridSizeChanged (int columns, int rows) override;

    // sorvane::DataSourceListener (message thread; FocusedPadSources.cpp)
    void dataSourceChanged (sorvane::DataSourceBase& source) override;
    void dataSourceSelectionChanged (sorvane::DataSourceBase& source) override;
    void dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement) override;
    void dataSourceDeleted (sorvane::DataSourceBase& source) override;

    // Pad::Listener (message thread): the target's play position moves the timeline's cursor.
    void playPositionChanged (Pad& pad, double position) override;

    /** The browser sources of the kind: "data://focusedSample" + name + "loop"|"drum". */
    enum SourceIndex
    {
        instrumentsSource,
        videoCategoriesSource,
        sampleTypesSource,
        keysSource,
        sourceCount
    };
    static juce::String getSourceUri (SourceIndex which, int kind);
    sorvane::DataSourceBase* getSource (SourceIndex which) const noexcept { return sources[(size_t) which]; }
    FocusedPadTimeline* getTimeline() const noexcept { return timeline.get(); }
    /** "focused" + "loop"|"drum" + "PadTimeline". */
    static juce::String getTimelineId (int kind);

protected:
    /** The focus handed over by control threads (the relay's round). */
    void deliverDerivedEvents() override;

private:
    /** Timer 2: the delayed focus. */
    class FocusTimer : public core::PumpedTimer
    {
    public:
        explicit FocusTimer (FocusedPad& p) : pad (p) {}
        void timerCallback() override;
        void stop() { stopTimerForGood(); }

    private:
        FocusedPad& pad;
    };

    void retarget (int column, int row);
    bool isOnMessageThreadNow() const;
    void updateTimeline (Pad& newTarget, bool changed);
    /** Posts the value read back from the centre under address, and under the target's
        address for pad controls. */
    void publishReadBack (const control::ControlAddress& address, const control::ControlAddress& redirected);
    void postAdsrSelection();
    void leaveTarget (Pad& oldTarget);
    Pad* padOfKindAt (int column, int row) const;
    void leaveSources();

    // FocusedPadSources.cpp
    void joinSources();
    void refreshSourceSelections (Pad& current);
    void sourceChanged (sorvane::DataSourceBase& source);

    mutable std::recursive_mutex targetLock;
    std::atomic<Pad*> target { nullptr };
    std::atomic<std::int16_t> column { 0 };
    std::atomic<std::int16_t> row { 0 };
    std::atomic<std::int32_t> selectedAdsrProperty { 0 };
    std::unique_ptr<FocusedPadTimeline> timeline;
    std::atomic<std::int32_t> focusSuspended { 0 };
    std::array<sorvane::DataSourceBase*, sourceCount> sources {};
    std::atomic<bool> editLoopBpmModeOn { false };
    std::atomic<std::int32_t> targetFamily { 0 };
    std::atomic<std::int32_t> targetInstance { 0 };
    // The delayed focus (message thread, and control threads through the handed-over slot).
    std::int16_t pendingColumn = 0;
    std::int16_t pendingRow = 0;
    // A focus asked off the message thread, for the relay's round: the column in the high
    // half, the row in the low half, each unsetCoordinate until given. Control threads
    // replace their half by compare-exchange (a FocusColumn and a FocusRow of one round both
    // land); the message thread exchanges the whole, and clears it when it focuses itself
    // (an older hand-off never undoes a newer focus).
    static constexpr std::uint32_t unsetCoordinate = 0x80000000u;
    static constexpr std::uint64_t noHandedPosition = (static_cast<std::uint64_t> (unsetCoordinate) << 32) | unsetCoordinate;
    std::atomic<std::uint64_t> handedFocus { noHandedPosition };
    /** Hands over the column and/or the row (unsetCoordinate: not given). */
    void handOverFocus (std::uint32_t column, std::uint32_t row);
    // A delayed focus asked off the message thread (column << 32 | row); as above.
    static constexpr std::int64_t noHandedFocus = -1;
    std::atomic<std::int64_t> handedDelayedFocus { noHandedFocus };
    // The loop-BPM edit mode (1 on, 0 off, -1 none) and the editor's ADSR selection asked
    // off the message thread, for the relay's round.
    std::atomic<std::int32_t> handedEditMode { -1 };
    std::atomic<bool> adsrSelectionPending { false };
    FocusTimer focusTimer { *this };

    JUCE_DECLARE_NON_COPYABLE (FocusedPad)
};
} // namespace quelbrane_engine
