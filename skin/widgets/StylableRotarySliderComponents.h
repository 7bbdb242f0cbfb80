#pragma once

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/StylableImageSliderComponent.h"

#include <atomic>
#include <memory>

namespace sorvane
{
class LayoutComponent;
class StylableCalloutBox;

/** What the skin's knobs share: a rotary vertical-drag `juce::Slider` over 0..1 in steps
    of 0.001, its Normal control value, the element's `param` children ("position",
    "defaultPosition", "start", "tooltipText", "velocityBased" with "sensitivity",
    "threshold", "offset" and "userCanPressKeyToSwapMode" children) and the angles of the
    range ("button-angle-start", "button-angle-end") and of the value arc's origin
    ("button-angle-origin"), given in units of pi, 0 at twelve o'clock, clockwise.

    `juce::Slider::setValue` is not virtual: every change the knob makes itself, and every
    notifying change of JUCE's (mouse, keys, double-click), goes through this class's
    `setValue`; code holding the knob as a `juce::Slider` that sets a value without
    notification bypasses the ghost and look updates.

    Threads: message thread, except `setValue`, `setControlState` and `getControlValue`,
    which may come from any thread; off the message thread a value is stored for
    `getControlValue` and posted to the knob, and a knob deleted before the message
    arrives drops it. The caller keeps the knob alive while its call lasts. */
class StylableRotarySliderComponent : public StylableImageSliderComponent,
                                      public juce::MessageListener,
                                      private juce::Slider::Listener
{
public:
    /** 1.2 pi, 1.2 pi and 2.8 pi as floats. */
    static constexpr float initialOriginAngle = 3.7699115f;
    static constexpr float initialStartAngle = 3.7699115f;
    static constexpr float initialEndAngle = 8.7964592f;

    StylableRotarySliderComponent();
    ~StylableRotarySliderComponent() override;

    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

    /** Sets the value, then the ghost, the look and the repaint follow. Any thread: off
        the message thread the value is posted and set later with the same notification. */
    void setValue (double newValue, juce::NotificationType notification = juce::sendNotificationAsync);

    void setGhostValue (double newGhostValue) override;
    double getGhostValue() const override { return ghostValue; }

    /** startAngle + (endAngle - startAngle) * the value's proportion, in float. */
    float getAngleForValue (double value) const;
    float getOriginAngle() const noexcept { return originAngle; }
    float getStartAngle() const noexcept { return startAngle; }
    float getEndAngle() const noexcept { return endAngle; }

    void handleMessage (const juce::Message& message) override;

protected:
    /** Reads the shared parameters; a name it does not know goes to `readOwnParameter`. */
    void readParameters (const juce::XmlElement& element);
    virtual void readOwnParameter (const juce::String& name, const juce::String& value) { juce::ignoreUnused (name, value); }
    /** The three angles from a style, where it sets them. */
    void readAngles (const LayoutComponentStyle& style);

    /** On the message thread, after the slider took a value: what the knob does next. */
    virtual void valueWasSet (double previousValue) = 0;

    void valueChanged() override;
    double snapToRange (double value) const;
    void requestRepaint();

    double ghostValue = 0.0;
    float originAngle = initialOriginAngle, startAngle = initialStartAngle, endAngle = initialEndAngle;

private:
    void sliderValueChanged (juce::Slider*) override;
    void readVelocityParameters (const juce::XmlElement& param, bool velocityBased);

    // The value the knob last finished updating for: a notification of JUCE's for the
    // same value came from `setValue` itself and needs nothing more.
    double valueOfLastUpdate = 0.0;

    // Any thread -> any thread: the last value set or posted, so that getControlValue never
    // reads the slider's juce::Value, which only the message thread may touch.
    std::atomic<double> storedValue { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (StylableRotarySliderComponent)
};

//==============================================================================
/** The "slider-rotary" element: a knob drawn from a strip of bitmap frames
    ("button-normal", "button-over" while the mouse is over it or drags it) holding a whole
    turn, frame i showing the knob at i * 2 pi / "button-slice-count". With a
    "button-mask" image, a range arc ("background-color") and a value arc ("color") show
    where the mask is transparent; "background-image" is stretched behind; a
    "button-ghost" strip shows the ghost value. */
class StylableImageRotarySliderComponent : public StylableRotarySliderComponent
{
public:
    static constexpr int initialFrameCount = 64;

    StylableImageRotarySliderComponent();
    ~StylableImageRotarySliderComponent() override;

    juce::String getTypeName() const override { return "slider-rotary"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** The frame of a strip of `frameCount` frames that shows an angle; 0 without frames. */
    static int getFrameIndex (float angle, int frameCount) noexcept;
    /** Where frame `index` lies in a strip image; a strip without frames is one frame. */
    static juce::Rectangle<int> getFrameArea (const juce::Image& strip, int index, int frameCount, bool sideBySide);

    int getFrameCount() const noexcept { return frameCount; }
    static int getLiveCount() noexcept { return liveCount.load(); }
    bool areFramesSideBySide() const noexcept { return framesSideBySide; }

    void paint (juce::Graphics& g) override;

private:
    void valueWasSet (double previousValue) override;
    void drawFrame (juce::Graphics& g, const juce::Image& strip, float angle) const;
    /** The pie from one angle to another in `colour`, kept where the mask is transparent. */
    juce::Image makeMaskedArc (const juce::Image& mask, float from, float to, juce::Colour colour) const;

    juce::Image backgroundImage, knobImage, knobOverImage, ghostImage, maskImage;
    juce::Colour rangeArcColour { juce::Colours::black }, valueArcColour { juce::Colours::white };
    int frameCount = initialFrameCount;
    bool framesSideBySide = true;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableImageRotarySliderComponent)
};

//==============================================================================
/** The "slider-rotary-drawable" element: the painters draw a background and a knob
    (bitmap or vector) that turns with the value, and a value arc ("color") shows through
    the "button-mask" image. Parameters beyond the shared ones: "defaultPositionStyleClass"
    (classes whose look the knob takes while it sits exactly at the double-click value) and
    "popoverHideTimeout"; a "popover" child with children is built into a popover that
    opens beside the knob while its value moves and closes `popoverHideTimeout`
    milliseconds after the last change or the mouse release.

    The popover's timers run on the timer source in force when the knob is made. */
class StylableDrawableRotarySliderComponent : public StylableRotarySliderComponent
{
public:
    static constexpr int initialPopoverHideTimeout = 500;

    StylableDrawableRotarySliderComponent();
    ~StylableDrawableRotarySliderComponent() override;

    juce::String getTypeName() const override { return "slider-rotary-drawable"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    juce::Colour getArcColour() const noexcept { return arcColour; }
    int getPopoverHideTimeout() const noexcept { return popoverHideTimeout; }
    static int getLiveCount() noexcept { return liveCount.load(); }
    StylableCalloutBox* getPopover() const noexcept { return popover.get(); }
    /** True while the default-position classes give the look. */
    bool showsDefaultPositionLook() const noexcept { return currentStyle == &defaultPositionStyle; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    /** The mask is centred in the knob's area whatever the style's alignment. */
    class MaskPainter : public BackgroundPainter
    {
    public:
        void setImages (const juce::String& normal, const juce::String& active, const juce::String& over,
                        const juce::String& activeOver, SkinSource* skin) override
        {
            BackgroundPainter::setImages (normal, active, over, activeOver, skin);
            setPlacement (juce::RectanglePlacement (juce::RectanglePlacement::centred));
        }
    };

    /** One of the popover's two timers (show, hide), on the injectable timer source. */
    class PopoverTimer final : public core::PumpedTimer
    {
    public:
        PopoverTimer (StylableDrawableRotarySliderComponent& ownerToCall, int idToReport) : owner (ownerToCall), id (idToReport) {}
        ~PopoverTimer() override { stopTimerForGood(); }
        void timerCallback() override { owner.popoverTimerCallback (id); }

    private:
        StylableDrawableRotarySliderComponent& owner;
        const int id;
    };

    static constexpr int showTimerId = 0, hideTimerId = 1;

    void readOwnParameter (const juce::String& name, const juce::String& value) override;
    void buildPopover (const juce::XmlElement& popoverElement);
    void applyCurrentStyle (bool repaintNow);
    void valueWasSet (double previousValue) override;
    void popoverTimerCallback (int timerId);
    void paintValueArc (juce::Graphics& g, float angle, juce::Colour colour);
    void paintKnob (juce::Graphics& g, float angle);
    float displayScale() const;

    BackgroundPainter backgroundPainter;
    ButtonPainter knobPainter;
    MaskPainter maskPainter;
    juce::Colour arcColour { juce::Colours::black };

    LayoutComponentStyle normalStyle, defaultPositionStyle;
    const LayoutComponentStyle* currentStyle = nullptr;
    bool hasDefaultPositionStyle = false;
    SkinSource* skinSource = nullptr;

    LayoutComponentStyle popoverStyle;
    juce::Component::SafePointer<LayoutComponent> popoverContent;
    std::unique_ptr<StylableCalloutBox> popover;
    int popoverHideTimeout = initialPopoverHideTimeout;
    PopoverTimer showTimer { *this, showTimerId }, hideTimer { *this, hideTimerId };

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableDrawableRotarySliderComponent)
};
} // namespace sorvane
