#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_engine
{
class PackDetails;

/** The pack-details editor's artwork well: a black square showing the pack's artwork
    thumbnail centred, scaled down to fit but never up. A click asks the editor for a new
    picture. The editor owns it. Message thread. */
class PackArtworkComponent : public juce::Component
{
public:
    explicit PackArtworkComponent (PackDetails& owner);

    /** Shows that picture file (through the image cache); an unreadable or missing file
        leaves the well empty. */
    void showImageFile (const juce::File& file);
    const juce::Image& getShownImage() const { return image.getImage(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    PackDetails& editor;
    juce::ImageComponent image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackArtworkComponent)
};
} // namespace quelbrane_engine
