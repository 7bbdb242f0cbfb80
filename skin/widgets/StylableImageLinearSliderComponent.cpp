#include "skin/widgets/StylableImageLinearSliderComponent.h"

#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"
#include "skin/widgets/TimedRepainter.h"

#include <cmath>
#include <optional>

namespace sorvane
{
namespace
{
/** A value posted from another thread to the widget itself. */
struct PostedValue final : public juce::Message
{
    PostedValue (double v, juce::NotificationType n) : value (v), notification (n) {}
    const double value;
    const juce::NotificationType notification;
};

/** A proportion given by the skin: a number, limited to 0..1; nothing for a text that is none. */
std::optional<double> readProportion (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (! trimmed.containsOnly ("0123456789.-+eE") || trimmed.isEmpty())
        return std::nullopt;
    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return juce::jlimit (0.0, 1.0, value);
}
} // namespace

std::atomic<int> StylableImageLinearSliderComponent::liveCount { 0 };

StylableImageLinearSliderComponent::StylableImageLinearSliderComponent()
{
    ++liveCount;
    setRange (0.0, 1.0, 0.001);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setPaintingIsUnclipped (true);
    // Values and repaints may be posted from other threads, which take weak references to
    // the widget: both anchors have to exist before they do.
    TimedRepainter::prepareForRequests (*this);
    addListener (this);
    const juce::WeakReference<juce::MessageListener> listenerAnchor (this);
    juce::ignoreUnused (listenerAnchor);
}

StylableImageLinearSliderComponent::~StylableImageLinearSliderComponent()
{
    --liveCount;
}

//==============================================================================
void StylableImageLinearSliderComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                                SkinSource* newSkin, ScriptHost* actions,
                                                                const juce::XmlElement* element)
{
    skin = newSkin;
    const auto tag = element != nullptr ? element->getTagName() : getTypeName();
    setSliderStyle (tag == "slider-vertical" ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (actions != nullptr)
        addListener (&actions->getSliderListener());

    hasDefaultPositionStyle = false;
    normalStyle = style;
    currentStyle = &normalStyle;

    if (element != nullptr)
        readParameters (*element);

    // The parameters may come in any order: the look follows the position they left.
    currentStyle = &styleForValue (getValue());
    applyStyle (*currentStyle, skin, false);
}

void StylableImageLinearSliderComponent::readParameters (const juce::XmlElement& element)
{
    for (const auto* param : element.getChildWithTagNameIterator ("param"))
    {
        if (! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
            continue;
        const auto name = param->getStringAttribute ("name");
        const auto value = param->getStringAttribute ("value");

        if (name == "position")
        {
            if (const auto position = readProportion (value))
            {
                const auto start = proportionOfLengthToValue (*position);
                setDoubleClickReturnValue (true, start);
                setValue (start, juce::sendNotificationAsync);
            }
        }
        else if (name == "defaultPosition")
        {
            if (const auto position = readProportion (value))
                setDoubleClickReturnValue (true, proportionOfLengthToValue (*position));
        }
        else if (name == "defaultPositionStyleClass")
        {
            hasDefaultPositionStyle = true;
            defaultPositionStyle = LayoutComponentStyle();
            if (auto* layout = LayoutManager::getInstanceWithoutCreating())
                layout->applyStyleClassList (defaultPositionStyle, value);
        }
        else if (name == "tooltipText")
            setTooltip (value);
        else if (name == "invert")
            invert = param->getBoolAttribute ("value");
        else if (name == "velocityBased")
            readVelocityParameters (*param, param->getBoolAttribute ("value"));
        else if (name == "interval")
        {
            const auto interval = value.getDoubleValue();
            // A negative or unreadable step would break the range: it leaves the step as it is.
            if (std::isfinite (interval) && interval >= 0.0)
            {
                setRange (0.0, 1.0, interval);
                storedValue = getValue();
            }
        }
    }
}

void StylableImageLinearSliderComponent::readVelocityParameters (const juce::XmlElement& velocity, bool velocityBased)
{
    setVelocityBasedMode (velocityBased);

    auto sensitivity = getVelocitySensitivity();
    auto threshold = getVelocityThreshold();
    auto offset = getVelocityOffset();
    auto swappable = getVelocityModeIsSwappable();

    for (const auto* param : velocity.getChildWithTagNameIterator ("param"))
    {
        if (! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
            continue;
        const auto name = param->getStringAttribute ("name");
        const auto value = param->getStringAttribute ("value");
        if (name == "sensitivity")
            sensitivity = value.getDoubleValue();
        else if (name == "threshold")
            threshold = value.getIntValue();
        else if (name == "offset")
            offset = value.getDoubleValue();
        else if (name == "userCanPressKeyToSwapMode")
            swappable = param->getBoolAttribute ("value");
    }
    setVelocityModeParameters (sensitivity, threshold, offset, swappable);
}

void StylableImageLinearSliderComponent::applyStyle (const LayoutComponentStyle& style, SkinSource* newSkin, bool repaintNow)
{
    // The page restyling the element (a class added or taken away) gives it a new look of
    // its own; at the default position the default look stays on top of it.
    if (&style != &normalStyle && &style != &defaultPositionStyle)
        normalStyle = style;
    // A later switch of look by position loads its images from the skin in force now.
    skin = newSkin;
    const auto& shown = *currentStyle;

    track.applyStyle (shown, newSkin);
    fillColour = shown.backgroundColor;
    thumb.setImages (shown.buttonNormal.getValue(), shown.buttonOver.getValue(), {}, {}, newSkin);
    paddingTop = shown.paddingTop.getValue();
    paddingBottom = shown.paddingBottom.getValue();
    paddingLeft = shown.paddingLeft.getValue();
    paddingRight = shown.paddingRight.getValue();

    if (repaintNow)
        requestRepaint();
}

//==============================================================================
bool StylableImageLinearSliderComponent::setControlState (const control::ControlAddress&, const control::ControlValue& value)
{
    if (! value.isNormal())
        return false;
    auto proportion = juce::jlimit (0.0, 1.0, value.getNormal());
    if (invert)
        proportion = 1.0 - proportion;
    setValue (proportionOfLengthToValue (proportion), juce::dontSendNotification);
    return true;
}

control::ControlValue StylableImageLinearSliderComponent::getControlValue (const control::ControlAddress&) const
{
    // The range is linear (0..1 unskewed), so the proportion needs none of the slider's
    // message-thread state.
    const auto proportion = (storedValue.load() - getMinimum()) / (getMaximum() - getMinimum());
    return control::ControlValue::normal (invert ? 1.0 - proportion : proportion);
}

//==============================================================================
void StylableImageLinearSliderComponent::setValue (double newValue, juce::NotificationType notification)
{
    if (! std::isfinite (newValue))
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Any thread -> message thread: the slider's juce::Value belongs to the message
        // thread, so the value travels in a message to the widget, which holds it weakly
        // (the anchor was made at construction); the range is fixed after initialisation,
        // so reading it here races with nothing.
        storedValue = juce::jlimit (getMinimum(), getMaximum(), newValue);
        postMessage (new PostedValue (newValue, notification));
        return;
    }

    // A listener told synchronously by JUCE may delete the slider.
    const juce::Component::BailOutChecker checker (this);
    juce::Slider::setValue (newValue, notification);
    if (! checker.shouldBailOut())
        valueWasSet();
}

void StylableImageLinearSliderComponent::valueChanged()
{
    // JUCE calls this before its listeners and carries on with the slider afterwards, so
    // nothing here may reach code that could delete it.
    storedValue = getValue();
}

void StylableImageLinearSliderComponent::sliderValueChanged (juce::Slider*)
{
    if (getValue() != valueOfLastUpdate)
        setValue (getValue(), juce::dontSendNotification);
}

void StylableImageLinearSliderComponent::handleMessage (const juce::Message& message)
{
    if (const auto* posted = dynamic_cast<const PostedValue*> (&message))
        setValue (posted->value, posted->notification);
}

void StylableImageLinearSliderComponent::valueWasSet()
{
    const auto value = getValue();
    storedValue = value;
    valueOfLastUpdate = value;
    // The slider's value, not the one asked for: a value out of range or between steps
    // would otherwise leave a ghost beside the thumb.
    ghostValue = value;

    const auto* chosen = &styleForValue (value);
    if (chosen != currentStyle)
    {
        currentStyle = chosen;
        applyStyle (*currentStyle, skin, false);
    }

    // A listener that deleted the slider leaves nothing to repaint.
    if (callValueListeners())
        requestRepaint();
}

const LayoutComponentStyle& StylableImageLinearSliderComponent::styleForValue (double value) const
{
    // The return value is compared as the slider would hold it: a default between two steps
    // is still the position a double-click leaves.
    if (hasDefaultPositionStyle && isDoubleClickReturnEnabled()
        && snapToRange (getDoubleClickReturnValue()) == value)
        return defaultPositionStyle;
    return normalStyle;
}

//==============================================================================
double StylableImageLinearSliderComponent::snapToRange (double value) const
{
    const auto range = getRange();
    const auto interval = getInterval();
    if (interval > 0.0)
        value = range.getStart() + interval * std::floor ((value - range.getStart()) / interval + 0.5);
    value = range.clipValue (value);

    if (getSliderStyle() == ThreeValueHorizontal || getSliderStyle() == ThreeValueVertical)
        value = juce::jlimit (getMinValue(), getMaxValue(), value);
    return value;
}

void StylableImageLinearSliderComponent::setGhostValue (double newGhostValue)
{
    if (! std::isfinite (newGhostValue))
        return;
    const auto snapped = snapToRange (newGhostValue);
    if (snapped == ghostValue)
        return;
    ghostValue = snapped;
    requestRepaint();
}

void StylableImageLinearSliderComponent::showGhostControlValue (double normal)
{
    if (! std::isfinite (normal))
        return;
    const auto proportion = juce::jlimit (0.0, 1.0, normal);
    setGhostValue (proportionOfLengthToValue (invert ? 1.0 - proportion : proportion));
}

//==============================================================================
double StylableImageLinearSliderComponent::thumbAspectRatio() const
{
    // Without a thumb image the painter has no ratio (0 over 0): a square thumb stands in.
    const auto ratio = thumb.getImageAspectRatio();
    return std::isfinite (ratio) && ratio > 0.0 ? ratio : 1.0;
}

int StylableImageLinearSliderComponent::thumbLength() const
{
    const auto aspect = thumbAspectRatio();
    return isHorizontal() ? (int) (aspect * getHeight()) : (int) ((1.0 / aspect) * getWidth());
}

juce::Point<float> StylableImageLinearSliderComponent::getThumbPosition (double proportion) const
{
    const auto p = (float) proportion;

    if (isHorizontal())
    {
        const auto travel = (float) (getWidth() - paddingRight - paddingLeft - thumbLength());
        return { travel * p + (float) paddingLeft, (float) paddingTop };
    }

    const auto travel = (float) (getHeight() - paddingBottom - paddingTop - thumbLength());
    return { (float) paddingLeft, travel - travel * p + (float) paddingTop };
}

juce::MouseEvent StylableImageLinearSliderComponent::onJuceTrack (const juce::MouseEvent& e) const
{
    // JUCE takes the value from the pointer on a track of its own (the bounds less its look
    // and feel's thumb radius), which knows neither the paddings nor the thumb image: taken
    // there, a click's value drew the thumb pixels away from the pointer. The pointer is
    // carried from the travel of the drawn thumb's centre onto that track, end to end. A
    // velocity drag counts pixels moved and is left as it is.
    const auto absolute = getVelocityBasedMode()
                          == (getVelocityModeIsSwappable() && e.mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers));
    if (! absolute || ! (isHorizontal() || isVertical()))
        return e;

    const auto half = (float) thumbLength() * 0.5f;
    const auto axis = [this] (juce::Point<float> p) { return isHorizontal() ? p.x : p.y; };
    const auto drawnAtStart = axis (getThumbPosition (0.0)) + half;
    const auto drawnAtEnd = axis (getThumbPosition (1.0)) + half;
    if (drawnAtStart == drawnAtEnd)
        return e;
    const auto juceAtStart = getPositionOfValue (getMinimum());
    const auto juceAtEnd = getPositionOfValue (getMaximum());

    auto position = e.position;
    auto& along = isHorizontal() ? position.x : position.y;
    along = juceAtStart + (along - drawnAtStart) * (juceAtEnd - juceAtStart) / (drawnAtEnd - drawnAtStart);
    return e.withNewPosition (position);
}

void StylableImageLinearSliderComponent::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (onJuceTrack (e));
}

