/*
 * Draws text cells and gradient strips, and passes a cell's mouse events on to its registered
 * listeners. Setters store a value and request a repaint, so the new look appears when paint next
 * runs. Sizes feed the drawing too: resized derives the cell's font height and the strip's
 * gradient, which paint then uses. Mouse overrides all go through tellListeners, which calls
 * listeners in the order they were added.
 */
#include "ui_kit/widgets/ColouredTextComponent.h"

#include <algorithm>

namespace kelt
{
ColouredTextComponent::ColouredTextComponent (const juce::String& componentName) : juce::Component (componentName) {}

void ColouredTextComponent::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void ColouredTextComponent::setTextColour (juce::Colour c)
{
    textColour = c;
    repaint();
}

void ColouredTextComponent::setBackgroundColour (juce::Colour c)
{
    backgroundColour = c;
    repaint();
}

void ColouredTextComponent::setHighlightColour (juce::Colour c)
{
    highlightColour = c;
    if (highlighted)
        repaint();
}

void ColouredTextComponent::setHighlighted (bool on)
{
    highlighted = on;
    repaint();
}

void ColouredTextComponent::addListener (ColouredTextComponentListener* l)
{
    // Null and duplicates are dropped, so each listener hears an event once and a single removal
    // is enough.
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void ColouredTextComponent::removeListener (ColouredTextComponentListener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

template <typename Call>
void ColouredTextComponent::tellListeners (Call call)
{
    // A copy: a listener may leave (or the owner rebuild the cell's listeners) from the callback.
    const auto current = listeners;
    // The live list is searched before each call, so a listener removed by an earlier callback is
    // never dereferenced; one added meanwhile first hears the next event. The cell must survive
    // its callbacks, since its list is read again after each.
    for (auto* l : current)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            call (*l);
}

void ColouredTextComponent::mouseEnter (const juce::MouseEvent& e)
{
    tellListeners ([&] (ColouredTextComponentListener& l) { l.colouredTextMouseEnter (this, e); });
}

void ColouredTextComponent::mouseExit (const juce::MouseEvent& e)
{
    tellListeners ([&] (ColouredTextComponentListener& l) { l.colouredTextMouseExit (this, e); });
}

void ColouredTextComponent::mouseDown (const juce::MouseEvent& e)
{
    tellListeners ([&] (ColouredTextComponentListener& l) { l.colouredTextMouseDown (this, e); });
}

void ColouredTextComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    tellListeners ([&] (ColouredTextComponentListener& l) { l.colouredTextMouseDoubleClick (this, e); });
}

void ColouredTextComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    tellListeners ([&] (ColouredTextComponentListener& l) { l.colouredTextMouseWheelMove (this, e, wheel.deltaX, wheel.deltaY); });
}

void ColouredTextComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, 3, 3, getWidth() - 6, getHeight() - 6, juce::Justification::centred, true);
    if (highlighted)
    {
        // Drawn last so that the outline lies over the background and text.
        g.setColour (highlightColour);
        g.drawRect (getLocalBounds(), 1);
    }
}

void ColouredTextComponent::resized()
{
    // A cell 20 pixels high gets a font height of 14, matching the 14 pixels left by paint's
    // 3-pixel insets.
    font.setHeight ((float) getHeight() * 0.7f);
}

//==============================================================================
void StaticGradientComponent::resized()
{
    // Integer halves put the centre of a 200 by 1 strip at (100, 0), so the colour fades out over
    // 100 pixels towards both ends.
    gradient = std::make_unique<juce::ColourGradient> (colour, (float) (getWidth() / 2), (float) (getHeight() / 2),
                                                       colour.withAlpha (0.0f), 0.0f, 0.0f, true);
}

void StaticGradientComponent::paint (juce::Graphics& g)
{
    // No gradient exists until the first resized call.
    if (gradient == nullptr)
        return;
    g.setGradientFill (*gradient);
    g.fillAll();
}
} // namespace kelt
