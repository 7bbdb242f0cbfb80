/*
 * Styles, fills and draws a box with a text that comes from the layout, control values, a data
 * source or template arguments. New texts go through showText, which hands the framed string to
 * the text painter and renews the locked copy that other threads read with getControlValue. A
 * control value that arrives off the message thread is posted to it first, so the painters are
 * changed on one thread. The setters hand their change to a painter and ask for a repaint instead
 * of drawing. A trigger starts a white flash, which the shared timer ends. When the widget
 * initialises, the parameters have to be read before the style and the text, because both use
 * them.
 */
#include "skin/widgets/StylableGenericComponent.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/DataSourceBase.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/MutualisedTimer.h"
#include "skin/widgets/TimedRepainter.h"

namespace sorvane
{
std::atomic<int> StylableGenericComponent::liveCount { 0 };

// The clock is fetched once and kept by reference, so the start and the end of a flash are
// measured on the same source even if another becomes current later. That source has to outlive
// the widget.
StylableGenericComponent::StylableGenericComponent() : clock (core::TimerSource::getCurrent())
{
    ++liveCount;
    // JUCE then leaves out its own clip to the component's bounds, so the paint methods have to
    // keep within them themselves; clipToBorder does this for bordered blocks.
    setPaintingIsUnclipped (true);
    // Values and repaints for this widget may be posted from other threads, which take weak
    // references to it: the anchor has to exist before they do.
    TimedRepainter::prepareForRequests (*this);
    text.setOwner (this);
}

StylableGenericComponent::~StylableGenericComponent()
{
    // A widget deleted in the middle of a flash is still registered, and the shared timer must not
    // tick it afterwards.
    MutualisedTimer::unregisterTimer (*this);
    --liveCount;
}

//==============================================================================
void StylableGenericComponent::applyStyle (const LayoutComponentStyle& style, SkinSource* newSkin, bool repaintNow)
{
    // Remembered for showText, which asks for a new layout when the text itself decides the width.
    widthFollowsText = style.width.getKind() == LayoutPosition::text;

    if (backgroundImageShown())
    {
        // The caller's style is const, so the image named by the parameter goes into a copy. It
        // takes the place of the style's own image until the next applyStyle decides again.
        auto withImage = style;
        withImage.backgroundImage.setValue (backgroundImageName.getText());
        background.applyStyle (withImage, newSkin);
    }
    else
    {
        background.applyStyle (style, newSkin);
    }

    text.applyStyle (style);
    border.applyStyle (style);
    // JUCE skips painting what lies behind an opaque component, so the flag has to be set again
    // whenever the background may have changed.
    setOpaque (background.isOpaque());

    // A style without an opacity leaves the present alpha as it is; it does not reset it to 1.
    if (style.opacity.isSet)
        setAlpha (style.opacity.getValue());

    if (repaintNow)
        requestRepaint();
}

void StylableGenericComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                      SkinSource* newSkin, ScriptHost*, const juce::XmlElement* element)
{
    // Stored before the parameters are read, because bindBackgroundImage does nothing without a
    // skin.
    skin = newSkin;
    if (element != nullptr)
        readParameters (*element);
    text.setOwner (this);
    applyStyle (style, skin, false);
    // By now preunit and unit are known: the element text "120" with the unit " bpm" shows "120
    // bpm". Calling showText rather than setText leaves out the repaint request.
    showText (preunit + elementText + unit);
}

void StylableGenericComponent::readParameters (const juce::XmlElement& element)
{
    // The parameters are taken in document order, so a repeated name overrides the earlier one,
    // and an unknown name is ignored. A missing attribute reads as an empty text, and a negative
    // number of decimals such as "-3" becomes 0.
    for (const auto* param : element.getChildWithTagNameIterator ("param"))
    {
        const auto name = param->getStringAttribute ("name");
        const auto value = param->getStringAttribute ("value");

        if (name == "unit")
            unit = value;
        else if (name == "preunit")
            preunit = value;
        else if (name == "numberOfDecimalPlaces")
            numberOfDecimalPlaces = juce::jmax (0, value.getIntValue());
        else if (name == "background-image")
        {
            backgroundImageName.setText (value);
            // Without an "enabled" attribute the condition is "true" and the image shows. Name and
            // condition both have to be set before the image is bound, since the test reads both.
            backgroundImageCondition.setText (param->getStringAttribute ("enabled", "true"));
            bindBackgroundImage();
        }
        else if (name == "tooltipText")
            setTooltip (value);
        else if (name == "dynamicTooltipText")
            dynamicTooltip = value.trim().equalsIgnoreCase ("true") || value.getIntValue() != 0;
    }
}

