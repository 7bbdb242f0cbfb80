/*
 * Paints a label in three steps: background, then text unless an editor covers it, then a frame in
 * the outline colour that the branch before it selected, at half strength when disabled.
 */
#include "packs/storeui/MultiLineLabelLookAndFeel.h"

namespace quelbrane_engine
{
void MultiLineLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setFont (font);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        // The y value is the baseline of the first line, so passing the ascent puts the top of the
        // text at the label's top edge.
        g.drawMultiLineText (label.getText(), 0, juce::roundToInt (font.getAscent()), label.getWidth());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
} // namespace quelbrane_engine
