/*
 * Backs a debug block, button, slider and text editor with stock JUCE controls that still take
 * control states and script listeners. In the last three, setControlState refuses value types it
 * cannot use, then applies the value directly on the message thread, or elsewhere posts it through
 * StateDelivery, whose callback ends in the same private method. What getControlValue reports is
 * held twice: in the JUCE control, read on the message thread, and in a copy, read on other
 * threads. Code that changes the control must refresh the copy too, and since states are applied
 * without notification, the apply methods do that themselves.
 */
#include "skin/widgets/StylableDebugComponents.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/ScriptHost.h"
#include "skin/widgets/StateDelivery.h"
#include "skin/widgets/TimedRepainter.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace sorvane
{
namespace debug_widgets
{
/** The number a control value carries, for the types that carry one. The raw payload of
    the other types is not a number (reading it would give whatever bits it holds). */
std::optional<double> numberOf (const control::ControlValue& value)
{
    if (value.isNormal() || value.isReal() || value.isPolar())
        return value.getNormal();
    if (value.isInteger())
        return (double) value.getInteger();
    if (value.isLogic())
        return value.getLogic() ? 1.0 : 0.0;
    // An empty result makes the slider's setControlState return false, so a String, for example,
    // leaves the slider as it was.
    return std::nullopt;
}
} // namespace debug_widgets

//==============================================================================
StylableDebugComponent::StylableDebugComponent() = default;
StylableDebugComponent::~StylableDebugComponent() = default;

void StylableDebugComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&, SkinSource* skin,
                                                    ScriptHost*, const juce::XmlElement*)
{
    applyStyle (style, skin, false);
}

void StylableDebugComponent::applyStyle (const LayoutComponentStyle& style, SkinSource*, bool repaintNow)
{
    // Follows the latest style alone: a style without a colour puts the block back to random
    // fills, even though the old colour stays stored.
    hasColour = style.backgroundColor.isSet;
    if (hasColour)
        colour = style.backgroundColor;
    if (repaintNow)
        requestRepaint (this);
}

void StylableDebugComponent::setBackgroundColor (const juce::String& colourText)
{
    // Leaves hasColour untouched, so a script cannot end the random fills by itself. The next
    // style that has a background colour overwrites the one set here.
    colour.setFromText (colourText);
    requestRepaint (this);
}

void StylableDebugComponent::paint (juce::Graphics& g)
{
    // A block without a colour of its own flickers through colours: every repaint shows.
    lastFill = hasColour ? colour.getValue()
                         : juce::Colour ((juce::uint8) (std::rand() % 255), (juce::uint8) (std::rand() % 255),
                                         (juce::uint8) (std::rand() % 255));
    // The fill is kept in lastFill so that getLastFillColour can report a random one, which could
    // not be worked out again afterwards.
    g.fillAll (lastFill);

    g.setColour (lastFill.contrasting (1.0f));
    const auto bounds = getLocalBounds();
    const auto name = getName();
    g.drawText (name + " - " + juce::String (getWidth()) + "x" + juce::String (getHeight()), bounds,
                juce::Justification::centred, true);
    // Each corner uses the full bounds and differs only in justification, so the names may overlap
    // the middle label when the block is small.
    for (const auto corner : { juce::Justification::bottomLeft, juce::Justification::bottomRight,
                               juce::Justification::topLeft, juce::Justification::topRight })
        g.drawText (name, bounds, corner, true);
}

//==============================================================================
StylableDebugButtonComponent::StylableDebugButtonComponent()
{
    // States for this widget may be posted from other threads, which take weak references
    // to it: the anchor has to exist before they do.
    TimedRepainter::prepareForRequests (*this);
}

StylableDebugButtonComponent::~StylableDebugButtonComponent() = default;

void StylableDebugButtonComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                          SkinSource* skin, ScriptHost* actions, const juce::XmlElement*)
{
    applyStyle (style, skin, false);
    // Without a script host the button still works; its clicks just reach no script listener.
    if (actions != nullptr)
        addListener (&actions->getButtonListener());
    setButtonText (elementText);
}