void StylableImageLinearSliderComponent::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (onJuceTrack (e));
}

void StylableImageLinearSliderComponent::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (onJuceTrack (e));
}

void StylableImageLinearSliderComponent::paint (juce::Graphics& g)
{
    if (fillColour.isSet)
    {
        g.setColour (fillColour.getValue());
        g.fillRect (getLocalBounds());
    }

    track.setEnabled (isEnabled());
    track.paint (g);

    const auto value = getValue();
    paintThumb (g, value, 1.0f);
    if (ghostValue != value)
        paintThumb (g, ghostValue, 0.5f);
}

void StylableImageLinearSliderComponent::paintThumb (juce::Graphics& g, double value, float opacity)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // Only the active image is given ("button-over"): an over state would fall back to the normal one.
    thumb.setActive (isMouseOverOrDragging());
    thumb.setEnabled (isEnabled());
    thumb.setOpacity (opacity);
    g.setOrigin (getThumbPosition (valueToProportionOfLength (value)).roundToInt());
    thumb.paint (g);
}

void StylableImageLinearSliderComponent::resized()
{
    juce::Slider::resized();
    track.setSize (getWidth(), getHeight());
    thumb.setSize (getWidth(), getHeight());
}

void StylableImageLinearSliderComponent::requestRepaint()
{
    sorvane::requestRepaint (this);
}
} // namespace sorvane
