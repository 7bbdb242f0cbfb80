#pragma once

#include "engine/pads/AdsrSlider.h"
#include "engine/pads/AsyncReaderCreationCallback.h"
#include "engine/pads/FocusedPadTimeline.h"
#include "engine/graph/processors/SampleEnvelope.h"
#include "framework/program/FeatureSwitches.h"
#include "framework/settings/SettingsManager.h"
#include "skin/widgets/StylableAudioTimelineComponent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace quelbrane_engine
{
class FocusedPad;
class PadSession;
struct Sequence;

/** The focused pad's waveform editor, the skin's "audioTimeline" under the id "focused" +
    "loop"|"drum" + "PadTimeline": the waveform of the target's media (only the loop
    region the pad plays, read through the AsyncReaderFactory), the play cursor, and over
    it either the pad's envelope with six drag points (start, attack peak, decay point,
    sustain level, release point, end) or, in the loop-BPM edit mode and while the envelope
    may not be edited, the played region between two markers with the rest shaded. A
    recorded drum sequence (a MIDI file) shows as one lane of bars per drum pad, coloured
    as the pad's mixer channel, instead of a waveform.

    Dragging is done by six invisible AdsrSliders laid over the drawing; every accepted
    drag rebuilds the envelope and hands it to the focused pad (Pad::setEnvelope, or
    Pad::setStartEnd in the loop-BPM edit mode), which forwards it to its target; touching
    a point selects the matching "SelectADSR" property of the focused pad. The slider step
    follows the engine setting "ADSR edit snap" (a fraction of a beat of the media).

    Skin: "color" (waveform), "background-color", "color-active" (the envelope); child
    elements "param" with "name", "value" and an optional "feature" (skipped when that
    feature switch is off): "displayAdsrEditor" (boolean) shows or hides the envelope
    drawing.

    The focused pad owns it (made by makePadTimelineMaker through the session's parts
    factory) and feeds it at every focus change; the owner outlives it.

    Threads: a message-thread component. The FocusedPadTimeline calls are meant for the
    message thread; one made on another thread is posted there (in calling order; dropped
    when the timeline is gone by then), and updateSliderRanges posts itself to the message
    thread as a message to the timeline. Reader results come from the factory on the
    message thread and are handed over under the base's readerLock; the swap, the layout
    and the painting run on the message thread. */
class PadTimeline : public sorvane::StylableAudioTimelineComponent,
                    public FocusedPadTimeline,
                    public AsyncReaderCreationCallback,
                    private juce::Slider::Listener,
                    private settings::SettingsListener,
                    private juce::MessageListener
{
public:
    /** The engine setting "ADSR edit snap": an index of snapBeats, default 1. */
    static constexpr int adsrEditSnapKey = static_cast<int> (0xFF02002Cu);
    static constexpr int defaultAdsrEditSnap = 1;
    /** The step of a slider without snap, and always the sustain slider's. */
    static constexpr double plainSliderStep = 0.01;
    static constexpr int thumbnailSamplesPerPixel = 512;
    /** How often the thumbnail is redrawn while its reader still loads. */
    static constexpr int loadingRefreshMs = 66;
    /** The property of "SelectADSR" each slider selects, in slider order. */
    static constexpr std::array<int, 6> sliderProperties { 0, 2, 3, 4, 5, 1 };

    /** settings: where "ADSR edit snap" is read and followed (null: the default snap,
        never changed). switches: the features the skin's "param" elements may name.
        Message thread. */
    explicit PadTimeline (settings::SettingsManager* settings, program::FeatureSwitches switches = program::FeatureSwitches::getInstance());
    ~PadTimeline() override;

    //==============================================================================
    // FocusedPadTimeline (message thread; other threads post)
    juce::Component* getComponent() override { return this; }
    void setOwner (FocusedPad& owner) override;
    void setPlayCursor (double position) override { setPosition (position); }
    void setLoopRegion (double start, double length) override { setRegion (start, length); }
    void setMedia (const juce::String& path, bool tryVideoFormats, bool requireAudio, bool sequenceMedia) override;
    void setReversed (bool reversed) override { StylableAudioTimelineComponent::setReversed (reversed); }
    void setEnvelope (const ClampedSampleEnvelope& envelope) override;
    void setAdsrEditorAllowed (bool allowed) override { setAdsrAllowed (allowed); }
    void setSelectedAdsrProperty (int property) override { setSelectedProperty (property); }
    void setEditLoopBpmMode (bool on) override;

    /** The target's loop region (fractions of the file); each value that moved by more than
        2^-52 is kept, and a change refreshes the drawing while the region is shown. */
    void setRegion (double start, double length);
    /** The envelope property being edited (0..5); its point is marked. */
    void setSelectedProperty (int property);
    /** Whether the target's envelope may be edited here (no recorded sequence plays): the
        markers are red while it may, white otherwise. */
    void setAdsrAllowed (bool allowed);

    //==============================================================================
    // The envelope editor (message thread)

    /** Bounds, hit sizes, visibility and values of the six sliders from the widget's size
        and the envelope; the slider at skipIndex (-1 none) is left as it is. */
    void layoutSliders (int skipIndex);
    /** The sliders' step from "ADSR edit snap", the target's tempo and length. Called on
        another thread it posts itself to the message thread. */
    void updateSliderRanges();
    /** One beat of the target's media as the shortest played part (0.01 without tempo). */
    void updateMinimumLength();
    /** Selects the slider's property on the focused pad; nothing without an owner. */
    void selectPropertyOfSlider (const AdsrSlider& slider);

    /** Not in the loop-BPM edit mode, and allowed. */
    bool isAdsrEditorActive() const noexcept { return ! editLoopBpmMode && adsrAllowed; }

    //==============================================================================
    // What the editor holds now (message thread)
    AdsrSlider& getSlider (int index) const { return *sliders[(size_t) index]; }
    const ClampedSampleEnvelope& getEnvelope() const noexcept { return envelope; }
    float getMinimumLength() const noexcept { return minimumLength; }
    double getMediaBpm() const noexcept { return mediaBpm; }
    double getRegionStart() const noexcept { return regionStart; }
    double getRegionLength() const noexcept { return regionLength; }
    bool isEditLoopBpmMode() const noexcept { return editLoopBpmMode; }
    bool isAdsrAllowed() const noexcept { return adsrAllowed; }
    bool isAdsrDrawingShown() const noexcept { return showAdsrDrawing; }
    int getSelectedProperty() const noexcept { return selectedProperty; }
    bool isLayoutPending() const noexcept { return layoutPending; }
    juce::Colour getEnvelopeColour() const noexcept { return envelopeColour; }
    juce::Colour getMarkerColour() const noexcept { return markerColour; }
    /** The part of the file the last reader request read, in milliseconds of the media:
        -1 and 0 for the whole file. */
    void getRequestedRegion (double& startMs, double& lengthMs) const;
    /** The reader shown, and its length in milliseconds (0 while none). */
    juce::AudioFormatReader* getDisplayedReader() const;
    double getDisplayedLengthMs() const;
    /** The sequence picture drawn in place of the waveform (invalid while none). */
    juce::Image getSequenceImage() const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void applyStyle (const sorvane::LayoutComponentStyle& style, sorvane::SkinSource* skin, bool repaintNow) override;
    /** The factory's answer to the last request (message thread here). */
    void readerCreated (juce::AudioFormatReader* reader, int errorCode) override;

protected:
    void readParameters (const juce::XmlElement* element) override;
    void sourceChanged() override;
    /** Releases the displayed reader and gives the base the length of the one taking its
        place, both under readerLock. */
    void aboutToSwapReader (juce::AudioFormatReader** currentReaderSlot) override;
    void renderAlternateWaveformImage() override;
    void timerCallback (int timerId) override;
    void handleAsyncUpdate() override;

private:
    // juce::Slider::Listener: a drag (PadTimelineEditing.cpp)
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    // settings::SettingsListener
    void settingChanged (settings::SettingsManager* manager, int key) override;
    // juce::MessageListener: updateSliderRanges asked on another thread
    void handleMessage (const juce::Message& message) override;

    /** Runs the call now on the message thread, else posts it holding the widget weakly. */
    void onMessageThread (std::function<void (PadTimeline&)> call);
    void reloadMedia();
    void reloadSequence();
    void requestReader();
    void cancelReaderRequest();
    /** Hands a reader back to the factory (one it made) or deletes it. */
    static void releaseReader (juce::AudioFormatReader* reader);
    bool isDisplayedReaderLoaded() const;
    bool mediaFileExists() const;
    /** The region the next request reads: -1 and 0 for the whole file. */
    void regionToRequest (double& startMs, double& lengthMs) const;
    double readOwnerMediaBpm() const;
    /** The target processor's media length in milliseconds; 0 without one. */
    double targetLengthMs() const;
    int readAdsrEditSnap() const;
    int indexOfSlider (const juce::Slider* slider) const;
    void dragEnvelope (int index, double value);

    // PadTimelineDrawing.cpp
    void paintRegion (juce::Graphics& g);
    void paintEnvelope (juce::Graphics& g);
    juce::Image renderSequence (const Sequence& shown, int width, int height) const;
    juce::Colour laneColour (PadSession& session, int padIndex) const;

    settings::SettingsManager* const settingsManager;
    const program::FeatureSwitches switches;
    std::unique_ptr<juce::AudioThumbnail> ownThumbnail;
    std::array<std::unique_ptr<AdsrSlider>, 6> sliders;

    FocusedPad* owner = nullptr;
    // The factory job of the request in flight (0 none) and the region it reads; the
    // pending reader's length. Under readerLock.
    std::int64_t readerJobId = 0;
    double pendingLengthMs = 0.0;
    double requestedStartMs = -1.0, requestedLengthMs = 0.0;
    // The note sequence of sequence media; replaced under renderLock (the picture reads it).
    std::unique_ptr<Sequence> sequence;

    ClampedSampleEnvelope envelope;
    float minimumLength = 0.0f;
    double mediaBpm = 0.0;
    double regionStart = 0.0, regionLength = 1.0;
    bool editLoopBpmMode = false;
    juce::Colour envelopeColour { 0xffffffff };
    int selectedProperty = 0;
    bool showAdsrDrawing = true;
    bool layoutPending = true;
    bool adsrAllowed = true;
    // "ADSR edit snap" as last read, in the settings' own notification: the slider step is
    // worked out under the focused pad's target lock, where the settings lock is not taken.
    int adsrEditSnap = defaultAdsrEditSnap;

    JUCE_DECLARE_NON_COPYABLE (PadTimeline)
};

/** The maker of the session's parts factory (SessionPartsFactory::TimelineMaker): a
    PadTimeline for either kind of focused pad, following settings (may be null) and
    reading the skin's features from switches. Message thread. */
std::function<std::unique_ptr<FocusedPadTimeline> (int kind)> makePadTimelineMaker (settings::SettingsManager* settings,
                                                                                       program::FeatureSwitches switches);
} // namespace quelbrane_engine
