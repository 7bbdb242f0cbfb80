#include "skin/widgets/StylableColorPickerComponents.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/ScriptHost.h"
#include "skin/widgets/TimedRepainter.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <cmath>

namespace sorvane
{
namespace colour_pickers
{
/** The colours a colour selector and its sliders, labels and text boxes are drawn with:
    what a picker's own look-and-feel takes over from the one it would inherit. */
constexpr int selectorColourIds[] = {
    juce::ColourSelector::backgroundColourId,
    juce::ColourSelector::labelTextColourId,
    juce::Slider::backgroundColourId,
    juce::Slider::thumbColourId,
    juce::Slider::trackColourId,
    juce::Slider::rotarySliderFillColourId,
    juce::Slider::rotarySliderOutlineColourId,
    juce::Slider::textBoxTextColourId,
    juce::Slider::textBoxBackgroundColourId,
    juce::Slider::textBoxHighlightColourId,
    juce::Slider::textBoxOutlineColourId,
    juce::Label::backgroundColourId,
    juce::Label::textColourId,
    juce::Label::outlineColourId,
    juce::Label::backgroundWhenEditingColourId,
    juce::Label::textWhenEditingColourId,
    juce::Label::outlineWhenEditingColourId,
    juce::TextEditor::backgroundColourId,
    juce::TextEditor::textColourId,
    juce::TextEditor::highlightColourId,
    juce::TextEditor::highlightedTextColourId,
    juce::TextEditor::outlineColourId,
    juce::TextEditor::focusedOutlineColourId,
    juce::TextEditor::shadowColourId,
    juce::CaretComponent::caretColourId,
};

std::unique_ptr<juce::LookAndFeel_V2> copyColours (const juce::LookAndFeel& source)
{
    auto copy = std::make_unique<juce::LookAndFeel_V2>();
    for (const auto id : selectorColourIds)
        if (source.isColourSpecified (id))
            copy->setColour (id, source.findColour (id));
    return copy;
}

/** The option bit a parameter name selects, 0 for any other name. */
int selectorOption (const juce::String& name)
{
    if (name == "showAlphaChannel")
        return juce::ColourSelector::showAlphaChannel;
    if (name == "showColourAtTop")
        return juce::ColourSelector::showColourAtTop;
    if (name == "showSliders")
        return juce::ColourSelector::showSliders;
    if (name == "showColourspace")
        return juce::ColourSelector::showColourspace;
    return 0;
}

/** A key tolerance from script text; one that is not a finite number reads as 0, as text
    that does not parse does, so that no pixel's alpha becomes NaN. */
float toleranceFromText (const juce::String& text)
{
    const auto tolerance = (float) text.getDoubleValue();
    return std::isfinite (tolerance) ? tolerance : 0.0f;
}
} // namespace colour_pickers

//==============================================================================
ColourTextReport::ColourTextReport (juce::Component& pickerToReportFor) : picker (pickerToReportFor) {}

void ColourTextReport::addListener (juce::TextEditor::Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

bool ColourTextReport::report (const juce::String& colourText, bool notify)
{
    if (colourText == valueText.getText())
        return true;

    valueText.setText (colourText, true);
    if (! notify)
        return true;

    // A listener may delete the picker, and this report with it: nothing of it is touched
    // once the checker says so.
    const juce::Component::BailOutChecker checker (&picker);
    for (auto i = listeners.size(); i > 0; --i)
    {
        listeners[i - 1]->textEditorTextChanged (valueText);
        if (checker.shouldBailOut())
            return false;
    }
    return true;
}

//==============================================================================
StylableColorPickerComponent::StylableColorPickerComponent() : reporter (*this)
{
    setPaintingIsUnclipped (true);
    // Values for this widget may be posted from other threads, which take weak references
    // to it: the anchor has to exist before they do.
    TimedRepainter::prepareForRequests (*this);
}

StylableColorPickerComponent::~StylableColorPickerComponent()
{
    selector.reset();
    if (lookAndFeel != nullptr)
    {
        setLookAndFeel (nullptr);
        lookAndFeel.reset();
    }
}

void StylableColorPickerComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                          SkinSource* skin, ScriptHost* actions, const juce::XmlElement* element)
{
    applyStyle (style, skin, false);

    int options = 0;
    if (element != nullptr)
        for (const auto* param : element->getChildWithTagNameIterator ("param"))
            if (param->hasAttribute ("name"))
                options |= colour_pickers::selectorOption (param->getStringAttribute ("name"));
    const bool anyOption = options != 0;

    const auto allOptions = juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                            | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace;
    selectorFlags = anyOption ? options : allOptions;
    selectorEdgeGap = anyOption ? 0 : 4;
    selector = std::make_unique<juce::ColourSelector> (selectorFlags, selectorEdgeGap, 7);

    // Listening first: a selector with no listener drops its change message, and the
    // element's colour would never reach the scripts.
    selector->addChangeListener (this);
    selector->setCurrentColour (juce::Colour::fromString (elementText), juce::sendNotification);
    rememberColour (selector->getCurrentColour().toString());
    reporter.getValueText().setText (elementText, true);

    if (actions != nullptr)
        reporter.addListener (&actions->getTextEditorListener());

    addAndMakeVisible (*selector);
    addChildComponent (reporter.getValueText());
    resized();
}

void StylableColorPickerComponent::applyStyle (const LayoutComponentStyle& style, SkinSource*, bool repaintNow)
{
    // The colours are those the picker would have without a look-and-feel of its own, so
    // that a colour the style no longer sets goes back to the inherited one. The new
    // look-and-feel is in use before the old one goes: the picker never holds a deleted one.
    const auto* parent = getParentComponent();
    auto made = colour_pickers::copyColours (parent != nullptr ? parent->getLookAndFeel()
                                                               : juce::LookAndFeel::getDefaultLookAndFeel());
    if (style.backgroundColor.isSet)
        made->setColour (juce::ColourSelector::backgroundColourId, style.backgroundColor.getValue());
    if (style.color.isSet)
        made->setColour (juce::ColourSelector::labelTextColourId, style.color.getValue());

    auto previous = std::move (lookAndFeel);
    lookAndFeel = std::move (made);
    setLookAndFeel (lookAndFeel.get());
    previous.reset();

    if (repaintNow)
        sorvane::requestRepaint (this);
}

//==============================================================================
bool StylableColorPickerComponent::setControlState (const control::ControlAddress&, const control::ControlValue& value)
{
    if (! value.isString())
        return false;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script or state thread -> message thread: the selector is a message-thread
        // object. Readers on this thread see the colour at once, as it will be shown; the
        // option flags are fixed before the widget is reachable from other threads.
        auto colour = juce::Colour::fromString (value.getString());
        if ((selectorFlags & juce::ColourSelector::showAlphaChannel) == 0)
            colour = colour.withAlpha (1.0f);
        rememberColour (colour.toString());

        juce::Component::SafePointer<StylableColorPickerComponent> weak (this);
        juce::MessageManager::callAsync ([weak, text = value.getString()]
        {
            if (auto* picker = weak.getComponent())
                picker->setColourOnMessageThread (text);
        });
        return true;
    }

