#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_engine
{
class RecordDetails;

/** The recording details panel's artwork well: opaque black behind the recording's
    artwork thumbnail, which is centred and shown at most at its own size. A click asks
    the panel for a new picture. The panel owns it. Message thread. */
class RecordArtworkComponent : public juce::Component
{
public:
    explicit RecordArtworkComponent (RecordDetails& owner);

    /** Shows that picture file; a missing or unreadable file leaves the well empty. */
    void showImageFile (const juce::File& file);
    const juce::Image& getShownImage() const { return image.getImage(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    RecordDetails& panel;
    juce::ImageComponent image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordArtworkComponent)
};
} // namespace quelbrane_engine
