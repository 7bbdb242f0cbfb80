/*
 * Rotary knobs built on juce::Slider: one draws frames cut from an image strip, the other rotates
 * a painted knob and can show a popover while its value changes. Drags, control states and values
 * from other threads all end in the base class's setValue, which refreshes an atomic copy for
 * readers on any thread, moves the ghost marker onto the value and then calls valueWasSet. There
 * each subclass reacts, tells its value listeners and asks for a repaint. Painting turns the value
 * and the ghost value into angles between the start and end angle. Element parameters are read
 * before the style is applied, so a style's angles win over them.
 */
#include "skin/widgets/StylableRotarySliderComponents.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"
#include "skin/core/SkinSource.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/TimedRepainter.h"

#include <cmath>
#include <map>

namespace sorvane
{
namespace
{
constexpr float knobPi = 3.1415927f;
constexpr float knobTwoPi = 6.2831855f;

/** A value posted from another thread to the knob itself. */
struct PostedKnobValue final : public juce::Message
{
    PostedKnobValue (double v, juce::NotificationType n) : value (v), notification (n) {}
    const double value;
    const juce::NotificationType notification;
};

/** A number given by the skin: 0 when it does not parse. */
double readKnobNumber (const juce::String& text)
{
    // The finite test also turns infinities and NaN into 0, so the limiting in readKnobProportion
    // and the angle arithmetic after it work on ordinary numbers.
    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? value : 0.0;
}

/** A proportion given by the skin: 0 when it does not parse, limited to 0..1. */
double readKnobProportion (const juce::String& text)
{
    return juce::jlimit (0.0, 1.0, readKnobNumber (text));
}

// An empty name gives a null image rather than a lookup; painting tests each image with isValid
// and leaves out the layers that have none.
juce::Image loadKnobImage (SkinSource& skin, const LayoutString& name)
{
    return name.getValue().isNotEmpty() ? skin.getImage (name.getValue(), -1) : juce::Image();
}
} // namespace

// Number of knobs of each class alive now: raised in the constructor, lowered in the destructor.
// Static and atomic, because instances share it.
std::atomic<int> StylableImageRotarySliderComponent::liveCount { 0 };
std::atomic<int> StylableDrawableRotarySliderComponent::liveCount { 0 };

//==============================================================================
StylableRotarySliderComponent::StylableRotarySliderComponent()
{
    // Fixed for the knob's life: getControlValue reads these limits from other threads, and the
    // angle arithmetic counts on a linear range that is not empty. The step makes 0.12345 become
    // 0.123.
    setRange (0.0, 1.0, 0.001);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setPaintingIsUnclipped (true);
    // Values and repaints may be posted from other threads, which take weak references to
    // the knob: both anchors have to exist before they do.
    TimedRepainter::prepareForRequests (*this);
    // The knob listens to itself, so a change made inside juce::Slider, such as a drag, reaches
    // sliderValueChanged and from there the same steps as a call of setValue.
    addListener (this);
    // Making one weak reference creates the shared anchor that later ones use. The reference
    // itself is dropped at once; the anchor stays with the knob.
    const juce::WeakReference<juce::MessageListener> listenerAnchor (this);
    juce::ignoreUnused (listenerAnchor);
}

StylableRotarySliderComponent::~StylableRotarySliderComponent() = default;

// Goes through the direct "param" children in document order, skipping those without a name or a
// value. A name not known here goes to readOwnParameter, where a subclass takes its own. Order
// matters: of "position" and "defaultPosition", the later one decides where a double click returns
// to.
void StylableRotarySliderComponent::readParameters (const juce::XmlElement& element)
{
    for (const auto* param : element.getChildWithTagNameIterator ("param"))
    {
        if (! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
            continue;
        const auto name = param->getStringAttribute ("name");
        const auto value = param->getStringAttribute ("value");

        if (name == "position")
        {
            // Sets both the value and the double-click target. With "position" 0.25 followed by
            // "defaultPosition" 0.5, the knob starts at 0.25 and a double click takes it to 0.5.
            const auto start = proportionOfLengthToValue (readKnobProportion (value));
            setDoubleClickReturnValue (true, start);
            setValue (start, juce::sendNotificationAsync);
        }
        else if (name == "defaultPosition")
            setDoubleClickReturnValue (true, proportionOfLengthToValue (readKnobProportion (value)));
        else if (name == "start")
            // The angles in force now: a style's origin applied afterwards replaces this.
            originAngle = startAngle + (endAngle - startAngle) * (float) readKnobNumber (value);
        else if (name == "tooltipText")
            setTooltip (value);
        else if (name == "velocityBased")
            readVelocityParameters (*param, param->getBoolAttribute ("value"));
        else
            readOwnParameter (name, value);
    }
}

// Reads the settings nested inside the "velocityBased" parameter, which the loop in readParameters
// doesn't see because it visits direct children only.
void StylableRotarySliderComponent::readVelocityParameters (const juce::XmlElement& velocity, bool velocityBased)
{
    setVelocityBasedMode (velocityBased);

    // Starting from the slider's present settings keeps those the skin leaves out, since
    // setVelocityModeParameters takes all four at once.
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

// Style angles are in units of pi: 1.5 becomes about 4.712 radians. An angle that is not set, or
// not finite, keeps its former value, so a style may change just one of the three.
void StylableRotarySliderComponent::readAngles (const LayoutComponentStyle& style)
{
    // A non-finite angle from a skin would poison every frame and arc after it.
    const auto read = [] (const LayoutFloat& property, float& angle)
    {
        if (property.isSet && std::isfinite (property.getValue()))
            angle = property.getValue() * knobPi;
    };
    read (style.buttonAngleOrigin, originAngle);
    read (style.buttonAngleStart, startAngle);
    read (style.buttonAngleEnd, endAngle);
}

// Maps the range linearly onto the two angles: with 4 and 8 radians, a value of 0.25 gives 5. An
// end angle below the start angle makes the knob turn the other way.
float StylableRotarySliderComponent::getAngleForValue (double value) const
{
    // The range is linear (0..1 unskewed): the proportion is the slider's own without its
    // non-const call.
    const auto proportion = (value - getMinimum()) / (getMaximum() - getMinimum());
    return startAngle + (endAngle - startAngle) * (float) proportion;
}

//==============================================================================
bool StylableRotarySliderComponent::setControlState (const control::ControlAddress&, const control::ControlValue& value)
{
    if (! value.isNormal())
        return false;
    // With dontSendNotification the slider's own listeners, the script host's among them, are not
    // told of a value that came from the control side. valueWasSet still runs, so the value
    // listeners and the picture follow.
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, value.getNormal())), juce::dontSendNotification);
    return true;
}