    setColourOnMessageThread (value.getString());
    return true;
}

void StylableColorPickerComponent::setColourOnMessageThread (const juce::String& colourText)
{
    if (selector == nullptr)
        return;
    // The selector tells of the change asynchronously, through changeListenerCallback.
    selector->setCurrentColour (juce::Colour::fromString (colourText), juce::sendNotification);
    rememberColour (selector->getCurrentColour().toString());
}

control::ControlValue StylableColorPickerComponent::getControlValue (const control::ControlAddress&) const
{
    if (juce::MessageManager::existsAndIsCurrentThread() && selector != nullptr)
        return control::ControlValue::string (selector->getCurrentColour().toString());

    const std::lock_guard<std::mutex> guard (colourLock);
    return control::ControlValue::string (colourCopy);
}

void StylableColorPickerComponent::rememberColour (const juce::String& colourText)
{
    const std::lock_guard<std::mutex> guard (colourLock);
    colourCopy = colourText;
}

void StylableColorPickerComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (selector == nullptr)
        return;
    const auto text = selector->getCurrentColour().toString();
    rememberColour (text);
    reporter.report (text, true);
}

void StylableColorPickerComponent::resized()
{
    if (selector != nullptr)
        selector->setBoundsInset (juce::BorderSize<int> (0));
}