bool StylableGenericComponent::backgroundImageShown() const
{
    // The comparison is exact, so "False" or "0" still show the image; a name with open template
    // arguments does not.
    return backgroundImageName.isNotEmpty() && backgroundImageName.isResolved()
           && backgroundImageCondition.getText() != "false";
}

bool StylableGenericComponent::bindBackgroundImage()
{
    if (! backgroundImageShown() || skin == nullptr)
        return false;
    return background.setBackgroundImage (backgroundImageName.getText(), skin);
}

//==============================================================================
juce::String StylableGenericComponent::getText() const
{
    return text.getDisplayedText();
}

void StylableGenericComponent::setText (const juce::String& newText)
{
    // Takes the bare text. Passing the result of getText back in would frame it twice.
    showText (preunit + newText + unit);
    requestRepaint();
}

void StylableGenericComponent::showText (const juce::String& framed)
{
    text.setText (framed, false);
    // The copy is taken from what the painter displays, so it has to follow the painter's update.
    rememberShownText();

    if (dynamicTooltip)
        setTooltip (text.getDisplayedText());

    if (widthFollowsText && text.getTextWidth() != lastTextWidth)
    {
        // Stored before the layout runs, so that the same width shown again during it does not ask
        // for another one. The starting value -1 makes the first measured text count as a change.
        lastTextWidth = text.getTextWidth();
        if (auto* host = LayoutComponentHost::getCurrent())
            if (auto* enclosing = findParentComponentOfClass<LayoutComponent>())
                host->updateLayout (enclosing, true, juce::Time::getMillisecondCounter());
    }
}

void StylableGenericComponent::rememberShownText()
{
    const std::lock_guard<std::mutex> guard (shownTextLock);
    shownText = text.getDisplayedText();
}

//==============================================================================
void StylableGenericComponent::setBackgroundColor (const juce::String& colourText)
{
    background.setColourText (colourText);
    requestRepaint();
}

void StylableGenericComponent::setBackgroundColorActive (const juce::String& colourText)
{
    background.setActiveColourText (colourText);
    requestRepaint();
}

void StylableGenericComponent::setBackgroundOverlayColor (const juce::String& colourText)
{
    background.setOverlayColourText (colourText);
    requestRepaint();
}

void StylableGenericComponent::setBackgroundOverlayColorActive (const juce::String& colourText)
{
    background.setActiveOverlayColourText (colourText);
    requestRepaint();
}

void StylableGenericComponent::setBorderColor (const juce::String& colourText)
{
    border.setColourText (colourText);
    requestRepaint();
}

void StylableGenericComponent::setBorderColorOver (const juce::String& colourText)
{
    border.setOverColourText (colourText);
    requestRepaint();
}

//==============================================================================
bool StylableGenericComponent::applyTemplateArguments (const juce::StringPairArray& arguments)
{
    // Both calls run on their own lines: joined by || in one condition, a change in the name would
    // keep the arguments from the condition text.
    const auto nameChanged = backgroundImageName.setArguments (arguments);
    const auto conditionChanged = backgroundImageCondition.setArguments (arguments);
    auto changed = false;

    if (nameChanged || conditionChanged)
        changed = bindBackgroundImage();

    if (text.applyTemplateArguments (arguments))
    {
        // Filled-in arguments change the displayed text without going through showText, so the
        // copy for other threads has to be renewed here.
        rememberShownText();
        changed = true;
    }
    setOpaque (background.isOpaque());

    if (changed)
        requestRepaint();
    return changed;
}

bool StylableGenericComponent::hasTemplateArguments() const
{
    return text.hasTemplateArguments() || backgroundImageName.hasArgumentNames()
           || backgroundImageCondition.hasArgumentNames();
}

void StylableGenericComponent::addTemplateArgumentNames (juce::StringArray& names) const
{
    // The names are appended as they come: one used by both the text and the image is listed
    // twice.
    names.addArray (text.getTemplateArgumentNames());
    names.addArray (backgroundImageName.getArgumentNames());
    names.addArray (backgroundImageCondition.getArgumentNames());
}

//==============================================================================
void StylableGenericComponent::dataSourceChanged (DataSourceBase& source)
{
    setText (source.getValue (source.getFirstSelectedIndex(), "default"));
}

void StylableGenericComponent::dataSourceSelectionChanged (DataSourceBase& source)
{
    dataSourceChanged (source);
}

