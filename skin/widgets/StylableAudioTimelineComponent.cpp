#include "skin/widgets/StylableAudioTimelineComponent.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/TimedRepainter.h"

#include <cmath>
#include <memory>

namespace sorvane
{
namespace
{
constexpr double positionTolerance = 2.220446049250313e-16;
}

StylableAudioTimelineComponent::StylableAudioTimelineComponent()
{
    // Setters and repaints for this widget may come from other threads, which take weak
    // references to it: the anchor has to exist before they do.
    TimedRepainter::prepareForRequests (*this);
    setPaintingIsUnclipped (true);
}

StylableAudioTimelineComponent::~StylableAudioTimelineComponent()
{
    cancelPendingUpdate();
    for (const auto id : { refreshTimer, positionTimer, thumbnailTimer })
        stopTimer (id);
}

//==============================================================================
void StylableAudioTimelineComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                            SkinSource* skin, ScriptHost*,
                                                            const juce::XmlElement* element)
{
    readParameters (element);
    applyStyle (style, skin, false);
}

void StylableAudioTimelineComponent::applyStyle (const LayoutComponentStyle& style, SkinSource*, bool)
{
    if (style.color.isSet)
        waveformColour = style.color.getValue();
    if (style.backgroundColor.isSet)
        backgroundColour = style.backgroundColor.getValue();

    needsRender = true;
    requestRepaint (this);
    notifyContentChanged();
}

void StylableAudioTimelineComponent::readParameters (const juce::XmlElement*) {}
void StylableAudioTimelineComponent::sourceChanged() {}
void StylableAudioTimelineComponent::aboutToSwapReader (juce::AudioFormatReader**) {}
void StylableAudioTimelineComponent::renderAlternateWaveformImage() {}

//==============================================================================
void StylableAudioTimelineComponent::runOnMessageThread (std::function<void (StylableAudioTimelineComponent&)> change)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        change (*this);
        return;
    }

    // Caller's thread -> message thread: only a weak reference travels (its anchor was made
    // on the message thread in the constructor); the change is dropped when the widget was
    // deleted, on the message thread, before it arrives.
    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<StylableAudioTimelineComponent> (this),
                                      change = std::move (change)]
                                     {
                                         if (auto* timeline = weak.getComponent())
                                             change (*timeline);
                                     });
}

void StylableAudioTimelineComponent::setSource (const juce::String& name, bool flag1, bool flag2,
                                                bool alternate)
{
    runOnMessageThread ([=] (StylableAudioTimelineComponent& timeline)
                        { timeline.applySource (name, flag1, flag2, alternate); });
}

void StylableAudioTimelineComponent::applySource (const juce::String& name, bool flag1, bool flag2, bool alternate)
{
    if (name == sourceName)
        return;

    sourceName = name;
    sourceFlag1 = flag1;
    sourceFlag2 = flag2;
    useAlternateRender = alternate;
    sourceChanged();
}

void StylableAudioTimelineComponent::setPosition (double newPosition)
{
    runOnMessageThread ([newPosition] (StylableAudioTimelineComponent& timeline)
                        { timeline.applyPosition (newPosition); });
}

void StylableAudioTimelineComponent::applyPosition (double newPosition)
{
    if (std::abs (newPosition - position) > positionTolerance)
    {
        position = newPosition;
        startTimerIfStopped (positionTimer, refreshIntervalMs);
    }
    else if (isTimerRunning (positionTimer))
    {
        // The position came to rest: one last refresh instead of the running stream.
        stopTimer (positionTimer);
        startTimer (refreshTimer, refreshIntervalMs);
    }
}

void StylableAudioTimelineComponent::setReversed (bool shouldBeReversed)
{
    runOnMessageThread ([shouldBeReversed] (StylableAudioTimelineComponent& timeline)
                        { timeline.applyReversed (shouldBeReversed); });
}

void StylableAudioTimelineComponent::applyReversed (bool shouldBeReversed)
{
    if (shouldBeReversed == reversed)
        return;

    reversed = shouldBeReversed;
    needsRender = true;
    startTimerIfStopped (refreshTimer, refreshIntervalMs);

    // Whoever hears of the change may delete the widget.
    const juce::Component::BailOutChecker checker (this);
    notifyContentChanged();
    if (! checker.shouldBailOut())
        notifyListeners (true, true);
}

void StylableAudioTimelineComponent::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void StylableAudioTimelineComponent::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void StylableAudioTimelineComponent::resized()
{
    renderBorder = (float) getWidth() / 20.0f * 0.5f + 1.0f;
    paintBorder = renderBorder;
    needsRender = true;
    startTimerIfStopped (refreshTimer, refreshIntervalMs);
}

void StylableAudioTimelineComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (renderLock);

    if (needsRender)
    {
        needsRender = false;
        if (useAlternateRender)
            renderAlternateWaveformImage();
        else
            renderWaveformImage();
    }

    g.fillAll (backgroundColour);

    if (sourceName.isEmpty())
        return;

    const auto& image = useAlternateRender ? extraImage : waveformImage;
    const auto inner = getInnerArea();
    if (image.isValid())
        g.drawImageWithin (image, inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(),
                           juce::RectanglePlacement::centred);
    paintPosition (g);
}