control::ControlValue StylableRotarySliderComponent::getControlValue (const control::ControlAddress&) const
{
    // The range is linear (0..1 unskewed), so the proportion needs none of the slider's
    // message-thread state.
    return control::ControlValue::normal ((storedValue.load() - getMinimum()) / (getMaximum() - getMinimum()));
}

// The one way in for values, from any thread. A value that is not finite is dropped before it can
// reach the slider, the atomic copy or the ghost.
void StylableRotarySliderComponent::setValue (double newValue, juce::NotificationType notification)
{
    if (! std::isfinite (newValue))
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Any thread -> message thread: the slider's juce::Value belongs to the message
        // thread, so the value travels in a message to the knob, which holds it weakly (the
        // anchor was made at construction); the range is fixed at construction, so reading
        // it here races with nothing.
        storedValue = juce::jlimit (getMinimum(), getMaximum(), newValue);
        // The atomic copy is written before posting, so getControlValue answers with the new value
        // at once. It is limited but not yet snapped: 0.12345 reads as such until the message
        // arrives, then as 0.123.
        postMessage (new PostedKnobValue (newValue, notification));
        return;
    }

    // A listener told synchronously by JUCE may delete the knob.
    const juce::Component::BailOutChecker checker (this);
    // Taken before the slider is touched: a synchronous notification comes back through
    // sliderValueChanged into a nested setValue, which already moves valueOfLastUpdate on. The
    // local copy still holds the value from before the whole change.
    const auto previous = valueOfLastUpdate;
    juce::Slider::setValue (newValue, notification);
    if (checker.shouldBailOut())
        return;

    // Read back from the slider, which has limited and snapped the request: asked for 1.7, it
    // holds 1.0.
    const auto value = getValue();
    storedValue = value;
    valueOfLastUpdate = value;
    // The slider's value, not the one asked for: a value out of range or between steps
    // would otherwise leave a ghost beside the knob.
    ghostValue = value;
    // Has to stay last. Value listeners called from here may delete the knob, so no member may be
    // touched afterwards, and a listener that reads the knob finds the value, its copy and the
    // ghost already in agreement.
    valueWasSet (previous);
}

