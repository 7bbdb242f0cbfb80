/*
 * Implements the rows that edit colours, check boxes and buttons, and the pop-up in which a colour
 * is picked. A click on a colour row builds a new selector inside a pop-up menu, starting from the
 * row's colour. A pick is broadcast through the weak link to the editor, which reads the colour
 * from the sender and hands it to the row if it differs; the row then stores it, repaints and
 * tells its own listeners. Change messages arrive later on the message thread, not within the call
 * that sends them.
 */
#include "skin/core/SkinParameterEditors.h"

namespace sorvane
{
namespace
{
const juce::Colour lightCell (0xFFFFFFFF);
const juce::Colour darkCell (0xFFDDDDDD);

void paintCheckerboard (juce::Graphics& g, juce::Rectangle<int> area, int cell, juce::Colour colour)
{
    // The colour is laid over both cell colours, so only a translucent one lets the pattern
    // through: opaque FFFF0000 gives two equal red cells, a fully transparent colour leaves
    // FFFFFFFF and FFDDDDDD.
    g.fillCheckerBoard (area.toFloat(), (float) cell, (float) cell, lightCell.overlaidWith (colour), darkCell.overlaidWith (colour));
}
} // namespace

//==============================================================================
ColourEditorComponent::ColourEditorComponent (bool canReset) : canResetToDefault (canReset) {}

void ColourEditorComponent::setSwatches (const juce::Array<juce::Colour>& newSwatches)
{
    swatches = newSwatches;
    useSwatches = ! swatches.isEmpty();
}

void ColourEditorComponent::refresh()
{
    if (getColour() != lastPaintedColour)
        repaint();
}

void ColourEditorComponent::paint (juce::Graphics& g)
{
    const auto colour = getColour();
    lastPaintedColour = colour;
    paintCheckerboard (g, getLocalBounds().reduced (2), 10, colour);
    if (useSwatches)
        return;
    g.setColour (colour.contrasting());
    g.setFont (juce::Font ((float) getHeight() * 0.6f));
    g.drawText (colour.toDisplayString (true), getLocalBounds().withTrimmedLeft (2).withTrimmedRight (2).withTrimmedBottom (1),
                juce::Justification::centred, true);
}

std::unique_ptr<juce::Component> ColourEditorComponent::createSelector()
{
    auto selector = std::make_unique<ColourSelectorComp> (*this, canResetToDefault, useSwatches);
    // Sized after construction, so that resized() already finds the reset button. SelectorMenuItem
    // takes its ideal size from this.
    selector->setSize (300, useSwatches ? 50 : 400);
    return selector;
}

namespace
{
/** The menu item that holds a selector, at the selector's size. */
class SelectorMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    // False keeps a click inside the selector from triggering the item and closing the menu, so
    // several colours can be tried in one go.
    explicit SelectorMenuItem (std::unique_ptr<juce::Component> content) : juce::PopupMenu::CustomComponent (false), selector (std::move (content))
    {
        addAndMakeVisible (*selector);
    }
    void getIdealSize (int& width, int& height) override
    {
        width = selector->getWidth();
        height = selector->getHeight();
    }
    void resized() override { selector->setBounds (getLocalBounds()); }

private:
    std::unique_ptr<juce::Component> selector;
};
} // namespace

void ColourEditorComponent::mouseDown (const juce::MouseEvent&)
{
    juce::PopupMenu menu;
    menu.addCustomItem (popupItemId, std::make_unique<SelectorMenuItem> (createSelector()));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

void ColourEditorComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Both selectors are read through ColorGetter. The comparison drops repeats: when both report
    // the default after a reset, the second report finds the row already holding it.
    if (auto* getter = dynamic_cast<ColorGetter*> (source))
        if (getter->getColour() != getColour())
            setColour (getter->getColour());
}

//==============================================================================
ColourSelectorComp::ColourSelectorWithSwatches::ColourSelectorWithSwatches (const juce::Array<juce::Colour>& colours)
    : juce::ColourSelector (showAlphaChannel | showColourAtTop | showSliders | showColourspace, 4, 7), swatches (colours)
{
}

class ColourSelectorComp::SwatchesColourSelector::SwatchComponent : public juce::Component
{
public:
    SwatchComponent (SwatchesColourSelector& selector, juce::Colour c) : owner (selector), colour (c) {}
    void paint (juce::Graphics& g) override { paintCheckerboard (g, getLocalBounds(), 6, colour); }
    void mouseDown (const juce::MouseEvent&) override { owner.setColour (colour, true); }

private:
    SwatchesColourSelector& owner;
    juce::Colour colour;
};

void ColourSelectorComp::SwatchesColourSelector::setSwatches (const juce::Array<juce::Colour>& colours)
{
    swatchComponents.clear();
    for (int i = 0; i < colours.size(); ++i)
    {
        auto* swatch = swatchComponents.add (new SwatchComponent (*this, colours[i]));
        // Each swatch takes 24 pixels, 4 of gap and 20 of cell: three stand at x = 4, 28 and 52,
        // and the last ends at 72, the width set below.
        swatch->setBounds (4 + 24 * i, 4, 20, 15);
        addAndMakeVisible (swatch);
    }
    setSize (24 * colours.size(), getHeight());
}

