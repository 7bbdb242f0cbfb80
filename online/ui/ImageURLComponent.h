#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/platform/SafeImageLoading.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
/** A picture that loads itself from an http(s) address on its own thread
    ("ImageURLComponent"), drawing a spinning wait animation until an answer was read.
    Shared by counted reference (a result dialog and its decorators show one picture).
    `setURL`, painting and destruction on the message thread; the destructor stops the
    loading thread, waiting up to 10000 ms. */
class ImageURLComponent : public core::RefCounted,
                          public juce::ImageComponent,
                          public juce::Thread,
                          public juce::AsyncUpdater,
                          public juce::Timer
{
public:
    /** The largest answer read as a picture; a longer one shows nothing. */
    static constexpr int maximumPictureBytes = 16 * 1024 * 1024;
    /** The widest and tallest picture decoded; a larger one shows nothing. */
    static constexpr int maximumPictureSide = core::maximumImageSide;

    explicit ImageURLComponent (const juce::String& name);
    ~ImageURLComponent() override;

    void setURL (const juce::URL& address, const juce::String& extraHeaders);
    juce::URL getURL() const;
    /** Whether the wait animation is being drawn. */
    bool isWaiting() const;

    void paint (juce::Graphics&) override;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    mutable juce::CriticalSection lock; // the address, the headers and the loaded picture
    juce::URL address;
    juce::String extraHeaders;
    juce::Image loaded;
    bool answerRead = false;
};

/** Shows a shared `ImageURLComponent` at its own bounds (keeping the shared component's
    bounds equal to its own) and repaints it every 50 ms once a picture was asked for. */
class ImageURLComponentDecorator : public juce::Component, private juce::Timer
{
public:
    explicit ImageURLComponentDecorator (core::Ref<ImageURLComponent> shared);

    void setURL (const juce::URL& address, const juce::String& extraHeaders);
    ImageURLComponent& getShared() const noexcept { return *shared; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    core::Ref<ImageURLComponent> shared;
};
} // namespace remote_media
