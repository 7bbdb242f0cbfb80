#include "engine/pads/PadTimeline.h"

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "engine/graph/sequencer/MidiFileSequence.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/FocusedPad.h"
#include "skin/core/LayoutComponentStyle.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
constexpr double regionTolerance = 2.220446049250313e-16;

struct SliderSetup
{
    juce::Slider::SliderStyle style;
    juce::MouseCursor::StandardCursorType cursor;
    double doubleClickValue;
};

// In slider order: start, attack peak, decay point, sustain level, release point, end.
constexpr std::array<SliderSetup, 6> sliderSetups { {
    { juce::Slider::LinearHorizontal, juce::MouseCursor::LeftRightResizeCursor, 0.0 },
    { juce::Slider::LinearHorizontal, juce::MouseCursor::LeftRightResizeCursor, 0.0 },
    { juce::Slider::LinearHorizontal, juce::MouseCursor::LeftRightResizeCursor, 0.5 },
    { juce::Slider::LinearVertical, juce::MouseCursor::UpDownResizeCursor, 1.0 },
    { juce::Slider::LinearHorizontal, juce::MouseCursor::LeftRightResizeCursor, 1.0 },
    { juce::Slider::LinearHorizontal, juce::MouseCursor::LeftRightResizeCursor, 1.0 },
} };

bool isAbsoluteExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

PadTimeline::PadTimeline (settings::SettingsManager* settings, program::FeatureSwitches featureSwitches)
    : settingsManager (settings), switches (std::move (featureSwitches))
{
    JUCE_ASSERT_MESSAGE_THREAD
    ownThumbnail = std::make_unique<juce::AudioThumbnail> (thumbnailSamplesPerPixel, AsyncReaderFactory::getInstance().getFormatManager(),
                                                           thumbnailCache);
    thumbnail = ownThumbnail.get();
    ownThumbnail->addChangeListener (this);

    for (size_t k = 0; k < sliders.size(); ++k)
    {
        const auto& setup = sliderSetups[k];
        auto slider = std::make_unique<AdsrSlider> (*this, setup.style);
        slider->setMouseCursor (setup.cursor);
        slider->setDoubleClickReturnValue (true, setup.doubleClickValue);
        slider->setRange (0.0, 1.0);
        slider->addListener (this);
        addChildComponent (*slider);
        sliders[k] = std::move (slider);
    }
    adsrEditSnap = readAdsrEditSnap();
    updateSliderRanges();
    if (settingsManager != nullptr)
        settingsManager->addListener (this);
}

PadTimeline::~PadTimeline()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settingsManager != nullptr)
        settingsManager->removeListener (this);
    for (const auto id : { refreshTimer, positionTimer, thumbnailTimer })
        stopTimer (id);
    cancelPendingUpdate();
    {
        const juce::ScopedLock sl (renderLock);
        sequence.reset();
    }
    {
        const juce::ScopedLock sl (readerLock);
        cancelReaderRequest();
        releaseReader (std::exchange (pendingReader, nullptr));
        aboutToSwapReader (&currentReader);
        ownThumbnail->removeChangeListener (this);
        thumbnail = nullptr;
        ownThumbnail.reset();
    }
    for (auto& slider : sliders)
    {
        slider->removeListener (this);
        removeChildComponent (slider.get());
    }
}

void PadTimeline::onMessageThread (std::function<void (PadTimeline&)> call)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        call (*this);
        return;
    }
    // Caller's thread -> message thread: a weak reference travels, as the base's setters
    // do; a call for a timeline deleted meanwhile is dropped.
    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<PadTimeline> (this), call = std::move (call)] {
        if (auto* timeline = weak.getComponent())
            call (*timeline);
    });
}

//==============================================================================
void PadTimeline::setOwner (FocusedPad& newOwner)
{
    onMessageThread ([&newOwner] (PadTimeline& timeline) { timeline.owner = &newOwner; });
}