//==============================================================================
StylableImageColorPickerComponent::StylableImageColorPickerComponent() : reporter (*this)
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    background.setKeyColour (juce::Colours::black);
    background.setKeyTolerance (0, defaultInnerTolerance);
    background.setKeyTolerance (1, defaultOuterTolerance);
    background.setCheckerboard (true);
    keyColourCopy = background.getKeyColour().getARGB();
    setInterceptsMouseClicks (true, true);
}

StylableImageColorPickerComponent::~StylableImageColorPickerComponent() = default;

void StylableImageColorPickerComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                               SkinSource* skin, ScriptHost* actions,
                                                               const juce::XmlElement* element)
{
    StylableGenericComponent::initialiseFromElement (style, elementText, skin, actions, element);
    reporter.getValueText().setText (elementText, true);
    if (actions != nullptr)
        reporter.addListener (&actions->getTextEditorListener());
    addChildComponent (reporter.getValueText());
}

bool StylableImageColorPickerComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script or state thread -> message thread: the painter and the value text are
        // message-thread objects. Every type goes the same way, so states keep their order.
        juce::Component::SafePointer<StylableImageColorPickerComponent> weak (this);
        juce::MessageManager::callAsync ([weak, address, value]
        {
            if (auto* picker = weak.getComponent())
                picker->setControlState (address, value);
        });
        return true;
    }

    if (! value.isString())
        return StylableGenericComponent::setControlState (address, value);

    setKeyColour (juce::Colour::fromString (value.getString()));
    reportKeyColour (true);
    return true;
}

control::ControlValue StylableImageColorPickerComponent::getControlValue (const control::ControlAddress&) const
{
    return control::ControlValue::string (juce::Colour (keyColourCopy.load()).toString());
}

void StylableImageColorPickerComponent::setParameter (const juce::String& methodName, const juce::String& argument)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (methodName == "setKeyColour")
    {
        if (setKeyColour (juce::Colour::fromString (argument)))
            reportKeyColour (true);
    }
    else if (methodName == "setKeyColourWithoutNotifying")
    {
        if (setKeyColour (juce::Colour::fromString (argument)))
            reportKeyColour (false);
    }
    else if (methodName == "setKeyParam0" || methodName == "setKeyParam1")
    {
        if (background.setKeyTolerance (methodName.getLastCharacter() == '0' ? 0 : 1, colour_pickers::toleranceFromText (argument)))
            reportKeyColour (true);
    }
}

bool StylableImageColorPickerComponent::setKeyColour (juce::Colour colour)
{
    const auto changed = background.setKeyColour (colour);
    keyColourCopy = colour.getARGB();
    return changed;
}

void StylableImageColorPickerComponent::reportKeyColour (bool withListeners)
{
    if (! reporter.report (background.getKeyColour().toString(), withListeners))
        return;
    requestRepaint();
}

//==============================================================================
void StylableImageColorPickerComponent::mouseDown (const juce::MouseEvent& e)
{
    pick (e.getEventRelativeTo (this).position);
}

void StylableImageColorPickerComponent::mouseDrag (const juce::MouseEvent& e)
{
    pick (e.getEventRelativeTo (this).position);
}

void StylableImageColorPickerComponent::pick (juce::Point<float> position)
{
    // The snapshot is of the image as it is, not of its keyed copy on the checkerboard.
    background.setCheckerboard (false);
    const auto shown = createComponentSnapshot ({ 0, 0, getWidth(), getHeight() }, true, 1.0f);
    background.setCheckerboard (true);

    // Outside the widget the image has no pixel: the colour is transparent.
    setKeyColour (shown.getPixelAt (juce::roundToInt (position.x), juce::roundToInt (position.y)));
    reportKeyColour (true);
}
} // namespace sorvane
