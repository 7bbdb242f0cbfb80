/*
 * Shows a pack's artwork and turns a mouse release anywhere on it into
 * `PackDetails::chooseNewArtwork()`. The image child fills the black component, and the editor
 * calls `showImageFile()` again after each accepted picture.
 */
#include "packs/editors/PackArtworkComponent.h"

#include "foundation/platform/SafeImageLoading.h"
#include "packs/editors/PackDetails.h"

namespace quelbrane_engine
{
PackArtworkComponent::PackArtworkComponent (PackDetails& owner) : editor (owner)
{
    image.setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    // Lets clicks fall through to this component; otherwise the image child, which covers it
    // entirely, would take them and `mouseUp()` would not run.
    image.setInterceptsMouseClicks (false, false);
    image.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (image);
}

void PackArtworkComponent::showImageFile (const juce::File& file)
{
    image.setImage (file.existsAsFile() ? core::loadCachedImage (file) : juce::Image());
}

void PackArtworkComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void PackArtworkComponent::resized()
{
    image.setBounds (getLocalBounds());
}

void PackArtworkComponent::mouseUp (const juce::MouseEvent&)
{
    editor.chooseNewArtwork();
}
} // namespace quelbrane_engine