void PadTimeline::setRegion (double start, double length)
{
    onMessageThread ([start, length] (PadTimeline& timeline) {
        bool changed = false;
        if (std::abs (start - timeline.regionStart) > regionTolerance)
        {
            timeline.regionStart = start;
            changed = true;
        }
        if (std::abs (length - timeline.regionLength) > regionTolerance)
        {
            timeline.regionLength = length;
            changed = true;
        }
        if (changed && ! timeline.isAdsrEditorActive())
            timeline.startTimerIfStopped (refreshTimer, refreshIntervalMs);
    });
}

void PadTimeline::setMedia (const juce::String& path, bool tryVideoFormats, bool requireAudio, bool sequenceMedia)
{
    onMessageThread ([=] (PadTimeline& timeline) {
        if (path != timeline.sourceName)
        {
            timeline.setSource (path, tryVideoFormats, requireAudio, sequenceMedia);
            return;
        }
        // The same file with another loop region (two pads of one file) is another part of it.
        double startMs = -1.0, lengthMs = 0.0;
        timeline.regionToRequest (startMs, lengthMs);
        bool differs = false;
        {
            const juce::ScopedLock sl (timeline.readerLock);
            differs = startMs != timeline.requestedStartMs || lengthMs != timeline.requestedLengthMs;
        }
        if (! timeline.useAlternateRender && differs)
            timeline.reloadMedia();
    });
}

void PadTimeline::setEnvelope (const ClampedSampleEnvelope& newEnvelope)
{
    onMessageThread ([newEnvelope] (PadTimeline& timeline) {
        timeline.envelope = newEnvelope;
        timeline.layoutPending = true;
        timeline.startTimerIfStopped (refreshTimer, refreshIntervalMs);
        timeline.mediaBpm = timeline.readOwnerMediaBpm();
        if (timeline.envelope.isSnapping())
            timeline.envelope.setSnapping (timeline.mediaBpm > 0.0);
        timeline.updateMinimumLength();
        timeline.updateSliderRanges();
    });
}

void PadTimeline::setSelectedProperty (int property)
{
    onMessageThread ([property] (PadTimeline& timeline) {
        timeline.selectedProperty = property;
        timeline.repaint();
    });
}

void PadTimeline::setAdsrAllowed (bool allowed)
{
    onMessageThread ([allowed] (PadTimeline& timeline) {
        const bool changed = timeline.adsrAllowed != allowed;
        timeline.adsrAllowed = allowed;
        timeline.markerColour = allowed ? juce::Colour (0xffff0000) : juce::Colour (0xffffffff);
        // Which sliders are shown, and what is drawn, follow it.
        if (changed)
        {
            timeline.layoutPending = true;
            timeline.startTimerIfStopped (refreshTimer, refreshIntervalMs);
        }
    });
}

void PadTimeline::setEditLoopBpmMode (bool on)
{
    onMessageThread ([on] (PadTimeline& timeline) {
        if (timeline.editLoopBpmMode == on)
            return;
        timeline.editLoopBpmMode = on;
        if (timeline.mediaFileExists())
        {
            timeline.reloadMedia();
        }
        else
        {
            // Nothing is left to show: the next swap clears the waveform.
            const juce::ScopedLock sl (timeline.readerLock);
            timeline.cancelReaderRequest();
            releaseReader (std::exchange (timeline.pendingReader, nullptr));
            timeline.pendingLengthMs = 0.0;
            timeline.readerHandedOver = true;
            timeline.triggerAsyncUpdate();
        }
        // The sliders shown depend on the mode, whether or not the file is still there.
        timeline.layoutPending = true;
        timeline.updateSliderRanges();
        timeline.startTimerIfStopped (refreshTimer, refreshIntervalMs);
    });
}

//==============================================================================
// Media and readers

void PadTimeline::sourceChanged()
{
    reloadMedia();
}

void PadTimeline::reloadMedia()
{
    if (useAlternateRender)
        reloadSequence();
    else
        requestReader();
}

void PadTimeline::reloadSequence()
{
    {
        const juce::ScopedLock sl (readerLock);
        // An audio reader still on its way would cover the sequence once it came.
        cancelReaderRequest();
        releaseReader (std::exchange (pendingReader, nullptr));
        pendingLengthMs = 0.0;
        readerHandedOver = true;
    }
    auto read = juce::File::isAbsolutePath (sourceName) ? readMidiFileSequence (juce::File (sourceName)) : nullptr;
    {
        const juce::ScopedLock sl (renderLock);
        sequence = std::move (read);
        needsRender = true;
    }
    triggerAsyncUpdate();
}