// Lets other threads read a drag's new value through getControlValue before the slider's listeners
// have heard of it.
void StylableRotarySliderComponent::valueChanged()
{
    // JUCE calls this before its listeners and carries on with the slider afterwards, so
    // nothing here may reach code that could delete it.
    storedValue = getValue();
}

void StylableRotarySliderComponent::sliderValueChanged (juce::Slider*)
{
    // Equal values mean that setValue has already done the work, as when its asynchronous
    // notification arrives later. Otherwise the slider changed by itself, and setValue is run to
    // bring the ghost, the style and the value listeners up to date; it sends no notification,
    // since one is being delivered now.
    if (getValue() != valueOfLastUpdate)
        setValue (getValue(), juce::dontSendNotification);
}

// Arrives on the message thread, so setValue now takes its direct path, with the kind of
// notification the posting thread asked for. Other messages are ignored.
void StylableRotarySliderComponent::handleMessage (const juce::Message& message)
{
    if (const auto* posted = dynamic_cast<const PostedKnobValue*> (&message))
        setValue (posted->value, posted->notification);
}

// Rounds to the nearest step, then limits: 0.12345 is 123.45 steps, which gives 123 and so 0.123,
// while 1.2 ends at 1.0. Results are compared with slider values by ==, so the arithmetic must
// match the slider's own snapping exactly. Without a step it only limits.
double StylableRotarySliderComponent::snapToRange (double value) const
{
    const auto range = getRange();
    const auto interval = getInterval();
    if (interval > 0.0)
        value = range.getStart() + interval * std::floor ((value - range.getStart()) / interval + 0.5);
    return range.clipValue (value);
}

// Places a second marker, drawn only while its angle differs from the value's. setValue moves the
// ghost back onto the value, so a ghost has to be set after the value, not before.
void StylableRotarySliderComponent::setGhostValue (double newGhostValue)
{
    if (! std::isfinite (newGhostValue))
        return;
    // Snapping before the comparison spares a repaint for moves smaller than a step: 0.5001 and
    // 0.5 are the same ghost.
    const auto snapped = snapToRange (newGhostValue);
    if (snapped == ghostValue)
        return;
    ghostValue = snapped;
    requestRepaint();
}

void StylableRotarySliderComponent::requestRepaint()
{
    // The qualified name reaches the namespace's free function; without it, lookup would stop at
    // this member and call it again without end.
    sorvane::requestRepaint (this);
}

//==============================================================================
StylableImageRotarySliderComponent::StylableImageRotarySliderComponent()
{
    ++liveCount;
}

StylableImageRotarySliderComponent::~StylableImageRotarySliderComponent()
{
    --liveCount;
}

void StylableImageRotarySliderComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                                SkinSource* skin, ScriptHost* actions,
                                                                const juce::XmlElement* element)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    if (element != nullptr)
        readParameters (*element);
    // Comes after the parameters, so an origin angle set in the style replaces the one worked out
    // from "start".
    applyStyle (style, skin, false);
    // "position" notifies asynchronously, so the script host's listener, though added only now,
    // still hears of the starting value when it changed the slider.
    if (actions != nullptr)
        addListener (&actions->getSliderListener());
}

