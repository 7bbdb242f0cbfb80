/*
 * Draws a flat rounded button whose white frame appears while an enabled button is hovered or
 * pressed.
 */
#include "packs/storeui/StoreGenericButton.h"

namespace quelbrane_engine
{
StoreGenericButton::StoreGenericButton (const juce::String& text) : juce::Button (text)
{
    setButtonText (text);
}

void StoreGenericButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    constexpr float radius = 5.0f;
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (plateColour));
    g.fillRoundedRectangle (bounds, radius);

    const bool lit = isEnabled() && (highlighted || down);
    // The unlit frame takes the plate's own colour and so blends into it.
    g.setColour (lit ? juce::Colours::white : juce::Colour (plateColour));
    g.drawRoundedRectangle (bounds.reduced (1.0f), radius, 1.5f);

    g.setColour (juce::Colours::white.withAlpha (isEnabled() ? 1.0f : 0.6f));
    // The text shrinks in buttons lower than 25 pixels: a height of 20 gives a font height of 12.
    g.setFont (juce::Font (juce::jmin (15.0f, (float) getHeight() * 0.6f)));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}
} // namespace quelbrane_engine