void PadTimeline::regionToRequest (double& startMs, double& lengthMs) const
{
    startMs = -1.0;
    lengthMs = 0.0;
    if (editLoopBpmMode || owner == nullptr || ! (regionStart >= 0.0) || ! (regionLength > 0.0))
        return;
    // The whole file as a region would be a second copy of the reader the pad shares.
    if (regionStart == 0.0 && regionLength == 1.0)
        return;
    const double durationMs = owner->getMediaDurationMs();
    if (! (durationMs > 0.0))
        return;
    startMs = regionStart * durationMs;
    lengthMs = regionLength * durationMs;
}

void PadTimeline::requestReader()
{
    {
        const juce::ScopedLock sl (renderLock);
        sequence.reset();
    }
    double startMs = -1.0, lengthMs = 0.0;
    regionToRequest (startMs, lengthMs);

    const juce::ScopedLock sl (readerLock);
    cancelReaderRequest();
    requestedStartMs = startMs;
    requestedLengthMs = lengthMs;
    int error = 0;
    bool mayBeSilent = false, isSubsection = false;
    std::int64_t jobId = 0;
    auto* reader = AsyncReaderFactory::getInstance().createFullReader (sourceName, error, mayBeSilent, isSubsection, startMs, lengthMs, sourceFlag1,
                                                                        sourceFlag2, this, jobId);
    // A reader already shared comes at once; so does a refusal found before any job.
    if (reader != nullptr || jobId == 0)
        readerCreated (reader, error);
    else
        readerJobId = jobId;
}

void PadTimeline::cancelReaderRequest()
{
    const juce::ScopedLock sl (readerLock);
    if (readerJobId == 0)
        return;
    if (auto* factory = AsyncReaderFactory::getInstanceWithoutCreating())
        factory->cancelJob (readerJobId);
    readerJobId = 0;
}

void PadTimeline::readerCreated (juce::AudioFormatReader* reader, int)
{
    // The factory's thread (the message thread here) -> message thread: the reader is
    // handed over in pendingReader under readerLock; handleAsyncUpdate swaps it in.
    const juce::ScopedLock sl (readerLock);
    readerJobId = 0;
    if (reader != nullptr && reader == pendingReader)
    {
        // A shared reader given again came with one more use, which this one does not need.
        if (dynamic_cast<vorx::ExtendedAudioFormatReader*> (reader) != nullptr)
            releaseReader (reader);
        return;
    }
    releaseReader (std::exchange (pendingReader, nullptr));
    pendingLengthMs = 0.0;
    if (reader != nullptr)
    {
        pendingReader = reader;
        pendingLengthMs = reader->sampleRate > 0.0 ? static_cast<double> (reader->lengthInSamples) / reader->sampleRate * 1000.0 : 0.0;
    }
    // Without a reader the media could not be read: the waveform of the media before goes
    // too, rather than standing for this one.
    readerHandedOver = true;
    triggerAsyncUpdate();
}

void PadTimeline::releaseReader (juce::AudioFormatReader* reader)
{
    if (reader == nullptr)
        return;
    if (dynamic_cast<vorx::ExtendedAudioFormatReader*> (reader) == nullptr)
        delete reader;
    else if (auto* factory = AsyncReaderFactory::getInstanceWithoutCreating())
        factory->releaseReader (reader);
    else
        // Extended readers live by their use count, whether or not their factory is still there.
        vorx::MediaFormatTrasher::getInstance().release (reader);
}