juce::Component* ColourSelectorComp::SwatchesColourSelector::getSwatch (int index) const { return swatchComponents[index]; }

void ColourSelectorComp::SwatchesColourSelector::setColour (juce::Colour newColour, bool notify)
{
    colour = newColour;
    if (notify)
        sendChangeMessage();
}

//==============================================================================
ColourSelectorComp::ColourSelectorComp (ColourEditorComponent& editor, bool canResetToDefault, bool swatches)
    : owner (editor), fullSelector (editor.getSwatches()), useSwatches (swatches)
{
    swatchSelector.setSwatches (editor.getSwatches());
    auto& shown = getShownSelectorComponent();
    shown.setName ("Colour");
    // Both selectors get the starting colour silently and before the editor listens, so opening
    // the pop-up is not reported as a change.
    fullSelector.setCurrentColour (editor.getColour(), juce::dontSendNotification);
    swatchSelector.setColour (editor.getColour(), false);
    fullSelector.addChangeListener (&owner);
    swatchSelector.addChangeListener (&owner);
    addAndMakeVisible (shown);

    if (canResetToDefault)
    {
        resetButton = std::make_unique<juce::TextButton> ("Reset to Default");
        resetButton->addListener (this);
        addAndMakeVisible (*resetButton);
    }
}

ColorGetter& ColourSelectorComp::getShownSelector() noexcept
{
    if (useSwatches)
        return swatchSelector;
    return fullSelector;
}

juce::Component& ColourSelectorComp::getShownSelectorComponent() noexcept
{
    if (useSwatches)
        return swatchSelector;
    return fullSelector;
}

void ColourSelectorComp::resized()
{
    // The button strip takes 30 pixels: at a height of 400 the selector gets 370 and the button
    // spans 374 to 396. A swatch pop-up 50 high leaves 20, enough for swatches that end at 19.
    const auto selectorHeight = resetButton != nullptr ? getHeight() - 30 : getHeight();
    fullSelector.setBounds (0, 0, getWidth(), selectorHeight);
    swatchSelector.setBounds (0, 0, swatchSelector.getWidth(), selectorHeight);
    if (resetButton != nullptr)
    {
        resetButton->changeWidthToFitText (22);
        resetButton->setTopLeftPosition (10, getHeight() - 26);
    }
}

void ColourSelectorComp::buttonClicked (juce::Button*)
{
    if (owner.editor == nullptr)
        return;
    const auto colour = owner.editor->getDefaultColour();
    // Both selectors are moved, the hidden one too, so that they agree. The default reaches the
    // row as an ordinary change, through setColour() and not resetToDefault().
    fullSelector.setCurrentColour (colour, juce::sendNotification);
    swatchSelector.setColour (colour, true);
}

//==============================================================================
juce::Colour ColourPropertyComponent::parseColourText (const juce::String& text)
{
    // Six digits leave the alpha byte at zero, so it is filled in here: "FF0000" reads as 00FF0000
    // and becomes FFFF0000. Without this the colour would be invisible. "80FF0000" carries its own
    // alpha and is taken as it is.
    if (text.length() == 6)
        return juce::Colour ((juce::uint32) text.getHexValue32()).withAlpha (1.0f);
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

ColourPropertyComponent::ColourPropertyComponent (const juce::String& displayName, bool canResetToDefault,
                                                  const juce::String& valueText, const juce::String& defaultText,
                                                  const juce::Array<juce::Colour>& swatches)
    : juce::PropertyComponent (displayName, 25),
      colour (parseColourText (valueText.isEmpty() ? defaultText : valueText)),
      defaultColour (parseColourText (defaultText)),
      editor (*this, canResetToDefault)
{
    editor.setSwatches (swatches);
    addAndMakeVisible (editor);
}

void ColourPropertyComponent::setColour (juce::Colour newColour)
{
    // Stored before the refresh, which compares getColour() with the colour painted last and would
    // otherwise see no difference.
    colour = newColour;
    refresh();
    sendChangeMessage();
}

void ColourPropertyComponent::refresh() { editor.refresh(); }

ColourPropertyComponent::ColourPropEditorComponent::ColourPropEditorComponent (ColourPropertyComponent& row, bool canReset)
    : ColourEditorComponent (canReset), owner (row)
{
}

//==============================================================================
ComponentButtonProperty::ComponentButtonProperty (const juce::String& displayName)
    : juce::ButtonPropertyComponent (displayName, true)
{
}

// The same text serves the ticked and the unticked state. The base constructor cannot reach this
// class's getState(), so the refresh() below is what shows the initial state.
ComponentCheckProperty::ComponentCheckProperty (const juce::String& displayName, bool initialState, const juce::String& buttonText)
    : juce::BooleanPropertyComponent (displayName, buttonText, buttonText), value (initialState)
{
    value.addListener (this);
    refresh();
}

ComponentCheckProperty::~ComponentCheckProperty() { value.removeListener (this); }

void ComponentCheckProperty::setState (bool newState)
{
    // An unchanged state ends here without a message. Otherwise the value is stored first, because
    // refresh() reads it back through getState() to set the tick.
    if (newState == getState())
        return;
    value = newState;
    refresh();
    sendChangeMessage();
}
} // namespace sorvane