juce::Rectangle<int> StylableAudioTimelineComponent::getInnerArea() const
{
    const auto b = (int) paintBorder;
    return { b, b, juce::jmax (0, getWidth() - 2 * b), juce::jmax (0, getHeight() - 2 * b) };
}

void StylableAudioTimelineComponent::renderWaveformImage()
{
    // Rendered at twice the size it is drawn, so that it stays sharp on scaled displays.
    const auto width = juce::jmax (0.0f, (float) getWidth() - 2.0f * renderBorder);
    const auto height = juce::jmax (0.0f, (float) getHeight() - 2.0f * renderBorder);
    waveformImage = renderImage ((int) (width * 2.0f), (int) (height * 2.0f));
}

juce::Image StylableAudioTimelineComponent::renderImage (int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        paintBorder = 0.0f;
        width = getWidth();
        height = getHeight();
        if (width <= 0 || height <= 0)
            return {};
    }

    juce::Image image (juce::Image::ARGB, width, height, true);

    double length = 0.0;
    {
        const juce::ScopedLock sl (readerLock);
        length = lengthInSeconds;
    }
    if (length > 0.0 && thumbnail != nullptr)
    {
        juce::Graphics g (image);
        g.setColour (waveformColour);
        if (reversed)
            g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f, (float) width / 2.0f, 0.0f));
        thumbnail->drawChannels (g, image.getBounds(), 0.0, thumbnail->getTotalLength(), 1.0f);
    }
    return image;
}

//==============================================================================
void StylableAudioTimelineComponent::paintPosition (juce::Graphics& g)
{
    if (position > 0.0 && position <= 1.0)
        drawPositionLine (g, position, positionColour, 1);
}

void StylableAudioTimelineComponent::drawPositionLine (juce::Graphics& g, double linePosition, juce::Colour colour,
                                                       int thickness)
{
    const auto inner = getInnerArea();
    const auto x = (float) inner.getX() + (float) std::lround ((float) inner.getWidth() * (float) linePosition);
    const auto half = thickness / 2;
    const auto left = (int) (x - (float) half);
    const auto right = (int) (x + (float) half + 1.0f);

    g.setColour (colour);
    g.fillRect (left, inner.getY(), right - left, inner.getHeight());
}

void StylableAudioTimelineComponent::notifyContentChanged()
{
    if (auto* owner = dynamic_cast<LayoutComponent*> (getParentComponent()))
        owner->updateText();
}

void StylableAudioTimelineComponent::startTimerIfStopped (int timerId, int intervalMs)
{
    if (! isTimerRunning (timerId))
        startTimer (timerId, intervalMs);
}

//==============================================================================
void StylableAudioTimelineComponent::timerCallback (int timerId)
{
    switch (timerId)
    {
        case refreshTimer:
            stopTimer (refreshTimer);
            refresh (false);
            break;
        case positionTimer:
            refresh (false);
            break;
        case thumbnailTimer:
            // It runs while the thumbnail fills in: the image has to follow the new data.
            needsRender = true;
            refresh (true);
            break;
        default:
            break;
    }
}

void StylableAudioTimelineComponent::refresh (bool thumbnailToo)
{
    requestRepaint (this);
    const juce::Component::BailOutChecker checker (this);
    notifyContentChanged();
    if (! checker.shouldBailOut())
        notifyListeners (thumbnailToo, true);
}

void StylableAudioTimelineComponent::notifyListeners (bool thumbnailChanged, bool timelineRefreshed)
{
    // A listener may delete the widget: then nobody is told anything more.
    const juce::Component::BailOutChecker checker (this);
    if (thumbnailChanged)
        listeners.callChecked (checker, [] (Listener& l) { l.thumbnailChanged(); });
    if (timelineRefreshed && ! checker.shouldBailOut())
        listeners.callChecked (checker, [] (Listener& l) { l.timelineRefreshed(); });
}

void StylableAudioTimelineComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The thumbnail scans its reader in the background and tells of each new part: an
    // image rendered before the scan ended would otherwise stay incomplete.
    needsRender = true;
    requestRepaint (this);
    notifyListeners (true, false);
}

void StylableAudioTimelineComponent::handleAsyncUpdate()
{
    {
        const juce::ScopedLock sl (readerLock);
        // An update whose hand-over an earlier update already swapped in changes nothing.
        if (! readerHandedOver)
            return;
        readerHandedOver = false;

        aboutToSwapReader (&currentReader);
        currentReader = pendingReader;
        pendingReader = nullptr;

        if (currentReader != nullptr && thumbnail != nullptr)
        {
            // The thumbnail deletes whatever reader it is given, but readers belong to the
            // derived class: it gets a view that leaves the reader alone.
            thumbnail->setReader (
                new juce::AudioSubsectionReader (currentReader, 0, currentReader->lengthInSamples, false), readerHash);
            ++readerHash;
        }
    }

    // Listeners are told outside the lock: a reader thread waiting for it must not wait
    // for whatever they do.
    needsRender = true;
    notifyListeners (true, true);
}
} // namespace sorvane