// Given a skin, the first four images are replaced each time, an empty name leaving none. The
// ghost image, colours, frame settings and angles change only where the style sets them, and
// otherwise stay from the style before.
void StylableImageRotarySliderComponent::applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow)
{
    if (skin != nullptr)
    {
        backgroundImage = loadKnobImage (*skin, style.backgroundImage);
        knobImage = loadKnobImage (*skin, style.buttonNormal);
        knobOverImage = loadKnobImage (*skin, style.buttonOver);
        maskImage = loadKnobImage (*skin, style.buttonMask);
        if (style.buttonGhost.isSet)
            ghostImage = loadKnobImage (*skin, style.buttonGhost);
    }

    if (style.color.isSet)
        valueArcColour = style.color.getValue();
    if (style.backgroundColor.isSet)
        rangeArcColour = style.backgroundColor.getValue();
    if (style.buttonSliceCount.isSet)
        frameCount = style.buttonSliceCount.getValue();
    readAngles (style);
    if (style.buttonSliceHorizontal.isSet)
        framesSideBySide = style.buttonSliceHorizontal.getValue();

    if (repaintNow)
        requestRepaint();
}

void StylableImageRotarySliderComponent::valueWasSet (double)
{
    // A listener that deleted the knob leaves nothing to repaint.
    if (callValueListeners())
        requestRepaint();
}

// Picks the frame for an angle in radians, with one full turn spread over all frames: of 100
// frames, half a turn picks frame 50 and a quarter turn backwards picks 75. The result always lies
// within the strip when there are frames.
int StylableImageRotarySliderComponent::getFrameIndex (float angle, int frameCount) noexcept
{
    // Without frames there is no last frame to pick either.
    if (frameCount <= 0 || ! std::isfinite (angle) || angle == 0.0f)
        return 0;
    // Exactly one full turn is the end of the strip; the remainder below would wrap it to frame 0
    // and show a knob at its end as if at its start.
    if (angle == knobTwoPi)
        return frameCount - 1;
    // Angles beyond a turn wrap: 8 radians leaves about 1.717, which is frame 27 of 100. The
    // integer remainder on the next line catches a quotient that rounds up to the frame count.
    const auto turn = (float) std::fmod ((double) angle, 6.283185482);
    const auto index = (int) (turn / knobTwoPi * (float) frameCount) % frameCount;
    // fmod keeps the sign: an angle before twelve o'clock counts back from the last frame.
    return index < 0 ? index + frameCount : index;
}

juce::Rectangle<int> StylableImageRotarySliderComponent::getFrameArea (const juce::Image& strip, int index, int frameCount,
                                                                      bool sideBySide)
{
    // A count of 0 or less treats the whole strip as one frame, which avoids a division by zero. A
    // strip 6400 pixels high with 100 frames has frames of 64, and frame 3 starts at 192; the
    // strip's length should be a whole multiple of the count for frames to line up.
    const auto frames = (double) juce::jmax (1, frameCount);
    if (sideBySide)
    {
        const auto width = juce::roundToInt (strip.getWidth() / frames);
        return { index * width, 0, width, strip.getHeight() };
    }
    const auto height = juce::roundToInt (strip.getHeight() / frames);
    return { 0, index * height, strip.getWidth(), height };
}

