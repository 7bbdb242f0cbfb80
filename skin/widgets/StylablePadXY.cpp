#include "skin/widgets/StylablePadXY.h"

#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"

#include <cmath>
#include <optional>

namespace sorvane
{
// Named, so that its helpers cannot meet another file's in a unity build.
namespace pad_xy
{
/** The first child that is an element: a text before it is the pad's own text. */
const juce::XmlElement* firstChildElement (const juce::XmlElement& element)
{
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            return child;
    return nullptr;
}

/** The parts of a ";"-separated address list, an empty part counted as one, each trimmed
    as the skin engine trims the addresses it reads itself. */
juce::StringArray addressTokens (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ";", "\"");
    tokens.trim();
    return tokens;
}

/** Addresses of one attribute as the skin engine lists them: split at ";", trimmed, no empty ones. */
juce::StringArray addressList (const juce::String& text)
{
    auto list = addressTokens (text);
    list.removeEmptyStrings();
    return list;
}

juce::String firstOf (const juce::StringArray& list)
{
    return list.isEmpty() ? juce::String() : list[0];
}

/** Where a length given by the pin's style comes to in the pad: relative units are taken
    as a percentage of the pad's length. */
int pinLength (const LayoutPosition& length, int padLength)
{
    if (length.isRelative())
        return juce::jmax (0, (int) (padLength * length.getValue() / 100.0));
    return juce::jmax (0, length.getValue());
}

/** The top-left corner along one axis for a proportion: from -(1 - m) of the pin's length
    at 0 to the pad's length less m of it at 1. */
int pinEdgeFor (double proportion, int padLength, int pinLength, double minimumInside)
{
    const auto outside = juce::roundToInt ((1.0 - minimumInside) * pinLength);
    const auto inside = juce::roundToInt (pinLength * minimumInside);
    return juce::roundToInt ((padLength - (inside - outside)) * proportion - outside);
}

/** The slider value of a pin edge: the inverse of `pinEdgeFor`; nothing when the pin's
    travel is empty (a pin as long as the pad, all of it to stay inside). */
std::optional<double> proportionFor (int edge, int padLength, int pinLength, double minimumInside)
{
    const auto outside = juce::roundToInt ((1.0 - minimumInside) * pinLength);
    const auto inside = juce::roundToInt (pinLength * minimumInside);
    const auto travel = (outside - inside) + padLength;
    if (travel <= 0)
        return std::nullopt;
    return (edge + outside) / (double) travel;
}
} // namespace pad_xy

//==============================================================================
/** JUCE tells a component only of its own visibility changes: this hears the pad start or
    stop showing whatever made it, an ancestor's visibility or a new peer included. */
class StylablePadXY::ShowingWatcher final : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher (StylablePadXY& watched) : juce::ComponentMovementWatcher (&watched), owner (watched) {}

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override { owner.copyPinOutputsToWrapper(); }
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    StylablePadXY& owner;
};

//==============================================================================
void StylablePadXY::PadButton::mouseDown (const juce::MouseEvent& e)
{
    // The click fires on mouse-down, and a listener told of it may delete the pin.
    const juce::Component::BailOutChecker checker (this);
    StylableImageButtonComponent::mouseDown (e);
    if (! checker.shouldBailOut())
        dragger.startDraggingComponent (this, e);
}

void StylablePadXY::PadButton::mouseDrag (const juce::MouseEvent& e)
{
    const juce::Component::BailOutChecker checker (this);
    StylableImageButtonComponent::mouseDrag (e);
    if (! checker.shouldBailOut())
        dragger.dragComponent (this, e, &constrainer);
}

void StylablePadXY::PadButton::mouseUp (const juce::MouseEvent& e)
{
    StylableImageButtonComponent::mouseUp (e);
}

void StylablePadXY::PadButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (owner != nullptr)
        owner->mouseDoubleClick (e.getEventRelativeTo (owner));
}

