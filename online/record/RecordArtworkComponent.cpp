/*
 * Shows a picture, scaled down to fit, over an opaque black background and passes a mouse release
 * on to the owning panel, which runs the file choice and then calls back with the picture to show.
 */
#include "online/record/RecordArtworkComponent.h"

#include "foundation/platform/SafeImageLoading.h"
#include "online/record/RecordDetails.h"

namespace quelbrane_engine
{
RecordArtworkComponent::RecordArtworkComponent (RecordDetails& owner) : panel (owner)
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    image.setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    // Clicks fall through the image to this component; otherwise mouseUp would not run over the
    // picture.
    image.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (image);
}

void RecordArtworkComponent::showImageFile (const juce::File& file)
{
    // Read afresh each time: a new artwork may replace the file under the same name.
    image.setImage (file.existsAsFile() ? core::loadImage (file) : juce::Image());
}

void RecordArtworkComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void RecordArtworkComponent::resized()
{
    image.setBounds (getLocalBounds());
}

void RecordArtworkComponent::mouseUp (const juce::MouseEvent&)
{
    panel.chooseArtwork();
}
} // namespace quelbrane_engine