// Paints a pie between two angles and fades it by the mask: opaque mask pixels hide the colour and
// transparent ones let it through. The drawable knob uses its mask the other way round.
juce::Image StylableImageRotarySliderComponent::makeMaskedArc (const juce::Image& mask, float from, float to,
                                                               juce::Colour colour) const
{
    const auto width = mask.getWidth(), height = mask.getHeight();
    // Drawn in a block of its own so that the Graphics is gone, and its drawing complete, before
    // the pixels are read below.
    juce::Image pie (juce::Image::ARGB, width, height, true);
    {
        const auto r = juce::jmin (width * 0.5f, height * 0.5f);
        juce::Path segment;
        // The circle's radius is twice half the shorter side, so its rim stays out of the picture:
        // on a 100 by 100 mask it is 100, while a corner is only about 71 from the centre. The
        // visible shape comes from the mask.
        segment.addPieSegment (width * 0.5f - 2.0f * r, height * 0.5f - 2.0f * r, 4.0f * r, 4.0f * r, from, to, 0.0f);
        juce::Graphics g (pie);
        g.setColour (colour);
        g.fillPath (segment);
    }

    juce::Image arc (juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData source (pie, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData maskData (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (arc, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Counting from 256 makes the shift by 8 exact at the clear end: mask alpha 0 keeps
            // 200 as 200, alpha 128 makes it 100 and alpha 255 makes it 0.
            const auto kept = (juce::uint32) (256 - maskData.getPixelColour (x, y).getAlpha());
            // ARGB images hold premultiplied pixels, so alpha and colours must shrink by the same
            // factor. The cast relies on both images being made as ARGB above; the mask may have
            // another format, as it is read through getPixelColour.
            auto pixel = *reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (x, y));
            pixel.setARGB ((juce::uint8) ((pixel.getAlpha() * kept) >> 8), (juce::uint8) ((pixel.getRed() * kept) >> 8),
                           (juce::uint8) ((pixel.getGreen() * kept) >> 8), (juce::uint8) ((pixel.getBlue() * kept) >> 8));
            *reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y)) = pixel;
        }
    }
    return arc;
}

// Draws at the frame's own size, centred and unscaled: a frame 64 wide in a knob 100 wide starts
// at x = 18.
void StylableImageRotarySliderComponent::drawFrame (juce::Graphics& g, const juce::Image& strip, float angle) const
{
    const auto area = getFrameArea (strip, getFrameIndex (angle, frameCount), frameCount, framesSideBySide);
    g.drawImage (strip, juce::roundToInt (getWidth() * 0.5 - area.getWidth() * 0.5),
                 juce::roundToInt (getHeight() * 0.5 - area.getHeight() * 0.5), area.getWidth(), area.getHeight(),
                 area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

void StylableImageRotarySliderComponent::paint (juce::Graphics& g)
{
    const auto angle = getAngleForValue (getValue());
    const auto& knob = isMouseOverOrDragging() && knobOverImage.isValid() ? knobOverImage : knobImage;
    // Frame 0 serves only for its size. The transform scales it to fit and centres it: 64 by 64 in
    // a knob of 128 by 200 gives a scale of 2 and a shift of 36 downwards.
    const auto frame = getFrameArea (knob, 0, frameCount, framesSideBySide);
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (frame.toFloat().withZeroOrigin(), getLocalBounds().toFloat());

    juce::Image rangeArc, valueArc;
    if (maskImage.isValid())
    {
        const auto fitted = frame.toFloat().withZeroOrigin().transformedBy (fit);
        const auto width = (int) fitted.getWidth(), height = (int) fitted.getHeight();
        // A knob without area, or without a knob image to take a frame size from, gets no arcs.
        if (width > 0 && height > 0)
        {
            // The mask is brought to its final size first, so the arcs made from it need only be
            // shifted into place and are not resampled again.
            const auto mask = maskImage.rescaled (width, height, juce::Graphics::mediumResamplingQuality);
            valueArc = makeMaskedArc (mask, originAngle, angle, valueArcColour);
            rangeArc = makeMaskedArc (mask, startAngle, endAngle, rangeArcColour);
        }
    }

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat());

    // Both arcs are made together, so one test stands for both. The value arc goes over the range
    // arc, and the knob over both.
    if (rangeArc.isValid())
    {
        const auto shift = juce::AffineTransform::translation (fit.getTranslationX(), fit.getTranslationY());
        g.drawImageTransformed (rangeArc, shift);
        g.drawImageTransformed (valueArc, shift);
    }

    if (knob.isValid())
        drawFrame (g, knob, angle);

    // Equal values give bit-identical angles, so the exact comparison holds, and a ghost resting
    // on the value draws nothing.
    const auto ghostAngle = getAngleForValue (getGhostValue());
    if (ghostAngle != angle && ghostImage.isValid())
        drawFrame (g, ghostImage, ghostAngle);
}

//==============================================================================
StylableDrawableRotarySliderComponent::StylableDrawableRotarySliderComponent()
{
    ++liveCount;
}

StylableDrawableRotarySliderComponent::~StylableDrawableRotarySliderComponent()
{
    --liveCount;
    // The timers go first, so that no popover callback can run while the content and the box are
    // being taken down.
    showTimer.stopTimer();
    hideTimer.stopTimer();

    // Null when there was no popover or its content has already been deleted elsewhere.
    if (auto* content = popoverContent.getComponent())
    {
        if (content->isCurrentlyModal (false))
            content->exitModalState (0);
        // The manager, if there still is one, gets to forget the content and delete it. The
        // pointer is then asked again instead of reusing the local one: if the content has gone,
        // it gives null, and deleting null does nothing.
        if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        {
            layout->unregisterComponent (*content, true);
            layout->deleteComponent (popoverContent, 0);
        }
        // Without its manager nobody else holds the content: it is ours to delete.
        delete popoverContent.getComponent();
    }
    popover.reset();
}

void StylableDrawableRotarySliderComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                                   SkinSource* skin, ScriptHost* actions,
                                                                   const juce::XmlElement* element)
{
    // Kept because a switch between the normal and the default-position look happens on a value
    // change, when no skin is passed in.
    skinSource = skin;
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    if (actions != nullptr)
        addListener (&actions->getSliderListener());

    // These three have to be in place before readParameters: a "position" there calls setValue,
    // and valueWasSet then reads them. currentStyle points at one of the knob's own two styles, so
    // the caller's may go away afterwards.
    hasDefaultPositionStyle = false;
    normalStyle = style;
    currentStyle = &normalStyle;

    if (element != nullptr)
    {
        readParameters (*element);
        // The first "popover" element with content gives the knob its one popover.
        for (const auto* popoverElement : element->getChildWithTagNameIterator ("popover"))
            if (popover == nullptr && popoverElement->getNumChildElements() > 0)
                buildPopover (*popoverElement);
    }
    applyCurrentStyle (false);
}