void PadTimeline::aboutToSwapReader (juce::AudioFormatReader** currentReaderSlot)
{
    const juce::ScopedLock sl (readerLock);
    // The length goes with the reader about to take the slot, in the same hold of the lock:
    // a reader delivered from another thread in between would otherwise be shown with the
    // length of the one it replaced.
    lengthInSeconds = pendingReader != nullptr ? pendingLengthMs / 1000.0 : 0.0;
    pendingLengthMs = 0.0;
    auto* displayed = *currentReaderSlot;
    if (displayed == nullptr)
        return;
    // The thumbnail reads the displayed reader on its cache's thread until it is cleared.
    if (thumbnail != nullptr)
        thumbnail->clear();
    ++readerHash;
    *currentReaderSlot = nullptr;
    releaseReader (displayed);
}

void PadTimeline::handleAsyncUpdate()
{
    StylableAudioTimelineComponent::handleAsyncUpdate();
    if (isDisplayedReaderLoaded())
        repaint();
    else
        startTimer (thumbnailTimer, loadingRefreshMs);
}

bool PadTimeline::isDisplayedReaderLoaded() const
{
    const juce::ScopedLock sl (readerLock);
    const auto* extended = dynamic_cast<const vorx::ExtendedAudioFormatReader*> (currentReader);
    if (extended == nullptr)
        return true;
    bool complete = false;
    extended->getLoadedFraction (complete);
    return complete;
}

bool PadTimeline::mediaFileExists() const
{
    return isAbsoluteExistingFile (sourceName);
}

void PadTimeline::getRequestedRegion (double& startMs, double& lengthMs) const
{
    const juce::ScopedLock sl (readerLock);
    startMs = requestedStartMs;
    lengthMs = requestedLengthMs;
}

juce::AudioFormatReader* PadTimeline::getDisplayedReader() const
{
    const juce::ScopedLock sl (readerLock);
    return currentReader;
}

double PadTimeline::getDisplayedLengthMs() const
{
    const juce::ScopedLock sl (readerLock);
    return lengthInSeconds * 1000.0;
}

juce::Image PadTimeline::getSequenceImage() const
{
    const juce::ScopedLock sl (renderLock);
    return extraImage;
}

//==============================================================================
void PadTimeline::timerCallback (int timerId)
{
    if ((timerId == refreshTimer || timerId == positionTimer) && layoutPending)
    {
        layoutPending = false;
        resized();
    }
    if (timerId == thumbnailTimer && isDisplayedReaderLoaded())
        stopTimer (thumbnailTimer);
    StylableAudioTimelineComponent::timerCallback (timerId);
}

void PadTimeline::resized()
{
    StylableAudioTimelineComponent::resized();
    layoutSliders (-1);
}

//==============================================================================
// Skin

void PadTimeline::applyStyle (const sorvane::LayoutComponentStyle& style, sorvane::SkinSource* skin, bool repaintNow)
{
    if (style.colorActive.isSet)
        envelopeColour = style.colorActive.getValue();
    StylableAudioTimelineComponent::applyStyle (style, skin, repaintNow);
}

void PadTimeline::readParameters (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;
    for (const auto* param : element->getChildWithTagNameIterator ("param"))
    {
        if (param->hasAttribute ("feature") && ! switches.isEnabled (param->getStringAttribute ("feature")))
            continue;
        if (param->getStringAttribute ("name") == "displayAdsrEditor")
        {
            showAdsrDrawing = param->getBoolAttribute ("value");
            for (auto& slider : sliders)
                slider->setVisible (showAdsrDrawing);
            layoutSliders (-1);
        }
    }
}

//==============================================================================
void PadTimeline::settingChanged (settings::SettingsManager*, int key)
{
    if (key != adsrEditSnapKey)
        return;
    adsrEditSnap = readAdsrEditSnap();
    // The manager tells its listeners under its lock; the step asks the focused pad (its
    // target lock), so it is worked out once the notification is over.
    postMessage (new juce::Message());
}

void PadTimeline::handleMessage (const juce::Message&)
{
    updateSliderRanges();
}

std::function<std::unique_ptr<FocusedPadTimeline> (int kind)> makePadTimelineMaker (settings::SettingsManager* settings,
                                                                                       program::FeatureSwitches switches)
{
    return [settings, switches] (int) -> std::unique_ptr<FocusedPadTimeline> { return std::make_unique<PadTimeline> (settings, switches); };
}
} // namespace quelbrane_engine