void StylableDebugButtonComponent::applyStyle (const LayoutComponentStyle&, SkinSource*, bool repaintNow)
{
    if (repaintNow)
        requestRepaint (this);
}

bool StylableDebugButtonComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    // The type check comes before the thread check, so an unusable value gets false on either path
    // and is never posted.
    if (! value.isString() && ! value.isLogic())
        return false;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The caller's next read sees the state at once; the button shows it when the
        // delivery reaches the message thread.
        if (value.isLogic())
            toggleCopy = value.getLogic();
        // The lambda captures nothing: the address and value travel with the post, and the widget
        // is handed back as a plain Component. The downcast holds because the widget posted is
        // this one.
        StateDelivery::getInstance().post (*this, [] (juce::Component& widget, const control::ControlAddress&,
                                                      const control::ControlValue& posted)
        {
            static_cast<StylableDebugButtonComponent&> (widget).applyControlState (posted);
        }, address, value);
        return true;
    }

    applyControlState (value);
    return true;
}

void StylableDebugButtonComponent::applyControlState (const control::ControlValue& value)
{
    if (value.isString())
        setText (value.getString());
    else if (value.isLogic())
    {
        // Without notification JUCE does not call clicked(), so a state set by a script is not
        // reported back as a click. For the same reason the copy has to be refreshed on the next
        // line.
        setToggleState (value.getLogic(), juce::dontSendNotification);
        toggleCopy = getToggleState();
    }
}

control::ControlValue StylableDebugButtonComponent::getControlValue (const control::ControlAddress&) const
{
    // Until a posted state is delivered the two branches can differ: other threads already read
    // the new state, while the message thread reads what the button still shows.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return control::ControlValue::logic (getToggleState());
    return control::ControlValue::logic (toggleCopy.load());
}

void StylableDebugButtonComponent::clicked()
{
    // A click may have toggled the button (when code made it a toggle).
    toggleCopy = getToggleState();
    juce::TextButton::clicked();
}

//==============================================================================
StylableDebugSliderComponent::StylableDebugSliderComponent()
{
    TimedRepainter::prepareForRequests (*this);
    proportionCopy = valueToProportionOfLength (getValue());
}

StylableDebugSliderComponent::~StylableDebugSliderComponent() = default;

juce::Slider::SliderStyle StylableDebugSliderComponent::styleForElementName (const juce::String& elementName)
{
    // The element named by its debug form directly means the same slider.
    const auto name = elementName.startsWith ("debug-") ? elementName.substring (6) : elementName;
    // With the six characters of "debug-" cut off, "debug-slider-rotary" and "slider-rotary" both
    // arrive here as "slider-rotary".
    if (name == "slider-vertical")
        return juce::Slider::LinearVertical;
    if (name == "slider-rotary")
        return juce::Slider::Rotary;
    return juce::Slider::LinearHorizontal;
}

void StylableDebugSliderComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                          SkinSource* skin, ScriptHost* actions, const juce::XmlElement* element)
{
    // The tag name overrides the style a variant's constructor chose; with no element, that style
    // stays.
    if (element != nullptr)
        setSliderStyle (styleForElementName (element->getTagName()));
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    if (actions != nullptr)
        addListener (&actions->getSliderListener());
    applyStyle (style, skin, false);
}

void StylableDebugSliderComponent::applyStyle (const LayoutComponentStyle&, SkinSource*, bool repaintNow)
{
    if (repaintNow)
        requestRepaint (this);
}

bool StylableDebugSliderComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    const auto number = debug_widgets::numberOf (value);
    // NaN has to be refused before the limiting below, because its comparisons are all false and
    // it would pass through jlimit unchanged.
    if (! number.has_value() || ! std::isfinite (*number))
        return false;
    // An Integer 7 becomes 1.0, a value of -0.2 becomes 0.0 and 0.25 stays as it is.
    const double proportion = juce::jlimit (0.0, 1.0, *number);

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Stored before posting: done afterwards, it could overwrite a newer value that the
        // message thread had already written.
        proportionCopy = proportion;
        // What is posted is the limited proportion as a Normal value, not the caller's value, so
        // the callback can use getNormal whatever type came in.
        StateDelivery::getInstance().post (*this, [] (juce::Component& widget, const control::ControlAddress&,
                                                      const control::ControlValue& posted)
        {
            static_cast<StylableDebugSliderComponent&> (widget).applyProportion (posted.getNormal());
        }, address, control::ControlValue::normal (proportion));
        return true;
    }

    applyProportion (proportion);
    return true;
}