void StylablePadXY::PadButton::resized()
{
    const auto p = onScreenMinimumProportion;
    const auto vertical = juce::roundToInt (getHeight() * p);
    const auto horizontal = juce::roundToInt (getWidth() * p);
    constrainer.setMinimumOnscreenAmounts (vertical, horizontal, vertical, horizontal);
    StylableImageButtonComponent::resized();
}

//==============================================================================
std::atomic<int> StylablePadXY::liveCount { 0 };

StylablePadXY::StylablePadXY()
    : pinWrapper (nullptr, nullptr, nullptr, false),
      xSliderWrapper (nullptr, nullptr, nullptr, false),
      ySliderWrapper (nullptr, nullptr, nullptr, false),
      showingWatcher (std::make_unique<ShowingWatcher> (*this))
{
    ++liveCount;
}

StylablePadXY::~StylablePadXY()
{
    // The pin outlives this body (it is the first member): it must not tell a pad that is
    // going of its last move.
    pin.removeComponentListener (this);
    --liveCount;
}

//==============================================================================
void StylablePadXY::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                           SkinSource* skin, ScriptHost* actions, const juce::XmlElement* element)
{
    StylableGenericComponent::initialiseFromElement (style, elementText, skin, actions, element);
    pin.setOwner (this);
    if (element != nullptr)
        readParameters (*element);
    applyStyle (style, skin, false);

    if (element == nullptr)
        return;
    const auto* pinElement = pad_xy::firstChildElement (*element);
    if (pinElement == nullptr || ! pinElement->hasTagName ("pad-pin"))
        return;

    setUpPin (*pinElement, skin, actions);
    setUpAxisSliders (*element, actions);
    rememberOutputTexts();
}

void StylablePadXY::readParameters (const juce::XmlElement& element)
{
    for (const auto* param : element.getChildWithTagNameIterator ("param"))
    {
        if (! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
            continue;
        const auto name = param->getStringAttribute ("name");
        const auto value = param->getStringAttribute ("value");

        if (name == "onScreenMinimumProportion")
        {
            // More than all of the pin, or less than none of it, cannot stay inside.
            const auto proportion = value.getDoubleValue();
            onScreenMinimumProportion = std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 0.0;
        }
        else if (name == "defaultPosition")
        {
            juce::StringArray tokens;
            tokens.addTokens (value, ",", "\"");
            if (tokens.size() == 2)
            {
                defaultX = tokens[0].getDoubleValue();
                defaultY = tokens[1].getDoubleValue();
            }
        }
    }
}

void StylablePadXY::setUpPin (const juce::XmlElement& pinElement, SkinSource* skin, ScriptHost* actions)
{
    pin.setOnScreenMinimumProportion (onScreenMinimumProportion);

    const auto* firstNode = pinElement.getFirstChildElement();
    const auto pinText = firstNode != nullptr && firstNode->isTextElement() ? firstNode->getText() : juce::String();

    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        layout->applyStyleClassList (pinStyle, pinElement.getStringAttribute ("class"));
    pin.setComponentID (pinElement.getStringAttribute ("id"));

    // No script manager: the pin's clicks reach it below, through the pin's own layout component.
    pin.initialiseFromElement (pinStyle, pinText, skin, nullptr, &pinElement);

    addAndMakeVisible (pin);
    pin.addComponentListener (this);

    pinWrapper.setName ("fakeButtonParent");
    const auto pinInputs = pad_xy::addressList (pinElement.getStringAttribute ("controlAddressIn"));
    pinWrapper.bindings.inputAddresses.addArray (pinInputs);
    pinWrapper.bindings.leftButtonUpAddress = pinElement.getStringAttribute ("onLeftMouseUpControlAddressOut");
    pinWrapper.bindings.leftButtonDownAddress = pinElement.getStringAttribute ("onLeftMouseDownControlAddressOut");

    if (actions != nullptr)
        pin.addListener (&actions->getButtonListener());

    pinWrapper.setContent (&pin);
    if (auto* host = LayoutComponentHost::getCurrent())
        host->registerComponent (pinWrapper, true);
    addAndMakeVisible (pinWrapper);
    if (actions != nullptr)
        pinWrapper.addListener (&actions->getLayoutComponentListener());

    pinIsSetUp = true;
}

void StylablePadXY::setUpAxisSliders (const juce::XmlElement& element, ScriptHost* actions)
{
    if (! element.hasAttribute ("onValueChangedControlAddressOut"))
        return;

    const auto outputs = pad_xy::addressTokens (element.getStringAttribute ("onValueChangedControlAddressOut"));
    const auto inputs = pad_xy::addressTokens (element.getStringAttribute ("controlAddressIn"));
    if (outputs.size() != 2 || inputs.size() != 2)
        return;

    xSliderWrapper.setName ("fakeXSliderParent");
    ySliderWrapper.setName ("fakeYSliderParent");
    xSliderWrapper.valueChangedAddresses.add (outputs[0]);
    ySliderWrapper.valueChangedAddresses.add (outputs[1]);
    xSliderWrapper.bindings.inputAddresses.add (inputs[0]);
    ySliderWrapper.bindings.inputAddresses.add (inputs[1]);

    if (actions != nullptr)
    {
        xSlider.addListener (&actions->getSliderListener());
        ySlider.addListener (&actions->getSliderListener());
    }

    // Never shown: the sliders only carry the values to the script manager.
    xSliderWrapper.addChildComponent (xSlider);
    ySliderWrapper.addChildComponent (ySlider);

    if (auto* host = LayoutComponentHost::getCurrent())
    {
        host->registerComponent (xSliderWrapper, false);
        host->registerComponent (ySliderWrapper, true);
    }
    slidersAreSetUp = true;
}

void StylablePadXY::applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow)
{
    StylableGenericComponent::applyStyle (style, skin, repaintNow);
}

