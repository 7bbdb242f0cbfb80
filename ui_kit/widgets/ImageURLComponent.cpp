/*
 * Fetches a web picture on the component's own thread and hands it to the message thread to be
 * shown. On a cache miss setURL stores the URL under the lock, starts the timer that drives the
 * waiting animation and makes sure a loader is running. run repeats load until no newer URL has
 * come in or it is told to stop, and handleAsyncUpdate passes the result to the component and the
 * cache. Each change of URL raises the generation, which tells a running loader that its pass is
 * out of date.
 */
#include "ui_kit/widgets/ImageURLComponent.h"

#include "foundation/core/GuardedXml.h"
#include "foundation/platform/SafeImageLoading.h"

#include <utility>

namespace kelt
{
namespace
{
constexpr int imageConnectionTimeoutMs = 5000;
constexpr int imageMaxRedirects = 5;
constexpr int imageSpinnerIntervalMs = 50;
constexpr int imageLoaderStopTimeoutMs = 10000;

double mainDisplayScale()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;
    return 1.0;
}

bool isWebURL (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    return scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https");
}

// Lets a request give up while it connects when the loader is asked to stop.
struct LoaderExitCheck : juce::WebInputStream::Listener
{
    explicit LoaderExitCheck (juce::Thread& t) : thread (t) {}
    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! thread.threadShouldExit(); }
    juce::Thread& thread;
};
} // namespace

ImageURLComponent::ImageURLComponent (const juce::String& componentName)
    : ImageURLComponent (componentName, mainDisplayScale())
{
}

ImageURLComponent::ImageURLComponent (const juce::String& componentName, double s)
    : juce::ImageComponent (componentName), juce::Thread ("ImageURLComponent"), scale (s)
{
}

ImageURLComponent::~ImageURLComponent()
{
    // The request may be waiting on a server; cancelling it lets the loader end now
    // rather than at its connection time-out.
    {
        const std::lock_guard guard (lock);
        // Set under the lock that guards registration in load: a request registered earlier is
        // cancelled just below, and one not yet registered sees the flag and never connects.
        cancelled = true;
        if (request != nullptr)
            request->cancel();
    }
    stopThread (imageLoaderStopTimeoutMs);
    stopTimer();
    // Comes after the thread has been stopped, since run triggers an update as its last act and
    // could post a new one after an earlier cancel.
    cancelPendingUpdate();
}

juce::int64 ImageURLComponent::cacheKeyFor (const juce::URL& u)
{
    return u.toString (true).hashCode64();
}

juce::URL ImageURLComponent::getURL() const
{
    const std::lock_guard guard (lock);
    return url;
}

void ImageURLComponent::setURL (const juce::URL& newURL, const juce::String& headers)
{
    if (getURL() == newURL)
        return;

    stopTimer();
    const auto cached = juce::ImageCache::getFromHashCode (cacheKeyFor (newURL));
    bool restartLoader = false;
    {
        const std::lock_guard guard (lock);
        url = newURL;
        extraHeaders = headers;
        ++generation;
        if (cached.isNull())
        {
            // A loader that has already decided to end would miss the new URL.
            restartLoader = ! loaderBusy;
            // Claimed here, before the thread is started, so that a second setURL ahead of run
            // does not start the loader again.
            loaderBusy = true;
        }
    }
    setImage (cached);

    if (cached.isNull())
    {
        startTimer (imageSpinnerIntervalMs);
        if (restartLoader)
        {
            // With loaderBusy false, run is past its last look at the URL but its thread may not
            // be gone yet, and startThread does nothing on a running thread. No loading is left to
            // wait for.
            waitForThreadToExit (-1);
            startThread();
        }
    }
    repaint();
}

float ImageURLComponent::getImageAspectRatio() const
{
    const auto shown = getImage();
    return shown.getHeight() == 0 ? 0.0f : (float) shown.getWidth() / (float) shown.getHeight();
}

