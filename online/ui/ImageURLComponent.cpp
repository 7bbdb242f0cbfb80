/*
 * Loads a picture from a URL on a background thread and shows a waiting animation until it
 * arrives. The message thread stores the address and starts the thread; the thread reads and
 * decodes, leaves the picture under the lock and posts an update; the message thread then shows
 * it. The decorator lets another component paint the same shared picture.
 */
#include "online/ui/ImageURLComponent.h"

#include "foundation/platform/SafeImageLoading.h"
#include "online/net/HttpRequests.h"

#include <optional>

namespace remote_media
{
namespace
{
constexpr int repaintIntervalMs = 50;
constexpr int stopTimeoutMs = 10000;
constexpr int readChunkBytes = 64 * 1024;

/** The whole answer, or nothing when it is longer than the cap or the thread is asked to
    stop while reading. */
std::optional<juce::MemoryBlock> readCapped (juce::InputStream& stream, const juce::Thread& reader)
{
    juce::MemoryBlock data;
    juce::HeapBlock<char> chunk (readChunkBytes);
    for (;;)
    {
        if (reader.threadShouldExit())
            return std::nullopt;
        const int read = stream.read (chunk.get(), readChunkBytes);
        // The end of the stream and a read error both end the loop, so data received before an
        // error is still returned.
        if (read <= 0)
            break;
        // Checked before appending, so the block never grows beyond the cap; an answer of exactly
        // the cap's size passes.
        if (data.getSize() + (size_t) read > (size_t) ImageURLComponent::maximumPictureBytes)
            return std::nullopt;
        data.append (chunk.get(), (size_t) read);
    }
    return data;
}

} // namespace

ImageURLComponent::ImageURLComponent (const juce::String& name)
    : juce::ImageComponent (name), juce::Thread ("ImageURLComponent")
{
}

ImageURLComponent::~ImageURLComponent()
{
    stopTimer();
    // The thread may still post its picture until it has stopped; cancel that post after.
    stopThread (stopTimeoutMs);
    cancelPendingUpdate();
}

void ImageURLComponent::setURL (const juce::URL& newAddress, const juce::String& newExtraHeaders)
{
    {
        const juce::ScopedLock sl (lock);
        address = newAddress;
        extraHeaders = newExtraHeaders;
    }
    if (newAddress.isEmpty() || isThreadRunning())
        return;
    // Reset before the timer starts, because isWaiting() combines the two.
    answerRead = false;
    startTimer (repaintIntervalMs);
    startThread();
}

juce::URL ImageURLComponent::getURL() const
{
    const juce::ScopedLock sl (lock);
    return address;
}

bool ImageURLComponent::isWaiting() const
{
    return isTimerRunning() && ! answerRead;
}

void ImageURLComponent::paint (juce::Graphics& g)
{
    if (! isWaiting())
    {
        juce::ImageComponent::paint (g);
        return;
    }
    g.fillAll (juce::Colours::white);
    getLookAndFeel().drawSpinningWaitAnimation (g, findColour (juce::TextEditor::textColourId), 0, 0, getWidth(), getHeight());
}

void ImageURLComponent::run()
{
    juce::URL url;
    juce::String headers;
    {
        const juce::ScopedLock sl (lock);
        // Works on copies, so the lock is not held during the slow request.
        url = address;
        headers = extraHeaders;
    }
    // An address we may not request behaves as one that does not open.
    if (! isAllowedAddress (url.toString (true)))
        return;
    auto stream = openStream (url, plainStream, 0, headers);
    if (stream == nullptr || threadShouldExit())
        return;

    juce::Image picture;
    // An answer over the cap leaves the picture null and is still posted, which ends the waiting
    // animation. A stop request posts nothing.
    if (const auto data = readCapped (*stream, *this))
        picture = core::loadImage (data->getData(), data->getSize());
    else if (threadShouldExit())
        return;

    {
        // Read on the message thread by handleAsyncUpdate.
        const juce::ScopedLock sl (lock);
        loaded = picture;
    }
    // Posted after the picture is stored, so the handler finds it in place.
    triggerAsyncUpdate();
}

void ImageURLComponent::handleAsyncUpdate()
{
    juce::Image picture;
    {
        const juce::ScopedLock sl (lock);
        picture = loaded;
    }
    stopTimer();
    answerRead = true;
    setImage (picture);
    repaint();
}

void ImageURLComponent::timerCallback()
{
    repaint();
}

ImageURLComponentDecorator::ImageURLComponentDecorator (core::Ref<ImageURLComponent> sharedComponent)
    : shared (std::move (sharedComponent))
{
    jassert (shared);
}

void ImageURLComponentDecorator::setURL (const juce::URL& address, const juce::String& extraHeaders)
{
    shared->setURL (address, extraHeaders);
    // The shared component's repaints do not reach this one, so it needs a timer of its own to
    // follow the animation and the arriving picture.
    startTimer (repaintIntervalMs);
}

void ImageURLComponentDecorator::paint (juce::Graphics& g)
{
    shared->paint (g);
}

void ImageURLComponentDecorator::resized()
{
    // The shared component paints by its own width and height, so it must take this one's size.
    shared->setBounds (getBounds());
}

void ImageURLComponentDecorator::timerCallback()
{
    repaint();
}
} // namespace remote_media