// The timeout is in milliseconds, a negative one counting as 0. The style class is only stored
// here; valueWasSet decides when the knob wears it.
void StylableDrawableRotarySliderComponent::readOwnParameter (const juce::String& name, const juce::String& value)
{
    if (name == "popoverHideTimeout")
        popoverHideTimeout = juce::jmax (0, value.getIntValue());
    else if (name == "defaultPositionStyleClass")
    {
        hasDefaultPositionStyle = true;
        if (auto* layout = LayoutManager::getInstanceWithoutCreating())
            layout->applyStyleClassList (defaultPositionStyle, value);
    }
}

// Makes the box from the element's first child that can be built. Without a layout manager, or
// when nothing can be built, popover stays null, and the code that uses it tests for that.
void StylableDrawableRotarySliderComponent::buildPopover (const juce::XmlElement& popoverElement)
{
    auto* layout = LayoutManager::getInstanceWithoutCreating();
    if (layout == nullptr)
        return;

    // Built without a parent, the manager hands back only the first component: each child
    // is built on its own, so that the box shows the first and none is left without an
    // owner.
    LayoutComponent* content = nullptr;
    for (const auto* child : popoverElement.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        // readChildElements builds the children of an element, so each child gets a temporary
        // parent. The child is copied because the holder deletes what it holds, while the original
        // stays with the skin's element.
        juce::XmlElement holder (popoverElement.getTagName());
        holder.addChildElement (new juce::XmlElement (*child));
        std::map<juce::String, juce::String> noArguments;
        auto* built = layout->readChildElements (holder, nullptr, noArguments, true, -1, true);
        if (built == nullptr)
            continue;
        if (content == nullptr)
            content = built;
        else
            layout->deleteComponent (built, 0);
    }
    if (content == nullptr)
        return;

    popoverContent = content;
    layout->applyStyleClassList (popoverStyle, popoverElement.getStringAttribute ("class"));
    // Laid out once on its own, with no parent: the box is not part of the page's tree, and
    // the page may still be loading, its layout suspended meanwhile.
    layout->getLayoutComputation().layoutComponent (juce::Time::getMillisecondCounter(), *content, false, nullptr, true,
                                                    true);
    // The box displays the content, but the knob keeps track of it through popoverContent and sees
    // to its deletion in the destructor.
    popover = std::make_unique<StylableCalloutBox> (content, popoverStyle);
}

