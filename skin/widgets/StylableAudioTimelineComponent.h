#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvane
{
/** The skin's "audioTimeline": the waveform of an audio source drawn as a thumbnail image
    inset by a border, with a one-pixel line at the play position.

    It is mostly a base class. A derived class supplies the `juce::AudioThumbnail` (made
    with `thumbnailCache`, this widget as its change listener), prepares readers, sets
    `lengthInSeconds`, and overrides the hooks: `readParameters` (the element's
    parameters), `sourceChanged` (reload the media), `aboutToSwapReader` (release the
    displayed reader), `renderAlternateWaveformImage` (fill `extraImage` for sources set
    with useAlternateRender), and `paint`, `resized`, `applyStyle`, `timerCallback` and
    `handleAsyncUpdate`, calling the base's versions. The base never makes or deletes the
    thumbnail or a reader.

        class Editor : public StylableAudioTimelineComponent
        {
            Editor()  { thumbnail = &ownThumbnail; ownThumbnail.addChangeListener (this); }
            void sourceChanged() override { ... prepare a reader, then:
                                            const juce::ScopedLock sl (readerLock);
                                            pendingReader = reader;
                                            readerHandedOver = true;
                                            triggerAsyncUpdate(); }
            juce::AudioThumbnail ownThumbnail { 512, formats, thumbnailCache };
        };

    Timers: `refreshTimer` (0) gives one refresh 33 ms after a resize, a reversal or the end
    of a movement; `positionTimer` (1) refreshes every 33 ms while the position moves;
    `thumbnailTimer` (2) is started only by a derived class and refreshes the thumbnail.

    Threads: message thread, except that `setSource`, `setReversed` and `setPosition` may
    be called from any thread: there they are posted to the message thread (in calling
    order; dropped when the widget is gone by then). `pendingReader` may be prepared on any
    thread under `readerLock`, with `readerHandedOver` and `triggerAsyncUpdate`; the swap
    into `currentReader` happens in `handleAsyncUpdate` on the message thread under
    `readerLock`. Rendering runs under `renderLock` inside `paint`. */
class StylableAudioTimelineComponent : public juce::Component,
                                       public ComponentAdditionalBehaviour,
                                       protected juce::MultiTimer,
                                       protected juce::ChangeListener,
                                       protected juce::AsyncUpdater
{
public:
    /** Hears a timeline's refreshes. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The timeline was redrawn (its position, size, direction or thumbnail changed). */
        virtual void timelineRefreshed() {}
        /** The waveform changed: a new reader, new thumbnail data or a reversal. */
        virtual void thumbnailChanged() {}
    };

    enum TimerId
    {
        refreshTimer = 0,
        positionTimer = 1,
        thumbnailTimer = 2
    };

    /** The period of the refresh and position timers, in milliseconds. */
    static constexpr int refreshIntervalMs = 33;

    StylableAudioTimelineComponent();
    ~StylableAudioTimelineComponent() override;

    juce::String getTypeName() const override { return "audioTimeline"; }

    /** `readParameters` with the element, then `applyStyle` without repaint. */
    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** "color" is the waveform colour, "background-color" the background; the image is
        rendered again at the next paint. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** A new name is stored with the three flags and `sourceChanged` runs; the name the
        widget already has changes nothing (flags included). useAlternateRender selects
        `renderAlternateWaveformImage` and `extraImage`. Any thread (posted). */
    void setSource (const juce::String& name, bool flag1, bool flag2, bool useAlternateRender);
    const juce::String& getSourceName() const noexcept { return sourceName; }

    /** The play position, 0..1 of the inner width; a line is drawn for 0 < position <= 1.
        A change keeps the position timer running; the same value again ends the movement
        (one last refresh). Any thread (posted). */
    void setPosition (double newPosition);
    double getPosition() const noexcept { return position; }

    /** Mirrors the waveform left to right. Any thread (posted). */
    void setReversed (bool shouldBeReversed);
    bool isReversed() const noexcept { return reversed; }

    /** Null and duplicates are ignored. Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    //==============================================================================
    // Hooks for the derived class

    /** The page element (null when made without one); the base reads nothing from it. */
    virtual void readParameters (const juce::XmlElement* element);
    /** `sourceName` and the flags changed: reload the media. */
    virtual void sourceChanged();
    /** Called by `handleAsyncUpdate` under `readerLock` just before `pendingReader` takes the
        slot's place: release the reader in the slot. The thumbnail reads the displayed
        reader (on its cache's thread, and while it draws) until it is cleared or given
        another reader, so clear it before freeing the reader. */
    virtual void aboutToSwapReader (juce::AudioFormatReader** currentReaderSlot);
    /** Renders `waveformImage` at twice the inner size. Under `renderLock`. */
    virtual void renderWaveformImage();
    /** Used instead of `renderWaveformImage` while the source's useAlternateRender flag is
        set: fills `extraImage`, which `paint` then draws in place of the waveform. Under
        `renderLock`. The base draws nothing. */
    virtual void renderAlternateWaveformImage();

    //==============================================================================
    /** The thumbnail drawn over a cleared ARGB image of that size in `waveformColour`,
        mirrored when `reversed`; an empty size renders the local bounds (and sets
        `paintBorder` to 0). Empty while the thumbnail has nothing to draw. */
    juce::Image renderImage (int width, int height);

    /** The widget bounds less `paintBorder` (truncated) on each side, never negative. */
    juce::Rectangle<int> getInnerArea() const;

    /** The position line, for 0 < `position` <= 1. */
    void paintPosition (juce::Graphics& g);
    /** A vertical line `thickness` pixels wide at `linePosition` (0..1) of the inner width,
        over the inner height: one pixel column for thickness 1. */
    void drawPositionLine (juce::Graphics& g, double linePosition, juce::Colour colour, int thickness);

    /** The owning layout component (the parent, when it is one) tells its listeners that
        the widget's content changed. */
    void notifyContentChanged();
    void startTimerIfStopped (int timerId, int intervalMs);

    /** 0: stops itself, then as 1. 1: repaint, content changed, `timelineRefreshed`.
        2: the image is rendered again, repaint, content changed, `thumbnailChanged`, then
        `timelineRefreshed`. */
    void timerCallback (int timerId) override;
    /** The thumbnail has new data: the image is rendered again; repaint, `thumbnailChanged`. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Swaps `pendingReader` in under `readerLock` and gives it to the thumbnail, when one
        (or none) was handed over since the last swap. */
    void handleAsyncUpdate() override;

    //==============================================================================
    juce::ListenerList<Listener> listeners;

    // `renderLock` guards the images and their rendering; `readerLock` guards the two reader
    // slots and `lengthInSeconds` (derived classes also hold it while they release a
    // reader or clear the thumbnail). Both are recursive; take renderLock first when both.
    juce::CriticalSection renderLock, readerLock;
    juce::AudioFormatReader* currentReader = nullptr;  // not owned
    juce::AudioFormatReader* pendingReader = nullptr;  // not owned
    /** Set with `pendingReader` whenever a reader, or none, is handed over; cleared by the
        swap. A reader handed over while an update runs is swapped in by that update, and
        the update it asked for then finds nothing to swap instead of taking it away. */
    bool readerHandedOver = false;
    /** Set by the derived class; no waveform is drawn while it is 0. */
    double lengthInSeconds = 0.0;

    juce::String sourceName;
    bool sourceFlag1 = false, sourceFlag2 = false, useAlternateRender = false;
    bool reversed = false;
    bool needsRender = true;
    double position = 0.0;
    /** The thumbnail cache key of the next reader; one per reader shown. */
    juce::int64 readerHash = 0;

    juce::Colour waveformColour { 0xffff0000 };
    juce::Colour backgroundColour { 0x00000000 };
    /** For the derived class's own drawing. */
    juce::Colour secondaryColour { 0xffffffff };
    juce::Colour positionColour { 0xffff0000 };
    /** For the derived class's region markers (drawn with `drawPositionLine`). */
    juce::Colour markerColour { 0xffff0000 };

    /** width / 40 + 1, set together by `resized`; `renderImage` may zero `paintBorder`. */
    float renderBorder = 0.0f, paintBorder = 0.0f;

    juce::Image waveformImage;
    /** The picture of an alternate source (see `renderAlternateWaveformImage`). */
    juce::Image extraImage;

    /** Supplied (and deleted) by the derived class. */
    juce::AudioThumbnail* thumbnail = nullptr;
    juce::AudioThumbnailCache thumbnailCache { 1 };

private:
    /** Runs the change now on the message thread, else posts it holding the widget weakly. */
    void runOnMessageThread (std::function<void (StylableAudioTimelineComponent&)> change);
    void applySource (const juce::String& name, bool flag1, bool flag2, bool alternate);
    void applyPosition (double newPosition);
    void applyReversed (bool shouldBeReversed);
    void refresh (bool thumbnailToo);
    void notifyListeners (bool thumbnailChanged, bool timelineRefreshed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableAudioTimelineComponent)
};
} // namespace sorvane