//==============================================================================
juce::String StylableGenericComponent::formatValue (const control::ControlValue& value, int decimalPlaces)
{
    // The number of decimals matters to Real and Normal values alone: with 2 places, Real 120.0
    // gives "120.00" and Integer 120 gives "120".
    switch (value.getType())
    {
        case control::ControlValue::String:
            return value.getString();
        case control::ControlValue::Real:
        {
            auto shown = juce::String (value.getReal(), decimalPlaces);
            // A whole number prints without its point; a reading keeps its decimals.
            if (decimalPlaces > 0 && ! shown.containsChar ('.'))
                shown << "." << juce::String::repeatedString ("0", decimalPlaces);
            return shown;
        }
        case control::ControlValue::Integer:
            return juce::String (value.getInteger());
        case control::ControlValue::Normal:
            return juce::String (value.getNormal(), decimalPlaces);
        default:
            return {};
    }
}

bool StylableGenericComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script or engine thread -> message thread: the painters and the component are
        // message-thread objects, so the value travels by copy; the widget is held weakly
        // (its anchor was made at construction), so one deleted meanwhile is skipped.
        juce::Component::SafePointer<StylableGenericComponent> weak (this);
        juce::MessageManager::callAsync ([weak, address, value]
        {
            if (auto* widget = weak.getComponent())
                widget->setControlState (address, value);
        });
        // True here means that the value was accepted; it takes effect when the message thread
        // runs the posted call.
        return true;
    }

    if (value.isLogic())
    {
        border.setActive (value.getLogic());
        background.setActive (value.getLogic());
        text.setActive (value.getLogic());
        requestRepaint();
    }
    else if (value.isTrigger())
    {
        startFlash();
    }
    else
    {
        setText (formatValue (value, numberOfDecimalPlaces));
    }
    return true;
}

control::ControlValue StylableGenericComponent::getControlValue (const control::ControlAddress&) const
{
    const std::lock_guard<std::mutex> guard (shownTextLock);
    // The answer is the drawn text, not the number that was set: after Real 120.0 with the unit "
    // bpm" it is the String "120.00 bpm".
    return control::ControlValue::string (shownText);
}

//==============================================================================
void StylableGenericComponent::startFlash()
{
    flashing = true;
    // A trigger during a flash starts the time again: with triggers at 0 and 30 ms, the flash ends
    // at the first tick from 80 ms on. The time is set before registering, so no tick can measure
    // from an old start.
    flashStartMs = clock.getMillisecondCounterHiRes();
    MutualisedTimer::registerTimer (*this);
    requestRepaint();
}

bool StylableGenericComponent::isTickedBySharedTimer() const
{
    return MutualisedTimer::getInstance().isRegistered (*this);
}

void StylableGenericComponent::timerCallback()
{
    // Ticks before the 50 ms are over change nothing. If they came 40 ms apart, the flash would
    // end on the second one, at 80 ms.
    if (! flashing || clock.getMillisecondCounterHiRes() - flashStartMs < flashDurationMs)
        return;

    flashing = false;
    // Leaving the shared timer once the flash is over keeps an idle block from repainting.
    MutualisedTimer::unregisterTimer (*this);
    requestRepaint();
}

//==============================================================================
void StylableGenericComponent::paint (juce::Graphics& g)
{
    // JUCE saves and restores the graphics state around paint, so the clip ends here.
    if (border.hasBorder())
        clipToBorder (g);

    // The order decides what covers what: the text lies on the background, and the border is drawn
    // last over the edges of both.
    background.paint (g);
    text.paint (g, true, true);

    if (border.hasBorder())
        border.paint (g);
}

void StylableGenericComponent::paintOverChildren (juce::Graphics& g)
{
    if (! flashing)
        return;

    if (border.hasBorder())
        clipToBorder (g);
    // Painting is unclipped: the clip may reach beyond the block.
    g.setColour (juce::Colours::white);
    // Drawn after the children, so the white covers them as well as the block's own text.
    g.fillRect (getLocalBounds());
}

void StylableGenericComponent::clipToBorder (juce::Graphics& g) const
{
    // Painting is unclipped, so the clip may be the whole page: a rounded outline clipped
    // against that costs an edge table the page's height, against the block's bounds only its own.
    g.reduceClipRegion (getLocalBounds());
    border.clipToOutline (g);
}

void StylableGenericComponent::resized()
{
    // The painters keep sizes of their own. An override of this method has to call it, or they go
    // on drawing at the old size.
    text.setSize (getWidth(), getHeight());
    border.setSize (getWidth(), getHeight());
    background.setSize (getWidth(), getHeight());
}

void StylableGenericComponent::requestRepaint()
{
    // The namespace has to be spelled out: inside the class the plain name finds this member,
    // which hides the free function.
    sorvane::requestRepaint (this);
}
} // namespace sorvane