// The skin and the repaint flag passed in are not used: images come from the skin kept at
// initialisation, and a repaint is always asked for.
void StylableDrawableRotarySliderComponent::applyStyle (const LayoutComponentStyle& style, SkinSource*, bool)
{
    // The page restyling the element gives it a new look of its own; at the default
    // position the default look stays on top of it.
    if (&style != &normalStyle)
        normalStyle = style;
    // Covers a style that arrives before initialiseFromElement; applyCurrentStyle follows this
    // pointer without a test.
    if (currentStyle == nullptr)
        currentStyle = &normalStyle;
    applyCurrentStyle (true);
}

// Hands the style in force to the painters, the arc and the popover. A colour or angle it leaves
// unset keeps its last value, also on a switch between the two looks.
void StylableDrawableRotarySliderComponent::applyCurrentStyle (bool repaintNow)
{
    const auto& style = *currentStyle;
    if (skinSource != nullptr)
    {
        backgroundPainter.applyStyle (style, skinSource);
        knobPainter.applyStyle (style, skinSource);
        const auto& mask = style.buttonMask.getValue();
        maskPainter.setImages (mask, mask, {}, {}, skinSource);
    }
    if (style.color.isSet)
        arcColour = style.color.getValue();
    readAngles (style);

    if (popover != nullptr)
        popover->applyStyle (popoverStyle, skinSource, true);

    if (repaintNow)
        requestRepaint();
}

void StylableDrawableRotarySliderComponent::valueWasSet (double previousValue)
{
    const auto value = getValue();
    // Setting the value it already has does not open the popover. The show step is called directly
    // here rather than through its timer.
    if (popover != nullptr && value != previousValue)
        popoverTimerCallback (showTimerId);

    // The return value is snapped first, since the slider holds only whole steps: a default of
    // 0.33333 matches the value 0.333.
    const auto* chosen = hasDefaultPositionStyle && isDoubleClickReturnEnabled()
                                 && snapToRange (getDoubleClickReturnValue()) == value
                             ? &defaultPositionStyle
                             : &normalStyle;
    // Comparing pointers limits the costly restyling to the moments the knob reaches or leaves its
    // default position, instead of each step of a drag. It comes before the listeners, which may
    // delete the knob.
    if (chosen != currentStyle)
    {
        currentStyle = chosen;
        applyCurrentStyle (false);
    }

    // A listener that deleted the knob leaves nothing to repaint.
    if (callValueListeners())
        requestRepaint();
}

// Handles both timers and the direct call from valueWasSet; the id tells hiding from showing.
void StylableDrawableRotarySliderComponent::popoverTimerCallback (int timerId)
{
    if (popover == nullptr)
        return;

    if (timerId == hideTimerId)
    {
        // JUCE timers repeat until stopped, so each branch stops its own first.
        hideTimer.stopTimer();
        popover->setVisible (false);
        return;
    }

    showTimer.stopTimer();
    // Launched only from a knob that has an area and is on screen, and not again while the box is
    // already up.
    if (getWidth() > 0 && getHeight() > 0 && isShowing() && ! popover->isVisible())
        popover->launchAsynchronously (this, nullptr, false);
    // Every change pushes the closing back, so the popover stays while the value moves.
    if (! isMouseButtonDown())
        hideTimer.startTimer (popoverHideTimeout);
}

// While a button is held, value changes start no hide timer, so that the popover lasts through the
// drag; releasing the button starts the countdown instead.
void StylableDrawableRotarySliderComponent::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);
    if (popover != nullptr && popover->isVisible())
        hideTimer.startTimer (popoverHideTimeout);
}

// The painters keep a size of their own, so each has to follow the knob.
void StylableDrawableRotarySliderComponent::resized()
{
    juce::Slider::resized();
    backgroundPainter.setSize (getWidth(), getHeight());
    knobPainter.setSize (getWidth(), getHeight());
    maskPainter.setSize (getWidth(), getHeight());
}

