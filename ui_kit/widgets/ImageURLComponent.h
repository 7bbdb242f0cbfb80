#pragma once

#include "foundation/core/RefCounted.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace kelt
{
/** An image component whose picture comes from an http or https URL.

    A picture already in JUCE's image cache under the URL shows at once. Otherwise a
    loader thread of the component's own fetches it while a spinning wait animation
    is drawn over the component; bitmaps are decoded with JUCE's image formats and
    cached, a URL ending in "svg" is drawn into a bitmap at the display's scale.
    A URL that cannot be fetched or decoded ends with no picture (a broken SVG
    leaves the previous one) and stops the animation.

    The cache key is the 64-bit hash of the URL's full text, parameters included.

    `setURL`, painting and destruction are for the message thread; the loader thread
    only reads the URL and writes the loaded picture, both under the component's
    lock, and the picture is shown and cached on the message thread. The destructor
    cancels a request under way and waits for the loader thread to end.

        auto* art = new kelt::ImageURLComponent ("artwork");
        art->setURL (juce::URL ("https://example.org/pack.png"), {});
*/
class ImageURLComponent : public core::RefCounted,
                          public juce::ImageComponent,
                          public juce::Thread,
                          public juce::AsyncUpdater,
                          public juce::Timer
{
public:
    /** Draws SVGs at the main display's scale (1 when there is no display). */
    explicit ImageURLComponent (const juce::String& componentName);
    /** Draws SVGs at the given scale, for pictures meant for a known display. */
    ImageURLComponent (const juce::String& componentName, double scale);
    ~ImageURLComponent() override;

    /** Shows the URL's picture, from the cache or by loading it; the URL already set
        does nothing. `extraHeaders` are sent with the request. */
    void setURL (const juce::URL& url, const juce::String& extraHeaders);
    juce::URL getURL() const;

    /** The shown picture's width over its height, 0 when it has no height. */
    float getImageAspectRatio() const;

    /** The scale SVGs are drawn at. */
    double getScale() const noexcept { return scale; }

    /** The key a URL's picture is cached under. */
    static juce::int64 cacheKeyFor (const juce::URL& url);

    void paintOverChildren (juce::Graphics& g) override;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** What one pass of the loader gives: the picture, and whether it belongs in the
        cache under the URL (a broken SVG gives back the previous picture, not cached). */
    struct Loaded
    {
        juce::Image image;
        bool cacheable = false;
    };
    Loaded load (const juce::URL& url, const juce::String& headers, const juce::Image& previous);
    std::unique_ptr<juce::InputStream> open (const juce::URL& url, const juce::String& headers);
    juce::Image renderSvg (juce::InputStream& stream) const;

    // Shared by the message thread (setURL, the update) and the loader thread.
    mutable std::mutex lock;
    juce::URL url;
    juce::String extraHeaders;
    juce::Image image;
    // JUCE's image cache is not safe to fill from another thread, so the loader
    // leaves its picture here for the update to cache.
    juce::Image imageToCache;
    juce::int64 imageToCacheKey = 0;
    juce::uint64 generation = 0;
    bool loaderBusy = false;
    juce::WebInputStream* request = nullptr;
    bool cancelled = false;

    const double scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageURLComponent)
};
} // namespace kelt