//==============================================================================
bool StylablePadXY::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script or state thread -> message thread: the address lists and the pin are
        // message-thread objects, so the state travels by copy; the pad is held weakly (its
        // anchor was made at construction), so one deleted meanwhile is skipped.
        juce::Component::SafePointer<StylablePadXY> weak (this);
        juce::MessageManager::callAsync ([weak, address, value]
        {
            if (auto* pad = weak.getComponent())
                pad->setControlState (address, value);
        });
        return true;
    }

    rememberOutputTexts();
    if (! value.isNormal())
        return false;

    const auto text = address.toString();
    const auto xInput = pad_xy::firstOf (xSliderWrapper.bindings.inputAddresses);
    const auto yInput = pad_xy::firstOf (ySliderWrapper.bindings.inputAddresses);

    if (xInput.isNotEmpty() && text == xInput)
        setXProportion (value.getNormal());
    else if (yInput.isNotEmpty() && text == yInput)
        setYProportion (1.0 - value.getNormal());
    else
        return false;
    return true;
}

control::ControlValue StylablePadXY::getControlValue (const control::ControlAddress& address) const
{
    juce::String xOutput, yOutput;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        xOutput = pad_xy::firstOf (xSliderWrapper.valueChangedAddresses);
        yOutput = pad_xy::firstOf (ySliderWrapper.valueChangedAddresses);
    }
    else
    {
        const std::lock_guard<std::mutex> guard (outputTextLock);
        xOutput = xOutputText;
        yOutput = yOutputText;
    }

    // The sliders answer from values they store for any thread; their range is 0..1.
    const auto text = address.toString();
    if (slidersAreSetUp && text == xOutput)
        return xSlider.getControlValue (address);
    if (slidersAreSetUp && text == yOutput)
        return ySlider.getControlValue (address);
    return {};
}

void StylablePadXY::rememberOutputTexts()
{
    const std::lock_guard<std::mutex> guard (outputTextLock);
    xOutputText = pad_xy::firstOf (xSliderWrapper.valueChangedAddresses);
    yOutputText = pad_xy::firstOf (ySliderWrapper.valueChangedAddresses);
}

