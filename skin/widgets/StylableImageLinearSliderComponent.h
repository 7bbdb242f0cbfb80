#pragma once

#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/StylableImageSliderComponent.h"

#include <atomic>

namespace sorvane
{
/** The skin's linear image slider: a track painted from the element's style and a thumb
    painted from its "button-normal" image ("button-over" while the mouse is over it or
    drags it), travelling between the style's paddings. Its control value is the Normal
    proportion of its value (turned round with "invert").

    Element parameters (`param` children, read once at initialisation): "position",
    "defaultPosition" (the double-click value), "defaultPositionStyleClass" (classes whose
    look the slider takes while it sits at the double-click value), "tooltipText",
    "invert", "velocityBased" (with "sensitivity", "threshold", "offset" and
    "userCanPressKeyToSwapMode" children), "interval".

        StylableImageLinearSliderComponentVertical fader;
        fader.initialiseFromElement (style, {}, skin, scriptHost, &element);
        fader.setControlState (address, control::ControlValue::normal (0.5));

    `juce::Slider::setValue` is not virtual: code holding the widget as a `juce::Slider`
    that sets a value without notification bypasses the ghost, look and listener updates
    below. Every notifying change (mouse, keys, double-click) goes through them.

    Threads: message thread, except `setValue` (this class's own), `setControlState` and
    `getControlValue`, which may come from any thread. Off the message thread a value is
    stored for `getControlValue` and posted to the widget; a widget deleted before the
    message arrives drops it. The caller keeps the widget alive while its call lasts. */
class StylableImageLinearSliderComponent : public StylableImageSliderComponent,
                                           public juce::MessageListener,
                                           private juce::Slider::Listener
{
public:
    StylableImageLinearSliderComponent();
    ~StylableImageLinearSliderComponent() override;

    juce::String getTypeName() const override { return "slider"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** A style from the page becomes the slider's own look; at the default position the
        default-position classes still show. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** The control's Normal value, inverted when the slider is. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

    /** Sets the value and updates the ghost, the look for the position and the value
        listeners. Any thread: off the message thread the value is posted. */
    void setValue (double newValue, juce::NotificationType notification = juce::sendNotificationAsync);

    void setGhostValue (double newGhostValue) override;
    double getGhostValue() const override { return ghostValue; }
    void showGhostControlValue (double normal) override;

    /** Where the thumb's top-left corner is drawn for a proportion of the travel (0..1). */
    juce::Point<float> getThumbPosition (double proportion) const;

    /** A press or a drag takes the value whose thumb is drawn centred under the pointer. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInverted() const noexcept { return invert; }
    /** True while the default-position classes give the look. */
    bool showsDefaultPositionLook() const noexcept { return currentStyle == &defaultPositionStyle; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleMessage (const juce::Message& message) override;

    static int getLiveCount() noexcept { return liveCount.load(); }

protected:
    /** Keeps the value `getControlValue` answers with up to date before JUCE tells its listeners. */
    void valueChanged() override;

private:
    /** The thumb is drawn from its top-left corner, scaled to fit the widget (new images
        reset a painter's placement, so it is set again after them). */
    class ThumbPainter : public BackgroundPainter
    {
    public:
        void setImages (const juce::String& normal, const juce::String& active, const juce::String& over,
                        const juce::String& activeOver, SkinSource* skin) override
        {
            BackgroundPainter::setImages (normal, active, over, activeOver, skin);
            setPlacement (juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop));
        }
    };

    /** JUCE's own changes (mouse, keys, double-click) arrive here, as the first listener,
        where a listener may delete the slider: they go the way of `setValue`. */
    void sliderValueChanged (juce::Slider*) override;

    void readParameters (const juce::XmlElement& element);
    void readVelocityParameters (const juce::XmlElement& param, bool velocityBased);
    /** Ghost, look, listeners and repaint after the value changed. */
    void valueWasSet();
    const LayoutComponentStyle& styleForValue (double value) const;
    void paintThumb (juce::Graphics& g, double value, float opacity);
    double thumbAspectRatio() const;
    /** The thumb's size along the travel, in pixels. */
    int thumbLength() const;
    /** The event with its pointer moved from the drawn thumb's travel onto JUCE's own track. */
    juce::MouseEvent onJuceTrack (const juce::MouseEvent& e) const;
    double snapToRange (double value) const;
    void requestRepaint();

    double ghostValue = 0.0;
    SkinSource* skin = nullptr;

    bool hasDefaultPositionStyle = false;
    LayoutComponentStyle defaultPositionStyle, normalStyle;
    const LayoutComponentStyle* currentStyle = &normalStyle;

    LayoutColor fillColour;
    BackgroundPainter track;
    ThumbPainter thumb;
    int paddingTop = 0, paddingBottom = 0, paddingLeft = 0, paddingRight = 0;
    bool invert = false;

    // The value the ghost, look and listeners were last updated for: a notification of
    // JUCE's for the same value was set through `setValue` and needs nothing more.
    double valueOfLastUpdate = 0.0;

    // Any thread -> any thread: the last value set or posted, so that getControlValue never
    // reads the slider's juce::Value, which only the message thread may touch.
    std::atomic<double> storedValue { 0.0 };

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableImageLinearSliderComponent)
};

/** The "slider-horizontal" element. */
class StylableImageLinearSliderComponentHorizontal : public StylableImageLinearSliderComponent
{
public:
    juce::String getTypeName() const override { return "slider-horizontal"; }
};

/** The "slider-vertical" element. */
class StylableImageLinearSliderComponentVertical : public StylableImageLinearSliderComponent
{
public:
    StylableImageLinearSliderComponentVertical() { setSliderStyle (juce::Slider::LinearVertical); }
    juce::String getTypeName() const override { return "slider-vertical"; }
};
} // namespace sorvane