void ImageURLComponent::run()
{
    for (;;)
    {
        juce::URL passURL;
        juce::String passHeaders;
        juce::Image previous;
        juce::uint64 pass;
        {
            // The inputs are copied out so that the lock is free during the download and the
            // message thread does not wait on the network.
            const std::lock_guard guard (lock);
            passURL = url;
            passHeaders = extraHeaders;
            previous = image;
            pass = generation;
        }

        const auto loaded = load (passURL, passHeaders, previous);

        bool again;
        {
            const std::lock_guard guard (lock);
            image = loaded.image;
            if (loaded.cacheable && loaded.image.isValid())
            {
                imageToCache = loaded.image;
                // Keyed by this pass's URL, because url may have changed while the picture was
                // loading.
                imageToCacheKey = cacheKeyFor (passURL);
            }
            // Decided in the same locked block that clears loaderBusy: a setURL before it changes
            // the generation (a pass that took 3 now finds 4 and loops), one after it finds the
            // flag clear and starts the thread anew.
            again = generation != pass && ! threadShouldExit();
            loaderBusy = again;
        }
        triggerAsyncUpdate();
        if (! again)
            break;
    }
    triggerAsyncUpdate();
}

ImageURLComponent::Loaded ImageURLComponent::load (const juce::URL& u, const juce::String& headers,
                                                   const juce::Image& previous)
{
    if (u.toString (true).isEmpty() || ! isWebURL (u))
        return {};

    auto stream = std::make_unique<juce::WebInputStream> (u, false);
    stream->withExtraHeaders (headers).withConnectionTimeout (imageConnectionTimeoutMs).withNumRedirectsToFollow (imageMaxRedirects);
    {
        const std::lock_guard guard (lock);
        if (cancelled)
            return {};
        // A borrowed pointer: every return below must unregister first, because the stream dies
        // with this call and the destructor could otherwise cancel a dead object.
        request = stream.get();
    }
    // The destructor may cancel the request until it is unregistered here.
    const auto unregister = [this] {
        const std::lock_guard guard (lock);
        request = nullptr;
    };

    LoaderExitCheck exitCheck (*this);
    if (! stream->connect (&exitCheck) || threadShouldExit())
    {
        unregister();
        return {};
    }

    // The text without parameters is tested, so "logo.svg?size=2" counts as an SVG.
    if (u.toString (false).endsWith ("svg"))
    {
        auto rendered = renderSvg (*stream);
        unregister();
        if (rendered.isNull())
            return { previous, false };
        return { rendered, true };
    }

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    unregister();
    return { core::loadImage (bytes.getData(), bytes.getSize()), true };
}

juce::Image ImageURLComponent::renderSvg (juce::InputStream& stream) const
{
    // The picture comes from outside: read through the guarded parser.
    const auto xml = core::GuardedXml::parse (stream.readEntireStreamAsString()).root;
    const auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    if (drawable == nullptr)
        return {};

    const auto width = juce::roundToInt (drawable->getWidth() * scale);
    const auto height = juce::roundToInt (drawable->getHeight() * scale);
    if (width <= 0 || height <= 0)
        return {};

    juce::Image rendered (juce::Image::ARGB, width, height, true);
    juce::Graphics g (rendered);
    drawable->drawWithin (g, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::centred, 1.0f);
    return rendered;
}

void ImageURLComponent::handleAsyncUpdate()
{
    if (! isThreadRunning())
        stopTimer();
    juce::Image loaded, cacheable;
    juce::int64 key;
    {
        const std::lock_guard guard (lock);
        loaded = image;
        // Taking the picture out leaves a null image behind, so a later update does not cache it a
        // second time.
        cacheable = std::exchange (imageToCache, {});
        key = imageToCacheKey;
    }
    if (cacheable.isValid())
        juce::ImageCache::addImageToCache (cacheable, key);
    setImage (loaded);
    repaint();
}

void ImageURLComponent::timerCallback()
{
    // The last update can arrive while the thread is still ending, and handleAsyncUpdate then
    // leaves the timer on; the next tick stops it here.
    if (! isThreadRunning())
        stopTimer();
    repaint();
}

void ImageURLComponent::paintOverChildren (juce::Graphics& g)
{
    if (! isTimerRunning())
        return;
    auto& lf = getLookAndFeel();
    lf.drawSpinningWaitAnimation (g, lf.findColour (juce::Label::textColourId), 0, 0, getWidth(), getHeight());
}
} // namespace kelt