void StylableDebugSliderComponent::applyProportion (double proportion)
{
    // Over the default range of 0 to 10, a proportion of 0.25 sets the value 2.5. No notification
    // means no valueChanged() call and no script event.
    setValue (proportionOfLengthToValue (proportion), juce::dontSendNotification);
    // Read back from the slider, so the copy holds what the slider settled on rather than what was
    // asked for.
    proportionCopy = valueToProportionOfLength (getValue());
}

control::ControlValue StylableDebugSliderComponent::getControlValue (const control::ControlAddress&) const
{
    // JUCE declares its conversion without const, though it changes nothing.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return control::ControlValue::normal (const_cast<StylableDebugSliderComponent*> (this)->valueToProportionOfLength (getValue()));
    return control::ControlValue::normal (proportionCopy.load());
}

// Covers changes that do notify, such as the user's drags; applyProportion looks after the silent
// ones.
void StylableDebugSliderComponent::valueChanged()
{
    proportionCopy = valueToProportionOfLength (getValue());
}

//==============================================================================
StylableDebugEditComponent::StylableDebugEditComponent()
    : juce::TextEditor (juce::String(), 0)
{
    TimedRepainter::prepareForRequests (*this);
    // Keeps the copy in step with typing. onTextChange holds a single callback, so assigning
    // another one elsewhere would cut this link.
    onTextChange = [this] { rememberText (getText()); };
}

StylableDebugEditComponent::~StylableDebugEditComponent() = default;

void StylableDebugEditComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                        SkinSource* skin, ScriptHost* actions, const juce::XmlElement*)
{
    applyStyle (style, skin, false);
    if (actions != nullptr)
        addListener (&actions->getTextEditorListener());
    // Comes after addListener so that the script's listener can hear of the starting text.
    showText (elementText, true);
}

void StylableDebugEditComponent::applyStyle (const LayoutComponentStyle&, SkinSource*, bool repaintNow)
{
    if (repaintNow)
        requestRepaint (this);
}

bool StylableDebugEditComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    if (! value.isString())
        return false;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // As with the slider, the copy is written before the post, so it cannot replace text the
        // message thread stores later.
        rememberText (value.getString());
        StateDelivery::getInstance().post (*this, [] (juce::Component& widget, const control::ControlAddress&,
                                                      const control::ControlValue& posted)
        {
            static_cast<StylableDebugEditComponent&> (widget).showText (posted.getString(), false);
        }, address, value);
        return true;
    }

    showText (value.getString(), false);
    return true;
}

control::ControlValue StylableDebugEditComponent::getControlValue (const control::ControlAddress&) const
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return control::ControlValue::string (getText());
    // The guard lives until the return value has been built from textCopy, so no writer can change
    // the string during that read.
    const std::lock_guard<std::mutex> guard (textLock);
    return control::ControlValue::string (textCopy);
}

void StylableDebugEditComponent::showText (const juce::String& newText, bool sendChangeMessage)
{
    juce::TextEditor::setText (newText, sendChangeMessage);
    // The editor's text value would otherwise tell the editor of this text later, undoing
    // an edit made before that message arrives.
    getTextValue().getValueSource().sendChangeMessage (true);
    // Needed because a silent setText does not trigger onTextChange, which would leave other
    // threads reading the old text.
    rememberText (getText());
}

void StylableDebugEditComponent::rememberText (const juce::String& text)
{
    // Posting threads and the message thread both write here, so the lock also keeps writers apart
    // from one another.
    const std::lock_guard<std::mutex> guard (textLock);
    textCopy = text;
}
} // namespace sorvane