//==============================================================================
float StylableDrawableRotarySliderComponent::displayScale() const
{
    // Takes the display under the window's centre. A knob outside a desktop window, or with no
    // display found, is drawn at scale 1.
    if (auto* window = getTopLevelComponent(); window != nullptr && window->isOnDesktop())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (
                window->getScreenBounds().getCentre()))
            return (float) display->scale;
    return 1.0f;
}

void StylableDrawableRotarySliderComponent::paintValueArc (juce::Graphics& g, float angle, juce::Colour colour)
{
    // Mask and arc are made in physical pixels to stay sharp: a 60 by 40 knob at scale 2 uses 120
    // by 80 images, which the last line draws back into 60 by 40.
    const auto scale = displayScale();
    const auto width = juce::roundToInt (getWidth() * scale), height = juce::roundToInt (getHeight() * scale);
    if (width <= 0 || height <= 0)
        return;

    juce::Image mask (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics maskGraphics (mask);
        // The painter works in knob units elsewhere, so its size is raised to pixels for this one
        // drawing and put back right after.
        maskPainter.setSize (width, height);
        maskPainter.paint (maskGraphics);
        maskPainter.setSize (getWidth(), getHeight());
    }

    juce::Image arc (juce::Image::ARGB, width, height, true);
    {
        // The pie's square covers the whole area, so the mask alone shapes the arc.
        const auto diagonal = std::sqrt ((float) (width * width + height * height));
        // An origin inside the range takes the shorter way round: with origin 1 and angle 5, more
        // than half a turn apart, the origin becomes 7.283 and the arc spans 2.283 instead of 4.
        // An origin equal to the start angle is left alone, so an arc from the start can grow past
        // half a turn.
        auto origin = originAngle;
        if (angle > origin + knobPi && origin != startAngle)
            origin += knobTwoPi;
        // For 120 by 80 pixels the diagonal is about 144.2 and the square starts at (-12, -32), so
        // the circle reaches the corners.
        juce::Path segment;
        segment.addPieSegment ((float) juce::roundToInt (-(diagonal - width) * 0.5f),
                               (float) juce::roundToInt (-(diagonal - height) * 0.5f), diagonal, diagonal, angle, origin,
                               0.0f);
        juce::Graphics arcGraphics (arc);
        // Clipping to an image keeps the colour in proportion to the mask's alpha, so the arc
        // appears where the mask is opaque.
        arcGraphics.reduceClipRegion (mask, juce::AffineTransform());
        arcGraphics.setColour (colour);
        arcGraphics.fillPath (segment);
    }
    g.drawImage (arc, getLocalBounds().toFloat());
}

void StylableDrawableRotarySliderComponent::paintKnob (juce::Graphics& g, float angle)
{
    knobPainter.setActive (isMouseButtonDown());
    knobPainter.setEnabled (isEnabled());
    knobPainter.setOver (isMouseOver());
    // Turns about the knob's centre, with angle 0 showing the picture as supplied. The painter
    // keeps the transform, so it is set anew for the value and for the ghost.
    knobPainter.setTransform (juce::AffineTransform::rotation (angle, getWidth() * 0.5f, getHeight() * 0.5f));
    knobPainter.paint (g);
}

void StylableDrawableRotarySliderComponent::paint (juce::Graphics& g)
{
    const auto angle = getAngleForValue (getValue());

    backgroundPainter.setActive (isMouseOverOrDragging());
    backgroundPainter.setEnabled (isEnabled());
    backgroundPainter.setOver (isMouseOverOrDragging());
    backgroundPainter.paint (g);

    paintValueArc (g, angle, arcColour);
    paintKnob (g, angle);

    const auto ghostAngle = getAngleForValue (getGhostValue());
    if (ghostAngle != angle)
    {
        // Drawn last, so the lighter ghost arc and the second knob lie over those of the value.
        paintValueArc (g, ghostAngle, arcColour.brighter (0.6f));
        paintKnob (g, ghostAngle);
    }
}
} // namespace sorvane