//==============================================================================
void StylablePadXY::setXProportion (double x)
{
    const juce::ScopedValueSetter<bool> moving (updatingPin, true);
    const auto left = pad_xy::pinEdgeFor (x, getWidth(), pin.getWidth(), onScreenMinimumProportion);
    pin.setTopLeftPosition (left, pin.getY());
    xProportion = x;
}

void StylablePadXY::setYProportion (double y)
{
    const juce::ScopedValueSetter<bool> moving (updatingPin, true);
    const auto top = pad_xy::pinEdgeFor (y, getHeight(), pin.getHeight(), onScreenMinimumProportion);
    pin.setTopLeftPosition (pin.getX(), top);
    yProportion = y;
}

void StylablePadXY::resized()
{
    pinWrapper.setBounds (getLocalBounds());
    StylableGenericComponent::resized();

    pin.setSize (pad_xy::pinLength (pinStyle.width, getWidth()), pad_xy::pinLength (pinStyle.height, getHeight()));
    pin.setCentrePosition (juce::roundToInt (getWidth() * xProportion), juce::roundToInt (getHeight() * yProportion));
}

void StylablePadXY::componentMovedOrResized (juce::Component& component, bool wasMoved, bool)
{
    if (&component != &pin)
        return;

    // Only the user's hand publishes: a move while the button is down on the pad or the pin.
    const auto notification = isMouseButtonDown() || pin.isMouseButtonDown() ? juce::sendNotificationSync
                                                                                : juce::dontSendNotification;
    if (updatingPin || ! wasMoved)
        return;

    const auto m = onScreenMinimumProportion;
    const auto x = pad_xy::proportionFor (pin.getX(), getWidth(), pin.getWidth(), m);
    const auto y = pad_xy::proportionFor (pin.getY(), getHeight(), pin.getHeight(), m);

    // A listener told of the x value may delete the pad.
    const juce::Component::BailOutChecker checker (this);
    if (x.has_value())
        xSlider.setValue (*x, notification);
    if (y.has_value() && ! checker.shouldBailOut())
        ySlider.setValue (1.0 - *y, notification);
}

//==============================================================================
void StylablePadXY::mouseDown (const juce::MouseEvent& e)
{
    if (! pinIsSetUp)
        return;
    const juce::Component::BailOutChecker checker (this);
    pin.setCentrePosition (e.x, e.y);
    if (! checker.shouldBailOut())
        pin.mouseDown (e);
}

void StylablePadXY::mouseDrag (const juce::MouseEvent& e)
{
    if (pinIsSetUp)
        pin.mouseDrag (e);
}

void StylablePadXY::mouseUp (const juce::MouseEvent& e)
{
    if (pinIsSetUp)
        pin.mouseUp (e);
}

void StylablePadXY::mouseDoubleClick (const juce::MouseEvent&)
{
    // The pin moves when the control value comes back, not here.
    const juce::Component::BailOutChecker checker (this);
    if (defaultX != -1.0)
        xSlider.setValue (defaultX, juce::sendNotificationSync);
    if (defaultY != -1.0 && ! checker.shouldBailOut())
        ySlider.setValue (defaultY, juce::sendNotificationSync);
}

//==============================================================================
void StylablePadXY::copyPinOutputsToWrapper()
{
    if (pinOutputsCopied || ! pinIsSetUp || ! isShowing())
        return;
    auto* wrapper = dynamic_cast<LayoutComponent*> (getParentComponent());
    if (wrapper == nullptr)
        return;

    pinOutputsCopied = true;
    wrapper->bindings.leftButtonUpAddress = pinWrapper.bindings.leftButtonUpAddress;
    wrapper->bindings.leftButtonDownAddress = pinWrapper.bindings.leftButtonDownAddress;
    // Indexed under its new outputs, so that their aliases are bound like any other.
    if (auto* host = LayoutComponentHost::getCurrent())
        host->registerComponent (*wrapper, true);
    // The rebuild may have bound the axis outputs' aliases to their canonical texts.
    rememberOutputTexts();
}
} // namespace sorvane
